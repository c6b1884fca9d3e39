#include "kelvane-impl/scene/dim2/rectangle/rectangle.hpp"

#include <array>
#include <utility>

#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::dim2::rectangle {

namespace kv = kelvane_core::visitor;
using mesh::vertex::SpriteVertex;
using renderer::RenderControlFlow;

MaterialResource Rectangle::new_sprite_material() {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard_2d().resource)));
}

node::GraphNodeConstructor Rectangle::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Rectangle>("kelvane-impl");
    constructor.with_group("2D").with_variant("Rectangle (2D Sprite)", [] {
        return node::Node(Rectangle(base::BaseBuilder().with_name("Sprite (2D)").build_base()));
    });
    return constructor;
}

node::VisitResult Rectangle::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(color, "Color", visitor); !r) return r;
    if (auto r = kv::visit(uv_rect, "UvRect", visitor); !r) return r;
    if (auto r = kv::visit(material, "Material", visitor); !r) return r;
    if (auto r = kv::visit(flip_x, "FlipX", visitor); !r) return r;
    return kv::visit(flip_y, "FlipY", visitor);
}

RenderControlFlow Rectangle::collect_render_data(renderer::RenderContext& context) {
    if (!should_be_rendered(context.frustum, context.render_mask)) return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text())) return RenderControlFlow::Continue;

    const glm::mat4& global = base.global_transform;
    const Rect<float>& uv = uv_rect.get();
    glm::vec2 u(uv.position.x, uv.position.x + uv.size.x);
    glm::vec2 v(uv.position.y, uv.position.y + uv.size.y);
    if (flip_x.get()) std::swap(u.x, u.y);
    if (flip_y.get()) std::swap(v.x, v.y);
    const glm::u8vec4 c(color->r, color->g, color->b, color->a);
    using mesh::vertex::place_flat_point;
    const std::array<SpriteVertex, 4> vertices = {
        SpriteVertex{place_flat_point(global, {0.5f, 0.5f}), {u.x, v.x}, c},
        SpriteVertex{place_flat_point(global, {-0.5f, 0.5f}), {u.y, v.x}, c},
        SpriteVertex{place_flat_point(global, {-0.5f, -0.5f}), {u.y, v.y}, c},
        SpriteVertex{place_flat_point(global, {0.5f, -0.5f}), {u.x, v.y}, c},
    };
    static constexpr std::array<kelvane_math::TriangleDefinition, 2> triangles = {
        kelvane_math::TriangleDefinition{{0, 1, 2}}, kelvane_math::TriangleDefinition{{0, 2, 3}}};
    const std::uint64_t key = mesh::sort_key(context.observer_info.view_matrix, glm::vec3(global[3]));
    mesh::vertex::push_sprite_quad(context, material.get(), key, base.self_handle, vertices, triangles);
    return RenderControlFlow::Continue;
}

}  // namespace kelvane_impl::scene::dim2::rectangle

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::rectangle::Rectangle>;
