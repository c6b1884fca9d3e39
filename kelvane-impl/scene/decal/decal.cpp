#include "kelvane-impl/scene/decal/decal.hpp"

#include <utility>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::decal {

namespace kv = kelvane_core::visitor;

kelvane_core::uuid::Uuid Decal::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("c4d24e48-edd1-4fb2-ad82-4b3d3ea985d8");
    return uuid;
}

node::GraphNodeConstructor Decal::constructor() {
    return node::GraphNodeConstructor::of<Decal>("kelvane-impl").with_variant("Decal", [] {
        return DecalBuilder(base::BaseBuilder().with_name("Decal")).build_node();
    });
}

node::VisitResult Decal::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(diffuse_texture, "DiffuseTexture", visitor); !r) return r;
    if (auto r = kv::visit(normal_texture, "NormalTexture", visitor); !r) return r;
    if (auto r = kv::visit(color, "Color", visitor); !r) return r;
    return kv::visit(layer, "Layer", visitor);
}

DecalBuilder&& DecalBuilder::with_diffuse_texture(TextureResource value) && {
    diffuse_texture_ = std::move(value);
    return std::move(*this);
}
DecalBuilder&& DecalBuilder::with_normal_texture(TextureResource value) && {
    normal_texture_ = std::move(value);
    return std::move(*this);
}
DecalBuilder&& DecalBuilder::with_color(Color value) && {
    color_ = value;
    return std::move(*this);
}
DecalBuilder&& DecalBuilder::with_layer(std::uint8_t value) && {
    layer_ = value;
    return std::move(*this);
}

Decal DecalBuilder::build_decal() && {
    Decal decal(std::move(base_builder_).build_base());
    decal.diffuse_texture = std::move(diffuse_texture_);
    decal.normal_texture = std::move(normal_texture_);
    decal.color = color_;
    decal.layer = layer_;
    return decal;
}

node::NodeHandle DecalBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::decal

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::decal::Decal>;
