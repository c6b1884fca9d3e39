#pragma once
// The reflection of `Node` as far as code that only names it needs it: node
// handles (`Handle<Node>`, in every node kind's fields) read the node type's
// name and derived-types list from here, without the node interface.
//
// A `Node` forwards every reflection operation to the node kind it holds (so
// its type name, docs, fields and assembly name are the kind's), except the
// boxed copy, which always succeeds and gives a `Node` around a copy of the
// kind. Its table is therefore written by hand (node.cpp), not generated.

#include <array>
#include <string_view>

#include "kelvane-core/reflect/interface.hpp"

namespace kelvane_impl::scene::node {
class Node;
}  // namespace kelvane_impl::scene::node

namespace kelvane_core::reflect {

template <>
struct Reflector<kelvane_impl::scene::node::Node> {
    // The name a handle shows ("kelvane_core::pool::Handle<kelvane_impl::scene::node::Node>").
    static constexpr std::string_view type_name = "kelvane_impl::scene::node::Node";
    static constexpr std::array<TypeId, 0> derived_types{};
};

namespace node_table {
using Node = kelvane_impl::scene::node::Node;
void debug_text(Ref self, std::string& out);
AnyRef as_any_raw(Ref self);
AnyMut as_any_raw_mut(Mut self);
std::optional<ReflectBox> try_clone_box(Ref self);
std::span<const TypeId> query_derived_types(Ref self);
std::string_view type_name(Ref self);
std::string_view doc(Ref self);
void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback);
void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback);
AnyBox into_any(void* owned_self);
void as_any(Ref self, FunctionRef<void(AnyRef)> callback);
void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback);
void as_reflect(Ref self, FunctionRef<void(Ref)> callback);
void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback);
std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value);
std::string_view assembly_name(Ref self);
void set_field(Mut self, std::string_view name, ReflectBox value, FunctionRef<void(SetFieldResult)> callback);
void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback);
void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback);
void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
void as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback);
void as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback);
void as_inheritable_variable(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback);
void as_inheritable_variable_mut(Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback);
void as_hash_map(Ref self, FunctionRef<void(std::optional<HashMapRef>)> callback);
void as_hash_map_mut(Mut self, FunctionRef<void(std::optional<HashMapMut>)> callback);
void as_handle(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback);
void as_handle_mut(Mut self, FunctionRef<void(std::optional<HandleMut>)> callback);
void destroy(void* owned_self);
}  // namespace node_table

template <>
inline constexpr ReflectVTable reflect_vtable<kelvane_impl::scene::node::Node>{
    .type_id = type_id_of<kelvane_impl::scene::node::Node>,
    .debug_text = &node_table::debug_text,
    .as_any_raw = &node_table::as_any_raw,
    .as_any_raw_mut = &node_table::as_any_raw_mut,
    .try_clone_box = &node_table::try_clone_box,
    .query_derived_types = &node_table::query_derived_types,
    .type_name = &node_table::type_name,
    .doc = &node_table::doc,
    .fields_ref = &node_table::fields_ref,
    .fields_mut = &node_table::fields_mut,
    .into_any = &node_table::into_any,
    .as_any = &node_table::as_any,
    .as_any_mut = &node_table::as_any_mut,
    .as_reflect = &node_table::as_reflect,
    .as_reflect_mut = &node_table::as_reflect_mut,
    .set = &node_table::set,
    .assembly_name = &node_table::assembly_name,
    .set_field = &node_table::set_field,
    .field = &node_table::field,
    .field_mut = &node_table::field_mut,
    .as_array = &node_table::as_array,
    .as_array_mut = &node_table::as_array_mut,
    .as_list = &node_table::as_list,
    .as_list_mut = &node_table::as_list_mut,
    .as_inheritable_variable = &node_table::as_inheritable_variable,
    .as_inheritable_variable_mut = &node_table::as_inheritable_variable_mut,
    .as_hash_map = &node_table::as_hash_map,
    .as_hash_map_mut = &node_table::as_hash_map_mut,
    .as_handle = &node_table::as_handle,
    .as_handle_mut = &node_table::as_handle_mut,
    .destroy = &node_table::destroy,
};

}  // namespace kelvane_core::reflect
