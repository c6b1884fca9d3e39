#pragma once
// The sprite node: a textured, tinted square that always faces the
// observer, centred on the node's world position (bullets, glints, marker
// lights). Only the node's position counts: its turn and scale do not
// change the quad. Each observer gets one quad of four vertices pushed into
// the forward pass's merged surface of the material; sprites sharing a
// material at the same view depth (in thousandths of a unit) are one draw.
// A sprite draws in no shadow pass, and not at all when its base does not
// cast shadows.
//
// `uv_rect` is the shown part of the texture in normalised coordinates;
// `flip_x` and `flip_y` mirror it. `size` is the square's side. Frustum
// culling uses the unit box around the node, not `size`.
//
// Saved form: region with "Base", "UvRect", "Material", "Color", "Size",
// "Rotation", "FlipX", "FlipY", each an inheritable value. Copies share the
// material.

#include <array>
#include <span>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::scene::sprite {

using kelvane_core::color::Color;
using kelvane_core::math::Rect;
using kelvane_core::variable::InheritableVariable;
using kelvane_material::MaterialResource;

// One corner of a sprite quad: 40 bytes.
struct SpriteVertex {
    glm::vec3 position{0.0f};  // the node's world position, for all four
    glm::vec2 tex_coord{0.0f};
    glm::vec4 params{0.0f};  // size, rotation, corner x, corner y
    glm::u8vec4 color{255};

    // Position (3 × F32, 0), TexCoord0 (2 × F32, 1), Custom0 (4 × F32, 2),
    // Color (4 × U8 normalised, 3).
    static std::span<const mesh::buffer::VertexAttributeDescriptor> layout();

    friend bool operator==(const SpriteVertex&, const SpriteVertex&) = default;
};

static_assert(sizeof(SpriteVertex) == 40, "a sprite vertex is ten packed words");

class Sprite : public node::NodeKind<Sprite> {
public:
    Sprite();
    explicit Sprite(base::Base b);

    base::Base base;
    InheritableVariable<Rect<float>> uv_rect{Rect<float>{{0.0f, 0.0f}, {1.0f, 1.0f}}};
    InheritableVariable<MaterialResource> material;
    InheritableVariable<Color> color{Color{255, 255, 255, 255}};
    InheritableVariable<float> size{0.2f};
    InheritableVariable<float> rotation{0.0f};  // rad
    InheritableVariable<bool> flip_x{false};
    InheritableVariable<bool> flip_y{false};

    // A new embedded material of the built-in sprite shader, no property set.
    static MaterialResource new_sprite_material();

    // Each stores the value, marks it and hands the previous one back.
    Rect<float> set_uv_rect(Rect<float> value) { return uv_rect.set_value_and_mark(value); }
    MaterialResource set_material(MaterialResource value) {
        return material.set_value_and_mark(std::move(value));
    }
    Color set_color(Color value) { return color.set_value_and_mark(value); }
    float set_size(float value) { return size.set_value_and_mark(value); }
    float set_rotation(float value) { return rotation.set_value_and_mark(value); }
    bool set_flip_x(bool value) { return flip_x.set_value_and_mark(value); }
    bool set_flip_y(bool value) { return flip_y.set_value_and_mark(value); }

    // The four corners this sprite pushes, at `position`.
    std::array<SpriteVertex, 4> quad(glm::vec3 position) const;

    // 60fd7e34-46c1-4ae9-8803-1f5f4c341518
    static kelvane_core::uuid::Uuid type_uuid();
    // No group; one variant, "Sprite (3D)": a default sprite named "Sprite".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "sprite::Sprite"; }
    // (−size, −size, −size) to (size, size, size).
    node::AxisAlignedBoundingBox local_bounding_box() const override;
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context) override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
};

KELVANE_REFLECT(
    Sprite, "kelvane_impl::scene::sprite::Sprite", "kelvane-impl",
    type_doc(
        " Sprite is a billboard which always faces towards camera. It can be used as a \"model\" for "
        "bullets, "
        "and so on.\n\n # Performance\n\n Sprites are batched: sprites with the same material are drawn in "
        "one draw call. Do not use sprites for particle effects, use the particle system instead.\n\n # "
        "Flipping\n\n The texture of a sprite can be flipped with `Sprite::set_flip_x` and "
        "`Sprite::set_flip_y`.\n\n # Example\n\n ```\n let sprite = SpriteBuilder::new(BaseBuilder::new())"
        ".with_material(material).build(graph);\n ```"),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(uv_rect, setter<&Sprite::set_uv_rect>),
    KELVANE_FIELD(material), KELVANE_FIELD(color, setter<&Sprite::set_color>),
    KELVANE_FIELD(size, min(0.0), step(0.1), setter<&Sprite::set_size>),
    KELVANE_FIELD(rotation, setter<&Sprite::set_rotation>),
    KELVANE_FIELD(flip_x, setter<&Sprite::set_flip_x>), KELVANE_FIELD(flip_y, setter<&Sprite::set_flip_y>))

class SpriteBuilder {
public:
    explicit SpriteBuilder(base::BaseBuilder base_builder);

    SpriteBuilder&& with_material(MaterialResource value) &&;
    SpriteBuilder&& with_uv_rect(Rect<float> value) &&;
    SpriteBuilder&& with_color(Color value) &&;
    SpriteBuilder&& with_size(float value) &&;
    SpriteBuilder&& with_rotation(float value) &&;
    SpriteBuilder&& with_flip_x(bool value) &&;
    SpriteBuilder&& with_flip_y(bool value) &&;

    Sprite build_sprite() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_sprite()); }
    // Adds the sprite to the graph and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    MaterialResource material_;
    Rect<float> uv_rect_{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Color color_{255, 255, 255, 255};
    float size_ = 0.2f;
    float rotation_ = 0.0f;
    bool flip_x_ = false;
    bool flip_y_ = false;
};

}  // namespace kelvane_impl::scene::sprite

// The kind's node members are compiled once, in sprite.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sprite::Sprite>;
