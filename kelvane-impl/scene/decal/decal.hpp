#pragma once
// The decal node: an image projected onto whatever deferred geometry lies
// inside a box (tyre marks, oil stains, scuffs on the barriers). The box is
// the unit cube under the node's global transform, so the node's scale
// sizes it. A decal pushes no render data: after the geometry buffer of an
// observer is filled, the renderer draws every decal of the graph into its
// diffuse and normal channels, on the pixels inside the box whose surface
// carries the decal's `layer` in the buffer's decal mask. Forward-only
// materials are never decorated. Every decal costs one cube drawn per
// observer, wherever it stands and whatever its visibility: remove the
// ones no longer needed.
//
// `color` tints the diffuse image (colour channels as sRGB, alpha linear).
// Without textures the renderer's white and flat-normal placeholders serve.
//
// Saved form: region with "Base", "DiffuseTexture", "NormalTexture",
// "Color", "Layer", each an inheritable value. Copies share the textures.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/reflect/optional.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::decal {

using kelvane_core::color::Color;
using kelvane_core::variable::InheritableVariable;
using kelvane_texture::texture_resource::TextureResource;

class Decal : public node::NodeKind<Decal> {
public:
    Decal() = default;
    explicit Decal(base::Base b) : base(std::move(b)) {}

    base::Base base;
    InheritableVariable<std::optional<TextureResource>> diffuse_texture;
    InheritableVariable<std::optional<TextureResource>> normal_texture;
    InheritableVariable<Color> color{Color{255, 255, 255, 255}};
    InheritableVariable<std::uint8_t> layer{0};

    // Each stores the value, marks it and hands the previous one back.
    std::optional<TextureResource> set_diffuse_texture(std::optional<TextureResource> value) {
        return diffuse_texture.set_value_and_mark(std::move(value));
    }
    std::optional<TextureResource> set_normal_texture(std::optional<TextureResource> value) {
        return normal_texture.set_value_and_mark(std::move(value));
    }
    Color set_color(Color value) { return color.set_value_and_mark(value); }
    std::uint8_t set_layer(std::uint8_t value) { return layer.set_value_and_mark(value); }

    // c4d24e48-edd1-4fb2-ad82-4b3d3ea985d8
    static kelvane_core::uuid::Uuid type_uuid();
    // No group; one variant, "Decal": a default decal named "Decal".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "decal::Decal"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
};

KELVANE_REFLECT(
    Decal, "kelvane_impl::scene::decal::Decal", "kelvane-impl",
    type_doc(
        " Decal is an image that gets projected to a geometry of a scene. Blood splatters, bullet holes, "
        "scratches etc. are done via decals.\n\n # Size and transformations\n\n A decal defines a cube "
        "that projects a texture on every pixel of a scene that got into the cube. Exact cube size is "
        "defines by decal's local scale.\n\n # Masking\n\n A decal is drawn only on the pixels whose "
        "surface has the same layer index as the decal.\n\n # Supported textures\n\n Only diffuse and "
        "normal maps are supported, and they are projected onto the geometry buffer, so decals decorate "
        "only the deferred path.\n\n # Performance\n\n Decals are not cheap: each one costs a draw of "
        "a cube for every camera. Remove the decals that are no longer needed.\n\n # Example\n\n ```\n "
        "let decal = DecalBuilder::new(BaseBuilder::new()).with_diffuse_texture(texture).build(graph);\n "
        "```"),
    derived_from<node::Node>, KELVANE_FIELD(base),
    KELVANE_FIELD(diffuse_texture, setter<&Decal::set_diffuse_texture>),
    KELVANE_FIELD(normal_texture, setter<&Decal::set_normal_texture>),
    KELVANE_FIELD(color, setter<&Decal::set_color>),
    KELVANE_FIELD(layer, min(0.0), setter<&Decal::set_layer>))

class DecalBuilder {
public:
    explicit DecalBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    DecalBuilder&& with_diffuse_texture(TextureResource value) &&;
    DecalBuilder&& with_normal_texture(TextureResource value) &&;
    DecalBuilder&& with_color(Color value) &&;
    DecalBuilder&& with_layer(std::uint8_t value) &&;

    Decal build_decal() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_decal()); }
    // Adds the decal to the graph and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    std::optional<TextureResource> diffuse_texture_;
    std::optional<TextureResource> normal_texture_;
    Color color_{255, 255, 255, 255};
    std::uint8_t layer_ = 0;
};

}  // namespace kelvane_impl::scene::decal

// The kind's node members are compiled once, in decal.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::decal::Decal>;
