#pragma once
// `Mesh`: the node kind that shows triangle geometry. It embeds the common
// node data and adds a list of surfaces (shared geometry, one material
// each), the render path of all its surfaces, a batching mode, the current
// weights of its blend shapes, two cached bounding boxes that culling reads
// every frame, and the static batches baked from its descendants.
//
//   Handle<Node> crate = MeshBuilder(BaseBuilder().with_name("Crate"))
//                            .with_surfaces({SurfaceBuilder(cube_data).with_material(wood).build()})
//                            .build(graph);
//
// What callers may rely on:
// - `local_bounding_box` is computed from the vertex positions (the first
//   12-byte `Position` attribute) of every loaded surface, once, and cached
//   until the surfaces are reached through `surfaces_mut` (or
//   `local_bounding_box_dirty` is set). Data still loading adds nothing and
//   does not mark the cache stale when it arrives. A mesh with no surfaces
//   has the empty box.
// - `world_bounding_box` is refreshed only when the graph reports a new
//   global transform: the local box under it and, for skinned surfaces,
//   under every existing bone's skinning matrix as well. In `Static` mode
//   the batches already hold world-space vertices: the world box is then the
//   batches' box as it is, and every bake renews both boxes, so culling
//   never tests a stale or doubly moved box. Before its first bake a
//   `Static` mesh's world box holds everything, so that it is collected
//   (and bakes) whatever the observer sees. Changing the batching mode
//   renews both boxes for the geometry the new mode draws.
// - Setting the batching mode to `None` or `Dynamic` drops the static
//   batches; back in `Static` they are baked again at the next collection.
// - A copy copies the surfaces (by the surface's copy rule), both boxes and
//   the batches (sharing their data and materials).
//
// Saved form under a name N: region N holding "Common" (the base),
// "Surfaces", "RenderPath", "BatchingMode", "BlendShapesPropertyName" and
// "BlendShapes", each inheritable value in its usual form. "Common",
// "Surfaces" and "RenderPath" must read; the other three may be missing
// (older files) and then keep their defaults. Boxes and batches are never
// saved: a loaded mesh starts with both stale, as a new one.
//
// How a mesh feeds the renderer (`collect_render_data`) and bakes its
// batches is in render_data.cpp and batch.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/batch.hpp"
#include "kelvane-impl/scene/mesh/render_path.hpp"
#include "kelvane-impl/scene/mesh/surface/blend_shape.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-math/aabb.hpp"

namespace kelvane_impl::scene::mesh {

using kelvane_core::variable::InheritableVariable;
using kelvane_material::MaterialResource;
using kelvane_math::AxisAlignedBoundingBox;
using surface::BlendShape;
using surface::Surface;

inline constexpr std::string_view default_blend_shapes_property_name = "blendShapesStorage";

class Mesh : public node::NodeKind<Mesh> {
public:
    // A default base, no surfaces, `Deferred`, `None`, "blendShapesStorage",
    // no blend shapes, both boxes stale.
    Mesh() = default;

    // caaf9d7b-bd74-48ce-b7cc-57e9dc65c2e6
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xca, 0xaf, 0x9d, 0x7b, 0xbd, 0x74, 0x48, 0xce, 0xb7, 0xcc, 0x57, 0xe9, 0xdc, 0x65, 0xc2, 0xe6}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Mesh": "Empty", "Cube", "Cone", "Cylinder", "Sphere", "Quad".
    static node::GraphNodeConstructor constructor();

    base::Base base;
    std::string blend_shapes_property_name{default_blend_shapes_property_name};
    // The weights drawn, 0 to 100, in the order of the data's shapes.
    InheritableVariable<std::vector<BlendShape>> blend_shapes;

    // Reading leaves the box cache alone.
    const std::vector<Surface>& surfaces() const { return *surfaces_; }
    // Marks the local box stale: the caller may change the geometry.
    std::vector<Surface>& surfaces_mut();
    // The setters of reflection: each hands the old value back and marks the
    // field modified and to sync. Replacing the surfaces this way does not
    // mark the local box stale (the renderer's culling lags one
    // `surfaces_mut`, as it always has for scripts that swap whole lists).
    std::vector<Surface> set_surfaces(std::vector<Surface> surfaces);
    RenderPath render_path() const { return *render_path_; }
    RenderPath set_render_path(RenderPath render_path);
    BatchingMode batching_mode() const { return *batching_mode_; }
    // `None` and `Dynamic` also drop the static batches.
    BatchingMode set_batching_mode(BatchingMode mode);

    // The inheritable fields themselves, for prefab inheritance and
    // saving; changing them in place bypasses the rules above.
    const InheritableVariable<std::vector<Surface>>& surfaces_variable() const { return surfaces_; }
    const InheritableVariable<RenderPath>& render_path_variable() const { return render_path_; }
    const InheritableVariable<BatchingMode>& batching_mode_variable() const { return batching_mode_; }

    // The static batches (empty unless `Static` and collected once).
    const BatchContainerWrapper& batch_container() const { return batch_container_; }

    // The local box must be recomputed at its next reading.
    mutable bool local_bounding_box_dirty = true;

    // ---- node operations ----
    std::string_view type_label() const override { return "mesh::Mesh"; }
    AxisAlignedBoundingBox local_bounding_box() const override;
    AxisAlignedBoundingBox world_bounding_box() const override { return world_bounding_box_; }
    void on_global_transform_changed(const glm::mat4& new_global_transform,
                                     graph::NodeSyncContext& context) override;
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context) override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

private:
    friend class MeshBuilder;

    // The static path of `collect_render_data`.
    renderer::RenderControlFlow collect_batches(renderer::RenderContext& context, std::uint64_t sort_key);

    InheritableVariable<std::vector<Surface>> surfaces_;
    InheritableVariable<RenderPath> render_path_{RenderPath::Deferred};
    InheritableVariable<BatchingMode> batching_mode_{BatchingMode::None};
    mutable AxisAlignedBoundingBox local_bounding_box_;
    mutable AxisAlignedBoundingBox world_bounding_box_;
    BatchContainerWrapper batch_container_;

    friend KELVANE_REFLECT(
        Mesh, "kelvane_impl::scene::mesh::Mesh", "kelvane-impl",
        type_doc(" Mesh is a 3D model, which could also be animated. It consists of multiple surfaces, each "
                 "of which pairs shared geometry with a material."),
        derived_from<node::Node>, KELVANE_FIELD(base),
        KELVANE_FIELD_AS(surfaces_, "surfaces", setter<&Mesh::set_surfaces>),
        KELVANE_FIELD_AS(render_path_, "render_path", setter<&Mesh::set_render_path>),
        KELVANE_FIELD_AS(
            batching_mode_, "batching_mode",
            doc(" Batching mode of the mesh. Static batching bakes the render data of all descendant nodes, "
                "with their world transforms, into a static buffer that is drawn instead of them; the "
                "descendants become immovable. Dynamic batching merges the render data of meshes with "
                "small vertex counts every frame; it does not apply to meshes with skins or blend shapes, "
                "which are drawn separately."),
            setter<&Mesh::set_batching_mode>),
        KELVANE_FIELD(blend_shapes_property_name), KELVANE_FIELD(blend_shapes))
};

// A new embedded material on the standard shader with a fresh UUID, its
// "diffuseTexture" bound to the built-in placeholder texture: what the shape
// variants draw with until someone gives them a material.
MaterialResource placeholder_material();

class MeshBuilder {
public:
    explicit MeshBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    MeshBuilder&& with_surfaces(std::vector<Surface> surfaces) &&;
    MeshBuilder&& with_blend_shapes(std::vector<BlendShape> blend_shapes) &&;
    MeshBuilder&& with_blend_shapes_property_name(std::string name) &&;
    MeshBuilder&& with_render_path(RenderPath render_path) &&;
    MeshBuilder&& with_batching_mode(BatchingMode mode) &&;

    Mesh build_mesh() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_mesh()); }
    // Adds the mesh to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    std::vector<Surface> surfaces_;
    std::vector<BlendShape> blend_shapes_;
    std::string blend_shapes_property_name_{default_blend_shapes_property_name};
    RenderPath render_path_ = RenderPath::Deferred;
    BatchingMode batching_mode_ = BatchingMode::None;
};

// The sort key of a node at `position` (world space) for an observer with
// this view matrix: ascending keys draw far before near, and a node at the
// observer's own depth gets 2^63 − 1.
std::uint64_t sort_key(const glm::mat4& view_matrix, const glm::vec3& position);

// Transforms one vertex in place through its layout: the 12-byte `Position`
// as a point (divided by w when w is not 0), the 12-byte `Normal` and the
// first three floats of the 16-byte `Tangent` as directions (divided first
// by the bottom row's dot product with them when that is not 0), tangent w
// kept. Other attributes, and these at other sizes, are left alone; nothing
// is renormalised.
void transform_vertex(const buffer::VertexViewMut& vertex, const glm::mat4& matrix);

}  // namespace kelvane_impl::scene::mesh

// The kind's node members are compiled once, in mesh.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::mesh::Mesh>;
