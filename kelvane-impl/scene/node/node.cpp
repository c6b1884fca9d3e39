#include "kelvane-impl/scene/node/node.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/script/serialization_context.hpp"

namespace kelvane_impl::scene::node {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;

kr::AnyRef NodeTrait::query_component_ref(kr::TypeId type) const {
    return type == type_id() ? as_any() : kr::AnyRef{};
}

kr::AnyMut NodeTrait::query_component_mut(kr::TypeId type) {
    return type == type_id() ? as_any_mut() : kr::AnyMut{};
}

std::string NodeTrait::summary() const {
    const base::Base& base = base_ref();
    std::string out = fmt::format("{} {}<{}>", base.self_handle, base.name().text(), type_label());
    if (base.children.size() == 1) {
        out += " 1 child";
    } else if (base.children.size() > 1) {
        out += fmt::format(" {} children", base.children.size());
    }
    if (!base.scripts.empty()) out += fmt::format(" {} scripts", base.scripts.size());
    if (base.is_resource_instance_root) out += " root";
    if (base.original_handle_in_resource.is_some())
        out += fmt::format(" from:{}", base.original_handle_in_resource);
    if (base.resource) out += " " + base.resource->untyped.display();
    return out;
}

AxisAlignedBoundingBox NodeTrait::local_bounding_box() const {
    return AxisAlignedBoundingBox::from_min_max(glm::vec3(-0.5f), glm::vec3(0.5f));
}

AxisAlignedBoundingBox NodeTrait::world_bounding_box() const {
    return AxisAlignedBoundingBox::from_min_max(glm::vec3(-0.5f), glm::vec3(0.5f))
        .transform(base_ref().global_transform);
}

void NodeTrait::on_removed_from_graph(graph::Graph&) {}
void NodeTrait::on_unlink(graph::Graph&) {}
void NodeTrait::sync_native(NodeHandle, graph::NodeSyncContext&) {}
bool NodeTrait::sync_settled() const {
    return false;
}
void NodeTrait::on_global_transform_changed(const glm::mat4&, graph::NodeSyncContext&) {}
void NodeTrait::on_local_transform_changed(graph::NodeSyncContext&) {}
bool NodeTrait::is_alive() const {
    return true;
}
void NodeTrait::update(graph::NodeUpdateContext&) {}
renderer::RenderControlFlow NodeTrait::collect_render_data(renderer::RenderContext&) {
    return renderer::RenderControlFlow::Continue;
}

bool NodeTrait::should_be_rendered(const Frustum* frustum, graph::physics::BitMask render_mask) const {
    const base::Base& base = base_ref();
    if (!base.render_mask->intersects(render_mask)) return false;
    if (!base.global_visibility || !base.global_enabled) return false;
    if (frustum == nullptr || !*base.frustum_culling) return true;
    return frustum->is_intersects_aabb(world_bounding_box());
}

void NodeTrait::debug_draw(debug::SceneDrawingContext&) {}
std::expected<void, std::string> NodeTrait::validate(const Scene&) const {
    return {};
}

kr::AnyBox Node::into_any() && {
    const NodeTrait* view = kind_.get();
    return view->into_any(std::move(kind_));
}

VisitResult NodeContainer::visit(std::string_view name, Visitor& visitor) {
    settled_ = false;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t is_some = node_ ? 1 : 0;
    if (auto r = kv::visit(is_some, "IsSome", visitor); !r) return r;
    if (is_some == 0) return {};
    auto data = visitor.enter_region("Data");
    if (!data) return kv::fail(std::move(data.error()));
    if (!visitor.is_reading()) {
        kelvane_core::uuid::Uuid type_uuid = (*node_)->id();
        if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r) return r;
        return node_->visit("NodeData", visitor);
    }
    kelvane_core::uuid::Uuid type_uuid;
    if (auto r = kv::visit(type_uuid, "TypeUuid", visitor); !r) return r;
    auto context = visitor.blackboard.get<script::SerializationContext>();
    if (!context) common::panic("Visitor environment must contain serialization context!");
    std::optional<Node> node = context->node_constructors.try_create(type_uuid);
    if (!node) return kv::fail(kv::VisitError::user(fmt::format("Unknown node type uuid {}!", type_uuid)));
    if (auto r = node->visit("NodeData", visitor); !r) return r;
    node_ = std::move(node);
    return {};
}

}  // namespace kelvane_impl::scene::node

// A node answers reflection as its kind, but for its own identity, its
// debug text, its raw views and its copy.
namespace kelvane_core::reflect::node_table {

namespace {
const Node& node(Ref self) {
    return cast<Node>(self);
}
Node& node(Mut self) {
    return cast<Node>(self);
}
Ref kind(Ref self) {
    return node(self)->as_reflect();
}
Mut kind(Mut self) {
    return node(self)->as_reflect_mut();
}
}  // namespace

void debug_text(Ref self, std::string& out) {
    out += node(self).debug();
}
AnyRef as_any_raw(Ref self) {
    return AnyRef{self.ptr, type_id_of<Node>};
}
AnyMut as_any_raw_mut(Mut self) {
    return AnyMut{self.ptr, type_id_of<Node>};
}
std::optional<ReflectBox> try_clone_box(Ref self) {
    return ReflectBox::make<Node>(node(self));
}
std::span<const TypeId> query_derived_types(Ref self) {
    return kind(self).query_derived_types();
}
std::string_view type_name(Ref self) {
    return kind(self).type_name();
}
std::string_view doc(Ref self) {
    return kind(self).doc();
}
void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
    kind(self).fields_ref(callback);
}
void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
    kind(self).fields_mut(callback);
}
AnyBox into_any(void* owned_self) {
    std::unique_ptr<Node> owned(static_cast<Node*>(owned_self));
    return std::move(*owned).into_any();
}
void as_any(Ref self, FunctionRef<void(AnyRef)> callback) {
    kind(self).as_any(callback);
}
void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) {
    kind(self).as_any_mut(callback);
}
void as_reflect(Ref self, FunctionRef<void(Ref)> callback) {
    kind(self).as_reflect(callback);
}
void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
    kind(self).as_reflect_mut(callback);
}
std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
    return kind(self).set(std::move(value));
}
std::string_view assembly_name(Ref self) {
    return kind(self).assembly_name();
}
void set_field(Mut self, std::string_view name, ReflectBox value,
               FunctionRef<void(SetFieldResult)> callback) {
    kind(self).set_field(name, std::move(value), callback);
}
void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
    kind(self).field(name, callback);
}
void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
    kind(self).field_mut(name, callback);
}
void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    kind(self).as_array(callback);
}
void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
    kind(self).as_array_mut(callback);
}
void as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback) {
    kind(self).as_list(callback);
}
void as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback) {
    kind(self).as_list_mut(callback);
}
void as_inheritable_variable(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback) {
    kind(self).as_inheritable_variable(callback);
}
void as_inheritable_variable_mut(Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback) {
    kind(self).as_inheritable_variable_mut(callback);
}
void as_hash_map(Ref self, FunctionRef<void(std::optional<HashMapRef>)> callback) {
    kind(self).as_hash_map(callback);
}
void as_hash_map_mut(Mut self, FunctionRef<void(std::optional<HashMapMut>)> callback) {
    kind(self).as_hash_map_mut(callback);
}
void as_handle(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback) {
    kind(self).as_handle(callback);
}
void as_handle_mut(Mut self, FunctionRef<void(std::optional<HandleMut>)> callback) {
    kind(self).as_handle_mut(callback);
}
void destroy(void* owned_self) {
    delete static_cast<Node*>(owned_self);
}

}  // namespace kelvane_core::reflect::node_table
