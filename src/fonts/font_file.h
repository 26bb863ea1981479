// Whole-file reads of host font files. The file is read with pread rather than through a memory map: a map
// of a file that another process truncates meanwhile faults (SIGBUS) on access, a read just comes up short.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/scene.h"

namespace quenlark::fonts {

// The current contents of a regular file, or nullopt when it cannot be opened or read.
std::optional<quenlark_core::Bytes> read_whole_file(const std::string& path);

// A font file as long as the real one, holding only the header, the table directories and the tables that
// describe its faces (head, hhea, maxp, OS/2, name); every other byte reads as zero. Scanning a font folder
// reads this much instead of whole files (collections of CJK faces run to many megabytes), and the zero
// pages of the rest are never touched.
class SparseFontFile {
public:
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

private:
    friend std::optional<SparseFontFile> read_font_tables(const std::string& path);
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::size_t size_ = 0;
};

std::optional<SparseFontFile> read_font_tables(const std::string& path);

}  // namespace quenlark::fonts
