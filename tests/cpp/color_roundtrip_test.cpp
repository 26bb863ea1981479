// Every 8-bit sRGB colour must survive the trip into each colour space and back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "color/colorspace.h"
#include "color/srgb_curve.h"

namespace {

using quenlark_color::Rgb;
using quenlark_color::Vec3;
namespace cs = quenlark_color::colorspace;

// One colour space: a printable name and the pair of conversions out of 8-bit sRGB and back.
struct Space {
    const char* name;
    std::function<Vec3(Rgb)> forward;
    std::function<Rgb(const Vec3&)> backward;
};

class ByteRoundTrip : public ::testing::TestWithParam<Space> {};

TEST_P(ByteRoundTrip, EveryColourComesBack) {
    const Space& space = GetParam();
    std::uint64_t failures = 0;
    Rgb first_failure{};
    // Walks all 2^24 colours with v split into red (bits 16 to 23), green and blue, and counts
    // mismatches. Only the first one is kept, so a broken space gives a single message instead of
    // millions.
    for (std::uint32_t v = 0; v < (1u << 24); ++v) {
        const Rgb c{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v)};
        if (space.backward(space.forward(c)) != c) {
            if (failures++ == 0) first_failure = c;
        }
    }
    EXPECT_EQ(failures, 0u) << space.name << ": first failing colour (" << int{first_failure[0]} << ", "
                            << int{first_failure[1]} << ", " << int{first_failure[2]} << ")";
}

// One instance per space, each test named by the space's name.
INSTANTIATE_TEST_SUITE_P(
    AllSpaces, ByteRoundTrip,
    ::testing::Values(Space{"linear", quenlark_color::rgb_to_linear, quenlark_color::linear_to_rgb},
                      Space{"xyz", cs::srgb_to_xyz, cs::xyz_to_srgb},
                      Space{"lab", cs::srgb_to_lab, cs::lab_to_srgb},
                      Space{"oklab", cs::srgb_to_oklab, cs::oklab_to_srgb},
                      Space{"oklch", cs::srgb_to_oklch, cs::oklch_to_srgb},
                      Space{"cam16ucs", cs::srgb_to_cam16ucs, cs::cam16ucs_to_srgb}),
    [](const ::testing::TestParamInfo<Space>& info) { return std::string(info.param.name); });

}  // namespace
