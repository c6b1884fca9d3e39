#pragma once
// What a track yields and where it goes. A track gives a `TrackValue` at a
// time; its `ValueBinding` says which property of the target receives it: the
// local position, scale or rotation (applied directly by the scene, because
// those are nearly every animated value) or any numeric property reached by a
// reflection path, converted to the property's exact `ValueType`. A pose keeps
// the pairs as `BoundValue`s, and poses are mixed by `blend_with`.
//
// Writing through reflection never converts between property types: a value
// is written only into a property of exactly the binding's type, otherwise the
// engine log says so and the property stays as it was. Failures never stop
// playback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_animation::value {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// The exact type of a target property. The numbers are stored: never reorder.
enum class ValueType : std::uint8_t {
    Bool,
    F32,
    F64,
    U64,
    I64,
    U32,
    I32,
    U16,
    I16,
    U8,
    I8,
    Vector2Bool,
    Vector2F32,
    Vector2F64,
    Vector2U64,
    Vector2I64,
    Vector2U32,
    Vector2I32,
    Vector2U16,
    Vector2I16,
    Vector2U8,
    Vector2I8,
    Vector3Bool,
    Vector3F32,
    Vector3F64,
    Vector3U64,
    Vector3I64,
    Vector3U32,
    Vector3I32,
    Vector3U16,
    Vector3I16,
    Vector3U8,
    Vector3I8,
    Vector4Bool,
    Vector4F32,
    Vector4F64,
    Vector4U64,
    Vector4I64,
    Vector4U32,
    Vector4I32,
    Vector4U16,
    Vector4I16,
    Vector4U8,
    Vector4I8,
    UnitQuaternionF32,
    UnitQuaternionF64,
};

inline constexpr std::uint32_t value_type_count = 46;

std::string_view name_of(ValueType type);
inline std::string debug_text(ValueType type) {
    return std::string(name_of(type));
}

// A region holding "Id" (U32, the number above); a number past the last
// variant fails with "Unknown ID for type `ValueType`: `46`".
VisitResult visit_value_type(ValueType& type, std::string_view name, Visitor& visitor);

KELVANE_REFLECT_OPAQUE(ValueType, "kelvane_animation::value::ValueType", "kelvane-animation",
                       type_doc(" An actual type of a property value."))

// The value of one track at one time. Stored index: Real 0, Vector2 1,
// Vector3 2, Vector4 3, UnitQuaternion 4.
struct TrackValue : std::variant<float, glm::vec2, glm::vec3, glm::vec4, glm::quat> {
    using variant::variant;

    // Writes the value into `property` when the pair (this variant,
    // `value_type`) names a target type and the property is exactly of that
    // type. A pair that fits no target type writes and logs nothing; a
    // property of another type is logged as a mismatch. True when written.
    bool apply_to_any(kelvane_core::reflect::AnyMut property, ValueType value_type) const;
    friend bool operator==(const TrackValue& a, const TrackValue& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

std::string debug_text(const TrackValue& value);

namespace binding {
struct Position {
    friend bool operator==(const Position&, const Position&) = default;
};
struct Scale {
    friend bool operator==(const Scale&, const Scale&) = default;
};
struct Rotation {
    friend bool operator==(const Rotation&, const Rotation&) = default;
};
// Any numeric property, by its reflection path.
struct Property {
    kelvane_core::sstorage::ImmutableString name;
    ValueType value_type = ValueType::F32;

    // "Name", then region "ValueType" with its "Id".
    VisitResult visit_members(Visitor& visitor);
    friend bool operator==(const Property&, const Property&) = default;
};
}  // namespace binding

// Where a track's value goes. Stored ids: Position 0, Scale 1, Rotation 2,
// Property 3 (an unknown id fails with "Unknown ID for type `ValueBinding`: `7`").
struct ValueBinding : std::variant<binding::Position, binding::Scale, binding::Rotation, binding::Property> {
    using variant::variant;

    // The property path and type when this is a `Property` binding.
    const binding::Property* property() const { return std::get_if<binding::Property>(this); }

    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const ValueBinding& a, const ValueBinding& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

// "Position", "Property { name: \"foo\", value_type: U8 }"
std::string debug_text(const ValueBinding& binding);

KELVANE_REFLECT_ENUM(
    ValueBinding, "kelvane_animation::value::ValueBinding", "kelvane-animation",
    type_doc(
        " Value binding tells the animation system to which of the many properties to set track's value. "
        "It has special cases for the most used properties and a generic one for arbitrary properties. "
        "Arbitrary properties are set using reflection system, while the special cases handles bindings "
        "to standard properties (such as position, scaling, or rotation) for optimization. Reflection is "
        "quite slow to be used as the universal property setting mechanism.  "),
    KELVANE_CASE(Position, binding::Position), KELVANE_CASE(Scale, binding::Scale),
    KELVANE_CASE(Rotation, binding::Rotation),
    KELVANE_CASE(Property, binding::Property,
                 KELVANE_FIELD(name, doc(" Path to the property, for example `base.visibility`, "
                                         "`blend_shapes[2].weight` or `shape.Cuboid@0.half_extents`.")),
                 KELVANE_FIELD(value_type,
                               doc(" Actual property type (only numeric properties are supported)."))))

struct BoundValue {
    ValueBinding binding;
    TrackValue value;

    // Writes `value` into the property at `path` inside `object` (see
    // TrackValue::apply_to_any) and marks an inheritable property modified,
    // so that a prefab instance keeps the animated value. A path that does not
    // resolve is logged: "Failed to set property {}! Reason: {:?}".
    void apply_to_object(kelvane_core::reflect::Mut object, std::string_view path,
                         ValueType value_type) const;
    friend bool operator==(const BoundValue&, const BoundValue&) = default;
};

struct BoundValueCollection {
    std::vector<BoundValue> values;

    // Mixes `other` into these values in place; `weight` is the other's share
    // (0 keeps these, 1 takes the other's). Each value meets the first value
    // of `other` with an equal binding; values without a match, or with a
    // value of another variant, stay; nothing is added. Allocates nothing.
    void blend_with(const BoundValueCollection& other, float weight);
};

// The blends of single values that poses and root motion share.
float blend_real(float own, float other, float weight);
// own·(1 − w) + other·w; at 1 − w == 0 exactly `other·w`, so that a
// not-a-number in `own` does not survive a full blend.
template <glm::length_t L>
glm::vec<L, float> blend_vector(const glm::vec<L, float>& own, const glm::vec<L, float>& other,
                                float weight) {
    const float keep = 1.0f - weight;
    if (keep == 0.0f) return other * weight;
    return own * keep + other * weight;
}
// Normalised linear interpolation along the shorter arc.
glm::quat blend_rotation(glm::quat own, const glm::quat& other, float weight);

}  // namespace kelvane_animation::value
