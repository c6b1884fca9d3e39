#include "kelvane-impl/scene/terrain/resample.hpp"

#include <algorithm>
#include <cmath>

#include "kelvane-texture/resample.hpp"

namespace kelvane_impl::scene::terrain {

namespace {

struct Taps {
    std::size_t first = 0;
    std::vector<float> weights;
};

// The taps of every output sample along one axis: centres at (d + 0.5) ×
// src / dst, taps outside the image dropped.
std::vector<Taps> taps_along(std::uint32_t src, std::uint32_t dst) {
    using kelvane_texture::MipFilter;
    const double step = static_cast<double>(src) / static_cast<double>(dst);
    const double scale = std::max(1.0, step);
    const double support = kelvane_texture::kernel_radius(MipFilter::Lanczos) * scale;
    std::vector<Taps> all(dst);
    for (std::uint32_t d = 0; d < dst; ++d) {
        const double center = (static_cast<double>(d) + 0.5) * step;
        const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(center - support)), 0);
        const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(center + support)),
                                                 static_cast<std::int64_t>(src) - 1);
        std::vector<double> weights;
        double sum = 0.0;
        for (std::int64_t i = first; i <= last; ++i) {
            const double w = kelvane_texture::kernel_weight(MipFilter::Lanczos,
                                                            (static_cast<double>(i) + 0.5 - center) / scale);
            weights.push_back(w);
            sum += w;
        }
        Taps& taps = all[d];
        taps.first = static_cast<std::size_t>(first);
        if (sum == 0.0) {
            taps.first = std::min<std::size_t>(static_cast<std::size_t>(center), src - 1);
            taps.weights = {1.0f};
            continue;
        }
        for (const double w : weights) taps.weights.push_back(static_cast<float>(w / sum));
    }
    return all;
}

// Rows first (float sums kept), then columns; `finish` turns each final sum
// into an output value.
template <class Out, class In, class Finish>
std::vector<Out> resample(std::span<const In> input, glm::uvec2 old_size, glm::uvec2 new_size,
                          Finish finish) {
    const std::size_t old_count = std::size_t{old_size.x} * old_size.y;
    const std::size_t new_count = std::size_t{new_size.x} * new_size.y;
    if (old_size.x == 0 || old_size.y == 0 || new_count == 0) return std::vector<Out>(new_count, Out{});
    std::vector<float> source(old_count, 0.0f);
    for (std::size_t i = 0; i < std::min(old_count, input.size()); ++i)
        source[i] = static_cast<float>(input[i]);
    if (old_size == new_size) {
        std::vector<Out> same(new_count);
        for (std::size_t i = 0; i < new_count; ++i) same[i] = static_cast<Out>(source[i]);
        return same;
    }
    const std::vector<Taps> vertical = taps_along(old_size.y, new_size.y);
    std::vector<float> rows(std::size_t{old_size.x} * new_size.y, 0.0f);
    for (std::uint32_t y = 0; y < new_size.y; ++y) {
        const Taps& taps = vertical[y];
        float* out = rows.data() + std::size_t{y} * old_size.x;
        for (std::size_t k = 0; k < taps.weights.size(); ++k) {
            const float* in = source.data() + (taps.first + k) * old_size.x;
            const float w = taps.weights[k];
            for (std::uint32_t x = 0; x < old_size.x; ++x) out[x] += w * in[x];
        }
    }
    const std::vector<Taps> horizontal = taps_along(old_size.x, new_size.x);
    std::vector<Out> result(new_count);
    for (std::uint32_t y = 0; y < new_size.y; ++y) {
        const float* in = rows.data() + std::size_t{y} * old_size.x;
        for (std::uint32_t x = 0; x < new_size.x; ++x) {
            const Taps& taps = horizontal[x];
            float sum = 0.0f;
            for (std::size_t k = 0; k < taps.weights.size(); ++k) sum += taps.weights[k] * in[taps.first + k];
            result[std::size_t{y} * new_size.x + x] = finish(sum);
        }
    }
    return result;
}

}  // namespace

std::vector<std::uint8_t> resize_u8(std::span<const std::uint8_t> bytes, glm::uvec2 old_size,
                                    glm::uvec2 new_size) {
    return resample<std::uint8_t>(bytes, old_size, new_size, [](float sum) {
        return static_cast<std::uint8_t>(std::round(std::clamp(sum, 0.0f, 255.0f)));
    });
}

std::vector<float> resize_unit_f32(std::span<const float> values, glm::uvec2 old_size, glm::uvec2 new_size) {
    return resample<float>(values, old_size, new_size, [](float sum) { return std::clamp(sum, 0.0f, 1.0f); });
}

}  // namespace kelvane_impl::scene::terrain
