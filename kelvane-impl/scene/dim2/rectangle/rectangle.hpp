#pragma once
// The sprite node: a textured, coloured quad of one unit by one unit in the
// node's local XY plane, centred on its origin. It is 2D by use only: its
// size, place and turn come from its global transform (scale the node to size
// the sprite). Each drawn frame it pushes four vertices and two triangles in
// the forward path; every rectangle with the same material, sort key and
// layout lands in one batch. Sprites cast no shadows.
//
// `uv_rect` is the shown region of the texture in normalised coordinates,
// (0, 0) its top-left and (1, 1) its bottom-right corner; `flip_x` and
// `flip_y` mirror that region. A default node is a plain white quad: its
// material (new for every node) is the standard 2D shader with no property,
// so its "diffuseTexture" falls back to white.
//
// Saved form: region with "Base", "Color", "UvRect", "Material", "FlipX",
// "FlipY", each property an inheritable one. Copies share the material.

#include <string_view>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::scene::dim2::rectangle {

using kelvane_core::color::Color;
using kelvane_core::math::Rect;
using kelvane_core::variable::InheritableVariable;
using kelvane_material::MaterialResource;

class Rectangle : public node::NodeKind<Rectangle> {
public:
    Rectangle() = default;
    explicit Rectangle(base::Base b) : base(std::move(b)) {}

    base::Base base;
    InheritableVariable<Color> color{Color{255, 255, 255, 255}};
    InheritableVariable<Rect<float>> uv_rect{Rect<float>{{0.0f, 0.0f}, {1.0f, 1.0f}}};
    InheritableVariable<MaterialResource> material{new_sprite_material()};
    InheritableVariable<bool> flip_x{false};
    InheritableVariable<bool> flip_y{false};

    // A new embedded material of the standard 2D shader, no property set.
    static MaterialResource new_sprite_material();

    // bb57b5e0-367a-4490-bf30-7f547407d5b5
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xbb, 0x57, 0xb5, 0xe0, 0x36, 0x7a, 0x44, 0x90, 0xbf, 0x30, 0x7f, 0x54, 0x74, 0x07, 0xd5, 0xb5}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "2D"; one variant, "Rectangle (2D Sprite)": a default rectangle
    // named "Sprite (2D)".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "dim2::rectangle::Rectangle"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context) override;
};

KELVANE_REFLECT(
    Rectangle, "kelvane_impl::scene::dim2::rectangle::Rectangle", "kelvane-impl",
    type_doc(
        " Rectangle is the simplest \"2D\" node, it can be used to create \"2D\" graphics. 2D is in quotes "
        "here because the node is actually a 3D node, like everything else in the engine. Its texture can "
        "be flipped along both axes. It draws with a material whose texture property `diffuseTexture` "
        "holds the picture; rectangles sharing a material are drawn in batches. `uv_rect` selects the "
        "region of the texture, in normalised coordinates where [0; 0] is the top-left and [1; 1] the "
        "bottom-right corner of the texture."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(color), KELVANE_FIELD(uv_rect),
    KELVANE_FIELD(material), KELVANE_FIELD(flip_x), KELVANE_FIELD(flip_y))

}  // namespace kelvane_impl::scene::dim2::rectangle

// The kind's node members are compiled once, in rectangle.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::rectangle::Rectangle>;
