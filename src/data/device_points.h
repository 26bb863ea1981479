// The device points of the data fast paths, in order. Each point's scales and affine map depend on no
// other point, so when a scale costs a library call per value (log, logit, symlog) large arrays are mapped
// a window at a time on the worker pool, and the steps that must read the points in order (dropping
// non-finite points, breaking and simplifying lines) then read the window from the cache. The linear map
// costs less than handing its points over (measured: a line of 10^6 points and 10^5 markers were no faster
// and the markers slower on 8 threads), so linear arrays are mapped as they are read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "common/worker_pool.h"
#include "data/device_map.h"

namespace quenlark::data {

// Arrays of at least this many points with a non-linear scale are mapped on the worker pool, in windows of
// kDeviceWindow points split into pieces of at most kDevicePiece.
inline constexpr std::size_t kDevicePoolPoints = std::size_t{1} << 15;
inline constexpr std::size_t kDeviceWindow = std::size_t{1} << 16;
inline constexpr std::size_t kDevicePiece = std::size_t{1} << 12;

// Calls visit(i, device point of (xs[i], ys[i])) for i = 0 to min(len xs, len ys) - 1, in order, on the
// calling thread; non-finite points are visited too.
template <class Visit>
void for_each_device_point(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                           Visit&& visit) {
    const std::size_t n = std::min(xs.size(), ys.size());
    const bool linear = map.sx.kind == ScaleFn::Kind::Linear && map.sy.kind == ScaleFn::Kind::Linear;
    if (n < kDevicePoolPoints || linear || quenlark::worker_count() == 1) {
        for (std::size_t i = 0; i < n; ++i) visit(i, map(xs[i], ys[i]));
        return;
    }
    std::vector<quenlark_core::Point> window(std::min(n, kDeviceWindow));
    for (std::size_t from = 0; from < n; from += kDeviceWindow) {
        const std::size_t count = std::min(kDeviceWindow, n - from);
        quenlark::parallel_for(count, kDevicePiece, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) window[i] = map(xs[from + i], ys[from + i]);
        });
        for (std::size_t i = 0; i < count; ++i) visit(from + i, window[i]);
    }
}

}  // namespace quenlark::data
