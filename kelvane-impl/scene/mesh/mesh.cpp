#include "kelvane-impl/scene/mesh/mesh.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::mesh {

namespace kv = kelvane_core::visitor;
using buffer::VertexAttributeDataType;
using buffer::VertexAttributeUsage;

namespace {

Mesh shape_variant(std::string_view name, const surface::BuiltInSurface& shape) {
    return MeshBuilder(base::BaseBuilder().with_name(name))
        .with_surfaces(
            {surface::SurfaceBuilder(shape.resource).with_material(placeholder_material()).build()})
        .build_mesh();
}

}  // namespace

node::GraphNodeConstructor Mesh::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Mesh>("kelvane-impl");
    constructor.with_group("Mesh")
        .with_variant("Empty", [] { return MeshBuilder(base::BaseBuilder()).build_node(); })
        .with_variant("Cube", [] { return node::Node(shape_variant("Cube", surface::cube())); })
        .with_variant("Cone", [] { return node::Node(shape_variant("Cone", surface::cone())); })
        .with_variant("Cylinder", [] { return node::Node(shape_variant("Cylinder", surface::cylinder())); })
        .with_variant("Sphere", [] { return node::Node(shape_variant("Sphere", surface::sphere())); })
        .with_variant("Quad", [] { return node::Node(shape_variant("Quad", surface::quad())); });
    return constructor;
}

std::vector<Surface>& Mesh::surfaces_mut() {
    local_bounding_box_dirty = true;
    return surfaces_.get_value_mut_silent();
}

std::vector<Surface> Mesh::set_surfaces(std::vector<Surface> surfaces) {
    return surfaces_.set_value_and_mark(std::move(surfaces));
}

RenderPath Mesh::set_render_path(RenderPath render_path) {
    return render_path_.set_value_and_mark(render_path);
}

namespace {

// What a Static mesh shows culling before its first bake: it cannot know
// where its batches will lie, and it must be collected once to bake them.
AxisAlignedBoundingBox everything() {
    return AxisAlignedBoundingBox::from_min_max(glm::vec3(-kelvane_math::largest_finite_float),
                                                glm::vec3(kelvane_math::largest_finite_float));
}

}  // namespace

BatchingMode Mesh::set_batching_mode(BatchingMode mode) {
    const BatchingMode old = batching_mode_.set_value_and_mark(mode);
    if (mode != BatchingMode::Static) batch_container_.clear();
    if (mode == old) return old;
    // The boxes belong to the geometry drawn, which the mode has changed:
    // the batches' own box once baked, else the surfaces' under the node.
    local_bounding_box_dirty = true;
    if (mode == BatchingMode::Static && batch_container_.lock()->batches.empty()) {
        world_bounding_box_ = everything();
    } else if (mode == BatchingMode::Static) {
        world_bounding_box_ = local_bounding_box();
    } else {
        world_bounding_box_ = local_bounding_box().transform(base.global_transform);
    }
    return old;
}

AxisAlignedBoundingBox Mesh::local_bounding_box() const {
    if (!local_bounding_box_dirty) return local_bounding_box_;
    AxisAlignedBoundingBox box;
    if (*batching_mode_ == BatchingMode::Static) {
        box = batch_container_.lock()->bounding_box();
    } else {
        for (const Surface& surface : *surfaces_) {
            if (auto locked = lock_loaded(*surface.data)) add_positions(locked->data.vertex_buffer, box);
        }
    }
    local_bounding_box_ = box;
    local_bounding_box_dirty = false;
    return box;
}

void Mesh::on_global_transform_changed(const glm::mat4& new_global_transform,
                                       graph::NodeSyncContext& context) {
    const AxisAlignedBoundingBox local = local_bounding_box();
    if (*batching_mode_ == BatchingMode::Static) {
        // The batches hold world-space vertices, drawn with the identity.
        world_bounding_box_ = batch_container_.lock()->batches.empty() ? everything() : local;
        return;
    }
    AxisAlignedBoundingBox world = local.transform(new_global_transform);
    for (const Surface& surface : *surfaces_) {
        for (const node::NodeHandle bone : *surface.bones) {
            auto found = context.nodes.try_borrow(bone);
            if (!found) continue;
            const base::Base& bone_base = (*found)->base();
            world.add_box(local.transform(bone_base.global_transform * bone_base.inv_bind_pose_transform));
        }
    }
    world_bounding_box_ = world;
}

void Mesh::debug_draw(debug::SceneDrawingContext& context) {
    using kelvane_core::color::Color;
    const glm::mat4& global = base.global_transform;
    constexpr float length = 0.025f;
    for (const Surface& surface : *surfaces_) {
        auto locked = lock_loaded(*surface.data);
        if (!locked) continue;
        const buffer::VertexBuffer& vertices = locked->data.vertex_buffer;
        // The drawing needs the whole frame: data without one of the three
        // attributes is skipped rather than drawn half.
        auto position = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
        auto tangent = vertices.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
        auto normal = vertices.place_of<glm::vec3>(VertexAttributeUsage::Normal);
        if (!position || !tangent || !normal) continue;
        for (const buffer::VertexViewRef vertex : vertices.iter()) {
            const glm::vec4 p4 = global * glm::vec4(vertex.read_at(*position), 1.0f);
            const glm::vec3 p = p4.w != 0.0f ? glm::vec3(p4) / p4.w : glm::vec3(p4);
            const glm::vec4 t4 = vertex.read_at(*tangent);
            const glm::vec3 t = glm::normalize(glm::vec3(global * glm::vec4(glm::vec3(t4), 0.0f))) * length;
            const glm::vec3 n =
                glm::normalize(glm::vec3(global * glm::vec4(vertex.read_at(*normal), 0.0f))) * length;
            const glm::vec3 b = glm::normalize(glm::cross(n, t) * t4.w) * length;
            context.add_line({p, p + t, Color{255, 0, 0, 255}});
            context.add_line({p, p + n, Color{0, 0, 255, 255}});
            context.add_line({p, p + b, Color{0, 255, 0, 255}});
        }
    }
}

namespace {

// A stored render path the engine does not know fails the mesh: drawing it
// by the path it had before would hide what the file says.
node::VisitResult check_render_path(node::Visitor& visitor) {
    auto region = visitor.enter_region("RenderPath");
    if (!region) return {};
    std::optional<std::uint32_t> id;
    if (auto value = visitor.enter_region("Value")) {
        if (auto found = kv::find_field_of<std::uint32_t>("Id", visitor)) id = **found;
    } else if (auto found = kv::find_field_of<std::uint32_t>("Id", visitor)) {
        id = **found;  // the older bare form
    }
    if (id && *id > static_cast<std::uint32_t>(RenderPath::Forward))
        return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `RenderPath`: `{}`", *id)));
    return {};
}

}  // namespace

node::VisitResult Mesh::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Common", visitor); !r) return r;
    if (auto r = surfaces_.visit("Surfaces", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (auto r = check_render_path(visitor); !r) return r;
    }
    if (auto r = render_path_.visit("RenderPath", visitor); !r) return r;
    // Files written before these existed lack them: the defaults stand.
    (void)batching_mode_.visit("BatchingMode", visitor);
    (void)kv::visit(blend_shapes_property_name, "BlendShapesPropertyName", visitor);
    (void)blend_shapes.visit("BlendShapes", visitor);
    if (visitor.is_reading()) {
        local_bounding_box_dirty = true;
        batch_container_.clear();
    }
    return {};
}

MaterialResource placeholder_material() {
    auto material = std::make_unique<kelvane_material::Material>();
    material->bind("diffuseTexture", kelvane_texture::texture_resource::placeholder().resource);
    return MaterialResource::new_embedded(std::move(material));
}

// ---- builder ----

MeshBuilder&& MeshBuilder::with_surfaces(std::vector<Surface> surfaces) && {
    surfaces_ = std::move(surfaces);
    return std::move(*this);
}

MeshBuilder&& MeshBuilder::with_blend_shapes(std::vector<BlendShape> blend_shapes) && {
    blend_shapes_ = std::move(blend_shapes);
    return std::move(*this);
}

MeshBuilder&& MeshBuilder::with_blend_shapes_property_name(std::string name) && {
    blend_shapes_property_name_ = std::move(name);
    return std::move(*this);
}

MeshBuilder&& MeshBuilder::with_render_path(RenderPath render_path) && {
    render_path_ = render_path;
    return std::move(*this);
}

MeshBuilder&& MeshBuilder::with_batching_mode(BatchingMode mode) && {
    batching_mode_ = mode;
    return std::move(*this);
}

Mesh MeshBuilder::build_mesh() && {
    Mesh mesh;
    mesh.base = std::move(base_builder_).build_base();
    mesh.surfaces_ = InheritableVariable<std::vector<Surface>>(std::move(surfaces_));
    mesh.blend_shapes = InheritableVariable<std::vector<BlendShape>>(std::move(blend_shapes_));
    mesh.blend_shapes_property_name = std::move(blend_shapes_property_name_);
    mesh.render_path_ = InheritableVariable<RenderPath>(render_path_);
    mesh.batching_mode_ = InheritableVariable<BatchingMode>(batching_mode_);
    return mesh;
}

node::NodeHandle MeshBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::mesh

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::mesh::Mesh>;
