#include "kelvane-impl/scene/terrain/chunk.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/packing.hpp>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::terrain {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_texture::TexturePixelKind;

namespace {

// A copy of a texture in a resource of its own, or the same resource when it
// holds nothing to copy yet.
TextureResource deep_clone_or_share(const TextureResource& source) {
    std::optional<TextureResource> copy = kelvane_texture::texture_resource::deep_clone(source);
    return copy ? std::move(*copy) : source;
}

std::optional<TextureResource> deep_clone_or_share(const std::optional<TextureResource>& source) {
    if (!source) return std::nullopt;
    return deep_clone_or_share(*source);
}

// How one texel of a pixel kind gives a height: where its value starts, how
// it is stored and what it is divided by.
enum class Component { U8, U16, F16, F32 };
struct HeightSource {
    std::size_t texel_bytes = 0;
    std::size_t offset = 0;
    Component component = Component::U8;
};

std::optional<HeightSource> height_source(TexturePixelKind kind) {
    using enum TexturePixelKind;
    switch (kind) {
        case R8:
        case Luminance8:
            return HeightSource{1, 0, Component::U8};
        case RG8:
        case LuminanceAlpha8:
            return HeightSource{2, 0, Component::U8};
        case RGB8:
            return HeightSource{3, 0, Component::U8};
        case BGR8:
            return HeightSource{3, 2, Component::U8};
        case RGBA8:
        case BGRA8:
            return HeightSource{4, 0, Component::U8};
        case R16:
        case Luminance16:
            return HeightSource{2, 0, Component::U16};
        case RG16:
        case LuminanceAlpha16:
            return HeightSource{4, 0, Component::U16};
        case RGB16:
            return HeightSource{6, 0, Component::U16};
        case RGBA16:
            return HeightSource{8, 0, Component::U16};
        case R16F:
            return HeightSource{2, 0, Component::F16};
        case RGB16F:
            return HeightSource{6, 0, Component::F16};
        case R32F:
            return HeightSource{4, 0, Component::F32};
        case RGB32F:
            return HeightSource{12, 0, Component::F32};
        case RGBA32F:
            return HeightSource{16, 0, Component::F32};
        default:
            return std::nullopt;
    }
}

float height_of(const std::uint8_t* texel, Component component) {
    switch (component) {
        case Component::U8:
            return static_cast<float>(texel[0]) / 255.0f;
        case Component::U16: {
            const auto v = static_cast<std::uint16_t>(texel[0] | (texel[1] << 8));
            return static_cast<float>(v) / 65535.0f;
        }
        case Component::F16: {
            const auto v = static_cast<std::uint16_t>(texel[0] | (texel[1] << 8));
            return glm::unpackHalf1x16(v);
        }
        case Component::F32: {
            float v;
            std::memcpy(&v, texel, 4);
            return v;
        }
    }
    return 0.0f;
}

// The first mip level as one height per texel.
std::vector<float> convert(const kelvane_texture::Texture& texture, glm::uvec2 size,
                           const HeightSource& source) {
    const std::size_t count = std::size_t{size.x} * size.y;
    const std::vector<std::uint8_t>& bytes = texture.bytes();
    std::vector<float> heights;
    heights.reserve(count);
    for (std::size_t i = 0; i < count && (i + 1) * source.texel_bytes <= bytes.size(); ++i)
        heights.push_back(height_of(bytes.data() + i * source.texel_bytes + source.offset, source.component));
    return heights;
}

void warn(std::string_view text) {
    Log::writeln(MessageKind::Warning, text);
}

}  // namespace

Chunk::Chunk() = default;

Chunk::Chunk(const Chunk& other)
    : heightmap(deep_clone_or_share(other.heightmap)),
      hole_mask(deep_clone_or_share(other.hole_mask)),
      position(other.position),
      physical_size(other.physical_size),
      height_map_size(other.height_map_size),
      block_size(other.block_size),
      grid_position(other.grid_position),
      height_map_modifications_count(other.height_map_modifications_count) {
    layer_masks.reserve(other.layer_masks.size());
    for (const TextureResource& mask : other.layer_masks) layer_masks.push_back(deep_clone_or_share(mask));
    set_quad_tree(make_quad_tree(other.heightmap, other.height_map_size, other.block_size));
}

Chunk& Chunk::operator=(const Chunk& other) {
    if (this != &other) *this = Chunk(other);
    return *this;
}

std::optional<TextureResource> Chunk::set_height_map(std::optional<TextureResource> texture) {
    if (!texture) return heightmap;
    std::vector<float> heights;
    {
        std::optional<LockedTexture> locked = lock_texture(*texture);
        if (!locked) {
            warn("The input texture is in invalid state (unloaded)!");
            return heightmap;
        }
        const std::optional<glm::uvec2> size = rectangle_size(locked->texture);
        if (!size) {
            warn(fmt::format("Height map can be set only from 2D textures! The input texture is {}",
                             kelvane_texture::debug_text(locked->texture.kind())));
            return heightmap;
        }
        if (*size != height_map_size) {
            warn(fmt::format(
                "The size of the texture must match the height map size! Input texture size: {}x{}, "
                "but the height map size is {}x{}",
                size->x, size->y, height_map_size.x, height_map_size.y));
            return heightmap;
        }
        const std::optional<HeightSource> source = height_source(locked->texture.pixel_kind());
        if (!source) {
            warn(fmt::format(
                "Unable to convert input texture into single-channel height map!Input texture format "
                "is {}.",
                kelvane_texture::debug_text(locked->texture.pixel_kind())));
            return heightmap;
        }
        heights = convert(locked->texture, *size, *source);
    }
    std::optional<TextureResource> made =
        make_height_map_texture_internal(std::move(heights), height_map_size);
    if (!made) return heightmap;
    std::optional<TextureResource> previous = std::exchange(heightmap, std::move(made));
    update_quad_tree();
    return previous;
}

void Chunk::update_quad_tree() {
    if (!heightmap) return;
    QuadTree tree = make_quad_tree(heightmap, height_map_size, block_size);
    set_quad_tree(std::move(tree));
}

kv::VisitResult Chunk::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t version = 0;
    if (auto r = kv::visit(version, "Version", visitor); !r) return r;
    if (visitor.is_reading() && version != 0) {
        return kv::fail(kv::VisitError::user(fmt::format(
            "The terrain chunk {} has version {}, but only version 0 can be read.", name, version)));
    }
    if (auto r = kv::visit(heightmap, "Heightmap", visitor); !r) return r;
    if (auto r = kv::visit(hole_mask, "HoleMask", visitor); !r) return r;
    if (auto r = kv::visit(physical_size, "PhysicalSize", visitor); !r) return r;
    if (auto r = kv::visit(height_map_size, "HeightMapSize", visitor); !r) return r;
    if (auto r = kv::visit(layer_masks, "LayerMasks", visitor); !r) return r;
    if (auto r = kv::visit(grid_position, "GridPosition", visitor); !r) return r;
    if (visitor.is_reading()) {
        position = glm::vec3(static_cast<float>(grid_position.x) * physical_size.x, 0.0f,
                             static_cast<float>(grid_position.y) * physical_size.y);
    }
    if (auto r = kv::visit(block_size, "BlockSize", visitor); !r) return r;
    if (visitor.is_reading()) {
        // A block below 3 vertices cannot be drawn or split.
        block_size = glm::max(block_size, glm::uvec2(3));
        quad_tree_ = std::make_unique<kelvane_core::sync::Mutex<QuadTree>>(
            make_quad_tree(heightmap, height_map_size, block_size));
    }
    return {};
}

std::string debug_text(const Chunk& chunk) {
    const auto texture = [](const std::optional<TextureResource>& t) {
        return t ? "Some(" + t->debug() + ")" : std::string("None");
    };
    std::string masks;
    for (const TextureResource& mask : chunk.layer_masks) masks += (masks.empty() ? "" : ", ") + mask.debug();
    std::uint32_t max_level = 0;
    {
        auto tree = chunk.quad_tree().safe_lock();
        max_level = tree->max_level;
    }
    return fmt::format(
        "Chunk {{ quad_tree: QuadTree {{ max_level: {} }}, heightmap: {}, hole_mask: {}, position: [{}, {}, "
        "{}], "
        "physical_size: [{}, {}], height_map_size: [{}, {}], block_size: [{}, {}], grid_position: [{}, {}], "
        "layer_masks: [{}], height_map_modifications_count: {} }}",
        max_level, texture(chunk.heightmap), texture(chunk.hole_mask), chunk.position.x, chunk.position.y,
        chunk.position.z, chunk.physical_size.x, chunk.physical_size.y, chunk.height_map_size.x,
        chunk.height_map_size.y, chunk.block_size.x, chunk.block_size.y, chunk.grid_position.x,
        chunk.grid_position.y, masks, chunk.height_map_modifications_count);
}

std::optional<TextureResource> make_height_map_texture_internal(std::vector<float> heights, glm::uvec2 size) {
    std::vector<std::uint8_t> bytes(heights.size() * sizeof(float));
    if (!bytes.empty()) std::memcpy(bytes.data(), heights.data(), bytes.size());
    std::optional<kelvane_texture::Texture> texture = kelvane_texture::Texture::from_bytes(
        kelvane_texture::texture_kind::Rectangle{size.x, size.y}, TexturePixelKind::R32F, std::move(bytes));
    if (!texture) return std::nullopt;
    texture->set_s_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    texture->set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    return TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>(std::move(*texture)));
}

TextureResource make_hole_texture(std::vector<std::uint8_t> bytes, glm::uvec2 size) {
    std::optional<kelvane_texture::Texture> texture = kelvane_texture::Texture::from_bytes(
        kelvane_texture::texture_kind::Rectangle{size.x, size.y}, TexturePixelKind::R8, std::move(bytes));
    if (!texture) common::panic("A hole mask is given exactly its texels.");
    texture->set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    texture->set_s_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    texture->set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Nearest);
    texture->set_minification_filter(kelvane_texture::TextureMinificationFilter::Nearest);
    return TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>(std::move(*texture)));
}

bool is_valid_index(glm::ivec2 position, glm::uvec2 size) {
    return position.x >= -1 && position.y >= -1 && std::int64_t{position.x} <= std::int64_t{size.x} - 2 &&
           std::int64_t{position.y} <= std::int64_t{size.y} - 2;
}

namespace {

// The sample index of a view position, when the texture is a rectangle of
// 4-byte texels that holds it.
std::optional<std::size_t> sample_index(const kelvane_texture::Texture& texture,
                                        std::optional<glm::uvec2> size, glm::ivec2 position) {
    if (!size || !is_valid_index(position, *size)) return std::nullopt;
    if (kelvane_texture::texel_size(texture.pixel_kind()) != 4u) return std::nullopt;
    const std::size_t index = (std::size_t(position.y) + 1) * size->x + std::size_t(position.x + 1);
    if ((index + 1) * 4 > texture.bytes().size()) return std::nullopt;
    return index;
}

}  // namespace

ChunkHeightData::ChunkHeightData(const TextureResource& height_map) : locked_(lock_texture(height_map)) {
    if (locked_) size_ = rectangle_size(locked_->texture);
}

std::optional<float> ChunkHeightData::operator[](glm::ivec2 position) const {
    if (!locked_) return std::nullopt;
    const std::optional<std::size_t> index = sample_index(locked_->texture, size_, position);
    if (!index) return std::nullopt;
    return (*locked_->texture.data_of_type<float>())[*index];
}

ChunkHeightMutData::ChunkHeightMutData(const TextureResource& height_map)
    : locked_(lock_texture(height_map)) {
    if (!locked_) return;
    size_ = rectangle_size(locked_->texture);
    writing_.emplace(locked_->texture.modify_bytes());
}

float* ChunkHeightMutData::operator[](glm::ivec2 position) {
    if (!locked_) return nullptr;
    const std::optional<std::size_t> index = sample_index(locked_->texture, size_, position);
    if (!index) return nullptr;
    return &(*writing_->data_of_type<float>())[*index];
}

}  // namespace kelvane_impl::scene::terrain
