#pragma once
// Square grids of floats that wrap on both axes (a torus), the stuff every
// procedural detail texture is computed in: a plane spans one tile, so one
// value is 1/side of a tile wide and slopes taken from it are rise over run.
// Planes are built row-parallel on the worker pool into a presized vector,
// so the values never depend on how many threads ran or in what order; the
// sums of the statistics run sequentially in index order for the same reason.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace client::scene::detail_textures {

struct Plane {
    std::vector<float> values;  // side × side, row-major: column x of row y at y · side + x
    std::size_t side = 0;

    // The plane whose value at column x, row y is f(x, y); f is called from
    // several threads at once.
    template <class F>
    static Plane make(std::size_t side, F&& f) {
        Plane out;
        out.side = side;
        out.values.resize(side * side);
        float* values = out.values.data();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, side),
                          [&](const tbb::blocked_range<std::size_t>& rows) {
                              for (std::size_t y = rows.begin(); y != rows.end(); ++y)
                                  for (std::size_t x = 0; x < side; ++x)
                                      values[y * side + x] =
                                          f(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                          });
        return out;
    }

    // Two planes from one function giving a pair per position.
    template <class F>
    static std::pair<Plane, Plane> pair(std::size_t side, F&& f) {
        std::pair<Plane, Plane> out;
        out.first.side = out.second.side = side;
        out.first.values.resize(side * side);
        out.second.values.resize(side * side);
        float* first = out.first.values.data();
        float* second = out.second.values.data();
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, side), [&](const tbb::blocked_range<std::size_t>& rows) {
                for (std::size_t y = rows.begin(); y != rows.end(); ++y)
                    for (std::size_t x = 0; x < side; ++x) {
                        const auto [a, b] = f(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                        first[y * side + x] = a;
                        second[y * side + x] = b;
                    }
            });
        return out;
    }

    // f applied to every value, in parallel, the index order kept.
    template <class F>
    Plane map(F&& f) const {
        Plane out;
        out.side = side;
        out.values.resize(values.size());
        const float* in = values.data();
        float* dst = out.values.data();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), 16384),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) dst[i] = f(in[i]);
                          });
        return out;
    }

    // The value at the wrapped position (Euclidean remainder on both axes).
    float at(std::int64_t x, std::int64_t y) const {
        const auto n = static_cast<std::int64_t>(side);
        const std::int64_t wx = ((x % n) + n) % n;
        const std::int64_t wy = ((y % n) + n) % n;
        return values[static_cast<std::size_t>(wy * n + wx)];
    }

    // Central differences over two values, wrapping: (along x, along y).
    std::pair<Plane, Plane> slopes() const;

    // Every value v becomes ((v − mean) / spread · 0.15 + 0.5), in double
    // precision: with the plane's own mean and standard deviation the result
    // has mean 0.5 and standard deviation 0.15.
    Plane centred_by(double mean, double spread) const;
};

// The population mean and standard deviation, in double precision, summed
// sequentially in index order.
std::pair<double, double> mean_and_deviation(const Plane& plane);

// (encoded x slopes, encoded y slopes, slope scale): the scale is the 99.5th
// percentile of every absolute slope (at least 0.001), so nearly every slope
// fits the channel and the steepest few saturate.
std::tuple<Plane, Plane, float> encode_slopes(const Plane& heights);
// Every slope s becomes clamp(s / scale, −1, 1) · 0.5 + 0.5.
Plane encode_slopes_in(const Plane& slopes, float scale);

struct SlopeStatistics {
    double slope_variance = 0.0;  // of the slopes the texture can represent, at least 1e-12
    float half_lost_mip = 0.0f;   // 0.0 to 10.0 in steps of 0.1
    std::vector<double> losses;   // the fraction of variance lost at mip level 0, 1, …
};
// How much slope detail the texture holds and at which mip level half of it
// is gone (a logistic fitted to the losses of a 2×2 box-filtered chain).
SlopeStatistics slope_statistics(const Plane& heights, float slope_scale);

}  // namespace client::scene::detail_textures
