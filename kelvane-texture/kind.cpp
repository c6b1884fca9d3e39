#include "kelvane-texture/kind.hpp"

#include <fmt/format.h>

namespace kelvane_texture {

namespace {

template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E value) {
    const auto id = static_cast<std::uint32_t>(value);
    return id < N ? names[id] : std::string_view("Unknown");
}

// a × b, none past 64 bits.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

std::uint64_t blocks_along(std::uint32_t texels) {
    return (static_cast<std::uint64_t>(texels) + 3) / 4;
}

}  // namespace

std::string_view name_of(TexturePixelKind kind) {
    return name_in(pixel_kind_names, kind);
}
std::string_view name_of(TextureMinificationFilter filter) {
    return name_in(minification_filter_names, filter);
}
std::string_view name_of(TextureMagnificationFilter filter) {
    return name_in(magnification_filter_names, filter);
}
std::string_view name_of(TextureWrapMode mode) {
    return name_in(wrap_mode_names, mode);
}

bool is_compressed(TexturePixelKind kind) {
    return block_size(kind).has_value();
}

std::optional<std::uint32_t> texel_size(TexturePixelKind kind) {
    using enum TexturePixelKind;
    switch (kind) {
        case R8:
        case Luminance8:
            return 1;
        case RG8:
        case R16:
        case LuminanceAlpha8:
        case Luminance16:
        case R16F:
            return 2;
        case RGB8:
        case BGR8:
        case SRGB8:
            return 3;
        case RGBA8:
        case RG16:
        case BGRA8:
        case LuminanceAlpha16:
        case R32F:
        case SRGBA8:
            return 4;
        case RGB16:
        case RGB16F:
            return 6;
        case RGBA16:
            return 8;
        case RGB32F:
            return 12;
        case RGBA32F:
            return 16;
        case DXT1RGB:
        case DXT1RGBA:
        case DXT3RGBA:
        case DXT5RGBA:
        case R8RGTC:
        case RG8RGTC:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> block_size(TexturePixelKind kind) {
    using enum TexturePixelKind;
    switch (kind) {
        case DXT1RGB:
        case DXT1RGBA:
        case R8RGTC:
            return 8;
        case DXT3RGBA:
        case DXT5RGBA:
        case RG8RGTC:
            return 16;
        default:
            return std::nullopt;
    }
}

std::string debug_text(const TextureKind& kind) {
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, texture_kind::Line>) {
                return fmt::format("Line {{ length: {} }}", k.length);
            } else if constexpr (std::is_same_v<K, texture_kind::Rectangle>) {
                return fmt::format("Rectangle {{ width: {}, height: {} }}", k.width, k.height);
            } else if constexpr (std::is_same_v<K, texture_kind::Cube>) {
                return fmt::format("Cube {{ size: {} }}", k.size);
            } else {
                return fmt::format("Volume {{ width: {}, height: {}, depth: {} }}", k.width, k.height,
                                   k.depth);
            }
        },
        static_cast<const TextureKind::variant&>(kind));
}

TextureKind next_mip_level(const TextureKind& kind) {
    return std::visit(
        [](auto k) -> TextureKind {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, texture_kind::Line>) {
                k.length >>= 1;
            } else if constexpr (std::is_same_v<K, texture_kind::Rectangle>) {
                k.width >>= 1;
                k.height >>= 1;
            } else if constexpr (std::is_same_v<K, texture_kind::Cube>) {
                k.size >>= 1;
            } else {
                k.width >>= 1;
                k.height >>= 1;
                k.depth >>= 1;
            }
            return k;
        },
        static_cast<const TextureKind::variant&>(kind));
}

bool is_empty(const TextureKind& kind) {
    return std::visit(
        [](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, texture_kind::Line>) {
                return k.length == 0;
            } else if constexpr (std::is_same_v<K, texture_kind::Rectangle>) {
                return k.width == 0 && k.height == 0;
            } else if constexpr (std::is_same_v<K, texture_kind::Cube>) {
                return k.size == 0;
            } else {
                return k.width == 0 && k.height == 0 && k.depth == 0;
            }
        },
        static_cast<const TextureKind::variant&>(kind));
}

std::optional<std::uint64_t> bytes_in_mip_level_wide(const TextureKind& kind, TexturePixelKind pixel_kind) {
    // Texels of a plain kind, blocks of a block kind; each dimension below
    // 2^32, so a product of two never overflows and a third is checked.
    const auto block = block_size(pixel_kind);
    auto along = [&](std::uint32_t texels) -> std::uint64_t {
        return block ? blocks_along(texels) : static_cast<std::uint64_t>(texels);
    };
    const std::optional<std::uint64_t> units = std::visit(
        [&](const auto& k) -> std::optional<std::uint64_t> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, texture_kind::Line>) {
                return along(k.length);
            } else if constexpr (std::is_same_v<K, texture_kind::Rectangle>) {
                return along(k.width) * along(k.height);
            } else if constexpr (std::is_same_v<K, texture_kind::Cube>) {
                return checked_mul(along(k.size) * along(k.size), 6);
            } else {
                return checked_mul(along(k.width) * along(k.height), along(k.depth));
            }
        },
        static_cast<const TextureKind::variant&>(kind));
    if (!units) return std::nullopt;
    const std::uint32_t unit_size = block ? *block : texel_size(pixel_kind).value_or(0);
    return checked_mul(*units, unit_size);
}

std::optional<std::uint32_t> bytes_in_mip_level(const TextureKind& kind, TexturePixelKind pixel_kind) {
    const auto wide = bytes_in_mip_level_wide(kind, pixel_kind);
    if (!wide || *wide > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*wide);
}

std::optional<std::uint64_t> mip_chain_bytes(const TextureKind& kind, TexturePixelKind pixel_kind,
                                             std::uint32_t mip_count) {
    std::uint64_t total = 0;
    TextureKind level = kind;
    // Every dimension reaches 0 within 33 halvings; from there on a level
    // holds nothing, so a count of four billion costs no more than 33.
    for (std::uint32_t i = 0; i < mip_count && !is_empty(level); ++i) {
        const auto size = bytes_in_mip_level_wide(level, pixel_kind);
        if (!size) return std::nullopt;
        if (__builtin_add_overflow(total, *size, &total)) return std::nullopt;
        level = next_mip_level(level);
    }
    return total;
}

}  // namespace kelvane_texture
