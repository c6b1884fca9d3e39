#pragma once
// The base node: the data every node kind embeds (node/node.hpp) — name,
// local transform, visibility and enabled flags with their results down the
// hierarchy, render mask, lifetime, level of detail, tag, custom properties,
// shadow and culling switches, the hierarchy links, the cached global
// transform, the link to the prefab the node came from, a stable instance id
// and the node's script records.
//
// It is also the node's connection to its graph. Once the graph calls
// `on_connected_to_graph`, every mutable access to the transform, the
// visibility or the enabled flag first posts a `NodeMessage` (the node's
// handle and what changed), whether the value then changes or not; the next
// graph update recomputes the node's subtree once per kind. Reading posts
// nothing, and an unconnected base posts nothing and logs nothing. A send to
// a graph that is gone is logged ("Operation failed! Reason: sending on a
// closed channel") and the access goes on.
//
// Copying a base copies every field, the senders too (a copy reports to the
// same graph until it is connected elsewhere) and the instance id; scripts
// are copied with both life-cycle flags false. Giving copies new identities
// is the business of the graph's copy operations.
//
// Saved form under a name N: region N holding "Name", region "Transform",
// "Visibility", "Parent", "Children", "Resource", "IsResourceInstance",
// "Lifetime", "LodGroup", "Original", "Tag", "Properties", "FrustumCulling",
// "CastShadows", "InstanceId", "Enabled", "RenderMask", "Scripts".
// Inheritable values are written only while modified. An error in "Scripts"
// does not fail the base: the records read before it stay.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/base/child_list.hpp"
#include "kelvane-impl/scene/base/lod.hpp"
#include "kelvane-impl/scene/base/property.hpp"
#include "kelvane-impl/scene/base/scene_node_id.hpp"
#include "kelvane-impl/scene/base/tracked_property.hpp"
#include "kelvane-impl/scene/graph/physics/bit_mask.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"
#include "kelvane-impl/script/script.hpp"

namespace kelvane_impl::scene::base {

using NodeHandle = kelvane_core::pool::Handle<node::Node>;
using graph::physics::BitMask;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::variable::InheritableVariable;
using transform::Transform;

// One slot of a node's script list. The script processor drops the records
// marked for deletion (or empty) when it next processes the node.
struct ScriptRecord {
    std::optional<script::Script> script;
    bool should_be_deleted = false;

    ScriptRecord() = default;
    explicit ScriptRecord(script::Script s) : script(std::move(s)) {}
};

KELVANE_REFLECT(ScriptRecord, "kelvane_impl::scene::base::ScriptRecord", "kelvane-impl",
                type_doc(" A script container record."), KELVANE_FIELD(script))

// One script on its own, as a node's script list stores it: region `name`
// with "TypeUuid" (nil for none) and, for a script, "ScriptData". Reading
// makes the script through the serialization context on the blackboard.
kelvane_core::visitor::VisitResult visit_opt_script(std::optional<script::Script>& script,
                                                    std::string_view name,
                                                    kelvane_core::visitor::Visitor& visitor);

namespace node_script_message {
// Sent by the graph for every record of a node it adds.
struct InitializeScript {
    NodeHandle handle;
    std::size_t script_index = 0;
};
// Sent by `remove_script`: the script taken off the node, to be de-initialised.
struct DestroyScript {
    NodeHandle handle;
    std::size_t script_index = 0;
    script::Script script;
};
}  // namespace node_script_message

using NodeScriptMessage =
    std::variant<node_script_message::InitializeScript, node_script_message::DestroyScript>;

class Base {
public:
    // What `BaseBuilder::new` followed by `build_base` gives.
    Base();

    const ImmutableString& name() const { return name_; }
    void set_name(std::string_view name) { name_ = ImmutableString(name); }

    // Reading posts nothing; the mutable accesses post their message first.
    const Transform& local_transform() const { return local_transform_.get(); }
    Transform& local_transform_mut() { return local_transform_.get_mut(); }
    bool visibility() const { return *visibility_.get(); }
    // Returns the previous value.
    bool set_visibility(bool visible) { return visibility_.get_mut().set_value_and_mark(visible); }
    bool is_enabled() const { return *enabled_.get(); }
    bool set_enabled(bool enabled) { return enabled_.get_mut().set_value_and_mark(enabled); }

    // Called by the graph when the node enters its pool: stores the handle and
    // the senders, then posts TransformChanged, VisibilityChanged and
    // EnabledFlagChanged.
    void on_connected_to_graph(NodeHandle self_handle, kelvane_core::sync::Sender<NodeMessage> message_sender,
                               kelvane_core::sync::Sender<NodeScriptMessage> script_message_sender);

    // Takes the script out of a record and marks the record for deletion;
    // the script goes to the graph's script processor for de-initialisation
    // (or, unconnected, is dropped with a warning). An index past the end
    // changes nothing.
    void remove_script(std::size_t index);

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The graph and the renderer read these freely; changes that the
    // hierarchy must follow go through the accessors above.
    NodeHandle self_handle;
    std::optional<kelvane_core::sync::Sender<NodeScriptMessage>> script_message_sender;
    std::optional<kelvane_core::sync::Sender<NodeMessage>> message_sender;

private:
    friend class BaseBuilder;
    friend struct kelvane_core::reflect::Reflector<Base>;

    ImmutableString name_;
    TrackedProperty<Transform> local_transform_{NodeMessageKind::TransformChanged};
    TrackedProperty<InheritableVariable<bool>> visibility_{NodeMessageKind::VisibilityChanged, true};
    TrackedProperty<InheritableVariable<bool>> enabled_{NodeMessageKind::EnabledFlagChanged, true};

public:
    InheritableVariable<BitMask> render_mask{BitMask::all()};
    InheritableVariable<std::optional<float>> lifetime;
    InheritableVariable<std::optional<LodGroup>> lod_group;
    InheritableVariable<std::string> tag;
    InheritableVariable<bool> cast_shadows{true};
    InheritableVariable<std::vector<Property>> properties;
    InheritableVariable<bool> frustum_culling{true};
    bool is_resource_instance_root = false;
    // Results down the hierarchy, kept by the graph update.
    mutable bool global_visibility = true;
    NodeHandle parent;
    ChildList children;
    mutable glm::mat4 global_transform{1.0f};
    // The inverse bind pose of a node used as a bone of a skinned mesh.
    glm::mat4 inv_bind_pose_transform{1.0f};
    std::optional<resource::model::ModelResource> resource;
    NodeHandle original_handle_in_resource;
    SceneNodeId instance_id = SceneNodeId::new_random();
    std::vector<ScriptRecord> scripts;
    mutable bool global_enabled = true;

    friend KELVANE_REFLECT(
        Base, "kelvane_impl::scene::base::Base", "kelvane-impl",
        type_doc(" Base is the simplest possible node: a building block of every other node kind. It "
                 "holds the fundamental properties (transforms, name, lifetime, etc.), the list of "
                 "children and the handle of the parent."),
        KELVANE_FIELD_AS(name_, "name"), KELVANE_FIELD_AS(local_transform_, "local_transform"),
        KELVANE_FIELD_AS(visibility_, "visibility"), KELVANE_FIELD_AS(enabled_, "enabled"),
        KELVANE_FIELD(render_mask,
                      doc(" Rendered only if it shares at least one set bit with the render mask "
                          "of the camera.")),
        KELVANE_FIELD(lifetime,
                      doc(" Maximum amount of time the node lives, in seconds; none for an unlimited "
                          "lifetime.")),
        KELVANE_FIELD(lod_group), KELVANE_FIELD(tag), KELVANE_FIELD(cast_shadows),
        KELVANE_FIELD(properties, doc(" Custom properties that can hold almost any data.")),
        KELVANE_FIELD(frustum_culling),
        KELVANE_FIELD(is_resource_instance_root,
                      doc(" Whether the node is the root of a hierarchy instantiated from `resource`."),
                      read_only),
        KELVANE_FIELD(global_visibility, read_only), KELVANE_FIELD(global_transform, read_only),
        KELVANE_FIELD(resource, read_only),
        KELVANE_FIELD(instance_id,
                      doc(" A unique id of the node, reliable across saving and loading and mostly "
                          "useful for network games; every instance of a prefab gets a new one.")),
        KELVANE_FIELD(scripts), KELVANE_FIELD(global_enabled, read_only))
};

// "Base { name: ..., ... }": the reflected fields in order.
std::string debug_text(const Base& base);

class BaseBuilder {
public:
    BaseBuilder() = default;

    BaseBuilder&& with_name(std::string_view name) &&;
    BaseBuilder&& with_children(std::vector<NodeHandle> children) &&;
    BaseBuilder&& with_tag(std::string tag) &&;
    BaseBuilder&& with_scripts(std::vector<ScriptRecord> scripts) &&;
    BaseBuilder&& with_lod_group(LodGroup lod_group) &&;
    BaseBuilder&& with_lifetime(float seconds) &&;
    BaseBuilder&& with_inv_bind_pose_transform(const glm::mat4& matrix) &&;
    BaseBuilder&& with_local_transform(Transform transform) &&;
    BaseBuilder&& with_visibility(bool visibility) &&;
    BaseBuilder&& with_enabled(bool enabled) &&;
    BaseBuilder&& with_cast_shadows(bool cast_shadows) &&;
    BaseBuilder&& with_frustum_culling(bool frustum_culling) &&;

    // A new base with these values, a random instance id, every mask bit set.
    Base build_base() &&;

private:
    std::string name_;
    std::vector<NodeHandle> children_;
    std::string tag_;
    std::vector<ScriptRecord> scripts_;
    std::optional<LodGroup> lod_group_;
    std::optional<float> lifetime_;
    glm::mat4 inv_bind_pose_transform_{1.0f};
    Transform local_transform_;
    bool visibility_ = true;
    bool enabled_ = true;
    bool cast_shadows_ = true;
    bool frustum_culling_ = true;
};

}  // namespace kelvane_impl::scene::base

namespace kelvane_core::reflect {

// Listing the fields for change, or handing one out for change by name,
// counts as a change of all three tracked properties: it posts their
// messages. A few fields are set by name without messages (their values do
// not move the hierarchy).
template <>
struct Reflector<kelvane_impl::scene::base::Base> : detail::RecordReflector<kelvane_impl::scene::base::Base> {
    using B = kelvane_impl::scene::base::Base;
    using Generated = detail::RecordReflector<B>;

    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback);
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback);
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback);
    // TransformChanged, VisibilityChanged, EnabledFlagChanged, when connected.
    static void post_all(B& base);
};

}  // namespace kelvane_core::reflect
