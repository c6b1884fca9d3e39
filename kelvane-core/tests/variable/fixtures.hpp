#pragma once
// Small objects holding inheritable variables, for the variable tests and
// the inheritance benchmark: a part with one property, a prop holding a
// property, a list of parts in a property, a plain number and a map of
// parts; a shape whose cases hold properties of different types; a sealed
// record that walks are told to skip; a shared texture compared by identity.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"

namespace kelvane_core_tests::variable_fixtures {

using kelvane_core::variable::InheritableVariable;
using kelvane_core::variable::VariableFlags;

// A property that follows its parent until changed.
template <class T>
InheritableVariable<T> following(T value) {
    return InheritableVariable<T>(std::move(value), VariableFlags::NONE);
}

struct Part {
    InheritableVariable<float> size = following(1.0f);
    friend bool operator==(const Part&, const Part&) = default;
};
KELVANE_REFLECT(Part, "kelvane_core_tests::Part", "kelvane-core", KELVANE_FIELD(size))

// Walks are told to skip it.
struct Sealed {
    InheritableVariable<float> hidden = following(0.0f);
    friend bool operator==(const Sealed&, const Sealed&) = default;
};
KELVANE_REFLECT(Sealed, "kelvane_core_tests::Sealed", "kelvane-core", KELVANE_FIELD(hidden))

struct Prop {
    InheritableVariable<float> radius = following(1.0f);
    InheritableVariable<std::vector<Part>> parts = following(std::vector<Part>{});
    float plain = 0.0f;
    kelvane_core::hash::HashMap<std::string, Part> by_name;
    InheritableVariable<Sealed> sealed = following(Sealed{});
    friend bool operator==(const Prop&, const Prop&) = default;
};
KELVANE_REFLECT(Prop, "kelvane_core_tests::Prop", "kelvane-core", KELVANE_FIELD(radius), KELVANE_FIELD(parts),
                KELVANE_FIELD(plain), KELVANE_FIELD(by_name), KELVANE_FIELD(sealed))

// Another record, to pair with a Prop.
struct Lamp {
    InheritableVariable<float> radius = following(1.0f);
};
KELVANE_REFLECT(Lamp, "kelvane_core_tests::Lamp", "kelvane-core", KELVANE_FIELD(radius))

// A record of a scene library: its variables still report the core's package.
struct Exposure {
    float key_value = 0.18f;
    friend bool operator==(const Exposure&, const Exposure&) = default;
};
KELVANE_REFLECT(Exposure, "kelvane_impl::scene::camera::Exposure", "kelvane-impl",
                type_doc(" Exposure of a camera."), KELVANE_FIELD(key_value))

namespace shape {
struct Round {
    InheritableVariable<float> radius = following(0.0f);
    friend bool operator==(const Round&, const Round&) = default;
};
struct Boxy {
    InheritableVariable<double> width = following(0.0);
    friend bool operator==(const Boxy&, const Boxy&) = default;
};
}  // namespace shape

// Items of one list type whose properties differ by case.
struct Shape : std::variant<shape::Round, shape::Boxy> {
    using variant::variant;
};
KELVANE_REFLECT_ENUM(Shape, "kelvane_core_tests::Shape", "kelvane-core",
                     KELVANE_CASE(Round, shape::Round, KELVANE_FIELD(radius)),
                     KELVANE_CASE(Boxy, shape::Boxy, KELVANE_FIELD(width)))

// A value that holds variables of its own: one in a part, one in a sealed
// record.
struct Assembly {
    Part part;
    Sealed sealed;
    friend bool operator==(const Assembly&, const Assembly&) = default;
};
KELVANE_REFLECT(Assembly, "kelvane_core_tests::Assembly", "kelvane-core", KELVANE_FIELD(part),
                KELVANE_FIELD(sealed))

// A reference to shared data, equal only to a reference to the same data, as
// resource references are.
struct SharedTexture {
    std::shared_ptr<const std::string> data;
    friend bool operator==(const SharedTexture&, const SharedTexture&) = default;
};
KELVANE_REFLECT_OPAQUE(SharedTexture, "kelvane_core_tests::SharedTexture", "kelvane-core")

}  // namespace kelvane_core_tests::variable_fixtures
