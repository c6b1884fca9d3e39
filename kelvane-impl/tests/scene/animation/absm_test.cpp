// The blending state machine node in a scene graph: it takes its player's
// playing over and writes the machine's pose into the nodes; a missing
// player stops it and `validate` says so; bad pose entries are skipped (the
// none handle logged); the saved form (a loaded node updates), the registry
// recipe and the component queries; and no allocation once warm, for two
// layers over a hundred nodes.

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/animation/absm.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-impl/tests/scene/animation/support.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::animation {
namespace {

using kelvane_animation::container::TrackDataContainer;
using kelvane_animation::container::TrackValueKind;
using kelvane_animation::track::Track;
using node::NodeHandle;
namespace binding = kelvane_animation::value::binding;
namespace machine = kelvane_animation::machine;
namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;

using Binding = kelvane_animation::track::TrackBinding<NodeHandle>;
using test_support::held;
using test_support::Nodes;
using test_support::resources;

// Holds each node at (x, 0, 0) over a one-second slice.
Animation holding(const std::vector<NodeHandle>& nodes, float x) {
    Animation animation;
    for (const NodeHandle node : nodes) {
        animation.add_track_with_binding(
            Binding(node), Track(binding::Position{},
                                 TrackDataContainer(TrackValueKind::Vector3, {held(x), held(0), held(0)})));
    }
    animation.set_time_slice({0.0f, 1.0f});
    return animation;
}

// A layer that shows `animation` in its one state.
MachineLayer showing(std::string name, kelvane_core::pool::Handle<Animation> animation, float weight) {
    MachineLayer layer = MachineLayer::named(std::move(name));
    layer.weight = weight;
    machine::PlayAnimation<NodeHandle> play;
    play.animation = animation;
    layer.active_state = layer.add_state(machine::State<NodeHandle>::showing("Shown", layer.add_node(play)));
    return layer;
}

PlayerHandle player_handle(NodeHandle node) {
    return PlayerHandle(node.erased());
}

struct World {
    Scene scene = Scene::create();

    NodeHandle add(std::string_view name) {
        return pivot::PivotBuilder(base::BaseBuilder().with_name(name)).build(scene.graph);
    }
    NodeHandle add_player(AnimationContainer animations) {
        return AnimationPlayerBuilder(base::BaseBuilder().with_name("Player"))
            .with_animations(std::move(animations))
            .build(scene.graph);
    }
    NodeHandle add_machine(Machine machine, PlayerHandle player) {
        return AnimationBlendingStateMachineBuilder(base::BaseBuilder().with_name("Machine"))
            .with_machine(std::move(machine))
            .with_animation_player(player)
            .build(scene.graph);
    }
    AnimationBlendingStateMachine& machine(NodeHandle handle) {
        return *scene.graph[handle].cast_mut<AnimationBlendingStateMachine>();
    }
    glm::vec3 position(NodeHandle handle) {
        return *scene.graph[handle].base().local_transform().local_position();
    }
    void step(float dt) { scene.graph.update({0.0f, 0.0f}, dt, {}); }
};

TEST(AnimationBlendingStateMachineInScene, TakesThePlayersPlayingOver) {
    World world;
    const NodeHandle door = world.add("Door");
    AnimationContainer animations;
    const auto open = animations.add(holding({door}, 1.0f));
    animations.add(holding({door}, 5.0f));  // what the player alone would show
    const NodeHandle player = world.add_player(std::move(animations));
    Machine mixer;
    mixer.layers.push_back(showing("Base Layer", open, 1.0f));
    const NodeHandle node = world.add_machine(std::move(mixer), player_handle(player));

    EXPECT_TRUE(world.machine(node).validate(world.scene));
    world.step(0.25f);
    const auto& played = world.scene.graph[player].cast<AnimationPlayer>()->animations;
    EXPECT_FALSE(world.scene.graph[player].cast<AnimationPlayer>()->auto_apply);
    // From now on the machine alone moves the animation, once per update,
    // and alone writes the door.
    const float before = played->try_get(open)->time_position();
    world.step(0.25f);
    EXPECT_EQ(played->try_get(open)->time_position(), before + 0.25f);
    EXPECT_EQ(world.position(door), glm::vec3(1.0f, 0.0f, 0.0f));

    // auto_update off: nothing moves.
    world.machine(node).auto_update = false;
    world.scene.graph[door].base_mut().local_transform_mut().set_local_position(glm::vec3(0.0f));
    world.step(0.25f);
    EXPECT_EQ(world.position(door), glm::vec3(0.0f));
}

TEST(AnimationBlendingStateMachineInScene, WithoutAPlayerDoesNothingAndSaysSo) {
    const std::string complaint =
        "Animation player is not set or invalid! Animation blending state machine won't operate! Set the "
        "animation "
        "player handle in the Inspector.";
    World world;
    const NodeHandle pivot = world.add("Not a player");
    const NodeHandle player = world.add_player(AnimationContainer{});
    const NodeHandle removed = world.add_player(AnimationContainer{});
    world.scene.graph.remove_node(removed);
    for (const PlayerHandle handle : {PlayerHandle(), player_handle(pivot), player_handle(removed)}) {
        const NodeHandle node = world.add_machine(Machine{}, handle);
        world.step(0.1f);
        EXPECT_TRUE(world.scene.graph[player].cast<AnimationPlayer>()->auto_apply) << handle.to_string();
        const auto verdict = world.machine(node).validate(world.scene);
        ASSERT_FALSE(verdict) << handle.to_string();
        EXPECT_EQ(verdict.error(), complaint);
        world.scene.graph.remove_node(node);
    }
    // Even a machine without layers switches its player's own playing off.
    world.add_machine(Machine{}, player_handle(player));
    world.step(0.1f);
    EXPECT_FALSE(world.scene.graph[player].cast<AnimationPlayer>()->auto_apply);
}

TEST(AnimationBlendingStateMachineInScene, NoneEntriesAreLoggedEveryUpdateAndRemovedNodesSkipped) {
    World world;
    const NodeHandle gone = world.add("Gone");
    const NodeHandle kept = world.add("Kept");
    AnimationContainer animations;
    const auto pose = animations.add(holding({gone, NodeHandle(), kept}, 2.0f));
    const NodeHandle player = world.add_player(std::move(animations));
    Machine mixer;
    mixer.layers.push_back(showing("Base Layer", pose, 1.0f));
    world.add_machine(std::move(mixer), player_handle(player));
    world.scene.graph.remove_node(gone);
    const std::string line =
        "[ERROR]: Invalid node handle found for animation pose, most likely it means that animation "
        "retargeting "
        "failed!\n";
    // The first update may see the player play too; after it the machine
    // alone writes, and logs once per update.
    world.step(0.1f);
    for (int update = 0; update < 2; ++update) {
        kelvane_core::testing::StdoutCapture capture;
        world.step(0.1f);
        const std::string log = capture.take();
        ASSERT_NE(log.find(line), std::string::npos) << update;
        EXPECT_EQ(log.find(line), log.rfind(line)) << update;
    }
    EXPECT_EQ(world.position(kept), glm::vec3(2.0f, 0.0f, 0.0f));
}

TEST(AnimationBlendingStateMachineSavedForm, KeepsMachineAndPlayerAndUpdatesWhenLoaded) {
    Machine mixer;
    mixer.parameters.add("Run", machine::Parameter::rule(true));
    mixer.layers.push_back(showing("Base Layer", {3, 1}, 0.5f));
    AnimationBlendingStateMachine saved =
        AnimationBlendingStateMachineBuilder(base::BaseBuilder().with_name("Mixer"))
            .with_machine(mixer)
            .with_animation_player(PlayerHandle(4, 2))
            .build_machine();
    saved.auto_update = false;
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Node", writer));
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes);
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader);
    reader->blackboard.register_object(resources());
    reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
    AnimationBlendingStateMachine read;
    ASSERT_TRUE(read.visit("Node", *reader));
    EXPECT_TRUE(read.auto_update);
    EXPECT_EQ(read.base.name().text(), "Mixer");
    EXPECT_EQ(*read.animation_player, PlayerHandle(4, 2));
    EXPECT_EQ(*read.machine, mixer);
    ASSERT_NE(read.machine->parameters.get("Run"), nullptr);
}

TEST(AnimationBlendingStateMachineKind, RecipeSummaryAndComponents) {
    const node::GraphNodeConstructor recipe = AnimationBlendingStateMachine::constructor();
    EXPECT_EQ(recipe.group, "Animation");
    EXPECT_EQ(recipe.assembly_name, "kelvane-impl");
    ASSERT_EQ(recipe.variants.size(), 1u);
    EXPECT_EQ(recipe.variants[0].name, "Animation Blending State Machine");
    node::Node made = recipe.variants[0].constructor();
    const auto* node = made.cast<AnimationBlendingStateMachine>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->base.name().text(), "Animation Blending State Machine");
    ASSERT_EQ(node->machine->layers.size(), 1u);
    const MachineLayer& layer = node->machine->layers[0];
    EXPECT_EQ(layer.name, "Base Layer");
    EXPECT_EQ(layer.weight, 1.0f);
    EXPECT_EQ(layer.events.limit, 2048u);
    EXPECT_FALSE(layer.debug);
    EXPECT_TRUE(node->machine->parameters.definitions().empty());
    EXPECT_TRUE(node->animation_player->is_none());
    EXPECT_TRUE(node->auto_update);
    EXPECT_TRUE(node->machine.is_modified());
    EXPECT_TRUE(node->animation_player.is_modified());
    EXPECT_THAT(made->summary(),
                ::testing::HasSubstr(
                    "Animation Blending State Machine<animation::absm::AnimationBlendingStateMachine>"));
    EXPECT_EQ(made->id(), AnimationBlendingStateMachine::type_uuid());
    const node::Node made_default = recipe.make_default();
    EXPECT_TRUE(made_default.cast<AnimationBlendingStateMachine>()->machine->layers.empty());

    EXPECT_EQ(made->query_component_ref(kr::type_id_of<AnimationBlendingStateMachine>).ptr, node);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<decltype(node->machine)>).ptr, &node->machine);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<decltype(node->animation_player)>).ptr,
              &node->animation_player);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<float>).ptr, nullptr);
    EXPECT_EQ(kr::Ref::of(*node).type_name(),
              "kelvane_impl::scene::animation::absm::AnimationBlendingStateMachine");
    EXPECT_EQ(kr::Ref::of(*node->machine).type_name(),
              "kelvane_animation::machine::Machine<kelvane_core::pool::Handle<kelvane_impl::scene::"
              "node::Node>>");
    EXPECT_EQ(kr::Ref::of(layer).type_name(),
              "kelvane_animation::machine::layer::MachineLayer<kelvane_core::pool::Handle<kelvane_impl::"
              "scene::node::Node>>");
}

TEST(AnimationBlendingStateMachineUpdate, TwoLayersOverAHundredNodesAllocateNothingOnceWarm) {
    Nodes nodes;
    std::vector<NodeHandle> all;
    for (int i = 0; i < 100; ++i) all.push_back(nodes.add("Bone"));
    AnimationContainer animations;
    const auto idle = animations.add(holding(all, 1.0f));
    const auto walk = animations.add(holding(all, 2.0f));
    const auto wave = animations.add(holding(all, 3.0f));
    AnimationPlayer player =
        AnimationPlayerBuilder(base::BaseBuilder()).with_animations(std::move(animations)).build_player();

    // Base: Idle and a Walk blend that fades in and out on the rule Walk.
    // Upper: Wave over the upper half only.
    Machine mixer;
    mixer.parameters.add("Walk", machine::Parameter::rule(false));
    mixer.parameters.add("Pace", machine::Parameter::weight(0.5f));
    MachineLayer base_layer = showing("Base Layer", idle, 1.0f);
    machine::BlendAnimations<NodeHandle> blend;
    machine::PlayAnimation<NodeHandle> play_walk;
    play_walk.animation = walk;
    machine::PlayAnimation<NodeHandle> play_idle;
    play_idle.animation = idle;
    blend.pose_sources = {{machine::PoseWeight(1.0f), base_layer.add_node(play_idle)},
                          {machine::PoseWeight(std::string("Pace")), base_layer.add_node(play_walk)}};
    const auto walking =
        base_layer.add_state(machine::State<NodeHandle>::showing("Walk", base_layer.add_node(blend)));
    const auto idling = base_layer.active_state;
    using Logic = machine::LogicNode<NodeHandle>;
    using Transition = machine::Transition<NodeHandle>;
    base_layer.add_transition(Transition::between("Start", 0.1f, idling, walking, Logic::parameter("Walk")));
    base_layer.add_transition(
        Transition::between("Stop", 0.1f, walking, idling, Logic::not_of(Logic::parameter("Walk"))));
    mixer.layers.push_back(std::move(base_layer));
    MachineLayer upper = showing("Upper", wave, 0.5f);
    for (int i = 50; i < 100; ++i) upper.mask.excluded_bones.push_back(all[i]);
    mixer.layers.push_back(std::move(upper));
    AnimationBlendingStateMachine node = AnimationBlendingStateMachineBuilder(base::BaseBuilder())
                                             .with_machine(std::move(mixer))
                                             .build_machine();

    // Warm up through both transitions and back into Walk, so that every
    // pose has held its entries.
    const auto set_walk = [&node](bool walk_on) {
        *node.machine.get_value_mut_silent().parameters.get_mut("Walk") = machine::Parameter::rule(walk_on);
    };
    for (const bool walk_on : {true, false, true}) {
        set_walk(walk_on);
        for (int frame = 0; frame < 4; ++frame) node.drive(player, 0.05f, nodes);
    }
    // The events the warm-up queued are taken as a user would.
    while (node.machine.get_value_mut_silent().layers[0].pop_event()) {
    }
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int frame = 0; frame < 30; ++frame) node.drive(player, 0.016f, nodes);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
    // Walking: idle and walk at half pace, then half the wave above the mask.
    EXPECT_NEAR(nodes(all[0])->base().local_transform().local_position()->x, 2.25f, 1e-5f);
    EXPECT_NEAR(nodes(all[99])->base().local_transform().local_position()->x, 1.5f, 1e-5f);
}

}  // namespace
}  // namespace kelvane_impl::scene::animation
