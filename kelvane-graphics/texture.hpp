#pragma once
// GPU textures and samplers as the renderer sees them: the shape of a
// texture, the descriptor `create_texture` is given, sampler settings, and
// the object interfaces behind the shared handles. Textures are plain image
// storage; how they are sampled is decided by the sampler a draw pairs them
// with.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/pixel_kind.hpp"

namespace kelvane_graphics {

// The four shapes of a texture; dimensions in texels.
namespace texture_kind {
struct Line {
    std::size_t length = 0;
    friend bool operator==(const Line&, const Line&) = default;
};
struct Rectangle {
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
// `size` is the edge of each of the six faces.
struct Cube {
    std::size_t size = 0;
    friend bool operator==(const Cube&, const Cube&) = default;
};
struct Volume {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t depth = 0;
    friend bool operator==(const Volume&, const Volume&) = default;
};
}  // namespace texture_kind

struct GpuTextureKind
    : std::variant<texture_kind::Line, texture_kind::Rectangle, texture_kind::Cube, texture_kind::Volume> {
    using variant::variant;
};

// "Rectangle { width: 4, height: 4 }".
std::string debug_text(const GpuTextureKind& kind);

// The byte size of all `mip_count` levels (at least one, at most 64) of a
// texture of that shape, each level halving every dimension; a cube counts
// its six faces. None when the sum does not fit 64 bits.
std::optional<std::size_t> checked_texture_size_bytes(const GpuTextureKind& kind, PixelKind pixel_kind,
                                                      std::size_t mip_count);

// What `create_texture` is given. `data` holds all levels one after another
// (a cube's six faces per level, +X, −X, +Y, −Y, +Z, −Z); `base_level` and
// `max_level` are the levels sampling may use.
struct GpuTextureDescriptor {
    std::string_view name;  // the GPU debug label
    GpuTextureKind kind = texture_kind::Rectangle{1, 1};
    PixelKind pixel_kind = PixelKind::RGBA8;
    std::size_t mip_count = 1;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t base_level = 0;
    std::size_t max_level = 1000;
};

enum class MinificationFilter : std::uint8_t {
    Nearest,
    NearestMipMapNearest,
    NearestMipMapLinear,
    Linear,
    LinearMipMapNearest,
    LinearMipMapLinear,
};

enum class MagnificationFilter : std::uint8_t { Nearest, Linear };

enum class WrapMode : std::uint8_t { Repeat, ClampToEdge, ClampToBorder, MirroredRepeat, MirrorClampToEdge };

struct GpuSamplerDescriptor {
    MinificationFilter minification_filter = MinificationFilter::LinearMipMapLinear;
    MagnificationFilter magnification_filter = MagnificationFilter::Linear;
    WrapMode s_wrap_mode = WrapMode::Repeat;
    WrapMode t_wrap_mode = WrapMode::Repeat;
    WrapMode r_wrap_mode = WrapMode::Repeat;
    float anisotropy = 1.0f;
    float min_lod = -1000.0f;
    float max_lod = 1000.0f;
    float lod_bias = 0.0f;

    friend bool operator==(const GpuSamplerDescriptor&, const GpuSamplerDescriptor&) = default;
};

class GpuTextureTrait {
public:
    virtual ~GpuTextureTrait() = default;

    // Replaces the texture's contents and shape; the byte size of all levels,
    // or the refusal (the texture is then unchanged).
    virtual std::expected<std::size_t, FrameworkError> set_data(
        const GpuTextureKind& kind, PixelKind pixel_kind, std::size_t mip_count,
        std::optional<std::span<const std::uint8_t>> data) = 0;
    virtual GpuTextureKind kind() const = 0;
    virtual PixelKind pixel_kind() const = 0;
};

class GpuSamplerTrait {
public:
    virtual ~GpuSamplerTrait() = default;
    virtual std::string debug() const = 0;
};

using GpuTexture = std::shared_ptr<GpuTextureTrait>;
using GpuSampler = std::shared_ptr<GpuSamplerTrait>;

}  // namespace kelvane_graphics
