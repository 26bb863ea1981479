// Value-to-colour mapping over a 256-entry RGBA lookup table, through a norm and vmin/vmax. Colormapped
// images and map_colors both use it, so they give the same colours for the same values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/scene.h"
#include "data/scale_fn.h"

namespace quenlark::data {

class ColorMapper {
public:
    struct Mapped {
        quenlark_core::Color color;
        float t;  // normalised position in [0, 1] (NaN when vmin/vmax are not usable)
    };

    // `lut` is borrowed: it must outlive the mapper. Never fails; a short table is reported when a colour
    // past its end is read.
    ColorMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin, double vmax);

    // No colour when the norm's value is not finite. Reading an entry past the table's end throws the
    // "index out of bounds" internal error.
    std::optional<Mapped> map(double v) const;

    // The table entry (0 to 255) of each value, or kNoEntry for a value the norm cannot place, in order:
    // the entries map() reads, with the same error at the first value whose entry lies past the table.
    static constexpr std::uint16_t kNoEntry = 256;
    void entries(std::span<const double> values, std::span<std::uint16_t> out) const;

    // What map() finds for each value, without reading the table: its position t (the field value of a
    // colormapped image; NaN for a value without colour) and its entry (kNoEntry without colour). One pass
    // that branches on no value (the log, logit and symlog norms' own functions aside); `positions` and
    // `entries` have room for every value.
    void place(std::span<const double> values, std::span<float> positions, std::span<std::uint16_t> entries) const;

    // Whether the table holds all 256 entries, so that no entry read can fail.
    bool whole_table() const { return lut_.size() >= 4 * std::size_t{kNoEntry}; }

    // The table's entries as packed RGBA words (bytes in memory order), with entry kNoEntry transparent:
    // the colour of every entry that place() gives. Entries the table lacks are transparent too, so
    // callers check a short table first.
    std::array<std::uint32_t, kNoEntry + 1> packed_colors() const;

    double lo() const { return lo_; }
    double span() const { return span_; }

private:
    // Throws the error of reading `entry` when the table does not hold it whole.
    void check_entry(std::uint32_t entry) const;

    std::span<const std::uint8_t> lut_;
    ScaleFn norm_;
    double lo_;
    double span_;
};

}  // namespace quenlark::data
