#pragma once
// One decoder per library; picture.cpp picks among them.

#include "pictures/picture.hpp"

namespace pictures::detail {

DecodeResult decode_jpeg(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_png(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_gif(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_tiff(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_webp(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_exr(std::span<const std::uint8_t> data, const Budget& budget);
DecodeResult decode_pnm(std::span<const std::uint8_t> data, const Budget& budget);
// BMP, TGA and Radiance HDR.
DecodeResult decode_stb(std::span<const std::uint8_t> data, Format format, const Budget& budget);

}  // namespace pictures::detail
