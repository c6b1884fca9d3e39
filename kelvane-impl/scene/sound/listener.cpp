#include "kelvane-impl/scene/sound/listener.hpp"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::sound::listener {

namespace kv = kelvane_core::visitor;

kelvane_core::uuid::Uuid Listener::type_uuid() {
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x2c, 0x7d, 0xab, 0xc1, 0x56, 0x66, 0x42, 0x56, 0xb0, 0x20, 0x01, 0x53, 0x27, 0x01, 0xe4, 0xc6}};
    return uuid;
}

node::GraphNodeConstructor Listener::constructor() {
    return node::GraphNodeConstructor::of<Listener>("kelvane-impl")
        .with_group("Sound")
        .with_variant("Listener",
                      [] { return ListenerBuilder(base::BaseBuilder().with_name("Listener")).build_node(); });
}

node::AxisAlignedBoundingBox Listener::local_bounding_box() const {
    return node::AxisAlignedBoundingBox::from_min_max(glm::vec3(0.0f), glm::vec3(0.0f));
}

void Listener::sync_native(node::NodeHandle, graph::NodeSyncContext& context) {
    if (!base.global_enabled) return;
    const glm::mat4& global = base.global_transform;
    const glm::vec3 up(global[1]);
    const glm::vec3 look(global[2]);
    const glm::vec3 side = glm::cross(look, up);
    // GLM is column-major: the rows side, up, look make these the columns'
    // components, so the first column is (side.x, up.x, look.x).
    const glm::mat3 basis(side.x, up.x, look.x, side.y, up.y, look.y, side.z, up.z, look.z);
    auto state = context.sound_context.native.state();
    state->listener.basis = basis;
    state->listener.position = glm::vec3(global[3]);
}

node::VisitResult Listener::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return base.visit("Base", visitor);
}

node::NodeHandle ListenerBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

}  // namespace kelvane_impl::scene::sound::listener

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sound::listener::Listener>;
