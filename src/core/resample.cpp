/*
 * Resamples images with a separable box filter. box_filter builds the tap lists of one axis, the
 * two pass templates apply them along x and y into row-major planes of float sums, and
 * plane_source feeds one pass's plane to the next. resampled_to averages the finite values of a
 * well-formed field and recolours them from its lookup table, else averages complete RGBA pixels
 * premultiplied, else keeps the buffer under the new size. Every buffer size goes through
 * checked_buffer_count before allocation.
 */
#include "core/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"
#include "core/lut_index.h"

namespace quenlark_core {

std::size_t checked_buffer_count(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::size_t elem_size) {
    const auto count = quenlark::checked_mul(a, b, c);
    // Keeps the byte size within ptrdiff_t, the most a vector can address; an elem_size of 0
    // counts as 1.
    const std::uint64_t limit = std::numeric_limits<std::ptrdiff_t>::max() / std::max<std::size_t>(elem_size, 1);
    // An empty result from checked_mul means the product overflowed 64 bits.
    if (!count || *count > limit)
        throw quenlark::MemoryError("cannot allocate a buffer of " + std::to_string(a) + " x " + std::to_string(b) +
                                    " x " + std::to_string(c) + " elements");
    return static_cast<std::size_t>(*count);
}

ImageData ImageData::with_field(FloatBuffer values, Bytes lut) const {
    // The pixel buffer stays shared with this image; only the field gets new shared buffers.
    ImageData out = *this;
    out.field = ImageField{std::make_shared<const FloatBuffer>(std::move(values)),
                           std::make_shared<const Bytes>(std::move(lut))};
    return out;
}

namespace {

// Appends the taps of destination sample j, normalised to sum 1; a sample covering nothing copies `first`.
void append_sample_taps(std::uint32_t src, double scale, std::uint32_t j, std::vector<Tap>& taps) {
    // Example: src 10, dst 4, scale 2.5; sample 1 covers [2.5, 5), overlapping indices 2, 3 and 4
    // by 0.5, 1 and 1, normalised to weights 0.2, 0.4 and 0.4.
    const double start = scale * j;
    const double end = start + scale;
    // first is held at src - 1 and last above first, so at least one index is examined even when
    // rounding pushes start to the end.
    const std::uint64_t first =
        std::min<std::uint64_t>(quenlark::saturating_cast<std::uint64_t>(std::floor(start)), src - 1);
    const std::uint64_t last =
        std::clamp<std::uint64_t>(quenlark::saturating_cast<std::uint64_t>(std::ceil(end)), first + 1, src);
    const std::size_t begin = taps.size();
    double sum = 0.0;
    for (std::uint64_t i = first; i < last; ++i) {
        const double lo = static_cast<double>(i);
        const double overlap = std::min(end, lo + 1.0) - std::max(start, lo);
        if (overlap > 0.0) {
            taps.push_back({static_cast<std::uint32_t>(i), static_cast<float>(overlap)});
            sum += overlap;
        }
    }
    if (sum > 0.0) {
        const float inv = static_cast<float>(1.0 / sum);
        for (std::size_t t = begin; t < taps.size(); ++t) taps[t].weight *= inv;
    }
    // When every overlap rounds to zero or below, the sample falls back to one full-weight tap.
    if (taps.size() == begin) taps.push_back({static_cast<std::uint32_t>(first), 1.0f});
}

}  // namespace

AxisTaps AxisTaps::box_filter(std::uint32_t src, std::uint32_t dst) {
    AxisTaps out;
    out.offsets.reserve(checked_buffer_count(dst, 1, 1, sizeof(std::uint32_t)) + 1);
    out.offsets.push_back(0);
    const double scale = static_cast<double>(src) / static_cast<double>(dst);
    for (std::uint32_t j = 0; j < dst; ++j) {
        // A source length of 0 is skipped because append_sample_taps computes src - 1; those
        // samples get empty tap ranges.
        if (src > 0) append_sample_taps(src, scale, j, out.taps);
        // Offsets are 32-bit: a filter with more taps cannot be described (only reachable for lengths
        // whose images could never be allocated).
        if (out.taps.size() > std::numeric_limits<std::uint32_t>::max())
            throw quenlark::MemoryError("resampling filter too large");
        out.offsets.push_back(static_cast<std::uint32_t>(out.taps.size()));
    }
    return out;
}

namespace {

// Weighted sums of C channels along x: out[(y * dst + j) * C + c] for rows y, where add(acc, x, y, w)
// adds source sample (x, y) with weight w to acc[0 .. C).
template <std::size_t C, class Add>
void pass_along_x(const AxisTaps& t, std::uint32_t rows, std::vector<float>& out, Add&& add) {
    const std::size_t dst = t.offsets.size() - 1;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t j = 0; j < dst; ++j) {
            // Sums are added into out, so callers pass zero-filled planes.
            float* acc = &out[(y * dst + j) * C];
            for (std::uint32_t k = t.offsets[j]; k < t.offsets[j + 1]; ++k)
                add(acc, t.taps[k].index, y, t.taps[k].weight);
        }
    }
}

// The same along y: out[(r * cols + x) * C + c] for destination rows r and columns x.
template <std::size_t C, class Add>
void pass_along_y(const AxisTaps& t, std::uint32_t cols, std::vector<float>& out, Add&& add) {
    const std::size_t dst = t.offsets.size() - 1;
    for (std::size_t r = 0; r < dst; ++r) {
        // Taps outermost and columns innermost: each source row is read in one contiguous sweep
        // per tap.
        for (std::uint32_t k = t.offsets[r]; k < t.offsets[r + 1]; ++k) {
            const Tap tap = t.taps[k];
            for (std::size_t x = 0; x < cols; ++x) add(&out[(r * cols + x) * C], x, tap.index, tap.weight);
        }
    }
}

// Adds a row-major plane of C-channel sums (width `width`) to the next pass.
template <std::size_t C>
auto plane_source(const std::vector<float>& plane, std::size_t width) {
    // The plane is captured by reference and must outlive the pass that calls this function.
    return [&plane, width](float* acc, std::size_t x, std::size_t y, float w) {
        const float* q = &plane[(y * width + x) * C];
        for (std::size_t c = 0; c < C; ++c) acc[c] += q[c] * w;
    };
}

bool field_fits(const ImageData& img, std::uint32_t w2, std::uint32_t h2) {
    if (!img.field || !img.field->values || !img.field->lut) return false;
    if (img.width == 0 || img.height == 0 || w2 == 0 || h2 == 0) return false;
    // The table must hold exactly 256 RGBA entries and the values one per pixel; otherwise the
    // pixel path or the fallback is taken.
    return img.field->values->size() == std::uint64_t{img.width} * img.height && img.field->lut->size() == 1024;
}

bool pixels_fit(const ImageData& img, std::uint32_t w2, std::uint32_t h2) {
    if (!img.data || img.width == 0 || img.height == 0 || w2 == 0 || h2 == 0) return false;
    const auto n = quenlark::checked_mul(img.width, img.height, 4);
    // Only a buffer of exactly width × height × 4 bytes is resampled; a shorter one, which
    // ImageData allows, is not.
    return n && img.data->size() == *n;
}

// Callers add 0.5 first, so the cast rounds; values above 255 are capped.
std::uint8_t to_byte(float v) { return quenlark::saturating_cast<std::uint8_t>(std::min(v, 255.0f)); }

// Averages the finite field values (coverage-weighted) and colours each cell from the lookup table.
ImageData resample_field(const ImageData& img, std::uint32_t w2, std::uint32_t h2) {
    // Sizes are checked before any filter is built, so an impossible target fails fast.
    const std::size_t rows_count = checked_buffer_count(w2, img.height, 2, sizeof(float));
    const std::size_t sums_count = checked_buffer_count(w2, h2, 2, sizeof(float));
    // Checks that w2 × h2 × 4 bytes fit, then keeps the cell count.
    const std::size_t cells = checked_buffer_count(w2, h2, 4, 1) / 4;
    const AxisTaps tx = AxisTaps::box_filter(img.width, w2);
    const AxisTaps ty = AxisTaps::box_filter(img.height, h2);
    const FloatBuffer& values = *img.field->values;
    const Bytes& lut = *img.field->lut;
    const std::size_t width = img.width;

    std::vector<float> rows(rows_count, 0.0f);
    // Channel 0 sums weighted values, channel 1 the weight of finite ones, so NaN or infinite
    // cells add no coverage and the mean covers data only.
    pass_along_x<2>(tx, img.height, rows, [&](float* acc, std::size_t x, std::size_t y, float w) {
        const float v = values[y * width + x];
        if (std::isfinite(v)) {
            acc[0] += w * v;
            acc[1] += w;
        }
    });
    std::vector<float> sums(sums_count, 0.0f);
    pass_along_y<2>(ty, w2, sums, plane_source<2>(rows, w2));
    // Releases the intermediate before the output buffers are allocated.
    rows = {};

    ByteBuffer pixels(cells * 4, 0);
    FloatBuffer field(cells, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t p = 0; p < field.size(); ++p) {
        const float coverage = sums[2 * p + 1];
        // Cells without finite data stay zero, hence transparent, with a NaN field value.
        if (!(coverage > 0.0f)) continue;
        const float mean = std::clamp(sums[2 * p] / coverage, 0.0f, 1.0f);
        const std::uint8_t* entry = &lut[4 * std::size_t{lut_index(mean)}];
        pixels[4 * p] = entry[0];
        pixels[4 * p + 1] = entry[1];
        pixels[4 * p + 2] = entry[2];
        // Alpha scales by coverage: coverage 0.5 on an entry of alpha 200 gives 0.5 + 100, stored
        // as 100.
        pixels[4 * p + 3] = to_byte(0.5f + coverage * static_cast<float>(entry[3]));
        field[p] = mean;
    }
    ImageData out{std::make_shared<const ByteBuffer>(std::move(pixels)), w2, h2, std::nullopt};
    return out.with_field(std::move(field), lut);
}

// Averages premultiplied RGBA, running the pass that shrinks the intermediate most first.
ImageData resample_pixels(const ImageData& img, std::uint32_t w2, std::uint32_t h2) {
    // Compares h2/height with w2/width without dividing; the axis with the smaller ratio is shrunk
    // first. Example: 1000×1000 to 100×500 compares 500000 with 100000, so x goes first and the
    // intermediate is 100×1000, not 1000×500.
    const bool vertical_first = std::uint64_t{h2} * img.width < std::uint64_t{w2} * img.height;
    const std::size_t between_count = vertical_first ? checked_buffer_count(img.width, h2, 4, sizeof(float))
                                                     : checked_buffer_count(w2, img.height, 4, sizeof(float));
    const std::size_t sums_count = checked_buffer_count(w2, h2, 4, sizeof(float));
    const AxisTaps tx = AxisTaps::box_filter(img.width, w2);
    const AxisTaps ty = AxisTaps::box_filter(img.height, h2);
    const ByteBuffer& px = *img.data;
    const std::size_t width = img.width;
    auto premultiplied = [&](float* acc, std::size_t x, std::size_t y, float w) {
        const std::uint8_t* p = &px[(y * width + x) * 4];
        // Colour is premultiplied by alpha as a fraction of 255; alpha itself is summed on the
        // 0–255 scale.
        const float a = static_cast<float>(p[3]) * 0.003921569f;
        acc[0] += (static_cast<float>(p[0]) * a) * w;
        acc[1] += (static_cast<float>(p[1]) * a) * w;
        acc[2] += (static_cast<float>(p[2]) * a) * w;
        acc[3] += static_cast<float>(p[3]) * w;
    };

    std::vector<float> sums(sums_count, 0.0f);
    if (vertical_first) {
        std::vector<float> cols(between_count, 0.0f);
        pass_along_y<4>(ty, img.width, cols, premultiplied);
        pass_along_x<4>(tx, h2, sums, plane_source<4>(cols, img.width));
    } else {
        std::vector<float> rows(between_count, 0.0f);
        pass_along_x<4>(tx, img.height, rows, premultiplied);
        pass_along_y<4>(ty, w2, sums, plane_source<4>(rows, w2));
    }

    ByteBuffer pixels(sums_count, 0);
    for (std::size_t p = 0; p < pixels.size(); p += 4) {
        const float alpha = sums[p + 3];
        // Fully transparent results stay all zero.
        if (!(alpha > 0.0f)) continue;
        // Undoes the premultiplication. Example: red 200 at alpha 128 averaged with a transparent
        // pixel sums to red 50.2 and alpha 64, and 50.2 × 255 / 64 gives 200.
        const float e = 255.0f / alpha;
        for (std::size_t c = 0; c < 3; ++c) pixels[p + c] = to_byte(sums[p + c] * e + 0.5f);
        pixels[p + 3] = to_byte(alpha + 0.5f);
    }
    return ImageData{std::make_shared<const ByteBuffer>(std::move(pixels)), w2, h2, std::nullopt};
}

}  // namespace

ImageData ImageData::resampled_to(std::uint32_t w, std::uint32_t h) const {
    // A well-formed field wins over the pixels, so colormapped images average data values, not
    // colours.
    if (field_fits(*this, w, h)) return resample_field(*this, w, h);
    if (pixels_fit(*this, w, h)) return resample_pixels(*this, w, h);
    // The pixels are kept as they are under the new size; readers guard against the length mismatch.
    return ImageData{data ? data : std::make_shared<const ByteBuffer>(), w, h, std::nullopt};
}

}  // namespace quenlark_core
