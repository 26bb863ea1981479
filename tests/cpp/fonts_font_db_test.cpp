/*
 * Exercises FontDatabase, which collects faces from byte buffers or from a recursive scan of a
 * directory and records their family names, PostScript name and traits. query looks a family up by
 * its exact name, then matches traits among its faces. load_family reads the face again at
 * resolution time. The tests also feed it truncated and malformed font files. The last test checks
 * math_fonts against the process-wide fontset set by set_mathtext_fontset, which later calls read
 * back.
 */
#include "fonts/font_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "fonts/embedded_fonts.h"
#include "fonts/math_fonts.h"

namespace {

using namespace quenlark::fonts;
namespace fs = std::filesystem;

// System DejaVu location; the test that needs it skips when the file is absent.
const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

TEST(FontDatabase, EmbeddedFacesAreFoundByExactFamilyName) {
    FontDatabase db;
    // Faces are numbered in the order they are added, so the bold face is index 1.
    db.add_font_bytes(copy_bytes(embedded::liberation_sans_regular()));
    db.add_font_bytes(copy_bytes(embedded::liberation_sans_bold()));
    ASSERT_EQ(db.faces().size(), 2u);
    EXPECT_EQ(db.faces()[0].families.front(), "Liberation Sans");
    EXPECT_EQ(db.faces()[0].postscript_name, "LiberationSans");
    EXPECT_EQ(db.faces()[1].traits.weight, 700);
    EXPECT_EQ(db.query("Liberation Sans", FaceTraits{700, 5, FontStyle::Normal}), 1u);
    // An italic request answers the upright face of a family without italics.
    EXPECT_EQ(db.query("Liberation Sans", FaceTraits{400, 5, FontStyle::Italic}), 0u);
    // The lookup is exact and case-sensitive: a lower-case name finds nothing.
    EXPECT_FALSE(db.query("liberation sans", FaceTraits{}).has_value());
    // A prefix of the family name also finds nothing.
    EXPECT_FALSE(db.query("Liberation", FaceTraits{}).has_value());
}

TEST(FontDatabase, BoldOnlyFamilyAnswersRegularRequestsAndJunkFilesAddNothing) {
    if (!fs::exists(fs::path(kDejaVuDir) / "DejaVuSans-Bold.ttf")) GTEST_SKIP() << "needs fonts-dejavu-core";
    // The process id in the name keeps concurrent runs from sharing the directory.
    const fs::path dir = fs::temp_directory_path() / ("quenlark_db_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    fs::copy_file(fs::path(kDejaVuDir) / "DejaVuSans-Bold.ttf", dir / "sub" / "DejaVuSans-Bold.ttf",
                  fs::copy_options::overwrite_existing);
    // A .ttf name with no font in it, and a non-font extension; with one face found in total,
    // neither adds a face, and the face in "sub" shows the scan descends into subdirectories.
    std::ofstream(dir / "junk.ttf") << "not a font at all";
    std::ofstream(dir / "ignored.txt") << "x";
    FontDatabase db;
    db.add_font_dir(dir.string());
    ASSERT_EQ(db.faces().size(), 1u);
    // Default traits ask for a regular face, which the only face, a bold one, answers.
    const auto id = db.query("DejaVu Sans", FaceTraits{});
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(db.faces()[*id].postscript_name, "DejaVuSans-Bold");
    const auto loaded = load_family(db, "DejaVu Sans", FaceTraits{});
    ASSERT_TRUE(loaded.has_value());
    // A file that no longer holds a valid face at resolution time is skipped like a missing family.
    std::ofstream(dir / "sub" / "DejaVuSans-Bold.ttf", std::ios::trunc) << "gone";
    EXPECT_FALSE(load_family(db, "DejaVu Sans", FaceTraits{}).has_value());
    // The temporary tree is removed only if no ASSERT failed earlier.
    fs::remove_all(dir);
}

// Binary mode writes the bytes unchanged, without newline translation.
void write_file(const fs::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

TEST(FontDatabase, MalformedFilesAreScannedSafely) {
    const fs::path dir = fs::temp_directory_path() / ("quenlark_bad_fonts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The cut copies below are prefixes of this face's bytes.
    const auto regular = embedded::liberation_sans_regular();
    // Cut inside the tables: the directory promises tables past the end of the file.
    for (std::size_t len : {12u, 100u, 400u, 5000u, 300000u})
        write_file(dir / ("cut" + std::to_string(len) + ".ttf"), regular.first(len));
    // A collection header that promises four billion faces, and one whose only face points past the end.
    std::vector<std::uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 16};
    write_file(dir / "huge.ttc", ttc);
    std::vector<std::uint8_t> far = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF};
    write_file(dir / "far.ttc", far);
    // The whole file still parses.
    write_file(dir / "whole.ttf", regular);
    FontDatabase db;
    db.add_font_dir(dir.string());
    // Counts rather than expecting an exact number, since this test does not fix which cut copies
    // still yield a face; the whole copy must yield at least one.
    std::size_t liberation = 0;
    for (const auto& face : db.faces()) {
        // Every face that is kept has at least one family name.
        EXPECT_FALSE(face.families.empty());
        liberation += face.families.front() == "Liberation Sans";
    }
    EXPECT_GE(liberation, 1u);
    fs::remove_all(dir);
}

TEST(MathFonts, RecordFollowsFontSetAndSelector) {
    const std::array<quenlark_core::FontData, 4> body = {
        quenlark_core::FontData{copy_bytes(embedded::liberation_sans_regular()), 0},
        quenlark_core::FontData{copy_bytes(embedded::liberation_sans_bold()), 0},
        quenlark_core::FontData{copy_bytes(embedded::liberation_sans_italic()), 0},
        quenlark_core::FontData{copy_bytes(embedded::liberation_sans_bold_italic()), 0}};
    // same_font compares two fonts; a font compares equal to itself.
    EXPECT_TRUE(fira_math_font().same_font(fira_math_font()));

    // With "stix", the STIX font is the math font itself, so there is no separate STIX fallback.
    set_mathtext_fontset("stix");
    const MathFonts stix = math_fonts(math_font(), body, "Bold-oblique");
    EXPECT_TRUE(stix.math->same_font(stix_math_font()));
    EXPECT_EQ(stix.stix_fallback, nullptr);
    EXPECT_TRUE(stix.stix);
    EXPECT_FALSE(stix.bold);  // capital B does not count
    EXPECT_TRUE(stix.italic);

    set_mathtext_fontset("sans");
    // Both words are found in "obliquebold", written lower case and run together.
    const MathFonts sans = math_fonts(math_font(), body, "obliquebold");
    EXPECT_TRUE(sans.math->same_font(fira_math_font()));
    ASSERT_NE(sans.stix_fallback, nullptr);
    EXPECT_TRUE(sans.stix_fallback->same_font(stix_math_font()));
    EXPECT_TRUE(sans.bold && sans.italic && !sans.stix);
    // Faces are indexed by 2 * bold + italic.
    EXPECT_EQ(sans.faces[1], &body[2]);
    // Index 2 is bold upright, which is body[1].
    EXPECT_EQ(sans.faces[2], &body[1]);
    EXPECT_TRUE(sans.symbol->same_font(math_symbol_font()));
    EXPECT_FALSE(sans.fallback.empty());

    // Fontset names are case-sensitive: "STIX" throws and leaves the earlier setting, "sans", in
    // place.
    EXPECT_THROW(set_mathtext_fontset("STIX"), quenlark::ValueError);
    EXPECT_EQ(get_mathtext_fontset(), "sans");
}

}  // namespace
