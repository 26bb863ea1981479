/*
 * Works out the pixel size an image should be resampled to on the device, then builds a
 * premultiplied RGBA pixmap at that size. image_target_size reads the transform's axis lengths and
 * limits enlargement and total area. image_pixmap resamples only when the size differs from the
 * image's own, and refuses to draw empty or mis-sized pixel buffers.
 */
#include "render_raster/image_draw.h"

#include <cmath>
#include <string>

#include "common/numeric.h"
#include "render_raster/memory_error.h"

namespace quenlark::raster {

std::pair<std::uint32_t, std::uint32_t> image_target_size(const quenlark_core::ImageNode& node, const Affine& t) {
    const std::uint32_t nw = node.image.width, nh = node.image.height;
    const double w = node.x1 - node.x0, h = node.y1 - node.y0;
    // Device length of each image edge under the linear part of t: a 100-wide image with t[0]=2,
    // t[1]=0 gives 200.
    const double dev_w = std::hypot(t[0] * w, t[1] * w);
    const double dev_h = std::hypot(t[2] * h, t[3] * h);
    if (nw == 0 || nh == 0) return {nw, nh};
    // Keeps the device size unless it enlarges more than 8 times. For native 10, a device size of
    // 50 is kept, while 100 falls back to 10.
    auto pick = [](double dev, double n) { return (dev <= n || dev / n <= 8.0) ? dev : n; };
    const double tw_f = pick(dev_w, nw), th_f = pick(dev_h, nh);
    // A zero, negative, NaN or infinite size falls back to the native size.
    if (!(std::isfinite(tw_f) && tw_f > 0.0 && std::isfinite(th_f) && th_f > 0.0)) return {nw, nh};
    auto to_size = [](double v) { return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(round_half_away(v))); };
    std::uint32_t tw = to_size(tw_f), th = to_size(th_f);
    const double pixels = static_cast<double>(tw) * static_cast<double>(th);
    if (pixels > 16'000'000.0) {
        // Scales both sides evenly to fit 16,000,000 pixels: 8000 x 4000 gives k of about 0.7071
        // and ends at 5657 x 2828.
        const double k = std::sqrt(16'000'000.0 / pixels);
        tw = to_size(tw * k);
        th = to_size(th * k);
    }
    return {tw, th};
}

std::optional<Pixmap> image_pixmap(const quenlark_core::ImageData& image, std::uint32_t tw, std::uint32_t th) {
    std::optional<quenlark_core::ImageData> resampled;
    const quenlark_core::ImageData* src = &image;
    if (tw != image.width || th != image.height) {
        resampled = image.resampled_to(tw, th);
        // src points into `resampled`, which lives until the function returns.
        src = &*resampled;
    }
    if (src->width == 0 || src->height == 0 || !src->data) return std::nullopt;
    const auto n = checked_mul(src->width, src->height, 4);
    // A buffer stored shorter (or longer) than its size says is never read: the draw is refused.
    if (!n || src->data->size() != *n) return std::nullopt;
    Pixmap pm;
    pm.width = src->width;
    pm.height = src->height;
    or_memory_error([&] { pm.data.resize(*n); }, [&] {
        return "cannot allocate a " + std::to_string(pm.width) + " x " + std::to_string(pm.height) + " px image";
    });
    const std::uint8_t* in = src->data->data();
    std::uint8_t* out = pm.data.data();
    for (std::size_t i = 0; i < *n; i += 4) {
        const unsigned a = in[i + 3];
        // Premultiplies with rounding: a value of 200 at alpha 128 gives (25600+127)/255 = 100.
        out[i] = static_cast<std::uint8_t>((in[i] * a + 127) / 255);
        out[i + 1] = static_cast<std::uint8_t>((in[i + 1] * a + 127) / 255);
        out[i + 2] = static_cast<std::uint8_t>((in[i + 2] * a + 127) / 255);
        out[i + 3] = static_cast<std::uint8_t>(a);
    }
    return pm;
}

}  // namespace quenlark::raster
