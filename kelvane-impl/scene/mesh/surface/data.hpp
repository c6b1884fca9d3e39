#pragma once
// `SurfaceData`: the geometry of a mesh surface, shared by every surface that
// draws it (instancing). A vertex buffer, a triangle buffer and, for morphing
// meshes, the blend shapes; the renderer finds its GPU copy through the
// cache index.
//
// What callers may rely on:
// - The buffers are open: read them directly and change them through their
//   own write accesses (`vertex_buffer.modify()`), which count modifications.
// - A copy copies the buffers (counters and hash included) and the blend
//   shapes (their texture shared) but shares the cache index with its source:
//   both name one slot of the renderer's geometry cache. `SurfaceData{}` and
//   the constructor always make a fresh, unassigned index.
// - Saved (".surface" files, scene files): the vertex buffer under
//   "VertexBuffer", then the triangles under "GeometryBuffer". Blend shapes
//   and the cache index are not saved.
// - The geometry operations need the data to themselves: callers hold the
//   resource's lock, or own the data before it becomes a resource. They
//   never read or write outside a vertex; a triangle naming a vertex the
//   buffer lacks is `NoSuchVertex` and nothing is written.
//
// The procedural makers (`make_cube` ...) are defined in shapes.cpp, the
// ".surface" loader in loader.hpp.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/mat4x4.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sparse/sparse_buffer.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-impl/scene/mesh/surface/blend_shape.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/utils/raw_mesh_builder.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::mesh::surface {

using buffer::TriangleBuffer;
using buffer::VertexBuffer;
using buffer::VertexFetchError;
using kelvane_core::sparse::AtomicIndex;
using kelvane_math::TriangleDefinition;
using kelvane_resource::Uuid;
using vertex::StaticVertex;

class SurfaceData final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::scene::mesh::surface::SurfaceData";
    // 8a23a414-e66d-4e12-9628-92c6ab49c2f0
    static Uuid data_type_uuid();

    // Empty buffers (no attributes, no vertices, no triangles), no blend
    // shapes, a fresh cache index.
    SurfaceData() = default;
    SurfaceData(VertexBuffer vertices, TriangleBuffer triangles)
        : vertex_buffer(std::move(vertices)), geometry_buffer(std::move(triangles)) {}
    SurfaceData(const SurfaceData&) = default;
    SurfaceData(SurfaceData&&) = default;
    SurfaceData& operator=(const SurfaceData&) = default;
    SurfaceData& operator=(SurfaceData&&) = default;

    // The welded vertices and triangles of a raw mesh builder, in the
    // StaticVertex layout.
    static SurfaceData from_raw_mesh(const utils::RawMesh<StaticVertex>& mesh);

    // Procedural shapes, each with tangents computed and then transformed by
    // `transform` (shapes.cpp). Counts of 0 give empty surface data.
    static SurfaceData make_cube(const glm::mat4& transform);
    // A UV sphere around the origin, poles on the Z axis.
    static SurfaceData make_sphere(std::size_t slices, std::size_t stacks, float radius,
                                   const glm::mat4& transform);
    // Around +Y from y = 0 to y = 1, both ends capped.
    static SurfaceData make_cylinder(std::size_t sides, float radius, const glm::mat4& transform);
    // Base circle at y = 0, apex (0, 1, 0), base capped.
    static SurfaceData make_cone(std::size_t sides, float radius, const glm::mat4& transform);
    // Corners (0, 0), (1, 0), (1, 1), (0, 1) in the XY plane, normal +Z; no
    // tangents, no transform.
    static SurfaceData make_unit_xy_quad();

    // Writes each triangle's unit face normal on its three vertices, in
    // triangle order (a shared vertex keeps the last one). The vertex
    // buffer's counter grows by 1 however this ends.
    std::expected<void, VertexFetchError> calculate_normals();
    // Per-vertex tangents from positions, first texture coordinates and
    // normals, with the handedness in w. A triangle with two equal corners is
    // reported in the engine log and still used. A failure before the write
    // pass leaves the counter as it was.
    std::expected<void, VertexFetchError> calculate_tangents();
    // Positions by `transform`, normals and tangent directions by its
    // inverse transpose (zero for a singular matrix); tangent w kept; nothing
    // normalised. The counter grows by 1 however this ends.
    std::expected<void, VertexFetchError> transform_geometry(const glm::mat4& transform);

    const std::shared_ptr<AtomicIndex>& cache_index() const { return cache_index_; }

    // Empty when every triangle index is below the vertex count; otherwise
    // a sentence naming the first triangle that is not, its index and the
    // count.
    std::string index_problem() const;

    // "VertexBuffer", then "GeometryBuffer", inside the region of that name.
    // Reading refuses triangles whose indices pass the vertex count.
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // The text form of a visitor file holding this data under "SurfaceData".
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    VertexBuffer vertex_buffer;
    TriangleBuffer geometry_buffer;
    std::optional<BlendShapesContainer> blend_shapes_container;

private:
    std::shared_ptr<AtomicIndex> cache_index_ = std::make_shared<AtomicIndex>();

    friend KELVANE_REFLECT(
        SurfaceData, "kelvane_impl::scene::mesh::surface::SurfaceData", "kelvane-impl",
        type_doc(
            " Data source of a surface. Each surface can share same data source, this is used in instancing "
            "technique to render multiple instances of same model at different places."),
        KELVANE_FIELD(vertex_buffer, doc(" Current vertex buffer.")),
        KELVANE_FIELD(geometry_buffer, doc(" Current geometry buffer.")),
        KELVANE_FIELD(blend_shapes_container, doc(" A container for blend shapes.")))
};

using SurfaceResource = kelvane_resource::Resource<SurfaceData>;

// "SurfaceData { vertex_buffer: VertexBuffer { ... }, geometry_buffer: ...,
// blend_shapes_container: None, cache_index: AtomicIndex { index: ... } }"
std::string debug_text(const SurfaceData& data);

// The default surface data as the maker of the type, for reading embedded
// surface data out of scene files.
void register_surface_data_constructor(kelvane_resource::ResourceConstructorContainer& constructors);

}  // namespace kelvane_impl::scene::mesh::surface
