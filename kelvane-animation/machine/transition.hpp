#pragma once
// A transition of a machine layer: from one state to another over a time,
// started when its condition holds. A condition is a tree of logic nodes over
// the machine's `Rule` parameters and the ends of the player's animations.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-animation/machine/pose_node.hpp"

namespace kelvane_animation::machine {

template <class H>
struct LogicNode;

// An owned child node: copying copies the whole subtree. Never empty; a new
// one is a `Parameter` node with an empty name.
template <class H>
class LogicBox {
public:
    LogicBox() : node_(std::make_unique<LogicNode<H>>()) {}
    LogicBox(LogicNode<H> node) : node_(std::make_unique<LogicNode<H>>(std::move(node))) {}
    LogicBox(const LogicBox& other) : node_(std::make_unique<LogicNode<H>>(*other.node_)) {}
    LogicBox& operator=(const LogicBox& other) {
        if (this != &other) node_ = std::make_unique<LogicNode<H>>(*other.node_);
        return *this;
    }
    // A moved-from box still holds a node, so that nothing reads an empty one.
    LogicBox(LogicBox&& other) noexcept : node_(std::move(other.node_)) {
        other.node_ = std::make_unique<LogicNode<H>>();
    }
    LogicBox& operator=(LogicBox&& other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }

    const LogicNode<H>& operator*() const { return *node_; }
    LogicNode<H>& operator*() { return *node_; }
    const LogicNode<H>* operator->() const { return node_.get(); }
    LogicNode<H>* operator->() { return node_.get(); }

    friend bool operator==(const LogicBox& a, const LogicBox& b) { return *a.node_ == *b.node_; }

private:
    std::unique_ptr<LogicNode<H>> node_;
};

namespace logic {
// The name of a `Rule` parameter, stored as the string "0".
struct Parameter {
    std::string name;
    VisitResult visit(std::string_view field, Visitor& visitor) { return kv::visit(name, field, visitor); }
    friend bool operator==(const Parameter&, const Parameter&) = default;
};
// Two operands, stored as region "0" with "Lhs" and "Rhs".
template <class H>
struct Binary {
    LogicBox<H> lhs;
    LogicBox<H> rhs;
    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = lhs->visit("Lhs", visitor); !r) return r;
        return rhs->visit("Rhs", visitor);
    }
    friend bool operator==(const Binary&, const Binary&) = default;
};
template <class H>
struct AndNode : Binary<H> {};
template <class H>
struct OrNode : Binary<H> {};
template <class H>
struct XorNode : Binary<H> {};
template <class H>
struct NotNode {
    LogicBox<H> lhs;
    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return lhs->visit("Lhs", visitor);
    }
    friend bool operator==(const NotNode&, const NotNode&) = default;
};
template <class H>
struct IsAnimationEnded {
    AnimationHandle<H> animation;
    VisitResult visit(std::string_view name, Visitor& visitor) { return kv::visit(animation, name, visitor); }
    friend bool operator==(const IsAnimationEnded&, const IsAnimationEnded&) = default;
};
}  // namespace logic

// Stored ids: Parameter 0, And 1, Or 2, Xor 3, Not 4, IsAnimationEnded 5.
template <class H>
struct LogicNode : std::variant<logic::Parameter, logic::AndNode<H>, logic::OrNode<H>, logic::XorNode<H>,
                                logic::NotNode<H>, logic::IsAnimationEnded<H>> {
    using Variant = std::variant<logic::Parameter, logic::AndNode<H>, logic::OrNode<H>, logic::XorNode<H>,
                                 logic::NotNode<H>, logic::IsAnimationEnded<H>>;
    using Variant::Variant;

    static LogicNode parameter(std::string name) { return logic::Parameter{std::move(name)}; }
    static LogicNode and_of(LogicNode lhs, LogicNode rhs) {
        return logic::AndNode<H>{{std::move(lhs), std::move(rhs)}};
    }
    static LogicNode or_of(LogicNode lhs, LogicNode rhs) {
        return logic::OrNode<H>{{std::move(lhs), std::move(rhs)}};
    }
    static LogicNode xor_of(LogicNode lhs, LogicNode rhs) {
        return logic::XorNode<H>{{std::move(lhs), std::move(rhs)}};
    }
    static LogicNode not_of(LogicNode lhs) { return logic::NotNode<H>{std::move(lhs)}; }
    static LogicNode animation_ended(AnimationHandle<H> animation) {
        return logic::IsAnimationEnded<H>{animation};
    }

    // A parameter that is missing or holds no `Rule` reads false; both
    // operands are always evaluated, left first; an animation that is not in
    // the container has ended, a looped one never does.
    bool calculate_value(const ParameterContainer& params, const AnimationContainer<H>& animations) const {
        return std::visit(
            [&](const auto& node) -> bool {
                using Node = std::remove_cvref_t<decltype(node)>;
                if constexpr (std::is_same_v<Node, logic::Parameter>) {
                    const Parameter* value = params.get(node.name);
                    return value != nullptr && value->as_rule().value_or(false);
                } else if constexpr (std::is_same_v<Node, logic::NotNode<H>>) {
                    return !node.lhs->calculate_value(params, animations);
                } else if constexpr (std::is_same_v<Node, logic::IsAnimationEnded<H>>) {
                    const Animation<H>* animation = animations.try_get(node.animation);
                    if (animation == nullptr) return true;
                    if (animation->is_loop()) return false;
                    return std::abs(animation->time_position() - animation->time_slice().end) <=
                           std::numeric_limits<float>::epsilon();
                } else {
                    const bool lhs = node.lhs->calculate_value(params, animations);
                    const bool rhs = node.rhs->calculate_value(params, animations);
                    if constexpr (std::is_same_v<Node, logic::AndNode<H>>) return lhs && rhs;
                    if constexpr (std::is_same_v<Node, logic::OrNode<H>>) return lhs || rhs;
                    return lhs != rhs;
                }
            },
            static_cast<const Variant&>(*this));
    }

    // Region: "Id", then the name as "0", the operands in region "0", or
    // the animation handle as "0"; an id past the last case fails with
    // "Unknown ID for type `LogicNode`: `6`".
    VisitResult visit(std::string_view name, Visitor& visitor) {
        return kv::visit_variant(static_cast<Variant&>(*this), "LogicNode", name, visitor);
    }
    friend bool operator==(const LogicNode& a, const LogicNode& b) {
        return static_cast<const Variant&>(a) == static_cast<const Variant&>(b);
    }
};

// "Parameter(\"Run\")", "Not(Parameter(\"Run\"))", "And(..., ...)", "IsAnimationEnded([Idx: 1; Gen: 1])"
template <class H>
std::string debug_text(const LogicNode<H>& node) {
    return std::visit(
        [](const auto& held) -> std::string {
            using Node = std::remove_cvref_t<decltype(held)>;
            if constexpr (std::is_same_v<Node, logic::Parameter>) {
                return "Parameter(" + common::debug_quoted(held.name) + ")";
            } else if constexpr (std::is_same_v<Node, logic::NotNode<H>>) {
                return "Not(" + debug_text(*held.lhs) + ")";
            } else if constexpr (std::is_same_v<Node, logic::IsAnimationEnded<H>>) {
                return "IsAnimationEnded(" + held.animation.debug() + ")";
            } else {
                const char* name = std::is_same_v<Node, logic::AndNode<H>>  ? "And"
                                   : std::is_same_v<Node, logic::OrNode<H>> ? "Or"
                                                                            : "Xor";
                return fmt::format("{}({}, {})", name, debug_text(*held.lhs), debug_text(*held.rhs));
            }
        },
        static_cast<const typename LogicNode<H>::Variant&>(node));
}

template <class H>
struct Transition {
    std::string name;
    float transition_time = 0.0f;  // s
    float elapsed_time = 0.0f;     // s, not stored
    StateHandle<H> source;
    StateHandle<H> dest;
    LogicNode<H> condition;
    float blend_factor = 0.0f;  // the destination's share of the cross-fade

    static Transition between(std::string name, float time, StateHandle<H> source, StateHandle<H> dest,
                              LogicNode<H> condition) {
        Transition transition;
        transition.name = std::move(name);
        transition.transition_time = time;
        transition.source = source;
        transition.dest = dest;
        transition.condition = std::move(condition);
        return transition;
    }

    // Region: "Name", "TransitionTime", "Source", "Dest", "BlendFactor",
    // "Condition". Files of the first format hold "InvertRule" and "Rule"
    // instead of a condition: the rule, negated when asked.
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(name, "Name", visitor); !r) return r;
        if (auto r = kv::visit(transition_time, "TransitionTime", visitor); !r) return r;
        if (auto r = kv::visit(source, "Source", visitor); !r) return r;
        if (auto r = kv::visit(dest, "Dest", visitor); !r) return r;
        if (auto r = kv::visit(blend_factor, "BlendFactor", visitor); !r) return r;
        auto read = condition.visit("Condition", visitor);
        if (read || !visitor.is_reading()) return read;
        bool invert = false;
        std::string rule;
        if (!kv::visit(invert, "InvertRule", visitor) || !kv::visit(rule, "Rule", visitor)) return read;
        condition = invert ? LogicNode<H>::not_of(LogicNode<H>::parameter(std::move(rule)))
                           : LogicNode<H>::parameter(std::move(rule));
        return {};
    }
    // The stored fields; the elapsed time is per-run state.
    friend bool operator==(const Transition& a, const Transition& b) {
        return a.name == b.name && a.transition_time == b.transition_time && a.source == b.source &&
               a.dest == b.dest && a.condition == b.condition && a.blend_factor == b.blend_factor;
    }
};

template <class H>
std::string debug_text(const Transition<H>& transition) {
    return fmt::format(
        "Transition {{ name: {}, transition_time: {}, elapsed_time: {}, source: {}, dest: {}, condition: {}, "
        "blend_factor: {} }}",
        common::debug_quoted(transition.name), transition.transition_time, transition.elapsed_time,
        transition.source.debug(), transition.dest.debug(), debug_text(transition.condition),
        transition.blend_factor);
}

}  // namespace kelvane_animation::machine
