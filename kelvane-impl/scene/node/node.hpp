#pragma once
// Nodes: every object in a scene is one value of a node kind (pivot, mesh,
// camera, light, sound, physics body, ...). A kind is a class that embeds a
// `Base` (the data every node has) in a public member `base` and adds its own
// fields; code that does not know the kind holds a `Node`, which owns one
// kind behind the `NodeTrait` interface and reaches its `Base` through it.
//
// Declaring a kind (see pivot/pivot.hpp for the smallest one):
//
//   class Lamp : public node::NodeKind<Lamp> {
//   public:
//       base::Base base;
//       float intensity = 1.0f;
//       static kelvane_core::uuid::Uuid type_uuid();           // its constant id
//       static node::GraphNodeConstructor constructor();       // its registry entry
//       std::string_view type_label() const override { return "lamp::Lamp"; }
//       VisitResult visit(std::string_view name, Visitor& visitor) override;  // its saved form
//   };
//   KELVANE_REFLECT(Lamp, "kelvane_impl::scene::lamp::Lamp", "kelvane-impl", derived_from<node::Node>,
//                   KELVANE_FIELD(base), KELVANE_FIELD(intensity))
//   // At the end of the header, and `template class ...;` at the end of lamp.cpp:
//   extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::lamp::Lamp>;
//
// `NodeKind<Lamp>` supplies the type identity, the views, the debug text,
// the base access, the copy and the reflection; a kind overrides the node
// operations it needs and keeps the defaults of the others.
//
// The node operations and their defaults, in slot order:
//   summary                     "3:1 Door<pivot::Pivot> 2 children 1 scripts root from:7:2 <resource>"
//   local_bounding_box          the unit box, (−0.5, −0.5, −0.5) to (0.5, 0.5, 0.5)
//   world_bounding_box          the unit box under the global transform
//   id                          the kind's type UUID (no default)
//   on_removed_from_graph,
//   on_unlink, sync_native,
//   on_global_transform_changed,
//   on_local_transform_changed  nothing
//   is_alive                    true
//   update                      nothing
//   collect_render_data         nothing pushed, Continue
//   should_be_rendered          shares a bit with the mask, globally visible and enabled, and (with a
//                               frustum and frustum culling on) the world box meets the frustum
//   debug_draw                  nothing
//   validate                    success
//
// Saved form of a node slot (`NodeContainer`) under a name N: region N with
// "IsSome" (U8) and, when a node is present, region "Data" holding
// "TypeUuid" (the kind's id) and the kind's own visit under "NodeData".
// Reading makes the node through the node constructor registry of the
// serialization context on the visitor's blackboard ("Unknown node type
// uuid {}!" for a kind nobody registered; the slot keeps what it held).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <glm/mat4x4.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/physics/bit_mask.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-math/aabb.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::scene {
class Scene;
}  // namespace kelvane_impl::scene

namespace kelvane_impl::scene::graph {
class Graph;
struct NodeSyncContext;
struct NodeUpdateContext;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::scene::debug {
struct SceneDrawingContext;
}  // namespace kelvane_impl::scene::debug

namespace kelvane_impl::scene::node {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_math::AxisAlignedBoundingBox;
using kelvane_math::Frustum;
using NodeHandle = kelvane_core::pool::Handle<Node>;

class NodeTrait {
public:
    virtual ~NodeTrait() = default;

    // Run-time type and the "any" views.
    virtual kelvane_core::reflect::TypeId type_id() const = 0;
    virtual kelvane_core::reflect::AnyRef as_any() const = 0;
    virtual kelvane_core::reflect::AnyMut as_any_mut() = 0;
    // The owned kind as a block of its own type (for `Node::into_any`).
    virtual kelvane_core::reflect::AnyBox into_any(std::unique_ptr<NodeTrait> self) const = 0;
    // Debug text.
    virtual std::string fmt() const = 0;
    // The embedded base.
    virtual const base::Base& base_ref() const = 0;
    virtual base::Base& base_mut() = 0;
    virtual Node clone_box() const = 0;
    // The kind as one reflected value.
    virtual kelvane_core::reflect::Ref as_reflect() const = 0;
    virtual kelvane_core::reflect::Mut as_reflect_mut() = 0;
    virtual VisitResult visit(std::string_view name, Visitor& visitor) = 0;
    // The node itself when asked for its own kind's type, else null.
    virtual kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const;
    virtual kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type);

    // The node operations.
    virtual std::string summary() const;
    virtual AxisAlignedBoundingBox local_bounding_box() const;
    virtual AxisAlignedBoundingBox world_bounding_box() const;
    virtual kelvane_core::uuid::Uuid id() const = 0;
    virtual void on_removed_from_graph(graph::Graph& graph);
    virtual void on_unlink(graph::Graph& graph);
    virtual void sync_native(NodeHandle self_handle, graph::NodeSyncContext& context);
    // Whether `sync_native` would do nothing now, judged by the node's own
    // state alone (what it would push, queue or create). The graph then
    // passes the node over in its syncs until the node is next reached for
    // change. False unless a kind says otherwise.
    virtual bool sync_settled() const;
    virtual void on_global_transform_changed(const glm::mat4& new_global_transform,
                                             graph::NodeSyncContext& context);
    virtual void on_local_transform_changed(graph::NodeSyncContext& context);
    virtual bool is_alive() const;
    virtual void update(graph::NodeUpdateContext& context);
    virtual renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context);
    virtual bool should_be_rendered(const Frustum* frustum, graph::physics::BitMask render_mask) const;
    virtual void debug_draw(debug::SceneDrawingContext& context);
    // Success, or a text the engine shows for the node.
    virtual std::expected<void, std::string> validate(const Scene& scene) const;

    // The kind's path below the scene module, shown by `summary`: "pivot::Pivot".
    virtual std::string_view type_label() const = 0;

protected:
    NodeTrait() = default;
    NodeTrait(const NodeTrait&) = default;
    NodeTrait(NodeTrait&&) = default;
    NodeTrait& operator=(const NodeTrait&) = default;
    NodeTrait& operator=(NodeTrait&&) = default;
};

// The owner of one node kind. Never empty (except after being moved from,
// when it may only be destroyed or assigned to).
class Node {
public:
    template <class Kind>
    requires std::derived_from<Kind, NodeTrait> Node(Kind kind)
        : kind_(std::make_unique<Kind>(std::move(kind))) {}  // NOLINT: every kind is a node
    explicit Node(std::unique_ptr<NodeTrait> kind) : kind_(std::move(kind)) {}
    Node(const Node& other) : Node(other.kind_->clone_box()) {}
    Node(Node&&) noexcept = default;
    Node& operator=(const Node& other) {
        if (this != &other) *this = other.kind_->clone_box();
        return *this;
    }
    Node& operator=(Node&&) noexcept = default;

    NodeTrait& operator*() { return *kind_; }
    const NodeTrait& operator*() const { return *kind_; }
    NodeTrait* operator->() { return kind_.get(); }
    const NodeTrait* operator->() const { return kind_.get(); }

    const base::Base& base() const { return kind_->base_ref(); }
    base::Base& base_mut() { return kind_->base_mut(); }

    // The kind as T, or null when the node is of another kind.
    template <class T>
    const T* cast() const {
        return kind_->as_any().get<T>();
    }
    template <class T>
    T* cast_mut() {
        return kind_->as_any_mut().get<T>();
    }
    // Consumes the node: the kind as a block of its own type.
    kelvane_core::reflect::AnyBox into_any() &&;

    // "Node(" the kind's debug text ")".
    std::string debug() const { return "Node(" + kind_->fmt() + ")"; }

    VisitResult visit(std::string_view name, Visitor& visitor) { return kind_->visit(name, visitor); }

private:
    std::unique_ptr<NodeTrait> kind_;
};

// What a kind gets for free; see the header comment. The members are
// defined below the class, not inside it, so that an engine kind's header
// can declare `extern template class NodeKind<Kind>` and its own .cpp
// instantiate it: what they draw in (the kind's whole reflection, the debug
// text of every field) is then compiled once, in that .cpp, rather than in
// every unit that includes the kind's header (about half of such a unit's
// compile).
template <class Derived>
class NodeKind : public NodeTrait {
public:
    kelvane_core::reflect::TypeId type_id() const override;
    kelvane_core::reflect::AnyRef as_any() const override;
    kelvane_core::reflect::AnyMut as_any_mut() override;
    kelvane_core::reflect::AnyBox into_any(std::unique_ptr<NodeTrait> owned) const override;
    std::string fmt() const override;
    // A kind keeps its base in `base`, or (lights, inside their shared
    // light data) hands it out through `node_base()`.
    const base::Base& base_ref() const override;
    base::Base& base_mut() override;
    Node clone_box() const override;
    kelvane_core::reflect::Ref as_reflect() const override;
    kelvane_core::reflect::Mut as_reflect_mut() override;
    kelvane_core::uuid::Uuid id() const override;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

template <class Derived>
kelvane_core::reflect::TypeId NodeKind<Derived>::type_id() const {
    return kelvane_core::reflect::type_id_of<Derived>;
}
template <class Derived>
kelvane_core::reflect::AnyRef NodeKind<Derived>::as_any() const {
    return {&self(), type_id()};
}
template <class Derived>
kelvane_core::reflect::AnyMut NodeKind<Derived>::as_any_mut() {
    return {&self(), type_id()};
}
template <class Derived>
kelvane_core::reflect::AnyBox NodeKind<Derived>::into_any(std::unique_ptr<NodeTrait> owned) const {
    return kelvane_core::reflect::AnyBox(static_cast<Derived*>(owned.release()),
                                         kelvane_core::reflect::type_id_of<Derived>,
                                         [](void* p) { delete static_cast<Derived*>(p); });
}
template <class Derived>
std::string NodeKind<Derived>::fmt() const {
    return kelvane_core::reflect::Ref::of(self()).debug_text();
}
template <class Derived>
const base::Base& NodeKind<Derived>::base_ref() const {
    if constexpr (requires(const Derived& d) { d.node_base(); })
        return self().node_base();
    else
        return self().base;
}
template <class Derived>
base::Base& NodeKind<Derived>::base_mut() {
    if constexpr (requires(Derived & d) { d.node_base(); })
        return self().node_base();
    else
        return self().base;
}
template <class Derived>
Node NodeKind<Derived>::clone_box() const {
    return Node(std::make_unique<Derived>(self()));
}
template <class Derived>
kelvane_core::reflect::Ref NodeKind<Derived>::as_reflect() const {
    return kelvane_core::reflect::Ref::of(self());
}
template <class Derived>
kelvane_core::reflect::Mut NodeKind<Derived>::as_reflect_mut() {
    return kelvane_core::reflect::Mut::of(self());
}
template <class Derived>
kelvane_core::uuid::Uuid NodeKind<Derived>::id() const {
    return Derived::type_uuid();
}

// The slot of the graph's node pool: empty, or one node.
class NodeContainer {
public:
    using Object = Node;
    // The name the reflected graph pool carries after the node's.
    static constexpr std::string_view type_name = "kelvane_impl::scene::node::container::NodeContainer";

    NodeContainer() = default;
    explicit NodeContainer(Node node) : node_(std::move(node)) {}
    // A slot copied or moved starts unsettled: the node may now sit in
    // another graph, or be a copy without the native objects.
    NodeContainer(const NodeContainer& other) : node_(other.node_) {}
    NodeContainer(NodeContainer&& other) noexcept : node_(std::move(other.node_)) {}
    NodeContainer& operator=(const NodeContainer& other) {
        node_ = other.node_;
        settled_ = false;
        return *this;
    }
    NodeContainer& operator=(NodeContainer&& other) noexcept {
        node_ = std::move(other.node_);
        settled_ = false;
        return *this;
    }

    bool is_some() const { return node_.has_value(); }
    // Whoever reaches the node for change may change what its sync must do.
    Node* get() {
        settled_ = false;
        return node_ ? &*node_ : nullptr;
    }
    const Node* get() const { return node_ ? &*node_ : nullptr; }
    std::optional<Node> take() {
        settled_ = false;
        return std::exchange(node_, std::nullopt);
    }
    std::optional<Node> replace(Node node) {
        settled_ = false;
        return std::exchange(node_, std::optional<Node>(std::move(node)));
    }

    // Set by the graph after it synced the node, or saw it after its update,
    // when the node said its sync had nothing to do; cleared by every way
    // of reaching the node for change. A settled node's sync is skipped
    // without the node being read.
    bool sync_settled() const { return settled_; }
    void set_sync_settled(bool settled) const { settled_ = settled && node_.has_value(); }

    VisitResult visit(std::string_view name, Visitor& visitor);

private:
    std::optional<Node> node_;
    // A hint about the node, not part of it: kept apart from its value.
    mutable bool settled_ = false;
};

}  // namespace kelvane_impl::scene::node
