#include "fonts/font_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/be_reader.h"

namespace quenlark::fonts {

namespace {

using quenlark_text::BeReader;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads [offset, offset + n) of the file into the same place of `out` (clamped to the file); false on an error.
bool read_range(int fd, std::uint8_t* out, std::size_t file_size, std::uint64_t offset, std::uint64_t n) {
    if (offset >= file_size) return true;
    n = std::min<std::uint64_t>(n, file_size - offset);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out + offset, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;  // the file shrank: the rest stays zero
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

constexpr std::array<std::uint32_t, 5> kDescriptiveTables = {
    0x68656164,  // head
    0x68686561,  // hhea
    0x6D617870,  // maxp
    0x4F532F32,  // OS/2
    0x6E616D65,  // name
};

// Reads the table directory of the face at `dir` and the descriptive tables it lists. `file` views `out`,
// so what a read brings in is visible to the reader at once.
bool read_face_directory(int fd, std::uint8_t* out, const BeReader& file, std::uint64_t dir) {
    const std::size_t size = file.size();
    if (!file.holds(dir, 12) || !read_range(fd, out, size, dir, 12)) return false;
    const std::uint16_t count = *file.u16(dir + 4);
    if (!read_range(fd, out, size, dir + 12, 16ull * count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t rec = dir + 12 + 16ull * i;
        const auto tag = file.u32(rec), offset = file.u32(rec + 8), length = file.u32(rec + 12);
        if (!tag || !offset || !length) break;
        if (std::find(kDescriptiveTables.begin(), kDescriptiveTables.end(), *tag) == kDescriptiveTables.end()) continue;
        if (!read_range(fd, out, size, *offset, *length)) return false;
    }
    return true;
}

}  // namespace

std::optional<SparseFontFile> read_font_tables(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12) return std::nullopt;
    const auto size = static_cast<std::size_t>(st.st_size);

    SparseFontFile file;
    // calloc hands out untouched zero pages for large sizes: only the ranges read below cost memory.
    file.data_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!file.data_) return std::nullopt;
    file.size_ = size;
    std::uint8_t* out = file.data_.get();
    const BeReader bytes{file.bytes()};
    if (!read_range(fd.get(), out, size, 0, 12)) return std::nullopt;
    if (*bytes.u32(0) == 0x74746366) {  // 'ttcf': a collection of faces
        const std::uint32_t faces = *bytes.u32(8);
        if (!read_range(fd.get(), out, size, 12, 4ull * faces)) return std::nullopt;
        for (std::uint32_t i = 0; i < faces; ++i) {
            const auto dir = bytes.u32(12 + 4ull * i);
            if (!dir) break;
            if (!read_face_directory(fd.get(), out, bytes, *dir)) return std::nullopt;
        }
    } else if (!read_face_directory(fd.get(), out, bytes, 0)) {
        return std::nullopt;
    }
    return file;
}

std::optional<quenlark_core::Bytes> read_whole_file(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    quenlark_core::Bytes bytes;
    // The size only sizes the first read; the loop reads until end of file, whatever the file holds by then.
    std::size_t chunk = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 65536;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + chunk);
        const ssize_t got = ::pread(fd.get(), bytes.data() + at, chunk, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            return std::nullopt;
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
        chunk = 65536;
    }
    bytes.shrink_to_fit();
    return bytes;
}

}  // namespace quenlark::fonts
