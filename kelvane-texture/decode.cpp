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

namespace {

// The picture path: the decoded picture becomes the texture's levels. What
// is held at once stays within what the budget counted (picture::bytes_held):
// the output is reserved at the whole chain's size up front, so it never
// grows by doubling, and each level is made from the one before.
std::expected<void, TextureError> make_levels(picture::Picture& pic, const TextureImportOptions& options,
                                              TexturePixelKind& pixel_kind, std::uint32_t& mip_count,
                                              std::vector<std::uint8_t>& out) {
    const TexturePixelKind decoded_kind = picture::pixel_kind_of(pic.layout);
    const std::size_t texel = picture::bytes_per_texel(pic.layout);
    std::uint32_t width = pic.width;
    std::uint32_t height = pic.height;
    pixel_kind = decoded_kind;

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
        // One level as decoded is the decoded samples themselves.
        if (compress) {
            out.reserve(static_cast<std::size_t>(width) * height * texel);
            add_level(pic.samples, width, height);
        } else {
            out = std::move(pic.samples);
        }
        mip_count = 1;
    } else {
        const auto layout = resample_layout(decoded_kind);
        if (!layout) return std::unexpected(TextureError::unsupported_format());
        if (pic.samples.size() < static_cast<std::size_t>(width) * height * layout->texel_bytes())
            return std::unexpected(TextureError::unsupported_format());
        const auto chain = picture::chain_bytes(width, height, texel);
        if (!chain) return std::unexpected(TextureError::unsupported_format());
        out.reserve(static_cast<std::size_t>(*chain));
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
        mip_count = levels;
        // Compressed levels take a fraction of the reserve: give the rest back.
        if (out.capacity() > 2 * out.size()) out.shrink_to_fit();
    }
    if (compressed_kind) pixel_kind = *compressed_kind;
    return {};
}

}  // namespace

std::expected<Texture, TextureError> Texture::load_from_memory(std::span<const std::uint8_t> data,
                                                               TextureImportOptions options,
                                                               std::uint64_t size_limit) {
    // An allocation can still fail with the budget kept (the machine's memory
    // is shared): it ends this import, never the program.
    try {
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
        // the one reported. A picture refused for its size or for its cut
        // data is not a TGA file either: that refusal is the one reported.
        const picture::Budget budget{
            size_limit,
            makes_mip_levels(options.minification_filter) ? picture::Work::MipChain : picture::Work::OneLevel,
            picture::largest_texture_side};
        auto decoded = picture::decode(data, std::nullopt, budget);
        if (!decoded && !decoded.error().conclusive)
            decoded = picture::decode(data, picture::Format::Tga, budget);
        if (!decoded) return std::unexpected(TextureError::image(std::move(decoded.error().text)));
        picture::Picture& pic = *decoded;
        if (options.flip_green_channel) flip_green(pic);

        texture.kind_ = texture_kind::Rectangle{pic.width, pic.height};
        if (auto made =
                make_levels(pic, options, texture.pixel_kind_, texture.mip_count_, texture.bytes_.bytes);
            !made)
            return std::unexpected(made.error());
        return texture;
    } catch (const std::bad_alloc&) {
        return std::unexpected(TextureError::image("The picture needs more memory than there is."));
    }
}

}  // namespace kelvane_texture
