#pragma once
// Walks over every inheritable variable inside an object, seen only through
// reflection: nodes, their records, lists and arrays of records, and values
// held by inheritable variables.
//
// The scene graph's resolve step uses them after a scene or a model has been
// loaded: the nodes that were not made from a prefab have all their
// properties marked modified (they are their own), and every node made from
// a prefab takes each property that it did not change from its counterpart
// in the prefab, however deep it sits.
//
// `skip` lists types that are neither visited nor entered (an untyped
// resource reference, a navigation-mesh container); its order does not
// matter.

#include <expected>
#include <span>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/variable/inherit_error.hpp"

namespace kelvane_core::variable {

// Runs `action` on every inheritable variable inside `object` (the object
// itself included), depth-first, each before what it holds; a value of a
// skipped type is not visited and not entered. A variable's held value is
// entered through the variable view, which never marks the variable.
void do_with_inheritable_variables(reflect::Mut object, std::span<const reflect::TypeId> skip,
                                   reflect::FunctionRef<void(reflect::InheritableMut)> action);

// Sets MODIFIED and NEED_SYNC on every variable inside `object`.
void mark_inheritable_properties_modified(reflect::Mut object, std::span<const reflect::TypeId> skip);

// Clears MODIFIED on every variable inside `object`; NEED_SYNC stays.
void mark_inheritable_properties_non_modified(reflect::Mut object, std::span<const reflect::TypeId> skip);

// Makes every unmodified variable of `child` take the value of the variable
// at the same place in `parent`, which must be of the child's type:
// - a child or a parent of a skipped type succeeds at once, untouched;
// - a child and a parent of different types fail with their type names;
// - a pair of variables: the child's try_inherit (a modified child keeps its
//   value), then the walk goes on inside the two held values, so variables
//   nested in a changed value still follow their own counterparts;
// - arrays and lists pair their items by index, and only when both have the
//   same length; records pair their fields by position. Maps are not entered.
// The first failure ends the walk: what was inherited before it stays, the
// rest is untouched.
std::expected<void, InheritError> try_inherit_properties(reflect::Mut child, reflect::Ref parent,
                                                         std::span<const reflect::TypeId> skip);

}  // namespace kelvane_core::variable
