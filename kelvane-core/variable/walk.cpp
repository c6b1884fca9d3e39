#include "kelvane-core/variable/walk.hpp"

#include <algorithm>
#include <optional>

#include "kelvane-core/reflect/apply.hpp"

namespace kelvane_core::variable {

using reflect::ArrayMut;
using reflect::ArrayRef;
using reflect::FieldMut;
using reflect::FieldRef;
using reflect::InheritableMut;
using reflect::InheritableRef;
using reflect::Mut;
using reflect::Ref;
using reflect::TypeId;

void do_with_inheritable_variables(Mut object, std::span<const TypeId> skip,
                                   reflect::FunctionRef<void(InheritableMut)> action) {
    reflect::apply_recursively_mut(
        object,
        [&](Mut value) {
            value.as_inheritable_variable_mut([&](std::optional<InheritableMut> variable) {
                if (variable) action(*variable);
            });
        },
        skip);
}

void mark_inheritable_properties_modified(Mut object, std::span<const TypeId> skip) {
    do_with_inheritable_variables(object, skip, [](InheritableMut variable) { variable.mark_modified(); });
}

void mark_inheritable_properties_non_modified(Mut object, std::span<const TypeId> skip) {
    do_with_inheritable_variables(object, skip,
                                  [](InheritableMut variable) { variable.reset_modified_flag(); });
}

namespace {

bool skipped(std::span<const TypeId> skip, TypeId id) {
    return std::ranges::find(skip, id) != skip.end();
}

using InheritResult = std::expected<void, InheritError>;

// The pair as two variables: the child's try_inherit, then the two held
// values. Empty when the two are not both variables.
std::optional<InheritResult> inherit_variable(Mut child, Ref parent, std::span<const TypeId> skip) {
    std::optional<InheritResult> result;
    child.as_inheritable_variable_mut([&](std::optional<InheritableMut> child_variable) {
        if (!child_variable) return;
        parent.as_inheritable_variable([&](std::optional<InheritableRef> parent_variable) {
            if (!parent_variable) return;
            // The value replaced by the parent's is not needed here.
            auto inherited = child_variable->try_inherit(*parent_variable, skip);
            if (!inherited) {
                result = std::unexpected(inherited.error());
                return;
            }
            result = try_inherit_properties(child_variable->inner_value_mut(),
                                            parent_variable->inner_value_ref(), skip);
        });
    });
    return result;
}

// Items paired by index, when both sides are arrays of one length.
InheritResult inherit_items(Mut child, Ref parent, std::span<const TypeId> skip) {
    InheritResult result;
    child.as_array_mut([&](std::optional<ArrayMut> child_items) {
        if (!child_items) return;
        parent.as_array([&](std::optional<ArrayRef> parent_items) {
            if (!parent_items) return;
            const std::uint64_t length = child_items->reflect_len();
            if (length != parent_items->reflect_len()) return;
            for (std::uint64_t i = 0; i < length && result; ++i) {
                const std::optional<Mut> child_item = child_items->reflect_index_mut(i);
                const std::optional<Ref> parent_item = parent_items->reflect_index(i);
                if (child_item && parent_item)
                    result = try_inherit_properties(*child_item, *parent_item, skip);
            }
        });
    });
    return result;
}

// Fields paired by position, up to the shorter list; names are not compared.
InheritResult inherit_fields(Mut child, Ref parent, std::span<const TypeId> skip) {
    InheritResult result;
    child.fields_mut([&](std::span<FieldMut> child_fields) {
        parent.fields_ref([&](std::span<const FieldRef> parent_fields) {
            const std::size_t count = std::min(child_fields.size(), parent_fields.size());
            for (std::size_t i = 0; i < count && result; ++i) {
                result = try_inherit_properties(child_fields[i].value.as_reflect_mut(),
                                                parent_fields[i].value.as_reflect(), skip);
            }
        });
    });
    return result;
}

}  // namespace

std::expected<void, InheritError> try_inherit_properties(Mut child, Ref parent,
                                                         std::span<const TypeId> skip) {
    if (skipped(skip, child.type_id()) || skipped(skip, parent.type_id())) return {};
    if (child.type_id() != parent.type_id()) {
        return std::unexpected(InheritError{child.type_name(), parent.type_name()});
    }
    if (std::optional<InheritResult> variable = inherit_variable(child, parent, skip)) return *variable;
    if (InheritResult items = inherit_items(child, parent, skip); !items) return items;
    return inherit_fields(child, parent, skip);
}

}  // namespace kelvane_core::variable
