#include "client/scene/textures/detail_plane.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

namespace client::scene::detail_textures {
namespace plane_sums {

double variance_of(const Plane& plane) {
    const auto n = static_cast<double>(plane.values.size());
    double sum = -0.0;
    for (const float v : plane.values) sum += static_cast<double>(v);
    const double mean = sum / n;
    double squares = -0.0;
    for (const float v : plane.values) {
        const double d = static_cast<double>(v) - mean;
        squares += d * d;
    }
    return squares / n;
}

// The 2×2 box filter a mip chain is built with.
Plane halved(const Plane& p) {
    return Plane::make(p.side / 2, [&](std::uint32_t x, std::uint32_t y) {
        const std::int64_t x0 = 2 * static_cast<std::int64_t>(x), y0 = 2 * static_cast<std::int64_t>(y);
        return 0.25f * (((p.at(x0, y0) + p.at(x0 + 1, y0)) + p.at(x0, y0 + 1)) + p.at(x0 + 1, y0 + 1));
    });
}

bool less_total(double a, double b) {
    return std::strong_order(a, b) < 0;
}

}  // namespace plane_sums

std::pair<Plane, Plane> Plane::slopes() const {
    const float k = static_cast<float>(side) * 0.5f;
    auto along_x = Plane::make(side, [&](std::uint32_t x, std::uint32_t y) {
        return (at(std::int64_t{x} + 1, y) - at(std::int64_t{x} - 1, y)) * k;
    });
    auto along_y = Plane::make(side, [&](std::uint32_t x, std::uint32_t y) {
        return (at(x, std::int64_t{y} + 1) - at(x, std::int64_t{y} - 1)) * k;
    });
    return {std::move(along_x), std::move(along_y)};
}

Plane Plane::centred_by(double mean, double spread) const {
    return map([mean, spread](float v) {
        return static_cast<float>((static_cast<double>(v) - mean) / spread * 0.15000000596046448 + 0.5);
    });
}

std::pair<double, double> mean_and_deviation(const Plane& plane) {
    const auto n = static_cast<double>(plane.values.size());
    double sum = 0.0;
    for (const float v : plane.values) sum += static_cast<double>(v);
    const double mean = sum / n;
    double squares = 0.0;
    for (const float v : plane.values) {
        const double d = static_cast<double>(v) - mean;
        squares += d * d;
    }
    return {mean, std::sqrt(squares / n)};
}

Plane encode_slopes_in(const Plane& slopes, float scale) {
    return slopes.map([scale](float s) { return std::clamp(s / scale, -1.0f, 1.0f) * 0.5f + 0.5f; });
}

std::tuple<Plane, Plane, float> encode_slopes(const Plane& heights) {
    auto [sx, sy] = heights.slopes();
    std::vector<float> magnitudes;
    magnitudes.reserve(sx.values.size() + sy.values.size());
    for (const float s : sx.values) magnitudes.push_back(std::fabs(s));
    for (const float s : sy.values) magnitudes.push_back(std::fabs(s));
    const std::size_t k = magnitudes.size() * 995 / 1000;
    float scale = 0.001f;
    if (k < magnitudes.size()) {
        std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(k),
                         magnitudes.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
        const float q = magnitudes[k];
        if (q > 0.001f) scale = q;  // NaN fails the test and keeps the floor
    }
    magnitudes = {};
    auto ex = encode_slopes_in(sx, scale);
    auto ey = encode_slopes_in(sy, scale);
    return {std::move(ex), std::move(ey), scale};
}

SlopeStatistics slope_statistics(const Plane& heights, float slope_scale) {
    auto [sx, sy] = heights.slopes();
    auto clamp_slope = [slope_scale](float s) { return std::clamp(s, -slope_scale, slope_scale); };
    Plane cx = sx.map(clamp_slope);
    Plane cy = sy.map(clamp_slope);
    sx = {};
    sy = {};
    SlopeStatistics out;
    double total = plane_sums::variance_of(cx) + plane_sums::variance_of(cy);
    if (!(total >= 1e-12)) total = 1e-12;  // also a NaN sum
    out.slope_variance = total;
    out.losses.push_back(0.0);
    while (cx.side > 4) {
        cx = plane_sums::halved(cx);
        cy = plane_sums::halved(cy);
        out.losses.push_back(1.0 - (plane_sums::variance_of(cx) + plane_sums::variance_of(cy)) / total);
    }
    if (out.losses.size() == 1) return out;
    const auto misfit = [&](double c) {
        double e = 0.0;
        for (std::size_t k = 1; k < out.losses.size(); ++k) {
            const double model = 1.0 / (std::pow(2.0, 2.0 * (c - static_cast<double>(k))) + 1.0);
            const double d = out.losses[k] - model;
            e += d * d;
        }
        return e;
    };
    double best = 0.0;
    double best_misfit = misfit(best);
    for (int j = 1; j <= 99; ++j) {
        const double c = j * 0.1;
        const double e = misfit(c);
        if (plane_sums::less_total(e, best_misfit)) {
            best = c;
            best_misfit = e;
        }
    }
    if (plane_sums::less_total(misfit(10.0), best_misfit)) best = 10.0;
    out.half_lost_mip = static_cast<float>(best);
    return out;
}

}  // namespace client::scene::detail_textures
