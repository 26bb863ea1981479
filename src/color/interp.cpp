/*
 * Builds 256-entry colormap tables. Stops are stably sorted by an IEEE total-order key on their
 * positions and converted once into the chosen space. Each entry is then linearly interpolated in
 * that space and converted back to bytes. rgba_lut flattens such a table into RGBA bytes that all
 * share one alpha.
 */
#include "color/interp.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "color/colorspace.h"
#include "color/srgb_curve.h"
#include "common/errors.h"

namespace quenlark_color::interp {
namespace {

// The IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN) as a signed integer key.
std::int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    // For a negative value, bits >> 63 is all ones, and the unsigned shift turns it into every bit
    // but the sign, so the XOR reverses order among negatives. For example, -0.0 (bits INT64_MIN)
    // becomes -1, just below +0.0 at 0; positives are unchanged.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

Vec3 to_space(Rgb c, InterpSpace space) {
    switch (space) {
        case InterpSpace::Lab: return colorspace::srgb_to_lab(c);
        case InterpSpace::Linear: return rgb_to_linear(c);
        // The Srgb space interpolates the encoded channels scaled to [0, 1].
        case InterpSpace::Srgb: return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
        case InterpSpace::Oklab: break;
    }
    return colorspace::srgb_to_oklab(c);
}

Rgb from_space(const Vec3& v, InterpSpace space) {
    switch (space) {
        case InterpSpace::Lab: return colorspace::lab_to_srgb(v);
        case InterpSpace::Linear: return linear_to_rgb(v);
        case InterpSpace::Srgb: return {unit_to_byte(v[0]), unit_to_byte(v[1]), unit_to_byte(v[2])};
        case InterpSpace::Oklab: break;
    }
    return colorspace::oklab_to_srgb(v);
}

struct SpaceStop {
    double position;
    Vec3 color;
};

Vec3 color_at(const std::vector<SpaceStop>& stops, double z) {
    // z at or beyond an end takes that end's colour, so there is no extrapolation.
    if (z <= stops.front().position) return stops.front().color;
    if (z >= stops.back().position) return stops.back().color;
    for (std::size_t k = 1; k < stops.size(); ++k) {
        // The first stop at or above z is hi. With positions 0, 0.5, 0.5, 1, z = 0.5 takes the
        // first 0.5 stop and any z just above it starts from the second, a hard step.
        if (!(z <= stops[k].position)) continue;
        const SpaceStop& lo = stops[k - 1];
        const SpaceStop& hi = stops[k];
        // Equal positions would divide by zero, so t falls back to 0.
        const double t = hi.position > lo.position ? (z - lo.position) / (hi.position - lo.position) : 0.0;
        Vec3 c;
        for (int i = 0; i < 3; ++i) c[i] = lo.color[i] + (hi.color[i] - lo.color[i]) * t;
        return c;
    }
    // Only NaN positions leave z unplaced.
    return stops.back().color;
}

}  // namespace

InterpSpace parse_space(std::string_view name) {
    if (name == "lab") return InterpSpace::Lab;
    if (name == "srgb") return InterpSpace::Srgb;
    if (name == "linear") return InterpSpace::Linear;
    return InterpSpace::Oklab;
}

std::array<Rgb, 256> table_from_stops(std::span<const Stop> stops, InterpSpace space) {
    if (stops.empty()) throw quenlark::InternalError("table_from_stops needs at least one stop");
    std::vector<Stop> sorted(stops.begin(), stops.end());
    // Stability keeps stops with equal positions in input order, which decides which colour sits
    // on each side of a hard step. The key also gives NaN positions a fixed place.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Stop& a, const Stop& b) {
        return total_order_key(a.position) < total_order_key(b.position);
    });
    std::vector<SpaceStop> in_space;
    in_space.reserve(sorted.size());
    for (const Stop& s : sorted) in_space.push_back({s.position, to_space(s.color, space)});

    std::array<Rgb, 256> table;
    for (std::size_t j = 0; j < table.size(); ++j)
        table[j] = from_space(color_at(in_space, static_cast<double>(j) / 255.0), space);
    return table;
}

std::vector<std::uint8_t> rgba_lut(std::span<const Rgb> table, double alpha) {
    // Alpha is converted once: clamped to [0, 1], with NaN giving 0.
    const std::uint8_t a = unit_to_byte(alpha);
    std::vector<std::uint8_t> lut;
    lut.reserve(table.size() * 4);
    for (const Rgb& c : table) lut.insert(lut.end(), {c[0], c[1], c[2], a});
    return lut;
}

}  // namespace quenlark_color::interp
