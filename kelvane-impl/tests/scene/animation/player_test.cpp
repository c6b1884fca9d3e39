// The animation player in a scene graph: it moves nodes on every graph
// update, who wins, what is frozen, what is skipped and logged, where its
// builder puts it; then the saved form, the registry recipe and the
// component queries, and no allocation once warm (over a bare pool).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-impl/tests/scene/animation/support.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::animation {
namespace {

using kelvane_animation::container::TrackDataContainer;
using kelvane_animation::container::TrackValueKind;
using kelvane_animation::track::Track;
using kelvane_animation::value::TrackValue;
using kelvane_core::testing::StdoutCapture;
using node::NodeHandle;
namespace binding = kelvane_animation::value::binding;
namespace kv = kelvane_core::visitor;

using Binding = kelvane_animation::track::TrackBinding<NodeHandle>;
using test_support::held;
using test_support::Nodes;
using test_support::resources;

// An animation that holds `node` at (x, 0, 0) over a one-second slice.
Animation holding(NodeHandle node, float x) {
    Animation animation;
    animation.add_track_with_binding(
        Binding(node),
        Track(binding::Position{}, TrackDataContainer(TrackValueKind::Vector3, {held(x), held(0), held(0)})));
    animation.set_time_slice({0.0f, 1.0f});
    return animation;
}

// A scene graph with a player in it, stepped as the engine steps it.
struct Scene {
    graph::Graph graph = graph::Graph::create();

    NodeHandle add(std::string_view name) {
        return pivot::PivotBuilder(base::BaseBuilder().with_name(name)).build(graph);
    }
    NodeHandle add_player(AnimationContainer animations) {
        return AnimationPlayerBuilder(base::BaseBuilder().with_name("Player"))
            .with_animations(std::move(animations))
            .build(graph);
    }
    AnimationPlayer& player(NodeHandle handle) { return *graph[handle].cast_mut<AnimationPlayer>(); }
    glm::vec3 position(NodeHandle handle) { return *graph[handle].base().local_transform().local_position(); }
    void place(NodeHandle handle, glm::vec3 position) {
        graph[handle].base_mut().local_transform_mut().set_local_position(position);
    }
    void step(float dt, graph::GraphUpdateSwitches switches = {}) {
        graph.update({0.0f, 0.0f}, dt, switches);
    }
};

// Moves `node` along x from 0 to `length` over `length` seconds.
Animation ramp(NodeHandle node, float length) {
    Animation animation;
    const kelvane_math::curve::CurveKeyKind linear{kelvane_math::curve::kind::Linear{}};
    kelvane_math::curve::Curve x(
        {kelvane_math::curve::CurveKey{kelvane_core::uuid::Uuid::new_v4(), 0.0f, 0.0f, linear},
         kelvane_math::curve::CurveKey{kelvane_core::uuid::Uuid::new_v4(), length, length, linear}});
    animation.add_track_with_binding(
        Binding(node), Track(binding::Position{},
                             TrackDataContainer(TrackValueKind::Vector3, {std::move(x), held(0), held(0)})));
    animation.set_time_slice({0.0f, length});
    return animation;
}

TEST(AnimationPlayerInScene, MovesItsNodeOnEveryGraphUpdate) {
    Scene scene;
    const NodeHandle door = scene.add("Door");
    AnimationContainer animations;
    animations.add(ramp(door, 2.0f));
    scene.add_player(std::move(animations));
    // Each update writes the pose sampled before its advance; the graph
    // carries the written position into the global transform on the next.
    for (int update = 1; update <= 5; ++update) {
        scene.step(0.25f);
        const float written = 0.25f * static_cast<float>(update - 1);
        const float carried = std::max(0.0f, 0.25f * static_cast<float>(update - 2));
        EXPECT_NEAR(scene.position(door).x, written, 1e-6f) << update;
        EXPECT_NEAR(scene.graph[door].base().global_transform[3].x, carried, 1e-6f) << update;
    }
}

TEST(AnimationPlayerInScene, LaterInPoolOrderWinsAndSwitchesHold) {
    Scene scene;
    const NodeHandle door = scene.add("Door");
    AnimationContainer animations;
    const auto first = animations.add(holding(door, 1.0f));
    animations.add(holding(door, 2.0f));
    const NodeHandle player_handle = scene.add_player(std::move(animations));
    scene.step(0.25f);
    EXPECT_EQ(scene.position(door), glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(scene.player(player_handle).animations->try_get(first)->time_position(), 0.25f);

    // Disabled: neither advanced nor applied, the others still play.
    scene.player(player_handle).animations.get_value_mut_silent().try_get_mut(first)->set_enabled(false);
    scene.place(door, glm::vec3(0.0f));
    scene.step(0.25f);
    EXPECT_EQ(scene.player(player_handle).animations->try_get(first)->time_position(), 0.25f);
    EXPECT_EQ(scene.position(door), glm::vec3(2.0f, 0.0f, 0.0f));

    // auto_apply off freezes the player.
    scene.player(player_handle).auto_apply = false;
    scene.place(door, glm::vec3(0.0f));
    scene.step(0.25f);
    EXPECT_EQ(scene.position(door), glm::vec3(0.0f));
    for (auto [handle, animation] :
         scene.player(player_handle).animations.get_value_mut_silent().pool.pairs()) {
        EXPECT_EQ(animation.time_position(), handle == first ? 0.25f : 0.5f);
    }

    // A player the graph does not update (left out of the subset, or
    // disabled) plays nothing either.
    scene.player(player_handle).auto_apply = true;
    graph::GraphUpdateSwitches others;
    others.node_subset.emplace();
    others.node_subset->insert(door);
    scene.step(0.25f, std::move(others));
    EXPECT_EQ(scene.position(door), glm::vec3(0.0f));
    scene.graph[player_handle].base_mut().set_enabled(false);
    scene.step(0.25f);
    scene.step(0.25f);
    EXPECT_EQ(scene.position(door), glm::vec3(0.0f));
}

TEST(AnimationPlayerInScene, RemovedNodesAndItselfAreSkippedAndBadValuesLogged) {
    Scene scene;
    const NodeHandle kept = scene.add("Kept");
    const NodeHandle removed = scene.add("Removed");
    scene.graph.remove_node(removed);
    // The slot comes back at a newer generation: the old handle still names nothing.
    const NodeHandle reused = scene.add("Reused");
    ASSERT_EQ(reused.index, removed.index);
    const NodeHandle player_handle = scene.graph.pool().next_spawn_handle();

    Animation animation = holding(kept, 3.0f);
    animation.add_track_with_binding(
        Binding(removed),
        Track(binding::Position{}, TrackDataContainer(TrackValueKind::Vector3, {held(1), held(1), held(1)})));
    // The player is out of its slot while it plays: a track on itself finds nothing.
    animation.add_track_with_binding(
        Binding(player_handle),
        Track(binding::Position{}, TrackDataContainer(TrackValueKind::Vector3, {held(5), held(5), held(5)})));
    animation.add_track_with_binding(
        Binding(NodeHandle()),
        Track(binding::Scale{}, TrackDataContainer(TrackValueKind::Vector3, {held(1), held(1), held(1)})));
    // A real where a position belongs: logged, and the values after it still apply.
    animation.add_track_with_binding(
        Binding(kept), Track(binding::Position{}, TrackDataContainer(TrackValueKind::Real, {held(9)})));
    animation.add_track_with_binding(
        Binding(kept),
        Track(binding::Scale{}, TrackDataContainer(TrackValueKind::Vector3, {held(2), held(2), held(2)})));
    AnimationContainer animations;
    animations.add(std::move(animation));
    ASSERT_EQ(scene.add_player(std::move(animations)), player_handle);

    StdoutCapture capture;
    scene.step(0.1f);
    const std::string log = capture.take();
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "[ERROR]: Unable to apply position, because underlying type is not Vector3!\n"));
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "[ERROR]: Invalid node handle found for animation pose, most likely it means "
                         "that animation retargeting failed!\n"));
    EXPECT_EQ(scene.position(kept), glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(*scene.graph[kept].base().local_transform().local_scale(), glm::vec3(2.0f));
    EXPECT_EQ(scene.position(reused), glm::vec3(0.0f));
    EXPECT_EQ(scene.position(player_handle), glm::vec3(0.0f));
}

TEST(AnimationPlayerInScene, PropertyBindingsGoThroughReflection) {
    Scene scene;
    const NodeHandle lamp = scene.add("Lamp");
    Animation animation;
    animation.add_track_with_binding(
        Binding(lamp),
        Track(
            binding::Property{kelvane_core::sstorage::ImmutableString("base.local_transform.local_position"),
                              kelvane_animation::value::ValueType::Vector3F32},
            TrackDataContainer(TrackValueKind::Vector3, {held(4), held(5), held(6)})));
    AnimationContainer animations;
    animations.add(std::move(animation));
    scene.add_player(std::move(animations));
    StdoutCapture capture;
    scene.step(0.1f);
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(scene.position(lamp), glm::vec3(4.0f, 5.0f, 6.0f));
}

TEST(AnimationPlayerBuild, TakesTheHandleThePoolGivesNext) {
    struct Case {
        const char* what;
        graph::Graph (*make)();
        NodeHandle expected;
        bool becomes_root;
    };
    const Case cases[] = {
        {"empty pool", [] { return graph::Graph(); }, NodeHandle(0, 1), true},
        {"root only", [] { return graph::Graph::create(); }, NodeHandle(1, 1), false},
        {"slot freed last, generation plus one",
         [] {
             graph::Graph graph = graph::Graph::create();
             const NodeHandle a = graph.add_node(pivot::PivotBuilder(base::BaseBuilder()).build_node());
             const NodeHandle b = graph.add_node(pivot::PivotBuilder(base::BaseBuilder()).build_node());
             graph.remove_node(b);
             graph.remove_node(a);
             return graph;
         },
         NodeHandle(1, 2), false},
    };
    for (const Case& c : cases) {
        graph::Graph graph = c.make();
        const NodeHandle handle = AnimationPlayerBuilder(base::BaseBuilder().with_name("Anims")).build(graph);
        EXPECT_EQ(handle, c.expected) << c.what;
        ASSERT_TRUE(graph.is_valid_handle(handle)) << c.what;
        EXPECT_NE(graph[handle].cast<AnimationPlayer>(), nullptr) << c.what;
        EXPECT_EQ(graph[handle].base().name().text(), "Anims") << c.what;
        EXPECT_EQ(graph.root() == handle, c.becomes_root) << c.what;
    }
}

TEST(AnimationPlayerUpdate, HundredNodesAllocateNothingOnceWarm) {
    Nodes nodes;
    Animation animation;
    for (int i = 0; i < 100; ++i) {
        const NodeHandle node = nodes.add("Node");
        animation.add_track_with_binding(
            Binding(node),
            Track(binding::Position{}, TrackDataContainer(TrackValueKind::Vector3,
                                                          {held(1), held(2), held(static_cast<float>(i))})));
        animation.add_track_with_binding(
            Binding(node),
            Track(binding::Rotation{}, TrackDataContainer(TrackValueKind::UnitQuaternionEuler,
                                                          {held(0.1f), held(0.2f), held(0.3f)})));
    }
    animation.set_time_slice({0.0f, 1.0f});
    AnimationContainer animations;
    animations.add(std::move(animation));
    AnimationPlayer player =
        AnimationPlayerBuilder(base::BaseBuilder()).with_animations(std::move(animations)).build_player();
    for (int warm_up = 0; warm_up < 3; ++warm_up) player.play(0.016f, nodes);
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int frame = 0; frame < 30; ++frame) player.play(0.016f, nodes);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
}

TEST(AnimationPlayerSavedForm, KeepsSlotsGenerationsFreeStackAndAutoApply) {
    AnimationContainer animations;
    const auto a = animations.add(holding(NodeHandle(4, 2), 1.0f));
    const auto b = animations.add(holding(NodeHandle(5, 1), 2.0f));
    animations.add(holding(NodeHandle(6, 1), 3.0f));
    animations.pool.free(a);
    animations.pool.free(b);
    const auto reused = animations.add(holding(NodeHandle(7, 1), 4.0f));
    AnimationPlayer player = AnimationPlayerBuilder(base::BaseBuilder().with_name("Anims"))
                                 .with_animations(std::move(animations))
                                 .with_auto_apply(false)
                                 .build_player();
    kv::Visitor writer;
    ASSERT_TRUE(player.visit("Player", writer));
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes);
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader);
    reader->blackboard.register_object(resources());
    reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
    AnimationPlayer read;
    ASSERT_TRUE(read.visit("Player", *reader));
    EXPECT_FALSE(read.auto_apply);
    EXPECT_EQ(read.base.name().text(), "Anims");
    const auto& pool = read.animations->pool;
    ASSERT_EQ(pool.record_count(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pool.records()[i].generation, player.animations->pool.records()[i].generation) << i;
    }
    EXPECT_EQ(pool.free_stack(), player.animations->pool.free_stack());
    ASSERT_NE(read.animations->try_get(reused), nullptr);
    EXPECT_EQ(read.animations->try_get(reused)->track_bindings().begin()->second.target, NodeHandle(7, 1));
}

TEST(AnimationPlayerKind, RecipeSummaryAndComponents) {
    const node::GraphNodeConstructor recipe = AnimationPlayer::constructor();
    EXPECT_EQ(recipe.group, "Animation");
    EXPECT_EQ(recipe.assembly_name, "kelvane-impl");
    ASSERT_EQ(recipe.variants.size(), 1u);
    EXPECT_EQ(recipe.variants[0].name, "Animation Player");
    node::Node made = recipe.variants[0].constructor();
    const AnimationPlayer* player = made.cast<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->base.name().text(), "Animation Player");
    EXPECT_TRUE(player->auto_apply);
    EXPECT_TRUE(player->animations.is_modified());
    EXPECT_EQ(player->animations->alive_count(), 0u);
    EXPECT_THAT(made->summary(), ::testing::HasSubstr("Animation Player<animation::AnimationPlayer>"));
    EXPECT_EQ(made->id(), AnimationPlayer::type_uuid());
    EXPECT_EQ(recipe.make_default().cast<AnimationPlayer>()->auto_apply, true);

    namespace kr = kelvane_core::reflect;
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<AnimationPlayer>).ptr, player);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<decltype(player->animations)>).ptr,
              &player->animations);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<bool>).ptr, &player->auto_apply);
    EXPECT_EQ(made->query_component_ref(kr::type_id_of<float>).ptr, nullptr);
    EXPECT_EQ(kr::Ref::of(*player).type_name(), "kelvane_impl::scene::animation::AnimationPlayer");
}

}  // namespace
}  // namespace kelvane_impl::scene::animation
