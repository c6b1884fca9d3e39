#pragma once
// A terrain chunk: one cell of the terrain's grid. It owns the heights of
// its area as an R32F texture (the height map), an optional R8 hole mask (one
// texel per cell of the inner area), one R8 blend mask per terrain layer and
// a level-of-detail tree derived from the heights, never saved.
//
// Height map layout: `height_map_size` samples per axis, row by row, x along
// local X and y along local Z. The outermost ring is a margin holding copies
// of the neighbouring chunks' samples next to the shared edge, so normals
// across a border see the same heights from both sides; the inner samples
// 1 .. size − 2 span the chunk exactly.
//
// What callers may rely on:
// - Copies are deep: every texture is copied into a new resource (a texture
//   that is not loaded, which cannot be copied, is shared), and the tree is
//   rebuilt from the copy's source.
// - `set_height_map` never fails: an unusable image logs a warning, changes
//   nothing and hands back the current height map.
// - Saved form: a region holding "Version" (0), "Heightmap", "HoleMask",
//   "PhysicalSize", "HeightMapSize", "LayerMasks", "GridPosition",
//   "BlockSize". A chunk of another version is refused; `position` is derived
//   from the grid position, block sizes below 3 read as 3, and the tree is
//   rebuilt. Whether the textures fit the sizes is checked by the terrain,
//   which knows the sizes every chunk must have.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/terrain/quadtree.hpp"
#include "kelvane-impl/scene/terrain/texture_access.hpp"

namespace kelvane_impl::scene::terrain {

class Chunk {
public:
    // The empty chunk a load starts from: block size (32, 32), the rest zero.
    Chunk();
    Chunk(const Chunk& other);
    Chunk& operator=(const Chunk& other);
    Chunk(Chunk&&) noexcept = default;
    Chunk& operator=(Chunk&&) noexcept = default;
    ~Chunk() = default;

    std::optional<TextureResource> heightmap;
    std::optional<TextureResource> hole_mask;
    glm::vec3 position{0.0f};
    glm::vec2 physical_size{0.0f};
    glm::uvec2 height_map_size{0};
    glm::uvec2 block_size{32};
    glm::ivec2 grid_position{0};
    std::vector<TextureResource> layer_masks;
    std::uint64_t height_map_modifications_count = 0;

    // Converts a loaded 2D image of `height_map_size` into a new height map
    // (only its first channel counts) and rebuilds the tree; gives back the
    // height map the caller should treat as the previous one.
    std::optional<TextureResource> set_height_map(std::optional<TextureResource> texture);
    // Rebuilds the tree from the height map; nothing without one.
    void update_quad_tree();
    // The tree, behind the engine's time-limited lock.
    kelvane_core::sync::Mutex<QuadTree>& quad_tree() const { return *quad_tree_; }
    void set_quad_tree(QuadTree tree) { *quad_tree_->safe_lock() = std::move(tree); }

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The same texture resources and sizes in the same place; the trees,
    // derived from the height maps, are not compared.
    friend bool operator==(const Chunk& a, const Chunk& b) {
        return a.heightmap == b.heightmap && a.hole_mask == b.hole_mask && a.position == b.position &&
               a.physical_size == b.physical_size && a.height_map_size == b.height_map_size &&
               a.block_size == b.block_size && a.grid_position == b.grid_position &&
               a.layer_masks == b.layer_masks &&
               a.height_map_modifications_count == b.height_map_modifications_count;
    }

private:
    std::unique_ptr<kelvane_core::sync::Mutex<QuadTree>> quad_tree_ =
        std::make_unique<kelvane_core::sync::Mutex<QuadTree>>();
};

KELVANE_REFLECT(
    Chunk, "kelvane_impl::scene::terrain::Chunk", "kelvane-impl",
    type_doc(" Chunk is smaller block of a terrain. Chunks always lie in a grid, they can be added "
             "on any side of a terrain, and each acts as a sub-terrain with its own set of layer "
             "materials (for example for biomes), which keeps the number of layers per chunk low."),
    KELVANE_FIELD(heightmap,
                  doc(" Height map of the chunk. You can assign a custom height map image here. Keep "
                      "in mind, that only Red channel will be used! The assigned texture will be "
                      "automatically converted to internal format suitable for terrain needs."),
                  setter<&Chunk::set_height_map>))

// "Chunk { quad_tree: .., heightmap: .., ... }" with the ten field names.
std::string debug_text(const Chunk& chunk);

// An embedded R32F height map of these samples, clamped to its edges; none
// when the count does not fit the size.
std::optional<TextureResource> make_height_map_texture_internal(std::vector<float> heights, glm::uvec2 size);
// An embedded R8 hole mask, clamped and sampled nearest; the caller hands
// size.x × size.y bytes.
TextureResource make_hole_texture(std::vector<std::uint8_t> bytes, glm::uvec2 size);

// Read access to a height map under its lock, indexed relative to the first
// inner sample: (x, y) is sample (x + 1, y + 1), −1 and size − 2 reach the
// margins. Positions outside, or a texture that is not a rectangle of
// 4-byte texels, read as nothing.
class ChunkHeightData {
public:
    explicit ChunkHeightData(const TextureResource& height_map);
    std::optional<float> operator[](glm::ivec2 position) const;

private:
    std::optional<LockedTexture> locked_;
    std::optional<glm::uvec2> size_;
};

// Write access to the same; ending it counts one modification of the
// texture.
class ChunkHeightMutData {
public:
    explicit ChunkHeightMutData(const TextureResource& height_map);
    // Null where `ChunkHeightData` reads nothing.
    float* operator[](glm::ivec2 position);

private:
    std::optional<LockedTexture> locked_;
    std::optional<kelvane_texture::TextureDataGuard> writing_;
    std::optional<glm::uvec2> size_;
};

// −1 ≤ x ≤ width − 2 and −1 ≤ y ≤ height − 2.
bool is_valid_index(glm::ivec2 position, glm::uvec2 size);

}  // namespace kelvane_impl::scene::terrain
