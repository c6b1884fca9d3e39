#pragma once
// Small reflected types that the reflection tests share: an animation
// signal, a point light with setters, a value binding and a parameter
// (enumerations with data), a limb holding child limbs, and the golden
// record whose names exercise the display-name rule.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core_tests::reflect_fixtures {

struct AnimationSignal {
    std::uint64_t id = 0;
    std::string name;
    float time = 0.0f;
    bool enabled = true;
    // Not listed: hidden from reflection.
    int scratch = 0;
};
KELVANE_REFLECT(AnimationSignal, "kelvane_animation::signal::AnimationSignal", "kelvane-animation",
                type_doc(" Signal is a named marker on specific time position on the animation timeline."),
                KELVANE_FIELD(id), KELVANE_FIELD(name),
                KELVANE_FIELD(time, doc(" A position (in seconds) on an animation time line."), min(0),
                              step(0.1)),
                KELVANE_FIELD(enabled, doc(" The flag defines whether the signal is enabled or not.")))

struct Node {};
KELVANE_REFLECT(Node, "kelvane_impl::scene::node::Node", "kelvane-impl")

// Private fields behind setters: the declaration stands inside the class.
class PointLight {
public:
    float radius() const { return radius_; }
    float shadow_bias() const { return shadow_bias_; }
    bool modified() const { return modified_; }

    float set_radius(float radius) {
        modified_ = true;
        return std::exchange(radius_, radius < 0.0f ? -radius : radius);
    }
    float set_shadow_bias(float bias) {
        modified_ = true;
        return std::exchange(shadow_bias_, bias);
    }

    friend KELVANE_REFLECT(PointLight, "kelvane_impl::scene::light::point::PointLight", "kelvane-impl",
                           derived_from<Node>,
                           KELVANE_FIELD_AS(shadow_bias_, "shadow_bias", min(0), step(0.001),
                                            setter<&PointLight::set_shadow_bias>),
                           KELVANE_FIELD_AS(radius_, "radius", min(0), step(0.1),
                                            setter<&PointLight::set_radius>),
                           KELVANE_FIELD_AS(intensity_, "intensity"))

        private : float shadow_bias_ = 0.025f;
    float radius_ = 10.0f;
    float intensity_ = 1.0f;
    bool modified_ = false;
};

namespace binding {
struct Position {
    friend bool operator==(const Position&, const Position&) = default;
};
struct Property {
    std::string name;
    std::uint32_t value_type = 0;
    friend bool operator==(const Property&, const Property&) = default;
};
}  // namespace binding

struct ValueBinding : std::variant<binding::Position, binding::Property> {
    using variant::variant;
};
KELVANE_REFLECT_ENUM(ValueBinding, "kelvane_animation::value::ValueBinding", "kelvane-animation",
                     KELVANE_CASE(Position, binding::Position),
                     KELVANE_CASE(Property, binding::Property, KELVANE_FIELD(name),
                                  KELVANE_FIELD(value_type)))

namespace parameter {
struct Weight {
    float value = 0.0f;
    friend bool operator==(const Weight&, const Weight&) = default;
};
struct Index {
    std::uint32_t value = 0;
    friend bool operator==(const Index&, const Index&) = default;
};
}  // namespace parameter

// Default is not the first case: it says so.
struct Parameter : std::variant<parameter::Weight, parameter::Index> {
    using variant::variant;
    Parameter() : variant(parameter::Index{}) {}
};
KELVANE_REFLECT_ENUM(Parameter, "kelvane_animation::machine::parameter::Parameter", "kelvane-animation",
                     KELVANE_CASE(Weight, parameter::Weight, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Index, parameter::Index, KELVANE_FIELD_AS(value, "0")))

enum class BlendMode : std::uint8_t { Opaque, Additive };
KELVANE_REFLECT_OPAQUE(BlendMode, "kelvane_graphics::BlendMode", "kelvane-graphics")

// A record whose names cover the display-name rule, with flags and limits.
struct IntegrationParameters {
    float z_far = 100.0f;
    std::int32_t body1 = 0;
    bool physics2d = false;
    std::uint32_t num_internal_pgs_iterations = 1;
    std::string label;
    float weight = 0.0f;
    std::vector<std::uint8_t> unlisted;
};
KELVANE_REFLECT(IntegrationParameters, "kelvane_impl::scene::dim3::IntegrationParameters", "kelvane-impl",
                KELVANE_FIELD(z_far, min(0), step(0.1)), KELVANE_FIELD(body1, read_only),
                KELVANE_FIELD(physics2d, doc(" Two lines\n of doc.")),
                KELVANE_FIELD(num_internal_pgs_iterations, min(0), immutable_collection),
                KELVANE_FIELD(label, display("Shown Label")),
                KELVANE_FIELD(weight, min(0), max(100), step(1)))

// Twelve fields, for the lookup that allocates nothing and its benchmark.
struct TwelveFields {
    float f0 = 0, f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5, f6 = 6, f7 = 7, f8 = 8, f9 = 9, f10 = 10,
          last_field = 11;
};
KELVANE_REFLECT(TwelveFields, "kelvane_core_tests::TwelveFields", "kelvane-core", KELVANE_FIELD(f0),
                KELVANE_FIELD(f1), KELVANE_FIELD(f2), KELVANE_FIELD(f3), KELVANE_FIELD(f4), KELVANE_FIELD(f5),
                KELVANE_FIELD(f6), KELVANE_FIELD(f7), KELVANE_FIELD(f8), KELVANE_FIELD(f9),
                KELVANE_FIELD(f10), KELVANE_FIELD(last_field))

}  // namespace kelvane_core_tests::reflect_fixtures
