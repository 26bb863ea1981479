/*
 * Reads the entire current contents of a named regular file into a byte vector, returning nullopt
 * on any open, stat or read failure. An owning descriptor wrapper closes the file on every return
 * path. The read starts at the size fstat reports, then keeps reading at increasing offsets until
 * a read returns zero bytes.
 */
#include "module/font_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::module {

namespace {

// Owns one file descriptor, closing it on destruction. Copying is deleted so the descriptor is
// closed exactly once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        // A negative value means open failed, so there is nothing to close.
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<quenlark_core::Bytes> read_whole_file(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being inherited across exec in any child process.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    // Directories, pipes and devices are rejected here, so only regular files are read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    quenlark_core::Bytes bytes;
    // The size only sizes the first read; the loop reads until end of file, whatever the file holds by then.
    std::size_t chunk = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 65536;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + chunk);
        // pread reads at the explicit offset `at`, so the descriptor's own file position is never
        // used or moved.
        const ssize_t got = ::pread(fd.get(), bytes.data() + at, chunk, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                // An interrupted read drops the unread tail and retries the same offset.
                bytes.resize(at);
                continue;
            }
            return std::nullopt;
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        // A zero-byte read marks end of file. For a 100-byte file, the first read returns 100, the
        // next returns 0, and the result is 100 bytes.
        if (got == 0) break;
        // After the first read, every further read asks for 64 KiB.
        chunk = 65536;
    }
    // Releases the capacity beyond the size, which the last zero-byte read had left grown by 64
    // KiB.
    bytes.shrink_to_fit();
    return bytes;
}

}  // namespace quenlark::module
