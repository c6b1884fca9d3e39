#include "kelvane-impl/scene/base/base.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/script/serialization_context.hpp"

namespace kelvane_impl::scene::base {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

Base::Base() = default;

void Base::on_connected_to_graph(NodeHandle handle, kelvane_core::sync::Sender<NodeMessage> sender,
                                 kelvane_core::sync::Sender<NodeScriptMessage> script_sender) {
    self_handle = handle;
    message_sender = sender;
    script_message_sender = std::move(script_sender);
    local_transform_.connect(handle, sender);
    visibility_.connect(handle, sender);
    enabled_.connect(handle, sender);
    // The next graph update computes the new node's global values.
    local_transform_.post();
    visibility_.post();
    enabled_.post();
}

void Base::remove_script(std::size_t index) {
    if (index >= scripts.size()) return;
    ScriptRecord& record = scripts[index];
    record.should_be_deleted = true;
    std::optional<script::Script> taken = std::exchange(record.script, std::nullopt);
    if (!taken) return;
    if (!script_message_sender) {
        Log::writeln(MessageKind::Warning,
                     fmt::format("There is a script instance on a node {}, but no message sender. The script "
                                 "won't be correctly destroyed!",
                                 name_.text()));
        return;
    }
    auto sent = script_message_sender->send(
        NodeScriptMessage{node_script_message::DestroyScript{self_handle, index, std::move(*taken)}});
    if (!sent) Log::writeln(MessageKind::Error, "Operation failed! Reason: sending on a closed channel");
}

namespace {

std::shared_ptr<script::SerializationContext> serialization_context(const kv::Visitor& visitor) {
    auto context = visitor.blackboard.get<script::SerializationContext>();
    if (!context) common::panic("Visitor blackboard must contain serialization context!");
    return context;
}

kv::VisitResult write_script_record(ScriptRecord& record, kv::Visitor& visitor) {
    kelvane_core::uuid::Uuid type_uuid =
        record.script ? record.script->instance().id() : kelvane_core::uuid::Uuid{};
    if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r) return r;
    if (!record.script) return {};
    auto data = visitor.enter_region("ScriptData");
    if (!data) return kv::fail(std::move(data.error()));
    if (auto r = record.script->instance().visit("Data", visitor); !r) return r;
    return kv::visit(record.script->initialized, "Initialized", visitor);
}

kv::VisitResult read_script_record(ScriptRecord& record, kv::Visitor& visitor) {
    kelvane_core::uuid::Uuid type_uuid;
    if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r) return r;
    if (type_uuid.is_nil()) return {};
    std::optional<script::Script> script =
        serialization_context(visitor)->script_constructors.try_create(type_uuid);
    if (!script) {
        return kv::fail(kv::VisitError::user(
            fmt::format("There is no corresponding script constructor for {} type!", type_uuid)));
    }
    auto data = visitor.enter_region("ScriptData");
    if (!data) return kv::fail(std::move(data.error()));
    if (auto r = script->instance().visit("Data", visitor); r) {
        if (auto flag = kv::visit(script->initialized, "Initialized", visitor); !flag) return flag;
        record.script = std::move(script);
        return {};
    }
    return {};
}

// Older files stored the script's data directly in "ScriptData", without
// "Data" and "Initialized".
kv::VisitResult read_script_record_compatibly(ScriptRecord& record, kv::Visitor& visitor) {
    if (auto r = read_script_record(record, visitor); !r || record.script) return r;
    kelvane_core::uuid::Uuid type_uuid;
    if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r || type_uuid.is_nil()) return r;
    Log::writeln(
        MessageKind::Warning,
        fmt::format("Unable to load script instance of id {} in new format! Trying to load in old format...",
                    type_uuid));
    std::optional<script::Script> script =
        serialization_context(visitor)->script_constructors.try_create(type_uuid);
    if (!script) return {};
    if (auto r = script->instance().visit("ScriptData", visitor); !r) return r;
    Log::writeln(
        MessageKind::Warning,
        fmt::format("Script instance of id {} loaded successfully using compatibility loader! Resave the "
                    "script!",
                    type_uuid));
    record.script = std::move(script);
    return {};
}

}  // namespace

kv::VisitResult visit_opt_script(std::optional<script::Script>& script, std::string_view name,
                                 kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        ScriptRecord record;
        record.script = std::move(script);
        kv::VisitResult written = write_script_record(record, visitor);
        script = std::move(record.script);
        return written;
    }
    // Unlike a scene file's records, which fall back to an older form, a
    // script whose data does not read is an error here.
    kelvane_core::uuid::Uuid type_uuid;
    if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r) return r;
    if (type_uuid.is_nil()) {
        script.reset();
        return {};
    }
    std::optional<script::Script> made =
        serialization_context(visitor)->script_constructors.try_create(type_uuid);
    if (!made) {
        return kv::fail(kv::VisitError::user(
            fmt::format("There is no corresponding script constructor for {} type!", type_uuid)));
    }
    auto data = visitor.enter_region("ScriptData");
    if (!data) return kv::fail(std::move(data.error()));
    if (auto r = made->instance().visit("Data", visitor); !r) return r;
    if (auto r = kv::visit(made->initialized, "Initialized", visitor); !r) return r;
    script = std::move(made);
    return {};
}

namespace {

kv::VisitResult visit_scripts(std::vector<ScriptRecord>& scripts, kv::Visitor& visitor) {
    auto region = visitor.enter_region("Scripts");
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::detail::count_fits(scripts.size(), "Scripts"); !visitor.is_reading() && !r) return r;
    std::uint32_t length = static_cast<std::uint32_t>(scripts.size());
    if (auto r = kv::visit(length, "Length", visitor); !r) return r;
    if (!visitor.is_reading()) {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            auto item = visitor.enter_region(kv::detail::item_name(i));
            if (!item) return kv::fail(std::move(item.error()));
            if (auto r = write_script_record(scripts[i], visitor); !r) return r;
        }
        return {};
    }
    // Records are appended as they are read: the stored length sizes nothing,
    // and a failing record keeps the ones before it.
    scripts.clear();
    for (std::uint32_t i = 0; i < length; ++i) {
        auto item = visitor.enter_region(kv::detail::item_name(i));
        if (!item) return kv::fail(std::move(item.error()));
        ScriptRecord record;
        if (auto r = read_script_record_compatibly(record, visitor); !r) return r;
        scripts.push_back(std::move(record));
    }
    return {};
}

}  // namespace

kv::VisitResult Base::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name_, "Name", visitor); !r) return r;
    if (auto r = local_transform_.get_mut_silent().visit("Transform", visitor); !r) return r;
    if (auto r = kv::visit(visibility_.get_mut_silent(), "Visibility", visitor); !r) return r;
    if (auto r = kv::visit(parent, "Parent", visitor); !r) return r;
    {
        std::vector<NodeHandle> saved_children = children;
        if (auto r = kv::visit(saved_children, "Children", visitor); !r) return r;
        if (visitor.is_reading()) children = std::move(saved_children);
    }
    if (auto r = kv::visit(resource, "Resource", visitor); !r) return r;
    if (auto r = kv::visit(is_resource_instance_root, "IsResourceInstance", visitor); !r) return r;
    if (auto r = kv::visit(lifetime, "Lifetime", visitor); !r) return r;
    if (auto r = kv::visit(lod_group, "LodGroup", visitor); !r) return r;
    if (auto r = kv::visit(original_handle_in_resource, "Original", visitor); !r) return r;
    if (auto r = kv::visit(tag, "Tag", visitor); !r) return r;
    if (auto r = kv::visit(properties, "Properties", visitor); !r) return r;
    if (auto r = kv::visit(frustum_culling, "FrustumCulling", visitor); !r) return r;
    if (auto r = kv::visit(cast_shadows, "CastShadows", visitor); !r) return r;
    if (auto r = kv::visit(instance_id, "InstanceId", visitor); !r) return r;
    if (auto r = kv::visit(enabled_.get_mut_silent(), "Enabled", visitor); !r) return r;
    if (auto r = kv::visit(render_mask, "RenderMask", visitor); !r) return r;
    // A script that cannot be read leaves the node loadable without it.
    (void)visit_scripts(scripts, visitor);
    return {};
}

std::string debug_text(const Base& base) {
    // The record's own fields, written directly: asking the reflection for
    // the base's debug text would call this hook again.
    std::string out;
    kelvane_core::reflect::shared::write_record_debug(kelvane_core::reflect::Ref::of(base), "Base", out);
    return out;
}

BaseBuilder&& BaseBuilder::with_name(std::string_view name) && {
    name_ = name;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_children(std::vector<NodeHandle> children) && {
    children_ = std::move(children);
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_tag(std::string tag) && {
    tag_ = std::move(tag);
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_scripts(std::vector<ScriptRecord> scripts) && {
    scripts_ = std::move(scripts);
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_lod_group(LodGroup lod_group) && {
    lod_group_ = std::move(lod_group);
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_lifetime(float seconds) && {
    lifetime_ = seconds;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_inv_bind_pose_transform(const glm::mat4& matrix) && {
    inv_bind_pose_transform_ = matrix;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_local_transform(Transform transform) && {
    local_transform_ = std::move(transform);
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_visibility(bool visibility) && {
    visibility_ = visibility;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_enabled(bool enabled) && {
    enabled_ = enabled;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_cast_shadows(bool cast_shadows) && {
    cast_shadows_ = cast_shadows;
    return std::move(*this);
}
BaseBuilder&& BaseBuilder::with_frustum_culling(bool frustum_culling) && {
    frustum_culling_ = frustum_culling;
    return std::move(*this);
}

Base BaseBuilder::build_base() && {
    Base base;
    base.name_ = ImmutableString(name_);
    base.local_transform_.get_mut_silent() = std::move(local_transform_);
    base.visibility_.get_mut_silent() = InheritableVariable<bool>(visibility_);
    base.enabled_.get_mut_silent() = InheritableVariable<bool>(enabled_);
    base.lifetime = InheritableVariable<std::optional<float>>(lifetime_);
    base.lod_group = InheritableVariable<std::optional<LodGroup>>(std::move(lod_group_));
    base.tag = InheritableVariable<std::string>(std::move(tag_));
    base.cast_shadows = InheritableVariable<bool>(cast_shadows_);
    base.frustum_culling = InheritableVariable<bool>(frustum_culling_);
    base.children = std::move(children_);
    base.scripts = std::move(scripts_);
    base.inv_bind_pose_transform = inv_bind_pose_transform_;
    return base;
}

}  // namespace kelvane_impl::scene::base

namespace kelvane_core::reflect {

namespace {

using kelvane_impl::scene::base::Base;

// Fields whose values the hierarchy does not follow: set by name in place.
bool set_in_place(std::string_view name) {
    return name == "name" || name == "tag" || name == "lod_group" || name == "properties" ||
           name == "cast_shadows" || name == "frustum_culling";
}

}  // namespace

void Reflector<Base>::fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
    post_all(cast<B>(self));
    Generated::fields_mut(self, callback);
}

void Reflector<Base>::field_mut(Mut self, std::string_view name,
                                FunctionRef<void(std::optional<Mut>)> callback) {
    post_all(cast<B>(self));
    Generated::field_mut(self, name, callback);
}

void Reflector<Base>::post_all(B& base) {
    base.local_transform_.post();
    base.visibility_.post();
    base.enabled_.post();
}

void Reflector<Base>::set_field(Mut self, std::string_view name, ReflectBox value,
                                FunctionRef<void(SetFieldResult)> callback) {
    if (!set_in_place(name)) {
        shared::set_field_by_lookup(self, name, std::move(value), callback);
        return;
    }
    // Exactly the field's type is stored without a message; anything else
    // takes the general path (which posts).
    bool stored = false;
    Generated::field(self, name, [&](std::optional<Ref> field) {
        field->as_reflect([&](Ref inner) { stored = inner.type_id() == value.type_id(); });
    });
    if (!stored) {
        shared::set_field_by_lookup(self, name, std::move(value), callback);
        return;
    }
    Generated::field_mut(self, name, [&](std::optional<Mut> field) {
        auto previous = field->set(std::move(value));
        if (previous) {
            callback(std::move(*previous));
        } else {
            callback(std::unexpected(ValueTypeMismatch{field->type_name(), std::move(previous.error())}));
        }
    });
}

}  // namespace kelvane_core::reflect
