#include "kelvane-core/reflect/apply.hpp"

#include <algorithm>
#include <optional>

namespace kelvane_core::reflect {

void apply_recursively_mut(Mut value, FunctionRef<void(Mut)> callback, std::span<const TypeId> skip) {
    if (std::ranges::find(skip, value.type_id()) != skip.end()) return;
    callback(value);

    bool walked = false;
    value.as_inheritable_variable_mut([&](std::optional<InheritableMut> variable) {
        if (!variable) return;
        walked = true;
        apply_recursively_mut(variable->inner_value_mut(), callback, skip);
    });
    if (walked) return;

    value.as_array_mut([&](std::optional<ArrayMut> array) {
        if (!array) return;
        walked = true;
        const std::uint64_t length = array->reflect_len();
        for (std::uint64_t i = 0; i < length; ++i) {
            if (const std::optional<Mut> item = array->reflect_index_mut(i)) {
                apply_recursively_mut(*item, callback, skip);
            }
        }
    });
    if (walked) return;

    value.as_hash_map_mut([&](std::optional<HashMapMut> map) {
        if (!map) return;
        walked = true;
        const std::uint64_t length = map->reflect_len();
        for (std::uint64_t i = 0; i < length; ++i) {
            if (const std::optional<Mut> entry = map->reflect_get_nth_value_mut(i)) {
                apply_recursively_mut(*entry, callback, skip);
            }
        }
    });
    if (walked) return;

    value.fields_mut([&](std::span<FieldMut> fields) {
        for (FieldMut& field : fields) apply_recursively_mut(field.value.as_reflect_mut(), callback, skip);
    });
}

}  // namespace kelvane_core::reflect
