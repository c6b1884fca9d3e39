#pragma once
// The listener node: the ear of its scene. Each update an enabled listener
// puts the sound context's listener at its own global pose: the position is
// the node's global translation, and the basis has the rows side, up and
// look, where up and look are the global transform's Y and Z axes (not
// normalised) and side = look × up. Several enabled listeners each write,
// and the last one synced wins. Saved as a region holding "Base".
//
//   ListenerBuilder(BaseBuilder().with_name("Ear")).build(graph);  // usually under the chase camera

#include <string_view>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::sound::listener {

class Listener : public node::NodeKind<Listener> {
public:
    Listener() = default;
    explicit Listener(base::Base b) : base(std::move(b)) {}

    base::Base base;

    // 2c7dabc1-5666-4256-b020-01532701e4c6
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Sound"; one variant, "Listener".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "sound::listener::Listener"; }
    // A point: both corners at the origin.
    node::AxisAlignedBoundingBox local_bounding_box() const override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
};

KELVANE_REFLECT(Listener, "kelvane_impl::scene::sound::listener::Listener", "kelvane-impl",
                type_doc(" Listener represents a directional microphone-like device. It receives sound from "
                         "surroundings and plays it through output device (headphones, speakers, etc.). A "
                         "listener's orientation shapes how sources are heard, as a human head does.\n\n The "
                         "side axis of the listener is the ear axis: -X is the left ear and +X the right "
                         "one. The look vector (+Z) is where its face points.\n\n Only one listener counts "
                         "at a time; with several in a scene, the last one updated wins. It is usually "
                         "attached to the main camera, but it may sit on any node.\n\n Sources whose spatial "
                         "blend is 0.0 are not affected by the position and orientation of the listener."),
                derived_from<node::Node>, KELVANE_FIELD(base))

class ListenerBuilder {
public:
    explicit ListenerBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    Listener build_listener() && { return Listener(std::move(base_builder_).build_base()); }
    node::Node build_node() && { return node::Node(std::move(*this).build_listener()); }
    // Adds the listener to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
};

}  // namespace kelvane_impl::scene::sound::listener

// The kind's node members are compiled once, in listener.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::sound::listener::Listener>;
