#include "kelvane-impl/scene/sprite/sprite.hpp"

#include <utility>

#include "common/panic.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::sprite {

namespace kv = kelvane_core::visitor;
using mesh::buffer::VertexAttributeDataType;
using mesh::buffer::VertexAttributeDescriptor;
using mesh::buffer::VertexAttributeUsage;
using renderer::RenderControlFlow;

namespace {

constexpr std::array<VertexAttributeDescriptor, 4> sprite_layout = {
    VertexAttributeDescriptor{VertexAttributeUsage::Position, VertexAttributeDataType::F32, 3, 0, 0, false},
    VertexAttributeDescriptor{VertexAttributeUsage::TexCoord0, VertexAttributeDataType::F32, 2, 0, 1, false},
    VertexAttributeDescriptor{VertexAttributeUsage::Custom0, VertexAttributeDataType::F32, 4, 0, 2, false},
    VertexAttributeDescriptor{VertexAttributeUsage::Color, VertexAttributeDataType::U8, 4, 0, 3, true},
};

}  // namespace

std::span<const VertexAttributeDescriptor> SpriteVertex::layout() {
    return sprite_layout;
}

MaterialResource Sprite::new_sprite_material() {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard_sprite().resource)));
}

Sprite::Sprite() : material(new_sprite_material()) {}

Sprite::Sprite(base::Base b) : base(std::move(b)), material(new_sprite_material()) {}

kelvane_core::uuid::Uuid Sprite::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("60fd7e34-46c1-4ae9-8803-1f5f4c341518");
    return uuid;
}

node::GraphNodeConstructor Sprite::constructor() {
    return node::GraphNodeConstructor::of<Sprite>("kelvane-impl").with_variant("Sprite (3D)", [] {
        return SpriteBuilder(base::BaseBuilder().with_name("Sprite")).build_node();
    });
}

node::AxisAlignedBoundingBox Sprite::local_bounding_box() const {
    const float s = *size;
    return node::AxisAlignedBoundingBox::from_min_max(glm::vec3(-s), glm::vec3(s));
}

std::array<SpriteVertex, 4> Sprite::quad(glm::vec3 position) const {
    const Rect<float>& uv = *uv_rect;
    float ua = uv.position.x;
    float ub = uv.position.x + uv.size.x;
    float va = uv.position.y;
    float vb = uv.position.y + uv.size.y;
    if (*flip_x) std::swap(ua, ub);
    if (*flip_y) std::swap(va, vb);
    const glm::u8vec4 c(color->r, color->g, color->b, color->a);
    const auto corner = [&](float x, float y, float u, float v) {
        return SpriteVertex{position, {u, v}, {*size, *rotation, x, y}, c};
    };
    return {corner(0.5f, 0.5f, ub, va), corner(-0.5f, 0.5f, ua, va), corner(-0.5f, -0.5f, ua, vb),
            corner(0.5f, -0.5f, ub, vb)};
}

RenderControlFlow Sprite::collect_render_data(renderer::RenderContext& context) {
    if (!should_be_rendered(context.frustum, context.render_mask)) return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text())) return RenderControlFlow::Continue;
    if (!*base.cast_shadows) return RenderControlFlow::Continue;

    const glm::vec3 position(base.global_transform[3]);
    const std::array<SpriteVertex, 4> vertices = quad(position);
    // A reference only: the fill function stays inside std::function's own
    // storage instead of a heap block per sprite.
    const auto* corners = &vertices;
    context.storage.push_triangles(
        context.dynamic_surface_cache, SpriteVertex::layout(), *material, renderer::RenderPath::Forward,
        mesh::sort_key(context.observer_info.view_matrix, position), base.self_handle,
        [corners](mesh::buffer::VertexBufferRefMut& out_vertices,
                  mesh::buffer::TriangleBufferRefMut& out_triangles) {
            const std::uint32_t n = out_vertices.buffer().vertex_count();
            if (!out_vertices.push_vertices(std::span<const SpriteVertex>(*corners)))
                common::panic("A sprite surface holds vertices of another size.");
            const std::array<kelvane_math::TriangleDefinition, 2> triangles = {
                kelvane_math::TriangleDefinition{{n, n + 1, n + 2}},
                kelvane_math::TriangleDefinition{{n, n + 2, n + 3}}};
            out_triangles.push_triangles(triangles);
        });
    return RenderControlFlow::Continue;
}

node::VisitResult Sprite::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(uv_rect, "UvRect", visitor); !r) return r;
    if (auto r = kv::visit(material, "Material", visitor); !r) return r;
    if (auto r = kv::visit(color, "Color", visitor); !r) return r;
    if (auto r = kv::visit(size, "Size", visitor); !r) return r;
    if (auto r = kv::visit(rotation, "Rotation", visitor); !r) return r;
    if (auto r = kv::visit(flip_x, "FlipX", visitor); !r) return r;
    return kv::visit(flip_y, "FlipY", visitor);
}

SpriteBuilder::SpriteBuilder(base::BaseBuilder base_builder)
    : base_builder_(std::move(base_builder)), material_(Sprite::new_sprite_material()) {}

SpriteBuilder&& SpriteBuilder::with_material(MaterialResource value) && {
    material_ = std::move(value);
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_uv_rect(Rect<float> value) && {
    uv_rect_ = value;
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_color(Color value) && {
    color_ = value;
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_size(float value) && {
    size_ = value;
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_rotation(float value) && {
    rotation_ = value;
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_flip_x(bool value) && {
    flip_x_ = value;
    return std::move(*this);
}
SpriteBuilder&& SpriteBuilder::with_flip_y(bool value) && {
    flip_y_ = value;
    return std::move(*this);
}

Sprite SpriteBuilder::build_sprite() && {
    Sprite sprite(std::move(base_builder_).build_base());
    sprite.uv_rect = uv_rect_;
    sprite.material = std::move(material_);
    sprite.color = color_;
    sprite.size = size_;
    sprite.rotation = rotation_;
    sprite.flip_x = flip_x_;
    sprite.flip_y = flip_y_;
    return sprite;
}

node::NodeHandle SpriteBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::sprite

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sprite::Sprite>;
