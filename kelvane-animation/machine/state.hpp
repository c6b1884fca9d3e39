#pragma once
// A state of a machine layer: it shows the pose of one pose node (its root)
// and runs actions on the player's animations when the layer enters or
// leaves it (rewind, enable, disable, or enable one of a list at random).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-animation/machine/pose_node.hpp"

namespace kelvane_animation::machine {

namespace state_action {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
// The cases that name one animation store it as the handle "0".
template <class H>
struct OneAnimation {
    AnimationHandle<H> animation;
    VisitResult visit(std::string_view name, Visitor& visitor) { return kv::visit(animation, name, visitor); }
    friend bool operator==(const OneAnimation&, const OneAnimation&) = default;
};
template <class H>
struct RewindAnimation : OneAnimation<H> {};
template <class H>
struct EnableAnimation : OneAnimation<H> {};
template <class H>
struct DisableAnimation : OneAnimation<H> {};
template <class H>
struct EnableRandomAnimation {
    std::vector<AnimationHandle<H>> animations;
    VisitResult visit(std::string_view name, Visitor& visitor) {
        return kv::visit(animations, name, visitor);
    }
    friend bool operator==(const EnableRandomAnimation&, const EnableRandomAnimation&) = default;
};
}  // namespace state_action

// The generator behind random choices, one per thread that updates scenes.
inline std::mt19937& state_action_random() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Stored ids: None 0, RewindAnimation 1, EnableAnimation 2, DisableAnimation
// 3, EnableRandomAnimation 4.
template <class H>
struct StateAction
    : std::variant<state_action::None, state_action::RewindAnimation<H>, state_action::EnableAnimation<H>,
                   state_action::DisableAnimation<H>, state_action::EnableRandomAnimation<H>> {
    using Variant =
        std::variant<state_action::None, state_action::RewindAnimation<H>, state_action::EnableAnimation<H>,
                     state_action::DisableAnimation<H>, state_action::EnableRandomAnimation<H>>;
    using Variant::Variant;

    // Runs the action; an animation that is not in the container is left alone.
    void apply(AnimationContainer<H>& animations) const {
        if (const auto* rewind = std::get_if<state_action::RewindAnimation<H>>(this)) {
            if (Animation<H>* animation = animations.try_get_mut(rewind->animation)) {
                animation->set_time_position(animation->time_slice().start);
            }
        } else if (const auto* enable = std::get_if<state_action::EnableAnimation<H>>(this)) {
            if (Animation<H>* animation = animations.try_get_mut(enable->animation))
                animation->set_enabled(true);
        } else if (const auto* disable = std::get_if<state_action::DisableAnimation<H>>(this)) {
            if (Animation<H>* animation = animations.try_get_mut(disable->animation)) {
                animation->set_enabled(false);
            }
        } else if (const auto* random = std::get_if<state_action::EnableRandomAnimation<H>>(this)) {
            if (random->animations.empty()) return;
            std::uniform_int_distribution<std::size_t> pick(0, random->animations.size() - 1);
            if (Animation<H>* animation =
                    animations.try_get_mut(random->animations[pick(state_action_random())])) {
                animation->set_enabled(true);
            }
        }
    }

    // Region: "Id", then the handle or the list of handles as "0"; an id
    // past the last case fails with "Unknown ID for type `StateAction`: `5`".
    VisitResult visit(std::string_view name, Visitor& visitor) {
        return kv::visit_variant(static_cast<Variant&>(*this), "StateAction", name, visitor);
    }
    friend bool operator==(const StateAction& a, const StateAction& b) {
        return static_cast<const Variant&>(a) == static_cast<const Variant&>(b);
    }
};

// A record around one action: its region holds the action's region "0".
template <class H>
struct StateActionWrapper {
    StateAction<H> action;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return action.visit("0", visitor);
    }
    friend bool operator==(const StateActionWrapper&, const StateActionWrapper&) = default;
};

template <class H>
struct State {
    glm::vec2 position{0.0f};  // on the editor's canvas
    std::string name;
    std::vector<StateActionWrapper<H>> on_enter_actions;
    std::vector<StateActionWrapper<H>> on_leave_actions;
    PoseNodeHandle<H> root;

    static State showing(std::string name, PoseNodeHandle<H> root) {
        State state;
        state.name = std::move(name);
        state.root = root;
        return state;
    }

    // Region: "Position", "Name", "OnEnterActions", "OnLeaveActions", "Root".
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(position, "Position", visitor); !r) return r;
        if (auto r = kv::visit(name, "Name", visitor); !r) return r;
        if (auto r = kv::visit(on_enter_actions, "OnEnterActions", visitor); !r) return r;
        if (auto r = kv::visit(on_leave_actions, "OnLeaveActions", visitor); !r) return r;
        return kv::visit(root, "Root", visitor);
    }
    friend bool operator==(const State&, const State&) = default;
};

template <class H>
std::string debug_text(const State<H>& state) {
    return fmt::format(
        "State {{ position: [{}, {}], name: {}, on_enter_actions: {} actions, on_leave_actions: {} actions, "
        "root: {} }}",
        state.position.x, state.position.y, common::debug_quoted(state.name), state.on_enter_actions.size(),
        state.on_leave_actions.size(), state.root.debug());
}

}  // namespace kelvane_animation::machine
