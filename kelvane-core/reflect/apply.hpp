#pragma once
// Walking a reflected value and everything inside it, to change it in place
// (remapping handles after a copy, marking or inheriting properties).

#include <span>

#include "kelvane-core/reflect/interface.hpp"

namespace kelvane_core::reflect {

// Visits `value` and everything inside it, depth-first, calling `callback`
// on each value before its contents. A value whose type is in `skip` is not
// visited, nor is anything inside it. The contents of a value are taken from
// the first view it offers: an inheritable variable's held value; an array's
// or a list's items by index (positions that give nothing are passed over); a
// map's values by position (keys are never visited); otherwise its fields in
// declaration order.
void apply_recursively_mut(Mut value, FunctionRef<void(Mut)> callback, std::span<const TypeId> skip);

}  // namespace kelvane_core::reflect
