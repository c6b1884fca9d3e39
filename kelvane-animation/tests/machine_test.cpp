// The blending state machine: a layer's transition (cross-fade, events,
// actions, which transition starts), layers blended by weight and masked,
// which animations an update advances and samples, conditions and actions,
// the event queue, the stored form (resumed transitions, the first file
// format's rules, loaded machines answering at once) and handles that name
// nothing.

#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kelvane-animation/tests/machine_support.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"

namespace kelvane_animation_tests {
namespace {

using kelvane_animation::machine::StateAction;
using kelvane_animation::machine::StateActionWrapper;
using kelvane_animation::machine::TransitionHandle;
namespace action = kelvane_animation::machine::state_action;
namespace event = kelvane_animation::machine::event;
namespace kv = kelvane_core::visitor;

// One layer in Idle (the target at x 0) with a Run state (x 1) and a 0.3 s
// transition to it on the rule Run.
struct Rig {
    TargetHandle target{2, 1};
    TestContainer animations;
    AnimationHandle idle_animation = animations.add(holding_x(target, 0.0f));
    AnimationHandle run_animation = animations.add(holding_x(target, 1.0f));
    Machine machine;
    StateHandle idle;
    StateHandle run;
    TransitionHandle<TargetHandle> to_run;

    Rig() {
        machine.parameters.add("Run", Parameter::rule(false));
        Layer layer = Layer::named("Base Layer");
        idle = layer.add_state(State::showing("Idle", layer.add_node(play(idle_animation))));
        run = layer.add_state(State::showing("Run", layer.add_node(play(run_animation))));
        to_run = layer.add_transition(
            Transition::between("Idle->Run", 0.3f, idle, run, LogicNode::parameter("Run")));
        layer.active_state = idle;
        machine.layers.push_back(std::move(layer));
    }
    Layer& layer() { return machine.layers[0]; }
    std::optional<float> step(float dt = 0.1f) { return x_in(machine.evaluate(animations, dt), target); }
    std::vector<Event> events() {
        std::vector<Event> taken;
        while (auto e = layer().pop_event()) taken.push_back(*e);
        return taken;
    }
};

TEST(MachineLayer, TransitionCrossFadesAndQueuesItsEvents) {
    Rig rig;
    const AnimationHandle extra = rig.animations.add(holding_x(TargetHandle(9, 1), 5.0f));
    rig.layer().states.borrow_mut(rig.run).on_enter_actions.push_back(
        StateActionWrapper<TargetHandle>{action::DisableAnimation<TargetHandle>{{extra}}});
    EXPECT_EQ(rig.step(), 0.0f);
    EXPECT_TRUE(rig.events().empty());

    *rig.machine.parameters.get_mut("Run") = Parameter::rule(true);
    EXPECT_NEAR(*rig.step(), 0.0f, 1e-6f);
    EXPECT_FALSE(rig.animations.try_get(extra)->is_enabled()) << "enter actions run when it starts";
    EXPECT_EQ(rig.events(), (std::vector<Event>{event::StateLeave<TargetHandle>{rig.idle},
                                                event::StateEnter<TargetHandle>{rig.run},
                                                event::ActiveTransitionChanged<TargetHandle>{rig.to_run}}));
    EXPECT_TRUE(rig.layer().active_state.is_none());
    EXPECT_NEAR(*rig.step(), 1.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(rig.events().empty());
    EXPECT_NEAR(*rig.step(), 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(rig.events(), (std::vector<Event>{event::ActiveTransitionChanged<TargetHandle>{{}},
                                                event::ActiveStateChanged<TargetHandle>{rig.idle, rig.run}}));
    EXPECT_EQ(rig.layer().active_state, rig.run);
    EXPECT_EQ(rig.step(), 1.0f);
    EXPECT_EQ(rig.step(), 1.0f);
    EXPECT_TRUE(rig.events().empty());
}

TEST(MachineLayer, WhichTransitionStarts) {
    struct Case {
        const char* what;
        float time;
        bool self_first;  // a transition from Idle to Idle comes first
        bool second_too;  // a second, 1 s transition to Run also holds
        std::optional<float> first_x;
        bool ends_at_once;
    };
    const Case cases[] = {
        {"zero time: starts and ends in one update, showing the source", 0.0f, false, false, 0.0f, true},
        {"a transition to its own source never starts", 0.3f, true, false, 0.0f, false},
        {"of two that hold, the first in pool order", 0.3f, false, true, 0.0f, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.layer().transitions.borrow_mut(rig.to_run).transition_time = c.time;
        if (c.self_first) {
            Layer& layer = rig.layer();
            Transition moved = layer.transitions.borrow(rig.to_run);
            layer.transitions.free(rig.to_run);
            (void)layer.add_transition(
                Transition::between("Idle->Idle", 0.3f, rig.idle, rig.idle, LogicNode::parameter("Run")));
            rig.to_run = layer.add_transition(moved);
        }
        if (c.second_too) {
            (void)rig.layer().add_transition(Transition::between("Idle->Run slowly", 1.0f, rig.idle, rig.run,
                                                                 LogicNode::parameter("Run")));
        }
        *rig.machine.parameters.get_mut("Run") = Parameter::rule(true);
        EXPECT_EQ(rig.step(), c.first_x) << c.what;
        EXPECT_EQ(rig.layer().active_state == rig.run, c.ends_at_once) << c.what;
        EXPECT_EQ(rig.layer().active_transition == rig.to_run, !c.ends_at_once) << c.what;
    }
}

TEST(MachineLayer, DebugWritesStateChangesToTheLog) {
    Rig rig;
    rig.layer().transitions.borrow_mut(rig.to_run).transition_time = 0.0f;
    *rig.machine.parameters.get_mut("Run") = Parameter::rule(true);
    rig.layer().debug = true;
    kelvane_core::testing::StdoutCapture capture;
    (void)rig.step();
    const std::string log = capture.take();
    const auto at = [&log](const char* line) { return log.find(line); };
    ASSERT_NE(at("Active state changed: Run\n"), std::string::npos);
    EXPECT_LT(at("Leaving state: Idle\n"), at("Entering state: Run\n"));
    EXPECT_LT(at("Entering state: Run\n"), at("Active state changed: Run\n"));
}

TEST(Machine, LayersBlendByWeightAndMasksLeaveNodesAlone) {
    Rig rig;
    Layer upper = Layer::named("Upper");
    upper.weight = 0.5f;
    upper.active_state = upper.add_state(State::showing("Run", upper.add_node(play(rig.run_animation))));
    rig.machine.layers.push_back(std::move(upper));
    EXPECT_FLOAT_EQ(*rig.step(), 0.5f);

    // Generations are not compared: the index alone excludes the node.
    rig.machine.layers[1].mask.excluded_bones = {TargetHandle(1, 1), TargetHandle(rig.target.index, 7)};
    EXPECT_EQ(rig.step(), 0.0f);
    EXPECT_TRUE(rig.machine.layers[1].final_pose.poses.empty());
}

TEST(Machine, AdvancesWhatItShowsOnceAndOnlyWhenEnabled) {
    Rig rig;
    const AnimationHandle disabled = rig.animations.add(holding_x(rig.target, 7.0f));
    rig.animations.try_get_mut(disabled)->set_enabled(false);
    Layer second = Layer::named("Second");
    second.weight = 0.0f;
    BlendAnimations both;
    both.pose_sources = {{{1.0f}, second.add_node(play(rig.idle_animation))},
                         {{1.0f}, second.add_node(play(disabled))}};
    second.active_state = second.add_state(State::showing("Both", second.add_node(both)));
    rig.machine.layers.push_back(std::move(second));

    (void)rig.step(0.25f);
    EXPECT_EQ(rig.animations.try_get(rig.idle_animation)->time_position(), 0.25f)
        << "used twice, advanced once";
    EXPECT_EQ(rig.animations.try_get(rig.run_animation)->time_position(), 0.0f) << "inactive state";
    EXPECT_EQ(rig.animations.try_get(disabled)->time_position(), 0.0f);
    EXPECT_TRUE(rig.animations.try_get(disabled)->pose().poses.empty()) << "never sampled";
}

TEST(Machine, ConditionsByTable) {
    TestContainer animations;
    const AnimationHandle looped = animations.add(holding_x(TargetHandle(1, 1), 0.0f));
    const AnimationHandle at_end = animations.add(holding_x(TargetHandle(1, 1), 0.0f));
    const AnimationHandle midway = animations.add(holding_x(TargetHandle(1, 1), 0.0f));
    for (const AnimationHandle h : {at_end, midway}) animations.try_get_mut(h)->set_loop(false);
    animations.try_get_mut(at_end)->set_time_position(1.0f);
    animations.try_get_mut(midway)->set_time_position(0.5f);
    ParameterContainer params;
    params.add("Yes", Parameter::rule(true));
    params.add("No", Parameter::rule(false));
    params.add("Speed", Parameter::weight(1.0f));
    const LogicNode yes = LogicNode::parameter("Yes");
    const LogicNode no = LogicNode::parameter("No");
    struct Case {
        const char* what;
        LogicNode condition;
        bool expected;
    };
    const Case cases[] = {
        {"a rule", yes, true},
        {"a missing parameter", LogicNode::parameter("Missing"), false},
        {"a weight is no rule", LogicNode::parameter("Speed"), false},
        {"and", LogicNode::and_of(yes, no), false},
        {"or", LogicNode::or_of(no, yes), true},
        {"xor", LogicNode::xor_of(yes, yes), false},
        {"not", LogicNode::not_of(no), true},
        {"a gone animation has ended", LogicNode::animation_ended(AnimationHandle(30, 1)), true},
        {"a looped one never ends", LogicNode::animation_ended(looped), false},
        {"at its end", LogicNode::animation_ended(at_end), true},
        {"midway", LogicNode::animation_ended(midway), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.condition.calculate_value(params, animations), c.expected) << c.what;
}

TEST(Machine, ActionsAndTheEventQueueLimit) {
    TestContainer animations;
    const AnimationHandle a = animations.add(holding_x(TargetHandle(1, 1), 0.0f));
    const AnimationHandle b = animations.add(holding_x(TargetHandle(1, 1), 0.0f));
    animations.try_get_mut(a)->set_time_position(0.5f);
    StateAction<TargetHandle>(action::RewindAnimation<TargetHandle>{{a}}).apply(animations);
    EXPECT_EQ(animations.try_get(a)->time_position(), 0.0f);
    StateAction<TargetHandle>(action::DisableAnimation<TargetHandle>{{AnimationHandle(9, 9)}})
        .apply(animations);

    // A uniform draw: over 64 draws both are picked (all but surely).
    bool picked[2] = {false, false};
    for (int draw = 0; draw < 64; ++draw) {
        for (const AnimationHandle h : {a, b}) animations.try_get_mut(h)->set_enabled(false);
        StateAction<TargetHandle>(action::EnableRandomAnimation<TargetHandle>{{a, b}}).apply(animations);
        const bool on_a = animations.try_get(a)->is_enabled();
        const bool on_b = animations.try_get(b)->is_enabled();
        ASSERT_NE(on_a, on_b) << "exactly one is enabled";
        picked[on_a ? 0 : 1] = true;
    }
    EXPECT_TRUE(picked[0] && picked[1]);
    StateAction<TargetHandle>(action::EnableRandomAnimation<TargetHandle>{}).apply(animations);

    kelvane_animation::machine::FixedEventQueue<TargetHandle> queue;
    queue.limit = 2;
    for (std::uint32_t i = 1; i <= 3; ++i) queue.push(event::StateEnter<TargetHandle>{StateHandle(i, 1)});
    ASSERT_EQ(queue.queue.size(), 2u);
    EXPECT_EQ(queue.pop(), Event(event::StateEnter<TargetHandle>{StateHandle(1, 1)}));
}

TEST(MachineStoredForm, ResumesTransitionsAndAnswersRulesAtOnce) {
    Rig rig;
    *rig.machine.parameters.get_mut("Run") = Parameter::rule(true);
    (void)rig.step();
    ASSERT_EQ(rig.layer().active_transition, rig.to_run);
    Machine loaded;
    ASSERT_TRUE(round_trip(rig.machine, loaded, "Machine"));
    EXPECT_EQ(loaded, rig.machine);
    EXPECT_EQ(loaded.layers[0].weight, 1.0f);
    // Elapsed time is not stored: the resumed transition starts its time over
    // from the blend factor it saved.
    EXPECT_NEAR(*x_in(loaded.evaluate(rig.animations, 0.1f), rig.target), 1.0f / 3.0f, 1e-6f);

    // Saved in Idle with Run set: the loaded machine starts its transition
    // in its first update.
    Rig idle;
    *idle.machine.parameters.get_mut("Run") = Parameter::rule(true);
    Machine fresh;
    ASSERT_TRUE(round_trip(idle.machine, fresh, "Machine"));
    (void)fresh.evaluate(idle.animations, 0.1f);
    EXPECT_EQ(fresh.layers[0].active_transition, idle.to_run);
}

TEST(MachineStoredForm, FirstFormatRulesAndUnknownIds) {
    const auto legacy = [](bool invert) {
        return saved_bytes([invert](kv::Visitor& w) {
            auto region = w.enter_region("Transition");
            std::string name = "Old";
            float time = 0.5f;
            kelvane_core::pool::Handle<State> none;
            float factor = 0.0f;
            std::string rule = "Run";
            bool inverted = invert;
            (void)kv::visit(name, "Name", w);
            (void)kv::visit(time, "TransitionTime", w);
            (void)kv::visit(none, "Source", w);
            (void)kv::visit(none, "Dest", w);
            (void)kv::visit(factor, "BlendFactor", w);
            (void)kv::visit(inverted, "InvertRule", w);
            (void)kv::visit(rule, "Rule", w);
        });
    };
    Transition read;
    ASSERT_TRUE(load_from(legacy(true), read, "Transition"));
    EXPECT_EQ(read.condition, LogicNode::not_of(LogicNode::parameter("Run")));
    EXPECT_EQ(kelvane_animation::machine::debug_text(read.condition), "Not(Parameter(\"Run\"))");
    EXPECT_EQ(read.transition_time, 0.5f);
    ASSERT_TRUE(load_from(legacy(false), read, "Transition"));
    EXPECT_EQ(read.condition, LogicNode::parameter("Run"));

    const auto with_id = [](std::uint32_t id) {
        return saved_bytes([id](kv::Visitor& w) {
            auto region = w.enter_region("Value");
            std::uint32_t stored = id;
            (void)kv::visit_field(stored, "Id", w);
        });
    };
    LogicNode condition;
    const auto bad_condition = load_from(with_id(6), condition, "Value");
    ASSERT_FALSE(bad_condition);
    EXPECT_EQ(bad_condition.error().as<kv::errors::User>().text, "Unknown ID for type `LogicNode`: `6`");
    StateAction<TargetHandle> state_action;
    const auto bad_action = load_from(with_id(5), state_action, "Value");
    ASSERT_FALSE(bad_action);
    EXPECT_EQ(bad_action.error().as<kv::errors::User>().text, "Unknown ID for type `StateAction`: `5`");
}

TEST(Machine, HandlesThatNameNothingArePassedOver) {
    Rig rig;
    rig.layer().active_state = StateHandle(40, 3);
    EXPECT_EQ(rig.step(), std::nullopt);
    rig.layer().active_state = StateHandle();
    rig.layer().active_transition = TransitionHandle<TargetHandle>(40, 3);
    EXPECT_EQ(rig.step(), std::nullopt);
    // A transition whose ends are gone runs, blends nothing and ends.
    Transition& to_run = rig.layer().transitions.borrow_mut(rig.to_run);
    to_run.source = StateHandle(41, 1);
    to_run.dest = StateHandle(42, 1);
    rig.layer().active_transition = rig.to_run;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.step(), std::nullopt);
    EXPECT_EQ(rig.layer().active_state, StateHandle(42, 1));
    EXPECT_EQ(rig.step(), std::nullopt);
}

}  // namespace
}  // namespace kelvane_animation_tests
