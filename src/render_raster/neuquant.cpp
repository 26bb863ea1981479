#include "render_raster/neuquant.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace quenlark::raster {
namespace {

constexpr int kNetSize = static_cast<int>(NeuQuant::kColors);
constexpr int kChannels = 4;

// Sampling steps through the pixels: the first prime that does not divide the pixel count, so that the
// walk is coprime with it and visits every pixel before repeating.
constexpr int kPrimes[] = {499, 491, 487, 503};

constexpr int kCycles = 100;             // learning cycles
constexpr int kNetBiasShift = 4;         // colour values are kept × 16 while learning
constexpr int kIntBiasShift = 16;        // frequency and bias fixed point
constexpr std::int64_t kIntBias = std::int64_t{1} << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr std::int64_t kBeta = kIntBias >> kBetaShift;
constexpr std::int64_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kInitRad = kNetSize >> 3;  // neighbourhood radius at the start, in neurons
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = kInitRad << kRadiusBiasShift;
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;      // learning rate fixed point
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);

using Target = std::array<int, kChannels>;

class Network {
public:
    Network() {
        for (int i = 0; i < kNetSize; ++i) {
            const int grey = (i << (kNetBiasShift + 8)) / kNetSize;
            // Colours start on the grey diagonal; alpha starts opaque, since the frames quantised here
            // are opaque and a grey-ramp alpha would pull every pixel toward the bright neurons.
            for (int k = 0; k < 3; ++k) ch_[k][i] = grey;
            ch_[3][i] = 255 << kNetBiasShift;
            freq_[i] = static_cast<int>(kIntBias / kNetSize);
            bias_[i] = 0;
        }
    }

    void learn(std::span<const std::uint8_t> rgba, int sample_factor) {
        const std::size_t pixels = rgba.size() / 4;
        if (pixels == 0) return;
        sample_factor = std::max(1, sample_factor);
        const int alpha_dec = 30 + (sample_factor - 1) / 3;
        const std::size_t samples = pixels / static_cast<std::size_t>(sample_factor);
        // Small frames have fewer samples than cycles: the schedule still advances at least every sample.
        const std::size_t delta = std::max<std::size_t>(1, samples / kCycles);
        std::size_t step = kPrimes[3];
        for (int p : kPrimes)
            if (pixels % static_cast<std::size_t>(p) != 0) {
                step = static_cast<std::size_t>(p);
                break;
            }

        int alpha = kInitAlpha;
        int radius = kInitRadius;
        set_radius(radius, alpha);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < samples;) {
            const std::uint8_t* px = rgba.data() + pos * 4;
            const Target t{px[0] << kNetBiasShift, px[1] << kNetBiasShift, px[2] << kNetBiasShift,
                           px[3] << kNetBiasShift};
            const int winner = contest(t);
            alter_single(alpha, winner, t);
            if (rad_ > 0) alter_neighbours(winner, t);
            // Modular stepping: a step larger than the whole frame must not leave it.
            pos = (pos + step) % pixels;
            ++i;
            if (i % delta == 0) {
                alpha -= alpha / alpha_dec;
                radius -= radius / kRadiusDec;
                set_radius(radius, alpha);
            }
        }
    }

    // Colour values back on the 0..255 scale.
    std::array<NeuQuant::Rgba, NeuQuant::kColors> colours() const {
        std::array<NeuQuant::Rgba, NeuQuant::kColors> out{};
        for (int i = 0; i < kNetSize; ++i)
            for (int k = 0; k < kChannels; ++k) {
                const int v = (ch_[k][i] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift;
                out[i][k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        return out;
    }

private:
    void set_radius(int radius, int alpha) {
        rad_ = radius >> kRadiusBiasShift;
        if (rad_ <= 1) rad_ = 0;
        const std::int64_t rr = std::int64_t{rad_} * rad_;
        for (int i = 0; i < rad_; ++i)
            rad_power_[i] = alpha * (((rr - std::int64_t{i} * i) << kRadBiasShift) / rr);
    }

    // The winner by biased distance (a neuron that wins often is handicapped, so that rarely used
    // neurons still learn); the unbiased nearest neuron gains frequency. Channels are stored apart so
    // that the distance and frequency passes run over plain arrays.
    int contest(const Target& t) {
        std::array<int, kNetSize> dist;
        for (int i = 0; i < kNetSize; ++i)
            dist[i] = std::abs(ch_[0][i] - t[0]) + std::abs(ch_[1][i] - t[1]) + std::abs(ch_[2][i] - t[2]) +
                      std::abs(ch_[3][i] - t[3]);
        int best_d = INT_MAX, best_pos = 0;
        std::int64_t best_bias_d = INT64_MAX;
        int best_bias_pos = 0;
        for (int i = 0; i < kNetSize; ++i) {
            if (dist[i] < best_d) {
                best_d = dist[i];
                best_pos = i;
            }
            const std::int64_t bias_d = dist[i] - (bias_[i] >> (kIntBiasShift - kNetBiasShift));
            if (bias_d < best_bias_d) {
                best_bias_d = bias_d;
                best_bias_pos = i;
            }
        }
        for (int i = 0; i < kNetSize; ++i) {
            const int beta_freq = freq_[i] >> kBetaShift;
            freq_[i] -= beta_freq;
            bias_[i] += std::int64_t{beta_freq} << kGammaShift;
        }
        freq_[best_pos] += static_cast<int>(kBeta);
        bias_[best_pos] -= kBetaGamma;
        return best_bias_pos;
    }

    void alter_single(int alpha, int i, const Target& t) {
        for (int k = 0; k < kChannels; ++k) ch_[k][i] -= (alpha * (ch_[k][i] - t[k])) / kInitAlpha;
    }

    void move_toward(int i, std::int64_t a, const Target& t) {
        for (int k = 0; k < kChannels; ++k)
            ch_[k][i] -= static_cast<int>((a * (ch_[k][i] - t[k])) / kAlphaRadBias);
    }

    void alter_neighbours(int i, const Target& t) {
        const int lo = std::max(i - rad_, -1);
        const int hi = std::min(i + rad_, kNetSize);
        int up = i + 1, down = i - 1, m = 1;
        while (up < hi || down > lo) {
            const std::int64_t a = rad_power_[m++];
            if (up < hi) move_toward(up++, a, t);
            if (down > lo) move_toward(down--, a, t);
        }
    }

    std::array<std::array<int, kNetSize>, kChannels> ch_{};  // ch_[channel][neuron], × 16 while learning
    std::array<int, kNetSize> freq_{};                       // bounded by about kIntBias
    std::array<std::int64_t, kNetSize> bias_{};              // can drift far on long runs: 64 bits
    std::array<std::int64_t, kInitRad> rad_power_{};
    int rad_ = 0;
};

}  // namespace

NeuQuant::NeuQuant(std::span<const std::uint8_t> rgba, int sample_factor) {
    Network net;
    net.learn(rgba, sample_factor);
    palette_ = net.colours();
    build_search_index();
}

void NeuQuant::build_search_index() {
    for (std::size_t i = 0; i < kColors; ++i)
        by_green_[i] = Entry{{palette_[i][0], palette_[i][1], palette_[i][2], palette_[i][3]},
                             static_cast<std::uint8_t>(i)};
    std::stable_sort(by_green_.begin(), by_green_.end(),
                     [](const Entry& a, const Entry& b) { return a.c[1] < b.c[1]; });
    // For each green value, the middle of the run of entries with that green (or the first entry above
    // it), where the outward search starts.
    std::size_t at = 0;
    for (int g = 0; g < 256; ++g) {
        while (at < kColors && by_green_[at].c[1] < g) ++at;
        std::size_t end = at;
        while (end < kColors && by_green_[end].c[1] == g) ++end;
        const std::size_t start = end > at ? (at + end - 1) / 2 : std::min(at, kColors - 1);
        green_start_[g] = static_cast<int>(start);
    }
}

std::uint8_t NeuQuant::index_of(const Rgba& pixel) const {
    const int r = pixel[0], g = pixel[1], b = pixel[2], a = pixel[3];
    int best_d = INT_MAX;
    std::uint8_t best = 0;
    const auto consider = [&](const Entry& e, int green_d) {
        int d = std::abs(green_d) + std::abs(e.c[0] - r);
        if (d >= best_d) return;
        d += std::abs(e.c[2] - b);
        if (d >= best_d) return;
        d += std::abs(e.c[3] - a);
        if (d >= best_d) return;
        best_d = d;
        best = e.index;
    };
    // Walk outward from the entries nearest in green; a direction stops once its green distance alone
    // reaches the best total.
    int up = green_start_[g], down = up - 1;
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            const int gd = by_green_[up].c[1] - g;
            if (gd >= best_d) {
                up = kNetSize;
            } else {
                consider(by_green_[up], gd);
                ++up;
            }
        }
        if (down >= 0) {
            const int gd = g - by_green_[down].c[1];
            if (gd >= best_d) {
                down = -1;
            } else {
                consider(by_green_[down], gd);
                --down;
            }
        }
    }
    return best;
}

}  // namespace quenlark::raster
