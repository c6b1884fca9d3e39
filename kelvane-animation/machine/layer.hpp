#pragma once
// One layer of a blending state machine: a graph of states joined by
// transitions, each state showing the pose of one node of the layer's pose
// graph. A layer is idle (no active state and no transition: empty pose), in
// a state, or in a transition (no active state). In a state, the first
// transition of the pool leaving it whose condition holds starts at once:
// the state's leave actions and the destination's enter actions run, and
// StateLeave, StateEnter and ActiveTransitionChanged are queued. While it
// runs, the layer cross-fades from the source's pose to the destination's by
// the blend factor the previous update left; when its time is reached,
// ActiveTransitionChanged(none) and ActiveStateChanged are queued and the
// destination becomes the active state. The mask then takes out the nodes
// the layer must not move.
//
// Handles read from a file may name nothing: a state, transition or pose
// node that is not in its pool is passed over (a layer whose active state is
// gone shows an empty pose), never read.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kelvane-animation/machine/event.hpp"
#include "kelvane-animation/machine/state.hpp"
#include "kelvane-animation/machine/transition.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_animation::machine {

inline constexpr std::string_view layer_mask_prefix = "kelvane_animation::machine::mask::LayerMask<";
inline constexpr std::string_view machine_layer_prefix = "kelvane_animation::machine::layer::MachineLayer<";

// The nodes a layer leaves alone, in ascending order of node index (they are
// searched by bisection; generations are not compared).
template <class H>
struct LayerMask {
    std::vector<H> excluded_bones;

    bool contains(const H& node) const {
        return std::binary_search(excluded_bones.begin(), excluded_bones.end(), node,
                                  [](const H& a, const H& b) { return a.index < b.index; });
    }

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        return kv::visit(excluded_bones, "ExcludedBones", visitor);
    }
    friend bool operator==(const LayerMask&, const LayerMask&) = default;

    friend KELVANE_REFLECT(
        LayerMask,
        (kelvane_core::reflect::joined<layer_mask_prefix, kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(" Layer mask is a set of nodes whose animation values the layer does not "
                 "contribute to the final pose."),
        KELVANE_FIELD(excluded_bones))
};

template <class H>
std::string debug_text(const LayerMask<H>& mask) {
    std::string out = "LayerMask { excluded_bones: [";
    for (std::size_t i = 0; i < mask.excluded_bones.size(); ++i) {
        out += (i == 0 ? "" : ", ") + mask.excluded_bones[i].debug();
    }
    return out + "] }";
}

// Same records (generations, occupancy, objects) and free stack.
template <class T>
bool same_pools(const kelvane_core::pool::Pool<T>& a, const kelvane_core::pool::Pool<T>& b) {
    if (a.free_stack() != b.free_stack() || a.record_count() != b.record_count()) return false;
    for (std::uint32_t i = 0; i < a.record_count(); ++i) {
        if (a.records()[i].generation != b.records()[i].generation) return false;
        const T* x = a.object_at(i);
        const T* y = b.object_at(i);
        if ((x == nullptr) != (y == nullptr)) return false;
        if (x != nullptr && !(*x == *y)) return false;
    }
    return true;
}

template <class H>
struct MachineLayer {
    using Pose = pose::AnimationPose<H>;

    std::string name;
    float weight = 0.0f;  // share in the machine's final pose
    LayerMask<H> mask;
    PoseNodePool<H> nodes;
    kelvane_core::pool::Pool<Transition<H>> transitions;
    kelvane_core::pool::Pool<State<H>> states;
    StateHandle<H> active_state;
    StateHandle<H> entry_state;
    TransitionHandle<H> active_transition;
    Pose final_pose;
    FixedEventQueue<H> events;
    bool debug = false;  // state changes go to the engine log

    // What a new layer of the editor or of a new machine is: weight 1 and
    // room for 2048 unread events.
    static MachineLayer named(std::string name) {
        MachineLayer layer;
        layer.name = std::move(name);
        layer.weight = 1.0f;
        layer.events.limit = 2048;
        return layer;
    }

    PoseNodeHandle<H> add_node(PoseNode<H> node) { return nodes.spawn(std::move(node)); }
    StateHandle<H> add_state(State<H> state) { return states.spawn(std::move(state)); }
    TransitionHandle<H> add_transition(Transition<H> transition) {
        return transitions.spawn(std::move(transition));
    }

    // The oldest event not yet taken.
    std::optional<Event<H>> pop_event() { return events.pop(); }

    // The pose `state`'s root left, or null.
    const Pose* state_pose(StateHandle<H> state) const {
        auto found = states.try_borrow(state);
        if (!found) return nullptr;
        auto root = nodes.try_borrow((*found)->root);
        return root ? &(*root)->output_pose() : nullptr;
    }

    // One update of the layer into `final_pose`.
    void evaluate(const ParameterContainer& params, AnimationContainer<H>& animations, float dt) {
        final_pose.reset();
        if (active_state.is_none() && active_transition.is_none()) return;
        refresh_states(params, animations, dt);
        if (active_transition.is_none()) start_transition(params, animations);
        if (active_transition.is_some()) {
            run_transition(dt);
        } else if (const Pose* shown = state_pose(active_state)) {
            shown->clone_into(final_pose);
        }
        final_pose.poses.remove_if(
            [this](const pose::NodePose<H>& entry) { return mask.contains(entry.node); },
            [this](pose::NodePose<H>& entry) {
                entry.values.values.clear();
                final_pose.spare.push_back(std::move(entry.values.values));
            });
    }

    // Region: "Name", "Weight", "Mask", "Nodes", "Transitions", "States",
    // "ActiveState", "EntryState", "ActiveTransition". A layer saved in the
    // middle of a transition resumes it; elapsed times, poses and events
    // start afresh.
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(name, "Name", visitor); !r) return r;
        if (auto r = kv::visit(weight, "Weight", visitor); !r) return r;
        if (auto r = mask.visit("Mask", visitor); !r) return r;
        if (auto r = kv::visit(nodes, "Nodes", visitor); !r) return r;
        if (auto r = kv::visit(transitions, "Transitions", visitor); !r) return r;
        if (auto r = kv::visit(states, "States", visitor); !r) return r;
        if (auto r = kv::visit(active_state, "ActiveState", visitor); !r) return r;
        if (auto r = kv::visit(entry_state, "EntryState", visitor); !r) return r;
        return kv::visit(active_transition, "ActiveTransition", visitor);
    }

    // The stored fields; poses, events and `debug` are per-run state.
    friend bool operator==(const MachineLayer& a, const MachineLayer& b) {
        return a.name == b.name && a.weight == b.weight && a.mask == b.mask && same_pools(a.nodes, b.nodes) &&
               same_pools(a.transitions, b.transitions) && same_pools(a.states, b.states) &&
               a.active_state == b.active_state && a.entry_state == b.entry_state &&
               a.active_transition == b.active_transition;
    }

    friend KELVANE_REFLECT(
        MachineLayer,
        (kelvane_core::reflect::joined<machine_layer_prefix, kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(
            " Layer is a separate state graph. Layers mix into the final pose of the machine by their "
            "weights, in order.\n\n # States\n\n A state shows the pose of one pose node of the layer: "
            "an animation of the player, or a blend of several. Entering and leaving a state can rewind, "
            "enable or disable animations.\n\n # Transitions\n\n A transition moves the layer from one "
            "state to another over its transition time, cross-fading their poses. It starts when its "
            "condition, a tree of logic nodes over the machine's Rule parameters, is true.\n\n # Mask\n\n "
            "The mask lists the nodes the layer leaves alone: an upper-body layer playing a wave can "
            "exclude the legs so that the walk of the base layer keeps them."),
        KELVANE_FIELD(name), KELVANE_FIELD(weight), KELVANE_FIELD(mask))

        private : void log_state(std::string_view what, StateHandle<H> state) const {
        if (!debug) return;
        auto found = states.try_borrow(state);
        if (!found) return;
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                        fmt::format("{}: {}", what, (*found)->name));
    }

    // Every state's pose is kept current, shown or not, so that a transition
    // starting now blends from and to fresh poses.
    void refresh_states(const ParameterContainer& params, const AnimationContainer<H>& animations, float dt) {
        for (auto [handle, state] : states.pairs()) {
            auto root = nodes.try_borrow(state.root);
            if (root) (void)(*root)->eval_pose(nodes, params, animations, dt);
        }
    }

    void run_actions(StateHandle<H> state, bool enter, AnimationContainer<H>& animations) const {
        auto found = states.try_borrow(state);
        if (!found) return;
        for (const StateActionWrapper<H>& action :
             enter ? (*found)->on_enter_actions : (*found)->on_leave_actions) {
            action.action.apply(animations);
        }
    }

    void start_transition(const ParameterContainer& params, AnimationContainer<H>& animations) {
        for (auto [handle, transition] : transitions.pairs()) {
            if (transition.source != active_state || transition.dest == active_state) continue;
            if (!transition.condition.calculate_value(params, animations)) continue;
            run_actions(active_state, false, animations);
            events.push(event::StateLeave<H>{active_state});
            log_state("Leaving state", active_state);
            run_actions(transition.dest, true, animations);
            events.push(event::StateEnter<H>{transition.dest});
            log_state("Entering state", transition.dest);
            active_state = StateHandle<H>();
            active_transition = handle;
            events.push(event::ActiveTransitionChanged<H>{handle});
            return;
        }
    }

    void run_transition(float dt) {
        auto found = transitions.try_borrow_mut(active_transition);
        if (!found) return;
        Transition<H>& transition = **found;
        if (const Pose* from = state_pose(transition.source))
            final_pose.blend_with(*from, 1.0f - transition.blend_factor);
        if (const Pose* to = state_pose(transition.dest)) final_pose.blend_with(*to, transition.blend_factor);
        transition.elapsed_time += dt;
        if (transition.elapsed_time > transition.transition_time)
            transition.elapsed_time = transition.transition_time;
        transition.blend_factor = transition.elapsed_time / transition.transition_time;
        if (std::abs(transition.transition_time - transition.elapsed_time) >
            std::numeric_limits<float>::epsilon()) {
            return;
        }
        transition.elapsed_time = 0.0f;
        transition.blend_factor = 0.0f;
        active_transition = TransitionHandle<H>();
        events.push(event::ActiveTransitionChanged<H>{TransitionHandle<H>()});
        active_state = transition.dest;
        events.push(event::ActiveStateChanged<H>{transition.source, transition.dest});
        log_state("Active state changed", active_state);
    }
};

template <class H>
std::string debug_text(const MachineLayer<H>& layer) {
    return fmt::format(
        "MachineLayer {{ name: {}, weight: {}, mask: {}, nodes: {} nodes, transitions: {} transitions, "
        "states: {} "
        "states, active_state: {}, entry_state: {}, active_transition: {}, final_pose: {} node poses, "
        "events: {} "
        "events, debug: {} }}",
        common::debug_quoted(layer.name), layer.weight, debug_text(layer.mask), layer.nodes.alive_count(),
        layer.transitions.alive_count(), layer.states.alive_count(), layer.active_state.debug(),
        layer.entry_state.debug(), layer.active_transition.debug(), layer.final_pose.poses.size(),
        layer.events.queue.size(), layer.debug);
}

}  // namespace kelvane_animation::machine
