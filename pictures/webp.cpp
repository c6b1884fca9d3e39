// WebP through libwebp: still pictures, RGB or RGBA by the file's alpha.

#include <webp/decode.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

DecodeResult decode_webp(std::span<const std::uint8_t> data, const Budget& budget) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        return std::unexpected(std::string("The WebP file is damaged: its header cannot be read."));
    if (features.has_animation)
        return std::unexpected(std::string("The WebP file is animated, which textures are not."));
    if (features.width <= 0 || features.height <= 0)
        return std::unexpected(std::string("The WebP picture has no texels."));
    const std::size_t texel = features.has_alpha ? 4 : 3;
    if (auto fits = check_size(static_cast<std::uint64_t>(features.width),
                               static_cast<std::uint64_t>(features.height), texel, budget);
        !fits)
        return std::unexpected(fits.error());

    Picture picture;
    picture.layout = features.has_alpha ? Layout::Rgba8 : Layout::Rgb8;
    picture.width = static_cast<std::uint32_t>(features.width);
    picture.height = static_cast<std::uint32_t>(features.height);
    picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * texel);
    const int stride = static_cast<int>(picture.width * texel);
    const auto* decoded = features.has_alpha
                              ? WebPDecodeRGBAInto(data.data(), data.size(), picture.samples.data(),
                                                   picture.samples.size(), stride)
                              : WebPDecodeRGBInto(data.data(), data.size(), picture.samples.data(),
                                                  picture.samples.size(), stride);
    if (decoded == nullptr)
        return std::unexpected(std::string("The WebP file is damaged: its texels cannot be decoded."));
    return picture;
}

}  // namespace pictures::detail
