#pragma once
// What the reflection tests ask of a value, each checked to call its
// callback exactly once.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core_tests {

inline std::vector<std::string> field_names(kelvane_core::reflect::Ref value) {
    std::vector<std::string> names;
    int calls = 0;
    value.fields_ref([&](std::span<const kelvane_core::reflect::FieldRef> fields) {
        ++calls;
        for (const auto& field : fields) names.emplace_back(field.name());
    });
    EXPECT_EQ(calls, 1);
    return names;
}

// The field's address (nullptr when absent).
inline const void* field_address(kelvane_core::reflect::Ref value, std::string_view name) {
    const void* found = nullptr;
    int calls = 0;
    value.field(name, [&](std::optional<kelvane_core::reflect::Ref> field) {
        ++calls;
        if (field) found = field->ptr;
    });
    EXPECT_EQ(calls, 1);
    return found;
}

inline void* field_mut_address(kelvane_core::reflect::Mut value, std::string_view name) {
    void* found = nullptr;
    int calls = 0;
    value.field_mut(name, [&](std::optional<kelvane_core::reflect::Mut> field) {
        ++calls;
        if (field) found = field->ptr;
    });
    EXPECT_EQ(calls, 1);
    return found;
}

inline kelvane_core::reflect::SetFieldResult set_field(kelvane_core::reflect::Mut target,
                                                       std::string_view name,
                                                       kelvane_core::reflect::ReflectBox value) {
    std::optional<kelvane_core::reflect::SetFieldResult> got;
    int calls = 0;
    target.set_field(name, std::move(value), [&](kelvane_core::reflect::SetFieldResult result) {
        ++calls;
        got.emplace(std::move(result));
    });
    EXPECT_EQ(calls, 1);
    return std::move(*got);
}

// The expected type name of a ValueTypeMismatch, the name of a FieldNotFound.
inline std::string failure_text(const kelvane_core::reflect::SetFieldResult& result) {
    if (result) return "success";
    if (const auto* missing = std::get_if<kelvane_core::reflect::FieldNotFound>(&result.error())) {
        return "FieldNotFound " + missing->name;
    }
    return "ValueTypeMismatch " +
           std::string(std::get<kelvane_core::reflect::ValueTypeMismatch>(result.error()).expected_type_name);
}

// The box handed back inside a failure.
inline const kelvane_core::reflect::ReflectBox& handed_back(
    const kelvane_core::reflect::SetFieldResult& result) {
    if (const auto* missing = std::get_if<kelvane_core::reflect::FieldNotFound>(&result.error()))
        return missing->value;
    return std::get<kelvane_core::reflect::ValueTypeMismatch>(result.error()).value;
}

template <class T>
std::string golden_text(const T& value) {
    return kelvane_core::reflect::Ref::of(value).debug_text();
}

}  // namespace kelvane_core_tests
