#include "kelvane-resource/collect.hpp"

#include <cstdint>
#include <vector>

namespace kelvane_resource {

using kelvane_core::reflect::AnyRef;
using kelvane_core::reflect::ArrayRef;
using kelvane_core::reflect::FieldRef;
using kelvane_core::reflect::HashMapRef;
using kelvane_core::reflect::InheritableRef;
using kelvane_core::reflect::Ref;

namespace {

template <class... Ts>
bool is_any_of(AnyRef any) {
    return ((any.get<std::vector<Ts>>() != nullptr) || ...);
}

bool is_number_list(Ref value) {
    bool numbers = false;
    value.as_any([&](AnyRef any) {
        numbers = is_any_of<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int8_t,
                            std::int16_t, std::int32_t, std::int64_t, float, double>(any);
    });
    return numbers;
}

}  // namespace

void collect_used_resources(Ref value, ResourceSet& resources) {
    if (is_number_list(value)) return;

    const UntypedResource* handle = nullptr;
    value.as_any([&](AnyRef any) { handle = any.get<UntypedResource>(); });
    if (handle != nullptr) {
        resources.insert(*handle);
        return;
    }

    bool done = false;
    value.as_array([&](std::optional<ArrayRef> array) {
        if (!array) return;
        done = true;
        const std::uint64_t length = array->reflect_len();
        for (std::uint64_t i = 0; i < length; ++i)
            if (auto item = array->reflect_index(i)) collect_used_resources(*item, resources);
    });
    if (done) return;

    value.as_inheritable_variable([&](std::optional<InheritableRef> variable) {
        if (!variable) return;
        done = true;
        collect_used_resources(variable->inner_value_ref(), resources);
    });
    if (done) return;

    value.as_hash_map([&](std::optional<HashMapRef> map) {
        if (!map) return;
        done = true;
        const std::uint64_t length = map->reflect_len();
        for (std::uint64_t i = 0; i < length; ++i) {
            if (auto entry = map->reflect_get_at(i)) {
                collect_used_resources(entry->first, resources);
                collect_used_resources(entry->second, resources);
            }
        }
    });
    if (done) return;

    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) collect_used_resources(field.value.as_reflect(), resources);
    });
}

}  // namespace kelvane_resource
