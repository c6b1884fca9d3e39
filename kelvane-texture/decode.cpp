// Texture::load_from_memory: a DDS container or a picture.

#include <cstring>

#include "kelvane-texture/compress.hpp"
#include "kelvane-texture/dds.hpp"
#include "kelvane-texture/picture/picture.hpp"
#include "kelvane-texture/resample.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_texture {

namespace {

bool makes_mip_levels(TextureMinificationFilter filter) {
    return filter != TextureMinificationFilter::Nearest && filter != TextureMinificationFilter::Linear;
}

// The second channel of every RGB and RGBA texel becomes full scale minus
// itself; grey layouts are left as they are.
void flip_green(picture::Picture& picture) {
    using picture::Layout;
    const std::size_t texels = static_cast<std::size_t>(picture.width) * picture.height;
    const std::size_t channels = picture::channel_count(picture.layout);
    if (channels < 3) return;
    auto* samples = picture.samples.data();
    switch (picture.layout) {
        case Layout::Rgb8:
        case Layout::Rgba8:
            for (std::size_t t = 0; t < texels; ++t)
                samples[t * channels + 1] = static_cast<std::uint8_t>(255 - samples[t * channels + 1]);
            break;
        case Layout::Rgb16:
        case Layout::Rgba16:
            for (std::size_t t = 0; t < texels; ++t) {
                std::uint16_t g;
                std::memcpy(&g, samples + (t * channels + 1) * 2, 2);
                g = static_cast<std::uint16_t>(65535 - g);
                std::memcpy(samples + (t * channels + 1) * 2, &g, 2);
            }
            break;
        case Layout::Rgb32F:
        case Layout::Rgba32F:
            for (std::size_t t = 0; t < texels; ++t) {
                float g;
                std::memcpy(&g, samples + (t * channels + 1) * 4, 4);
                g = 1.0f - g;
                std::memcpy(samples + (t * channels + 1) * 4, &g, 4);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void Texture::take_sampler_options(const TextureImportOptions& options) {
    minification_filter_ = options.minification_filter;
    magnification_filter_ = options.magnification_filter;
    s_wrap_mode_ = options.s_wrap_mode;
    t_wrap_mode_ = options.t_wrap_mode;
    r_wrap_mode_ = options.r_wrap_mode;
    anisotropy_ = options.anisotropy;
    base_level_ = options.base_level;
    max_level_ = options.max_level;
    min_lod_ = options.min_lod;
    max_lod_ = options.max_lod;
    lod_bias_ = options.lod_bias;
}

std::expected<Texture, TextureError> Texture::load_from_memory(std::span<const std::uint8_t> data,
                                                               TextureImportOptions options,
                                                               std::uint64_t size_limit) {
    Texture texture;
    texture.take_sampler_options(options);

    // A DDS container: its texels as stored. Data that opens with the DDS
    // magic but is not a sound DDS file is reported as such, not guessed at.
    if (dds::has_magic(data)) {
        auto image = dds::read(data);
        if (!image) {
            if (image.error().refusal == dds::Refusal::UnsupportedFormat)
                return std::unexpected(TextureError::unsupported_format());
            return std::unexpected(TextureError::image(std::move(image.error().text)));
        }
        texture.kind_ = image->kind;
        texture.pixel_kind_ = image->pixel_kind;
        texture.mip_count_ = image->mip_count;
        texture.bytes_.bytes = std::move(image->bytes);
        return texture;
    }

    // A picture: by its leading bytes, then once more as TGA, whose error is
    // the one reported.
    auto decoded = picture::decode(data, std::nullopt, size_limit);
    if (!decoded) decoded = picture::decode(data, picture::Format::Tga, size_limit);
    if (!decoded) return std::unexpected(TextureError::image(std::move(decoded.error())));
    picture::Picture& pic = *decoded;
    if (options.flip_green_channel) flip_green(pic);

    const TexturePixelKind decoded_kind = picture::pixel_kind_of(pic.layout);
    const std::size_t texel = picture::bytes_per_texel(pic.layout);
    std::uint32_t width = pic.width;
    std::uint32_t height = pic.height;
    texture.kind_ = texture_kind::Rectangle{width, height};
    texture.pixel_kind_ = decoded_kind;
    auto& out = texture.bytes_.bytes;
    out.reserve(static_cast<std::size_t>(width) * height * texel);

    const bool compress = options.compression != CompressionOptions::NoCompression;
    std::optional<TexturePixelKind> compressed_kind;
    auto add_level = [&](std::span<const std::uint8_t> samples, std::uint32_t w, std::uint32_t h) {
        if (compress) {
            if (auto level = try_compress(decoded_kind, samples, w, h, options.compression)) {
                out.insert(out.end(), level->bytes.begin(), level->bytes.end());
                compressed_kind = level->pixel_kind;
                return;
            }
        }
        out.insert(out.end(), samples.begin(), samples.end());
    };

    if (!makes_mip_levels(options.minification_filter)) {
        add_level(pic.samples, width, height);
        texture.mip_count_ = 1;
    } else {
        const auto layout = resample_layout(decoded_kind);
        if (!layout) return std::unexpected(TextureError::unsupported_format());
        if (pic.samples.size() < static_cast<std::size_t>(width) * height * layout->texel_bytes())
            return std::unexpected(TextureError::unsupported_format());
        std::vector<std::uint8_t> current = std::move(pic.samples);
        std::uint32_t levels = 0;
        if (width != 0 && height != 0) {
            for (;;) {
                add_level(current, width, height);
                ++levels;
                if (width < 2 || height < 2) break;
                const std::uint32_t next_w = width / 2;
                const std::uint32_t next_h = height / 2;
                std::vector<std::uint8_t> next(static_cast<std::size_t>(next_w) * next_h *
                                               layout->texel_bytes());
                resample(current, width, height, next, next_w, next_h, *layout, options.mip_filter);
                current = std::move(next);
                width = next_w;
                height = next_h;
            }
        }
        texture.mip_count_ = levels;
    }
    if (compressed_kind) texture.pixel_kind_ = *compressed_kind;
    return texture;
}

}  // namespace kelvane_texture
