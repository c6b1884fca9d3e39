#include "kelvane-impl/scene/terrain/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-impl/scene/terrain/resample.hpp"

namespace kelvane_impl::scene::terrain {

namespace kv = kelvane_core::visitor;

namespace {

std::int64_t cells(Range<std::int32_t> range) {
    return std::max<std::int64_t>(0, std::int64_t{range.end} - range.start);
}

bool is_power_of_two(std::uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// "… not an R32F texture of 259x259": what a texture lacks to be a terrain
// texture of that pixel kind and size, or "" when it is one.
std::string texture_problem(const TextureResource& resource, kelvane_texture::TexturePixelKind kind,
                            glm::uvec2 size) {
    std::optional<LockedTexture> locked = lock_texture(resource);
    const std::string wanted =
        fmt::format("{} texture of {}x{}", kelvane_texture::debug_text(kind), size.x, size.y);
    if (!locked) return "that is not a loaded " + wanted;
    const std::optional<glm::uvec2> actual = rectangle_size(locked->texture);
    if (!actual || *actual != size || locked->texture.pixel_kind() != kind) return "that is not an " + wanted;
    return {};
}

}  // namespace

node::GraphNodeConstructor Terrain::constructor() {
    return node::GraphNodeConstructor::of<Terrain>("kelvane-impl").with_variant("Terrain", [] {
        auto material = std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(kelvane_material::shader::standard_terrain().resource));
        material->set_property("texCoordScale", glm::vec2(10.0f, 10.0f));
        Layer layer;
        layer.material = MaterialResource::new_embedded(std::move(material));
        return TerrainBuilder(base::BaseBuilder().with_name("Terrain"))
            .with_layers({std::move(layer)})
            .with_chunk_size(glm::vec2(16.0f))
            .with_mask_size(glm::uvec2(256))
            .with_width_chunks({0, 2})
            .with_length_chunks({0, 2})
            .with_height_map_size(glm::uvec2(259))
            .with_block_size(glm::uvec2(33))
            .with_holes_enabled(false)
            .build_node();
    });
}

std::vector<Chunk>& Terrain::chunks_mut() {
    chunks_.mark_modified();
    return chunks_.get_value_mut_silent();
}

const Chunk* Terrain::find_chunk(glm::ivec2 grid) const {
    for (const Chunk& chunk : *chunks_)
        if (chunk.grid_position == grid) return &chunk;
    return nullptr;
}

Chunk Terrain::make_chunk(glm::ivec2 grid) const {
    const glm::uvec2 size = *height_map_size_;
    std::vector<float> heights(std::size_t{size.x} * size.y, 0.0f);
    Chunk chunk;
    chunk.set_quad_tree(make_quad_tree_from_heights(heights, size, *block_size_));
    chunk.heightmap = make_height_map_texture_internal(std::move(heights), size);
    if (!chunk.heightmap) common::panic("A new height map holds exactly its samples.");
    for (std::size_t i = 0; i < layers_->size(); ++i)
        chunk.layer_masks.push_back(create_layer_mask(mask_size_->x, mask_size_->y, i == 0 ? 255 : 0));
    chunk.position = glm::vec3(static_cast<float>(grid.x) * chunk_size_->x, 0.0f,
                               static_cast<float>(grid.y) * chunk_size_->y);
    chunk.physical_size = *chunk_size_;
    chunk.height_map_size = size;
    chunk.block_size = *block_size_;
    chunk.grid_position = grid;
    return chunk;
}

bool Terrain::set_holes_enabled(bool enabled) {
    if (enabled == holes_enabled_) return enabled;
    holes_enabled_ = enabled;
    const glm::uvec2 inner = *height_map_size_ - 3u;
    for (Chunk& chunk : chunks_mut()) {
        if (enabled)
            chunk.hole_mask =
                make_hole_texture(std::vector<std::uint8_t>(std::size_t{inner.x} * inner.y, 255), inner);
        else
            chunk.hole_mask.reset();
    }
    return !enabled;
}

std::vector<Layer> Terrain::set_layers(std::vector<Layer> layers) {
    return layers_.set_value_and_mark(std::move(layers));
}

glm::vec2 Terrain::set_chunk_size(glm::vec2 size) {
    const glm::vec2 previous = chunk_size_.set_value_and_mark(size);
    for (Chunk& chunk : chunks_mut()) {
        chunk.physical_size = size;
        chunk.position = glm::vec3(static_cast<float>(chunk.grid_position.x) * size.x, 0.0f,
                                   static_cast<float>(chunk.grid_position.y) * size.y);
    }
    bounding_box_dirty_ = true;
    return previous;
}

Range<std::int32_t> Terrain::set_width_chunks(Range<std::int32_t> range) {
    const Range<std::int32_t> previous = *width_chunks_;
    resize(range, *length_chunks_);
    return previous;
}

Range<std::int32_t> Terrain::set_length_chunks(Range<std::int32_t> range) {
    const Range<std::int32_t> previous = *length_chunks_;
    resize(*width_chunks_, range);
    return previous;
}

glm::uvec2 Terrain::set_height_map_size(glm::uvec2 size) {
    const glm::uvec2 n = glm::max(size, glm::uvec2(5));
    const glm::uvec2 o = *height_map_size_;
    for (Chunk& chunk : chunks_mut()) {
        std::vector<float> buffer;
        if (chunk.heightmap) {
            if (std::optional<LockedTexture> locked = lock_texture(*chunk.heightmap)) {
                if (auto samples = locked->texture.data_of_type<float>())
                    buffer.assign(samples->begin(), samples->end());
            }
        }
        float lowest = std::numeric_limits<float>::infinity();
        float highest = -std::numeric_limits<float>::infinity();
        for (const float v : buffer) {
            if (std::isnan(v)) continue;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        const std::size_t count = std::size_t{n.x} * n.y;
        std::vector<float> resized;
        if (buffer.empty() || lowest > highest) {
            resized.assign(count, 0.0f);
        } else if (const float range = highest - lowest; range == 0.0f) {
            resized.assign(count, lowest);
        } else {
            for (float& v : buffer) v = (v - lowest) / range;
            resized = resize_unit_f32(buffer, chunk.height_map_size, n);
            for (float& v : resized) v = v * range + lowest;
        }
        std::optional<TextureResource> made = make_height_map_texture_internal(std::move(resized), n);
        if (!made) common::panic("A resized height map holds exactly its samples.");
        chunk.heightmap = std::move(made);
        if (holes_enabled_) {
            const glm::uvec2 inner = n - 3u;
            std::vector<std::uint8_t> holes;
            if (chunk.hole_mask) {
                if (std::optional<LockedTexture> locked = lock_texture(*chunk.hole_mask)) {
                    if (auto bytes = locked->texture.data_of_type<std::uint8_t>())
                        holes = resize_u8(*bytes, o - 3u, inner);
                }
            }
            if (holes.empty()) holes.assign(std::size_t{inner.x} * inner.y, 255);
            chunk.hole_mask = make_hole_texture(std::move(holes), inner);
        }
        chunk.height_map_size = n;
    }
    height_map_size_.set_value_and_mark(n);
    std::vector<glm::ivec2> grid;
    for (const Chunk& chunk : *chunks_) grid.push_back(chunk.grid_position);
    for (const glm::ivec2 position : grid) {
        align_chunk_margins(position);
        align_chunk_edges(position);
    }
    for (Chunk& chunk : chunks_mut()) chunk.update_quad_tree();
    bounding_box_dirty_ = true;
    return o;
}

glm::uvec2 Terrain::set_mask_size(glm::uvec2 size) {
    const glm::uvec2 n = glm::max(size, glm::uvec2(1));
    const glm::uvec2 o = *mask_size_;
    for (Chunk& chunk : chunks_mut()) {
        for (TextureResource& mask : chunk.layer_masks) {
            std::optional<kelvane_texture::Texture> resized;
            {
                std::optional<LockedTexture> locked = lock_texture(mask);
                if (!locked) continue;
                resized = kelvane_texture::Texture::from_bytes(
                    kelvane_texture::texture_kind::Rectangle{n.x, n.y}, locked->texture.pixel_kind(),
                    resize_u8(locked->texture.bytes(), o, n));
            }
            // A mask of another pixel kind than the terrain makes keeps its
            // texels rather than being cut.
            if (!resized) continue;
            mask = TextureResource::new_embedded(
                std::make_unique<kelvane_texture::Texture>(std::move(*resized)));
        }
    }
    return mask_size_.set_value_and_mark(n);
}

std::expected<void, std::string> validate_height_map_size(std::uint32_t value, glm::uvec2 size) {
    if (value >= 3 && is_power_of_two(std::uint64_t{value} - 3)) return {};
    std::uint64_t s = 2;
    while (s + 3 < value) s *= 2;
    return std::unexpected(
        fmt::format("Height map size ({}, {}): {} is not 3 plus a power of 2. Consider: {}", size.x, size.y,
                    value, s + 3));
}

std::expected<void, std::string> validate_block_size(std::uint32_t value, glm::uvec2 size) {
    if (value >= 1 && is_power_of_two(std::uint64_t{value} - 1)) return {};
    std::uint64_t s = 2;
    while (s + 1 < value) s *= 2;
    return std::unexpected(fmt::format("Block size ({}, {}): {} is not 1 plus a power of 2. Consider: {}",
                                       size.x, size.y, value, s + 1));
}

std::expected<void, std::string> usable_block_size(glm::uvec2 size) {
    if (auto r = validate_block_size(size.x, size); !r) return r;
    if (auto r = validate_block_size(size.y, size); !r) return r;
    if (size.x > kMaxBlockSize || size.y > kMaxBlockSize)
        return std::unexpected(
            fmt::format("Block size ({}, {}): a terrain patch is at most {} vertices on a side.", size.x,
                        size.y, kMaxBlockSize));
    return {};
}

std::expected<void, std::string> Terrain::validate(const Scene&) const {
    const glm::uvec2 h = *height_map_size_;
    const glm::uvec2 b = *block_size_;
    if (auto r = validate_height_map_size(h.x, h); !r) return r;
    if (auto r = validate_height_map_size(h.y, h); !r) return r;
    if (auto r = validate_block_size(b.x, b); !r) return r;
    if (auto r = validate_block_size(b.y, b); !r) return r;
    // Both sizes passed: h ≥ 4 and b ≥ 2 on each axis.
    const auto too_large = [&](std::uint32_t value, std::uint32_t map) {
        return std::unexpected(fmt::format(
            "Block size ({}, {}): {} is too large for height map. Consider: {}", b.x, b.y, value, map - 2));
    };
    if (b.x - 1 > h.x - 3) return too_large(b.x, h.x);
    if (b.y - 1 > h.y - 3) return too_large(b.y, h.y);
    return {};
}

std::string Terrain::broken_invariant() const {
    const glm::uvec2 h = *height_map_size_;
    if (h.x < 3 || h.y < 3) return fmt::format("The terrain's height map size {}x{} is below 3.", h.x, h.y);
    if (mask_size_->x == 0 || mask_size_->y == 0) return "The terrain's mask size is 0.";
    const std::int64_t width = cells(*width_chunks_);
    const std::int64_t length = cells(*length_chunks_);
    if (std::int64_t(chunks_->size()) != width * length) {
        return fmt::format("The terrain holds {} chunks, but its ranges need {}.", chunks_->size(),
                           width * length);
    }
    for (std::size_t i = 0; i < chunks_->size(); ++i) {
        const Chunk& chunk = (*chunks_)[i];
        const glm::ivec2 expected(width_chunks_->start + std::int32_t(std::int64_t(i) % width),
                                  length_chunks_->start + std::int32_t(std::int64_t(i) / width));
        const std::string name = fmt::format("The terrain chunk {} at grid position ({}, {})", i,
                                             chunk.grid_position.x, chunk.grid_position.y);
        if (chunk.grid_position != expected)
            return fmt::format("{} should be at ({}, {}).", name, expected.x, expected.y);
        if (!chunk.heightmap) return name + " has no height map.";
        if (chunk.height_map_size != h)
            return fmt::format("{} has a height map size of {}x{}, but the terrain's is {}x{}.", name,
                               chunk.height_map_size.x, chunk.height_map_size.y, h.x, h.y);
        if (auto problem = texture_problem(*chunk.heightmap, kelvane_texture::TexturePixelKind::R32F, h);
            !problem.empty())
            return fmt::format("{} has a height map {}.", name, problem);
        if (chunk.hole_mask) {
            if (auto problem =
                    texture_problem(*chunk.hole_mask, kelvane_texture::TexturePixelKind::R8, h - 3u);
                !problem.empty())
                return fmt::format("{} has a hole mask {}.", name, problem);
        }
        for (const TextureResource& mask : chunk.layer_masks) {
            if (auto problem = texture_problem(mask, kelvane_texture::TexturePixelKind::R8, *mask_size_);
                !problem.empty())
                return fmt::format("{} has a layer mask {}.", name, problem);
        }
    }
    return {};
}

node::VisitResult Terrain::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t version = 0;
    if (auto r = kv::visit(version, "Version", visitor); !r) return r;
    if (version == 0) {
        if (auto r = base.visit("Base", visitor); !r) return r;
        if (auto r = kv::visit(holes_enabled_, "HolesEnabled", visitor); !r) return r;
        if (auto r = layers_.visit("Layers", visitor); !r) return r;
        if (auto r = chunk_size_.visit("ChunkSize", visitor); !r) return r;
        if (auto r = width_chunks_.visit("WidthChunks", visitor); !r) return r;
        if (auto r = length_chunks_.visit("LengthChunks", visitor); !r) return r;
        if (auto r = height_map_size_.visit("HeightMapSize", visitor); !r) return r;
        if (auto r = block_size_.visit("BlockSize", visitor); !r) return r;
        if (auto r = mask_size_.visit("MaskSize", visitor); !r) return r;
        if (auto r = chunks_.visit("Chunks", visitor); !r) return r;
    }
    if (!visitor.is_reading()) return {};
    // A block below 3 vertices would divide by zero or wrap when the patch
    // is made.
    if (block_size_->x < 3 || block_size_->y < 3)
        block_size_.get_value_mut_silent() = glm::max(*block_size_, glm::uvec2(3));
    if (auto usable = usable_block_size(*block_size_); !usable)
        return kv::fail(kv::VisitError::user(std::move(usable.error())));
    if (std::string problem = broken_invariant(); !problem.empty())
        return kv::fail(kv::VisitError::user(std::move(problem)));
    geometry_ = TerrainGeometry(*block_size_);
    bounding_box_dirty_ = true;
    return {};
}

TerrainBuilder&& TerrainBuilder::with_layers(std::vector<Layer> layers) && {
    layers_ = std::move(layers);
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_chunk_size(glm::vec2 size) && {
    chunk_size_ = size;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_mask_size(glm::uvec2 size) && {
    mask_size_ = size;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_width_chunks(Range<std::int32_t> range) && {
    width_chunks_ = range;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_length_chunks(Range<std::int32_t> range) && {
    length_chunks_ = range;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_height_map_size(glm::uvec2 size) && {
    height_map_size_ = size;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_block_size(glm::uvec2 size) && {
    block_size_ = size;
    return std::move(*this);
}
TerrainBuilder&& TerrainBuilder::with_holes_enabled(bool enabled) && {
    holes_enabled_ = enabled;
    return std::move(*this);
}

Terrain TerrainBuilder::build_terrain() && {
    Terrain terrain;
    terrain.base = std::move(base_builder_).build_base();
    terrain.holes_enabled_ = holes_enabled_;
    terrain.layers_ = std::move(layers_);
    terrain.chunk_size_ = chunk_size_;
    terrain.width_chunks_ = width_chunks_;
    terrain.length_chunks_ = length_chunks_;
    // The smallest sizes that still have an inner area and a drawable block.
    terrain.height_map_size_ = glm::max(height_map_size_, glm::uvec2(3));
    terrain.block_size_ = glm::max(block_size_, glm::uvec2(3));
    terrain.mask_size_ = glm::max(mask_size_, glm::uvec2(1));
    const glm::uvec2 inner = *terrain.height_map_size_ - 3u;
    std::vector<Chunk> chunks;
    for (std::int32_t z = length_chunks_.start; z < length_chunks_.end; ++z) {
        for (std::int32_t x = width_chunks_.start; x < width_chunks_.end; ++x) {
            Chunk chunk = terrain.make_chunk(glm::ivec2(x, z));
            if (holes_enabled_) chunk.hole_mask = create_layer_mask(inner.x, inner.y, 255);
            chunks.push_back(std::move(chunk));
        }
    }
    terrain.chunks_ = std::move(chunks);
    terrain.geometry_ = TerrainGeometry(*terrain.block_size_);
    return terrain;
}

node::NodeHandle TerrainBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::terrain

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::terrain::Terrain>;
