#include "kelvane-animation/machine/parameter.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"

namespace kelvane_animation::machine {

namespace kv = kelvane_core::visitor;

VisitResult parameter_case::Weight::visit(std::string_view name, Visitor& visitor) {
    return kv::visit(value, name, visitor);
}
VisitResult parameter_case::Rule::visit(std::string_view name, Visitor& visitor) {
    return kv::visit(value, name, visitor);
}
VisitResult parameter_case::Index::visit(std::string_view name, Visitor& visitor) {
    return kv::visit(value, name, visitor);
}
VisitResult parameter_case::SamplingPoint::visit(std::string_view name, Visitor& visitor) {
    return kv::visit(value, name, visitor);
}

std::optional<float> Parameter::as_weight() const {
    if (const auto* weight = std::get_if<parameter_case::Weight>(this)) return weight->value;
    return std::nullopt;
}
std::optional<bool> Parameter::as_rule() const {
    if (const auto* rule = std::get_if<parameter_case::Rule>(this)) return rule->value;
    return std::nullopt;
}
std::optional<std::uint32_t> Parameter::as_index() const {
    if (const auto* index = std::get_if<parameter_case::Index>(this)) return index->value;
    return std::nullopt;
}
std::optional<glm::vec2> Parameter::as_sampling_point() const {
    if (const auto* point = std::get_if<parameter_case::SamplingPoint>(this)) return point->value;
    return std::nullopt;
}

VisitResult Parameter::visit(std::string_view name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "Parameter", name, visitor);
}

std::string debug_text(const Parameter& parameter) {
    if (auto weight = parameter.as_weight()) return fmt::format("Weight({})", *weight);
    if (auto rule = parameter.as_rule()) return fmt::format("Rule({})", *rule);
    if (auto index = parameter.as_index()) return fmt::format("Index({})", *index);
    const glm::vec2 point = *parameter.as_sampling_point();
    return fmt::format("SamplingPoint([{}, {}])", point.x, point.y);
}

VisitResult ParameterDefinition::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return value.visit("Value", visitor);
}

std::string debug_text(const ParameterDefinition& definition) {
    return fmt::format("ParameterDefinition {{ name: {}, value: {} }}", common::debug_quoted(definition.name),
                       debug_text(definition.value));
}

void ParameterContainer::add(std::string_view name, Parameter value) {
    dirty_ = true;
    parameters_.push_back(ParameterDefinition{std::string(name), std::move(value)});
}

void ParameterContainer::update_index() const {
    if (!dirty_) return;
    Lookup fresh;
    fresh.reserve(parameters_.size());
    for (std::uint32_t i = 0; i < parameters_.size(); ++i) {
        // The later definition of a name wins.
        auto found = fresh.find(std::string_view(parameters_[i].name));
        if (found != fresh.end()) {
            found->second = i;
        } else {
            fresh.emplace(parameters_[i].name, i);
        }
    }
    lookup_ = std::move(fresh);
    dirty_ = false;
}

std::optional<std::uint32_t> ParameterContainer::position_of(std::string_view name) const {
    update_index();
    if (lookup_.empty()) return std::nullopt;
    const auto found = lookup_.find(name);
    if (found == lookup_.end() || found->second >= parameters_.size()) return std::nullopt;
    return found->second;
}

const Parameter* ParameterContainer::get(std::string_view name) const {
    const auto at = position_of(name);
    return at ? &parameters_[*at].value : nullptr;
}

Parameter* ParameterContainer::get_mut(std::string_view name) {
    const auto at = position_of(name);
    return at ? &parameters_[*at].value : nullptr;
}

VisitResult ParameterContainer::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (visitor.is_reading()) dirty_ = true;
    return kv::visit(parameters_, "Parameters", visitor);
}

std::string debug_text(const ParameterContainer& container) {
    std::string out = "ParameterContainer { parameters: [";
    for (std::size_t i = 0; i < container.definitions().size(); ++i) {
        if (i != 0) out += ", ";
        out += debug_text(container.definitions()[i]);
    }
    out += "], lookup: {";
    bool first = true;
    for (const auto& [name, position] : container.lookup()) {
        out += first ? "" : ", ";
        first = false;
        out += fmt::format("{}: {}", common::debug_quoted(name), position);
    }
    return out + "} }";
}

float PoseWeight::resolve(const ParameterContainer& parameters) const {
    if (const float* constant = std::get_if<float>(this)) return *constant;
    const Parameter* named = parameters.get(std::get<std::string>(*this));
    if (named == nullptr) return 0.0f;
    return named->as_weight().value_or(0.0f);
}

VisitResult PoseWeight::visit(std::string_view name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "PoseWeight", name, visitor);
}

std::string debug_text(const PoseWeight& weight) {
    if (const float* constant = std::get_if<float>(&weight)) return fmt::format("Constant({})", *constant);
    return fmt::format("Parameter({})", common::debug_quoted(std::get<std::string>(weight)));
}

}  // namespace kelvane_animation::machine
