#pragma once
// The separable resampler that makes each smaller mip level from the one
// before. The kernel of the level's mip filter is stretched by the reduction
// (source size ÷ destination size, at least 1); taps that fall outside the
// picture are dropped and the remaining weights normalised. Colour channels
// are multiplied by alpha before filtering and divided by the filtered alpha
// after, so clear texels lend no colour. Sums are kept in floats and rounded
// once, clamped to the sample range (float samples are stored as summed).

#include <cstdint>
#include <optional>
#include <span>

#include "kelvane-texture/kind.hpp"
#include "kelvane-texture/options.hpp"

namespace kelvane_texture {

enum class SampleType { U8, U16, F32 };

struct ResampleLayout {
    std::size_t channels = 4;
    SampleType type = SampleType::U8;
    bool alpha = false;  // the last channel is alpha

    std::size_t texel_bytes() const {
        return channels * (type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4);
    }
};

// The layout of the pixel kinds mip levels can be made for: 8- and 16-bit
// grey, grey and alpha, RG, RGB and RGBA kinds (and BGR orders), and the
// 32-bit float RGB and RGBA kinds.
std::optional<ResampleLayout> resample_layout(TexturePixelKind kind);

// The kernel's own support radius: box 0.5, triangle 1, Hamming 1,
// Catmull-Rom 2, Lanczos 3.
double kernel_radius(MipFilter filter);
double kernel_weight(MipFilter filter, double x);

// A destination of at least twice this many texels is made in two bands of
// rows, side by side on two threads; the result is the same.
inline constexpr std::uint64_t BAND_TEXELS = 1u << 16;

// Fills `destination` (dst_width × dst_height texels) from `source`
// (src_width × src_height texels); both of `layout`.
void resample(std::span<const std::uint8_t> source, std::uint32_t src_width, std::uint32_t src_height,
              std::span<std::uint8_t> destination, std::uint32_t dst_width, std::uint32_t dst_height,
              const ResampleLayout& layout, MipFilter filter);

}  // namespace kelvane_texture
