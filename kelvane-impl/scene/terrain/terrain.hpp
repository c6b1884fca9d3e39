#pragma once
// `Terrain`: the node kind for landscapes. A height field over a grid of
// chunks (chunk.hpp), each with its own height map, optional hole mask and
// one blend mask per layer; the material layers (layer.hpp) are shared by all
// chunks, and every chunk is drawn with one shared patch mesh (geometry.hpp)
// placed per level-of-detail node (quadtree.hpp).
//
//   Terrain terrain = TerrainBuilder(BaseBuilder().with_name("Hills"))
//                         .with_layers({Layer{}})
//                         .with_width_chunks({0, 2})
//                         .with_length_chunks({0, 2})
//                         .build_terrain();
//
// Coordinate systems: local (the node's metres); local 2D, (x, z) of local;
// grid position, a chunk's cell, whose local 2D origin is the grid position
// times `chunk_size`; height pixel positions, where neighbouring chunks
// share their edge row or column, each height map has a one-pixel margin,
// and adjacent origins lie `height_map_size` − 3 pixels apart; mask pixel
// positions, a mask pixel measuring `chunk_size` / `mask_size`.
//
// What callers may rely on:
// - `chunks` holds one chunk per cell of `width_chunks` × `length_chunks`,
//   rows of increasing z, each row of increasing x; each chunk has a height
//   map of `height_map_size`, the terrain's `block_size`, a mask of
//   `mask_size` per layer (setting `layers` adds or removes none) and a hole
//   mask of `height_map_size` − 3 exactly while holes are enabled. A load
//   that breaks this is refused, naming the chunk.
// - Every setter marks its field, hands back the previous value, and
//   replaces the textures it resizes with new resources instead of editing
//   them; block sizes below 3 become 3, height map sizes below 5 become 5,
//   mask sizes below 1 become 1.
// - A copy deep-copies the chunks' textures and shares the layers'
//   materials and the patch mesh.
//
// Saved form: "Version" (0), then "Base", "HolesEnabled", "Layers",
// "ChunkSize", "WidthChunks", "LengthChunks", "HeightMapSize", "BlockSize",
// "MaskSize", "Chunks"; another version reads nothing else. The patch mesh is
// remade after every read; the cached box is never saved.
//
// Drawing, boxes and debug lines are in render_data.cpp; resizing and edge
// alignment in resize.cpp.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/scene/terrain/chunk.hpp"
#include "kelvane-impl/scene/terrain/geometry.hpp"
#include "kelvane-impl/scene/terrain/layer.hpp"

namespace kelvane_impl::scene::terrain {

using kelvane_core::range::Range;
using kelvane_core::variable::InheritableVariable;

class TerrainBuilder;

class Terrain : public node::NodeKind<Terrain> {
public:
    // No chunks, no layers, chunks of 16 m, height maps of 259, blocks of 33,
    // masks of 256, holes disabled.
    Terrain() = default;

    // 4b0a7927-bcd8-41a3-949a-dd10fba8e16a
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x4b, 0x0a, 0x79, 0x27, 0xbc, 0xd8, 0x41, 0xa3, 0x94, 0x9a, 0xdd, 0x10, 0xfb, 0xa8, 0xe1, 0x6a}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // No group; one variant, "Terrain": four chunks of 16 m with one layer.
    static node::GraphNodeConstructor constructor();

    base::Base base;

    bool holes_enabled() const { return holes_enabled_; }
    const std::vector<Layer>& layers() const { return *layers_; }
    glm::vec2 chunk_size() const { return *chunk_size_; }
    Range<std::int32_t> width_chunks() const { return *width_chunks_; }
    Range<std::int32_t> length_chunks() const { return *length_chunks_; }
    glm::uvec2 height_map_size() const { return *height_map_size_; }
    glm::uvec2 block_size() const { return *block_size_; }
    glm::uvec2 mask_size() const { return *mask_size_; }
    const std::vector<Chunk>& chunks() const { return *chunks_; }
    // Marks `chunks`: the caller may change heights or masks.
    std::vector<Chunk>& chunks_mut();
    const TerrainGeometry& geometry() const { return geometry_; }

    // The setters reflection runs; each returns the previous value.
    bool set_holes_enabled(bool enabled);
    std::vector<Layer> set_layers(std::vector<Layer> layers);
    glm::vec2 set_chunk_size(glm::vec2 size);
    Range<std::int32_t> set_width_chunks(Range<std::int32_t> range);
    Range<std::int32_t> set_length_chunks(Range<std::int32_t> range);
    glm::uvec2 set_height_map_size(glm::uvec2 size);
    glm::uvec2 set_block_size(glm::uvec2 size);
    glm::uvec2 set_mask_size(glm::uvec2 size);

    // Makes the chunk list match the ranges: kept chunks move, new ones take
    // their margins from their neighbours, and kept chunks write their edges
    // into every neighbour.
    void resize(Range<std::int32_t> width, Range<std::int32_t> length);
    // The margins of the chunk at `grid` from its neighbours' samples one
    // step inside the shared edges.
    void align_chunk_margins(glm::ivec2 grid);
    // The edges of the chunk at `grid` into its neighbours' coinciding edges.
    void align_chunk_edges(glm::ivec2 grid);
    // The first chunk at that grid position, or null.
    const Chunk* find_chunk(glm::ivec2 grid) const;

    // The box must be recomputed at its next reading.
    void mark_bounding_box_dirty() const { bounding_box_dirty_ = true; }

    // ---- node operations ----
    std::string_view type_label() const override { return "terrain::Terrain"; }
    AxisAlignedBoundingBox local_bounding_box() const override;
    AxisAlignedBoundingBox world_bounding_box() const override;
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context) override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    // The inheritable fields themselves, for prefab inheritance and saving.
    const InheritableVariable<std::vector<Chunk>>& chunks_variable() const { return chunks_; }
    const InheritableVariable<std::vector<Layer>>& layers_variable() const { return layers_; }

private:
    friend class TerrainBuilder;

    // A new chunk at `grid` with zero heights and the terrain's sizes.
    Chunk make_chunk(glm::ivec2 grid) const;
    // The checks a read terrain must pass: "" when it holds.
    std::string broken_invariant() const;

    bool holes_enabled_ = false;
    InheritableVariable<std::vector<Layer>> layers_;
    InheritableVariable<glm::vec2> chunk_size_{glm::vec2(16.0f)};
    InheritableVariable<Range<std::int32_t>> width_chunks_{Range<std::int32_t>{0, 0}};
    InheritableVariable<Range<std::int32_t>> length_chunks_{Range<std::int32_t>{0, 0}};
    InheritableVariable<glm::uvec2> height_map_size_{glm::uvec2(259)};
    InheritableVariable<glm::uvec2> block_size_{glm::uvec2(33)};
    InheritableVariable<glm::uvec2> mask_size_{glm::uvec2(256)};
    InheritableVariable<std::vector<Chunk>> chunks_;
    mutable bool bounding_box_dirty_ = true;
    mutable AxisAlignedBoundingBox bounding_box_;
    TerrainGeometry geometry_;

    friend KELVANE_REFLECT(
        Terrain, "kelvane_impl::scene::terrain::Terrain", "kelvane-impl",
        type_doc(
            " Terrain is a height field where each point has fixed coordinates in XZ plane, but variable Y "
            "coordinate. It can be used to create landscapes. It supports multiple layers, where each layer "
            "has "
            "its own material and mask.\n\n # Chunking\n\n The terrain is a grid of chunks, each with its "
            "own "
            "height map, hole mask and layer masks; chunks can be added or removed on any side.\n\n # "
            "Layers\n\n "
            "Every layer is a material blended in by a per-chunk mask.\n\n # Level of detail (LOD)\n\n Each "
            "chunk "
            "is drawn as patches of one shared mesh, finer near the observer, chosen by a quadtree.\n\n # "
            "Painting\n\n Heights and masks are textures that can be edited in place.\n\n # Ray casting\n\n "
            "Rays "
            "can be cast against the height field.\n\n # Physics\n\n A collider with a height field shape "
            "takes "
            "its heights and holes from a terrain.\n\n # Coordinate Spaces\n\n Local coordinates are metres "
            "in "
            "the node's space; grid positions name chunks, a chunk's origin being its grid position times "
            "the "
            "chunk size; height and mask pixel positions count texels of the height maps and masks."),
        derived_from<node::Node>, KELVANE_FIELD(base),
        KELVANE_FIELD_AS(holes_enabled_, "holes_enabled", setter<&Terrain::set_holes_enabled>),
        KELVANE_FIELD_AS(layers_, "layers", setter<&Terrain::set_layers>),
        KELVANE_FIELD_AS(
            chunk_size_, "chunk_size",
            doc(" Size of the chunk, in meters. This value becomes the [Chunk::physical_size] of "
                "newly created chunks."),
            min(0.001), setter<&Terrain::set_chunk_size>),
        KELVANE_FIELD_AS(
            width_chunks_, "width_chunks",
            doc(" Min and max 'coordinate' of chunks along X axis. Modifying this will create new "
                "chunks or destroy existing chunks."),
            step(1), setter<&Terrain::set_width_chunks>),
        KELVANE_FIELD_AS(
            length_chunks_, "length_chunks",
            doc(" Min and max 'coordinate' of chunks along Y axis. Modifying this will create new "
                "chunks or destroy existing chunks."),
            step(1), setter<&Terrain::set_length_chunks>),
        KELVANE_FIELD_AS(
            height_map_size_, "height_map_size",
            doc(" Size of the height map per chunk, in pixels. Warning: any change to this value will result "
                "in "
                "resampling!\n\n Each dimension should be three greater than some power of 2, such as 7 = 4 "
                "+ 3, "
                "11 = 8 + 3, 19 = 16 + 3, and so on. This is important because when chunks are being split "
                "into "
                "quadrants for LOD, the splits must always happen along its vertices, and there should be an "
                "equal number of vertices on each side of each split. If there cannot be an equal number of "
                "vertices on each side of the split, then the split will be made so that the number of "
                "vertices "
                "is as close to equal as possible, but this may result in vertices not being properly "
                "aligned "
                "between adjacent blocks."),
            min(2), step(1), setter<&Terrain::set_height_map_size>),
        KELVANE_FIELD_AS(
            block_size_, "block_size",
            doc(" Size of the mesh block that will be scaled to various sizes to render the terrain at "
                "various "
                "levels of detail, as measured by counting vertices along each dimension.\n\n Each dimension "
                "should be one greater than some power of 2, such as 5 = 4 + 1, 9 = 8 + 1, 17 = 16 + 1, and "
                "so "
                "on. This helps the vertices of the block to align with the pixels of the height data "
                "texture. "
                "Excluding the one-pixel margin that is not rendered, height data should also be one greater "
                "than some power of 2."),
            min(8), step(1), setter<&Terrain::set_block_size>),
        KELVANE_FIELD_AS(
            mask_size_, "mask_size",
            doc(" Size of the blending mask per chunk, in pixels. Warning: any change to this value "
                "will result in resampling!"),
            min(1), step(1), setter<&Terrain::set_mask_size>),
        KELVANE_FIELD_AS(chunks_, "chunks", immutable_collection))
};

// The suggestion texts of `validate`: success when value − 3 (height maps)
// or value − 1 (blocks) is a power of two.
std::expected<void, std::string> validate_height_map_size(std::uint32_t value, glm::uvec2 size);
std::expected<void, std::string> validate_block_size(std::uint32_t value, glm::uvec2 size);

// The largest patch a terrain is given: 1025 × 1025 vertices is about 100 MB
// of mesh, and a patch is drawn once per visible quadtree leaf, so anything
// larger is a broken or hostile file rather than a landscape.
inline constexpr std::uint32_t kMaxBlockSize = 1025;

// Whether a block size read from a file can be turned into the patch mesh:
// one plus a power of two on each side (the first message of `validate`
// that applies) and within kMaxBlockSize.
std::expected<void, std::string> usable_block_size(glm::uvec2 size);

class TerrainBuilder {
public:
    explicit TerrainBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    TerrainBuilder&& with_layers(std::vector<Layer> layers) &&;
    TerrainBuilder&& with_chunk_size(glm::vec2 size) &&;
    TerrainBuilder&& with_mask_size(glm::uvec2 size) &&;
    TerrainBuilder&& with_width_chunks(Range<std::int32_t> range) &&;
    TerrainBuilder&& with_length_chunks(Range<std::int32_t> range) &&;
    TerrainBuilder&& with_height_map_size(glm::uvec2 size) &&;
    TerrainBuilder&& with_block_size(glm::uvec2 size) &&;
    TerrainBuilder&& with_holes_enabled(bool enabled) &&;

    Terrain build_terrain() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_terrain()); }
    // Adds the terrain to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    std::vector<Layer> layers_;
    glm::vec2 chunk_size_{16.0f};
    glm::uvec2 mask_size_{256};
    Range<std::int32_t> width_chunks_{0, 0};
    Range<std::int32_t> length_chunks_{0, 0};
    glm::uvec2 height_map_size_{259};
    glm::uvec2 block_size_{33};
    bool holes_enabled_ = false;
};

}  // namespace kelvane_impl::scene::terrain

// The kind's node members are compiled once, in terrain.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::terrain::Terrain>;
