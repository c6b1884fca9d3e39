#include "kelvane-texture/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

#include "common/cpus.hpp"

namespace kelvane_texture {

std::optional<ResampleLayout> resample_layout(TexturePixelKind kind) {
    using enum TexturePixelKind;
    switch (kind) {
        case Luminance8:
            return ResampleLayout{1, SampleType::U8, false};
        case RG8:
        case LuminanceAlpha8:
            return ResampleLayout{2, SampleType::U8, true};
        case RGB8:
        case BGR8:
            return ResampleLayout{3, SampleType::U8, false};
        case RGBA8:
        case BGRA8:
            return ResampleLayout{4, SampleType::U8, true};
        case R16:
        case Luminance16:
            return ResampleLayout{1, SampleType::U16, false};
        case RG16:
        case LuminanceAlpha16:
            return ResampleLayout{2, SampleType::U16, true};
        case RGB16:
            return ResampleLayout{3, SampleType::U16, false};
        case RGBA16:
            return ResampleLayout{4, SampleType::U16, true};
        case RGB32F:
            return ResampleLayout{3, SampleType::F32, false};
        case RGBA32F:
            return ResampleLayout{4, SampleType::F32, true};
        default:
            return std::nullopt;
    }
}

double kernel_radius(MipFilter filter) {
    switch (filter) {
        case MipFilter::Nearest:
            return 0.5;
        case MipFilter::Bilinear:
            return 1.0;
        case MipFilter::Hamming:
            return 1.0;
        case MipFilter::CatmullRom:
            return 2.0;
        case MipFilter::Lanczos:
            return 3.0;
    }
    return 1.0;
}

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

}  // namespace

double kernel_weight(MipFilter filter, double x) {
    const double a = std::fabs(x);
    switch (filter) {
        case MipFilter::Nearest:
            return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0;
        case MipFilter::Bilinear:
            return a < 1.0 ? 1.0 - a : 0.0;
        case MipFilter::Hamming:
            return a < 1.0 ? sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x)) : 0.0;
        case MipFilter::CatmullRom:
            if (a < 1.0) return (1.5 * a - 2.5) * a * a + 1.0;
            if (a < 2.0) return ((-0.5 * a + 2.5) * a - 4.0) * a + 2.0;
            return 0.0;
        case MipFilter::Lanczos:
            return a < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
    }
    return 0.0;
}

namespace {

// The taps of one destination texel along one axis.
struct Taps {
    std::size_t first = 0;
    std::vector<float> weights;
};

std::vector<Taps> taps_along(std::uint32_t src, std::uint32_t dst, MipFilter filter) {
    const double scale = std::max(1.0, static_cast<double>(src) / static_cast<double>(dst));
    const double support = kernel_radius(filter) * scale;
    const double step = static_cast<double>(src) / static_cast<double>(dst);
    std::vector<Taps> all(dst);
    for (std::uint32_t d = 0; d < dst; ++d) {
        const double center = (static_cast<double>(d) + 0.5) * step;
        const auto lo = static_cast<std::int64_t>(std::floor(center - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(center + support));
        const std::int64_t first = std::max<std::int64_t>(lo, 0);
        const std::int64_t last = std::min<std::int64_t>(hi, static_cast<std::int64_t>(src) - 1);
        Taps& taps = all[d];
        taps.first = static_cast<std::size_t>(first);
        double sum = 0.0;
        std::vector<double> weights;
        for (std::int64_t i = first; i <= last; ++i) {
            const double w = kernel_weight(filter, (static_cast<double>(i) + 0.5 - center) / scale);
            weights.push_back(w);
            sum += w;
        }
        if (sum == 0.0) {
            // No tap carries weight (cannot happen with these kernels): the
            // nearest texel alone.
            const auto nearest = std::clamp<std::int64_t>(static_cast<std::int64_t>(center), 0, src - 1);
            taps.first = static_cast<std::size_t>(nearest);
            taps.weights = {1.0f};
            continue;
        }
        for (const double w : weights) taps.weights.push_back(static_cast<float>(w / sum));
        // Trailing zero weights cost time only.
        while (taps.weights.size() > 1 && taps.weights.back() == 0.0f) taps.weights.pop_back();
        while (taps.weights.size() > 1 && taps.weights.front() == 0.0f) {
            taps.weights.erase(taps.weights.begin());
            ++taps.first;
        }
    }
    return all;
}

float full_scale(SampleType type) {
    return type == SampleType::U8 ? 255.0f : type == SampleType::U16 ? 65535.0f : 1.0f;
}

// What follows is written for a channel count known when it is compiled
// (C, one to four), so that each texel's channels are one short loop the
// compiler unrolls and runs side by side; every sample takes the same
// operations in the same order as with any other count.

// One source row as premultiplied floats, channel by channel per texel.
template <std::size_t C>
void premultiply_row(std::span<const std::uint8_t> source, std::size_t texels, const ResampleLayout& layout,
                     std::vector<float>& out) {
    const std::size_t n = texels * C;
    switch (layout.type) {
        case SampleType::U8:
            for (std::size_t i = 0; i < n; ++i) out[i] = source[i];
            break;
        case SampleType::U16:
            for (std::size_t i = 0; i < n; ++i) {
                std::uint16_t v;
                std::memcpy(&v, source.data() + i * 2, 2);
                out[i] = v;
            }
            break;
        case SampleType::F32:
            std::memcpy(out.data(), source.data(), n * 4);
            break;
    }
    if (layout.alpha) {
        const float inverse_full = 1.0f / full_scale(layout.type);
        for (std::size_t t = 0; t < texels; ++t) {
            float* texel = out.data() + t * C;
            const float alpha = texel[C - 1] * inverse_full;
            for (std::size_t k = 0; k + 1 < C; ++k) texel[k] *= alpha;
        }
    }
}

template <std::size_t C>
void store(const std::vector<float>& values, std::span<std::uint8_t> destination, std::size_t texels,
           const ResampleLayout& layout) {
    const float full = full_scale(layout.type);
    for (std::size_t t = 0; t < texels; ++t) {
        const float* texel = values.data() + t * C;
        float alpha_scale = 1.0f;
        if (layout.alpha) {
            const float alpha = texel[C - 1] / full;
            alpha_scale = alpha > 0.0f ? 1.0f / alpha : 0.0f;
        }
        for (std::size_t k = 0; k < C; ++k) {
            float v = texel[k];
            if (layout.alpha && k + 1 < C) v *= alpha_scale;
            const std::size_t i = t * C + k;
            switch (layout.type) {
                case SampleType::U8:
                    destination[i] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
                    break;
                case SampleType::U16: {
                    const auto s = static_cast<std::uint16_t>(std::clamp(std::nearbyint(v), 0.0f, 65535.0f));
                    std::memcpy(destination.data() + i * 2, &s, 2);
                    break;
                }
                case SampleType::F32:
                    std::memcpy(destination.data() + i * 4, &v, 4);
                    break;
            }
        }
    }
}

template <std::size_t C>
void resample_in(std::span<const std::uint8_t> source, std::uint32_t src_width,
                 std::span<std::uint8_t> destination, std::uint32_t dst_width, std::uint32_t first_row,
                 std::uint32_t end_row, const std::vector<Taps>& across, const std::vector<Taps>& down,
                 const ResampleLayout& layout) {
    const std::size_t texel_bytes = layout.texel_bytes();

    // Source rows are filtered across as the columns need them and kept in a
    // ring as deep as the longest column kernel: the first tap of each
    // destination row never moves back, so a row is made once and dropped
    // when no later row reaches it. What the resampler holds is a few rows,
    // never the level as floats.
    std::size_t depth = 1;
    for (std::uint32_t y = first_row; y < end_row; ++y) depth = std::max(depth, down[y].weights.size());
    const std::size_t row_floats = static_cast<std::size_t>(dst_width) * C;
    std::vector<std::vector<float>> ring(depth, std::vector<float>(row_floats));
    std::vector<std::int64_t> held(depth, -1);  // the source row in each slot
    std::vector<float> input(static_cast<std::size_t>(src_width) * C);
    auto across_row = [&](std::size_t y) -> const std::vector<float>& {
        std::vector<float>& out = ring[y % depth];
        if (held[y % depth] == static_cast<std::int64_t>(y)) return out;
        const std::size_t row_bytes = static_cast<std::size_t>(src_width) * texel_bytes;
        premultiply_row<C>(source.subspan(y * row_bytes, row_bytes), src_width, layout, input);
        for (std::uint32_t x = 0; x < dst_width; ++x) {
            const Taps& taps = across[x];
            float texel[C] = {};
            for (std::size_t t = 0; t < taps.weights.size(); ++t) {
                const float w = taps.weights[t];
                const float* in = input.data() + (taps.first + t) * C;
                for (std::size_t k = 0; k < C; ++k) texel[k] += w * in[k];
            }
            std::memcpy(out.data() + static_cast<std::size_t>(x) * C, texel, sizeof texel);
        }
        held[y % depth] = static_cast<std::int64_t>(y);
        return out;
    };

    std::vector<float> result(row_floats);
    const std::size_t dst_row_bytes = static_cast<std::size_t>(dst_width) * texel_bytes;
    for (std::uint32_t y = first_row; y < end_row; ++y) {
        const Taps& taps = down[y];
        std::fill(result.begin(), result.end(), 0.0f);
        for (std::size_t t = 0; t < taps.weights.size(); ++t) {
            const float w = taps.weights[t];
            const std::vector<float>& in_row = across_row(taps.first + t);
            for (std::size_t i = 0; i < row_floats; ++i) result[i] += w * in_row[i];
        }
        store<C>(result, destination.subspan(y * dst_row_bytes, dst_row_bytes), dst_width, layout);
    }
}

}  // namespace

void resample(std::span<const std::uint8_t> source, std::uint32_t src_width, std::uint32_t src_height,
              std::span<std::uint8_t> destination, std::uint32_t dst_width, std::uint32_t dst_height,
              const ResampleLayout& layout, MipFilter filter) {
    if (src_width == 0 || src_height == 0 || dst_width == 0 || dst_height == 0) return;
    const auto across = taps_along(src_width, dst_width, filter);
    const auto down = taps_along(src_height, dst_height, filter);
    auto rows = [&](std::uint32_t first, std::uint32_t end) {
        switch (layout.channels) {
            case 1:
                return resample_in<1>(source, src_width, destination, dst_width, first, end, across, down,
                                      layout);
            case 2:
                return resample_in<2>(source, src_width, destination, dst_width, first, end, across, down,
                                      layout);
            case 3:
                return resample_in<3>(source, src_width, destination, dst_width, first, end, across, down,
                                      layout);
            default:
                return resample_in<4>(source, src_width, destination, dst_width, first, end, across, down,
                                      layout);
        }
    };
    // A large level is made in two bands of rows side by side, the second on
    // a thread of its own. Each destination row is made from its source rows
    // alone, by the same operations in the same order, so the level is the
    // same however it is cut. A band holds a few rows of its own, so that
    // two stay within what an import's budget counts.
    const std::uint64_t texels = std::uint64_t(dst_width) * dst_height;
    const std::uint32_t bands =
        texels >= 2 * BAND_TEXELS && dst_height >= 32 && common::usable_cpus_or_one() > 1 ? 2 : 1;
    if (bands < 2) return rows(0, dst_height);
    std::vector<std::exception_ptr> failures(bands);
    std::vector<std::thread> workers;
    workers.reserve(bands - 1);
    auto band = [&](std::uint32_t i) {
        try {
            rows(dst_height * i / bands, dst_height * (i + 1) / bands);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    for (std::uint32_t i = 1; i < bands; ++i) {
        try {
            workers.emplace_back(band, i);
        } catch (const std::system_error&) {
            // No thread to be had: this one makes the band itself.
            band(i);
        }
    }
    band(0);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace kelvane_texture
