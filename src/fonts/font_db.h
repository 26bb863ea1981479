// The host font database: every face of the fonts the fontconfig configuration names (or of the standard
// font directories), then the four embedded Liberation Sans faces. Built once per process on first use and
// never changed afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "fonts/css_match.h"

namespace quenlark::fonts {

struct FaceRecord {
    std::variant<quenlark_core::SharedBytes, std::string> source;  // bytes in memory, or a file path
    std::uint32_t index = 0;
    std::vector<std::string> families;  // English name first
    std::string postscript_name;
    FaceTraits traits;
};

class FontDatabase {
public:
    // Adds every usable face of a font file held in memory (the bytes are shared, not copied).
    void add_font_bytes(quenlark_core::SharedBytes bytes);
    // Adds every usable face of a font file on disk; files that are not fonts add nothing.
    void add_font_file(const std::string& path);
    // Adds the font files under `dir`, recursively, in name order.
    void add_font_dir(const std::string& dir);

    // The best face of `family` (exact, case-sensitive) for the traits, as an index into faces().
    std::optional<std::size_t> query(std::string_view family, FaceTraits wanted) const;
    const std::vector<FaceRecord>& faces() const { return faces_; }

private:
    void add_faces(std::span<const std::uint8_t> bytes, const FaceRecord& source);
    std::vector<FaceRecord> faces_;
};

// Builds the process-wide database on the first call; concurrent first callers wait for that build.
const FontDatabase& font_db();

// The face's whole font file as a fresh shared copy, with its index. Nothing when the file can no longer
// be read or the bytes fail the face validity check: callers treat that like a family that is not installed.
std::optional<quenlark_core::FontData> load_face(const FaceRecord& face);

// Resolves a family for the traits: the face record and its freshly loaded bytes, or nothing.
struct LoadedFace {
    const FaceRecord* record;
    quenlark_core::FontData font;
};
std::optional<LoadedFace> load_family(const FontDatabase& db, std::string_view family, FaceTraits wanted);

// A fresh shared copy of bytes.
quenlark_core::SharedBytes copy_bytes(std::span<const std::uint8_t> bytes);

}  // namespace quenlark::fonts
