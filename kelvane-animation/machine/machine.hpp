#pragma once
// A blending state machine mixes the animations of an animation player into
// one pose per update. Its layers are state graphs over the machine's shared
// parameters; their poses, less each layer's masked nodes, blend into the
// final pose by layer weight, in layer order.
//
// An update first gathers the animations the layers' shown states can play
// and those they will read, then advances each gathered, enabled animation
// once (sampling it first when it is read), however many layers use it, and
// then runs the layers. Animations of states not shown stay where they are.
// Buffers are reused: the sets are emptied without giving back memory, and
// poses are reset and refilled in place.
//
//   Machine<Handle<Node>> machine;
//   machine.parameters.add("Run", Parameter::rule(false));
//   auto layer = MachineLayer<Handle<Node>>::named("Base Layer");
//   auto idle = layer.add_state(State::showing("Idle", layer.add_node(PoseNode::play_animation(idle_anim))));
//   auto run = layer.add_state(State::showing("Run", layer.add_node(PoseNode::play_animation(run_anim))));
//   layer.add_transition(Transition::between("Start", 0.3f, idle, run, LogicNode::parameter("Run")));
//   layer.active_state = idle;
//   machine.layers.push_back(std::move(layer));
//   ... machine.evaluate(player.animations, dt) each update.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-animation/machine/layer.hpp"
#include "kelvane-animation/machine/parameter.hpp"

namespace kelvane_animation::machine {

inline constexpr std::string_view machine_prefix = "kelvane_animation::machine::Machine<";

template <class H>
class Machine {
public:
    using Pose = pose::AnimationPose<H>;

    ParameterContainer parameters;
    std::vector<MachineLayer<H>> layers;

    const Pose& final_pose() const { return final_pose_; }

    // One update of `dt` seconds: the gathered animations are advanced in
    // `animations`, and the final pose is given (it stays until the next).
    const Pose& evaluate(AnimationContainer<H>& animations, float dt) {
        final_pose_.reset();
        animations_cache_.clear();
        evaluated_animations_cache_.clear();
        for (const MachineLayer<H>& layer : layers) gather(layer);
        for (AnimationHandle<H> handle : animations_cache_) {
            Animation<H>* animation = animations.try_get_mut(handle);
            if (animation == nullptr || !animation->is_enabled()) continue;
            if (evaluated_animations_cache_.contains(handle)) animation->update_pose();
            animation->advance(dt);
        }
        for (MachineLayer<H>& layer : layers) {
            layer.evaluate(parameters, animations, dt);
            final_pose_.blend_with(layer.final_pose, layer.weight);
        }
        return final_pose_;
    }

    // Region: "Parameters", then "Layers" (list). Reading replaces the
    // layers by new ones read from the file (weight 0 until read).
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = parameters.visit("Parameters", visitor); !r) return r;
        return kv::visit(layers, "Layers", visitor);
    }

    // Parameters and layers as stored; the last pose and the working sets
    // are per-update state.
    friend bool operator==(const Machine& a, const Machine& b) {
        return a.parameters == b.parameters && a.layers == b.layers;
    }

    friend KELVANE_REFLECT(
        Machine,
        (kelvane_core::reflect::joined<machine_prefix, kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(
            " Animation blending state machine mixes the animations of an animation player into one "
            "final pose.\n\n # Terminology\n\n A state shows the pose of a pose node: one animation, or "
            "a blend of several by weights, by an index or over a 2D blend space. A transition moves a "
            "layer from one state to another over some time, cross-fading the two poses; it starts when "
            "its condition is true. Parameters are named values (rules, weights, indices and sampling "
            "points) that conditions and blends read; set them from game code every frame. Layers are "
            "separate state graphs blended by their weights; a layer's mask keeps it off some nodes.\n\n "
            "# Example\n\n A character with Idle and Run states and a Run rule: a transition from Idle to "
            "Run on `Parameter(\"Run\")` and one back on `Not(Parameter(\"Run\"))`, each of 0.3 s; setting "
            "the rule makes the character blend into the run over 0.3 s."),
        KELVANE_FIELD(parameters), KELVANE_FIELD(layers))

        private :
        // The shown states of a layer: the active one and the ends of the
        // running transition.
        void gather(const MachineLayer<H>& layer) {
        gather_state(layer, layer.active_state);
        auto transition = layer.transitions.try_borrow(layer.active_transition);
        if (!transition) return;
        gather_state(layer, (*transition)->source);
        gather_state(layer, (*transition)->dest);
    }

    void gather_state(const MachineLayer<H>& layer, StateHandle<H> handle) {
        auto state = layer.states.try_borrow(handle);
        if (!state) return;
        auto root = layer.nodes.try_borrow((*state)->root);
        if (!root) return;
        (*root)->collect_animations(layer.nodes, animations_cache_);
        (*root)->collect_evaluated_animations(layer.nodes, parameters, evaluated_animations_cache_);
    }

    Pose final_pose_;
    AnimationSet<H> animations_cache_;
    AnimationSet<H> evaluated_animations_cache_;
};

template <class H>
std::string debug_text(const Machine<H>& machine) {
    std::string out = "Machine { parameters: " + debug_text(machine.parameters) + ", layers: [";
    for (std::size_t i = 0; i < machine.layers.size(); ++i) {
        out += (i == 0 ? "" : ", ") + debug_text(machine.layers[i]);
    }
    return out + "], final_pose: " + std::to_string(machine.final_pose().poses.size()) + " node poses }";
}

}  // namespace kelvane_animation::machine
