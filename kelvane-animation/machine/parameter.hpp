#pragma once
// The named parameters that drive a blending state machine: rules open
// transitions, weights feed blends, indices pick a pose and sampling points
// place a blend space. One container holds every parameter of a machine and
// is shared by all of its layers.
//
// Lookups happen whenever a rule or weight is read, so they go through a
// name index rather than a scan of the list. The index is rebuilt lazily, at
// the first lookup after the list may have changed: `add`, any mutable
// reflection access and loading mark it stale. Names are exact byte strings;
// of two definitions with one name the later one answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_animation::machine {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// Cases of `Parameter`; each stores its payload as the field "0".
namespace parameter_case {
struct Weight {
    float value = 0.0f;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Weight&, const Weight&) = default;
};
struct Rule {
    bool value = false;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Rule&, const Rule&) = default;
};
struct Index {
    std::uint32_t value = 0;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Index&, const Index&) = default;
};
struct SamplingPoint {
    glm::vec2 value{0.0f};
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const SamplingPoint&, const SamplingPoint&) = default;
};
}  // namespace parameter_case

// Stored ids: Weight 0, Rule 1, Index 2, SamplingPoint 3.
struct Parameter : std::variant<parameter_case::Weight, parameter_case::Rule, parameter_case::Index,
                                parameter_case::SamplingPoint> {
    using variant::variant;

    static Parameter weight(float value) { return parameter_case::Weight{value}; }
    static Parameter rule(bool value) { return parameter_case::Rule{value}; }
    static Parameter index(std::uint32_t value) { return parameter_case::Index{value}; }
    static Parameter sampling_point(glm::vec2 value) { return parameter_case::SamplingPoint{value}; }

    // The payload when the parameter holds that case.
    std::optional<float> as_weight() const;
    std::optional<bool> as_rule() const;
    std::optional<std::uint32_t> as_index() const;
    std::optional<glm::vec2> as_sampling_point() const;

    // Region: "Id", then the payload as "0"; an id past the last case fails
    // with "Unknown ID for type `Parameter`: `4`".
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const Parameter& a, const Parameter& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

// "Weight(0.5)", "Rule(true)", "Index(2)", "SamplingPoint([1.0, 2.0])"
std::string debug_text(const Parameter& parameter);

KELVANE_REFLECT_ENUM(
    Parameter, "kelvane_animation::machine::parameter::Parameter", "kelvane-animation",
    type_doc(" Machine parameter is a named variable of a fixed type. Machine uses various parameters for "
             "specific actions. For example Rule parameter is used to check where transition from a state to "
             "state is possible, `Weight` parameters are used to be a source real numbers that are used to "
             "calculate blend weights, etc."),
    KELVANE_CASE(Weight, parameter_case::Weight, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(Rule, parameter_case::Rule, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(Index, parameter_case::Index, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(SamplingPoint, parameter_case::SamplingPoint, KELVANE_FIELD_AS(value, "0")))

struct ParameterDefinition {
    std::string name;
    Parameter value;

    // Region: "Name", then region "Value".
    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const ParameterDefinition&, const ParameterDefinition&) = default;
};

std::string debug_text(const ParameterDefinition& definition);

KELVANE_REFLECT(ParameterDefinition, "kelvane_animation::machine::parameter::ParameterDefinition",
                "kelvane-animation", type_doc(" A parameter value with its name."),
                KELVANE_FIELD(name, doc(" Name of the parameter.")),
                KELVANE_FIELD(value, doc(" Value of the parameter.")))

class ParameterContainer {
public:
    ParameterContainer() = default;

    // Appends a definition (a name already there is not checked).
    void add(std::string_view name, Parameter value);

    // The value of the last definition named `name`, or nothing.
    const Parameter* get(std::string_view name) const;
    // The same for change; a changed value keeps the index valid.
    Parameter* get_mut(std::string_view name);

    // Rebuilds the name index when the list may have changed since.
    void update_index() const;

    const std::vector<ParameterDefinition>& definitions() const { return parameters_; }
    // The list for change: the index is marked stale.
    std::vector<ParameterDefinition>& definitions_mut() {
        dirty_ = true;
        return parameters_;
    }
    bool is_index_stale() const { return dirty_; }
    // What mutable reflection does before it hands anything out.
    void mark_index_stale() { dirty_ = true; }

    // Region: region "Parameters" in the list form. A load marks the index
    // stale, so a loaded machine answers its rules at once.
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    // The definitions; the index is a cache of them.
    friend bool operator==(const ParameterContainer& a, const ParameterContainer& b) {
        return a.parameters_ == b.parameters_;
    }

    using Lookup = kelvane_core::hash::HashMap<std::string, std::uint32_t>;
    const Lookup& lookup() const { return lookup_; }

    friend KELVANE_REFLECT(ParameterContainer, "kelvane_animation::machine::parameter::ParameterContainer",
                           "kelvane-animation",
                           type_doc(" A container for all parameters used by a state machine. Parameters are "
                                    "shared across multiple animation layers."),
                           KELVANE_FIELD_AS(parameters_, "parameters"))

        private : std::optional<std::uint32_t> position_of(std::string_view name) const;

    std::vector<ParameterDefinition> parameters_;
    // The index and its flag change behind read-only lookups.
    mutable bool dirty_ = false;
    mutable Lookup lookup_;
};

// "ParameterContainer { parameters: [...], lookup: {...} }"
std::string debug_text(const ParameterContainer& container);

// A blend weight: a constant, or the name of a `Weight` parameter read at
// each evaluation. Stored ids: Constant 0, Parameter 1.
struct PoseWeight : std::variant<float, std::string> {
    using variant::variant;
    PoseWeight() : variant(0.0f) {}

    // A constant as it is; a parameter's value when the container holds a
    // `Weight` under that name, else 0.
    float resolve(const ParameterContainer& parameters) const;

    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const PoseWeight& a, const PoseWeight& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

std::string debug_text(const PoseWeight& weight);

}  // namespace kelvane_animation::machine

namespace kelvane_core::reflect {

// Every mutable access (listing the fields for change, a field for change,
// setting a field by name) marks the index stale first, whether or not the
// name matches: the editor may rename or reorder definitions through it.
template <>
struct Reflector<kelvane_animation::machine::ParameterContainer>
    : detail::GeneratedReflector<kelvane_animation::machine::ParameterContainer>::type {
    using Base = detail::GeneratedReflector<kelvane_animation::machine::ParameterContainer>::type;
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        cast<kelvane_animation::machine::ParameterContainer>(self).mark_index_stale();
        Base::fields_mut(self, callback);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        cast<kelvane_animation::machine::ParameterContainer>(self).mark_index_stale();
        Base::field_mut(self, name, callback);
    }
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback) {
        cast<kelvane_animation::machine::ParameterContainer>(self).mark_index_stale();
        Base::set_field(self, name, std::move(value), callback);
    }
};

}  // namespace kelvane_core::reflect
