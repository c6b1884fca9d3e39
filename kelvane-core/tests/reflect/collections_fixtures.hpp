#pragma once
// The fixture that field paths walk (tests and benchmark): a record holding a
// record, a list of records, two maps (by interned name, as a material's
// resource bindings, and by UUID), a vector, a quaternion, an empty optional
// and a number.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core_tests::reflect_fixtures {

struct Inner {
    float b = 0.0f;
    friend bool operator==(const Inner&, const Inner&) = default;
};
KELVANE_REFLECT(Inner, "kelvane_core_tests::Inner", "kelvane-core", KELVANE_FIELD(b))

struct Binding {
    std::uint32_t unit = 0;
    friend bool operator==(const Binding&, const Binding&) = default;
};
KELVANE_REFLECT(Binding, "kelvane_core_tests::Binding", "kelvane-core", KELVANE_FIELD(unit))

struct PathFixture {
    Inner a;
    std::vector<Inner> items{Inner{0.5f}, Inner{1.5f}, Inner{2.5f}};
    kelvane_core::hash::HashMap<kelvane_core::sstorage::ImmutableString, Binding> bindings{
        {kelvane_core::sstorage::ImmutableString("diffuseTexture"), Binding{0}},
        {kelvane_core::sstorage::ImmutableString("normalTexture"), Binding{1}},
    };
    kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, Inner> by_id{
        {kelvane_core::uuid::Uuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, Inner{}},
    };
    glm::vec3 position{1.0f, 2.0f, 3.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::optional<Inner> maybe;
    float f = 4.0f;
};
KELVANE_REFLECT(PathFixture, "kelvane_core_tests::PathFixture", "kelvane-core", KELVANE_FIELD(a),
                KELVANE_FIELD(items), KELVANE_FIELD(bindings), KELVANE_FIELD(by_id), KELVANE_FIELD(position),
                KELVANE_FIELD(rotation), KELVANE_FIELD(maybe), KELVANE_FIELD(f))

}  // namespace kelvane_core_tests::reflect_fixtures
