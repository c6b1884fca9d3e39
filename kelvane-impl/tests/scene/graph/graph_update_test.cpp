// The graph's per-frame update by example: coalesced subtree passes,
// inherited visibility, lifetimes, pausing, the physics switches, and a
// chain far deeper than any call stack.

#include <gtest/gtest.h>

#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

constexpr glm::vec2 update_frame{640.0f, 480.0f};

GraphUpdateSwitches switches_with(void (*change)(GraphUpdateSwitches&)) {
    GraphUpdateSwitches switches;
    change(switches);
    return switches;
}

TEST(GraphUpdate, AParentAndChildMovedInOneStepAreComputedOnce) {
    for (const bool child_first : {false, true}) {
        SCOPED_TRACE(child_first ? "child's message first" : "parent's message first");
        Graph graph = Graph::create();
        const NodeHandle child = graph.add_node(probe_node("Child"));
        const NodeHandle parent = graph.add_node(probe_node("Parent", {child}));
        graph.update(update_frame, 0.0f, GraphUpdateSwitches{});
        *probe_at(graph, child).calls = ProbeCalls{};
        *probe_at(graph, parent).calls = ProbeCalls{};

        auto move_parent = [&] {
            graph[parent].base_mut().local_transform_mut().set_local_position({1, 0, 0});
        };
        auto move_child = [&] {
            graph[child].base_mut().local_transform_mut().set_local_position({0, 2, 0});
        };
        if (child_first) {
            move_child();
            move_parent();
        } else {
            move_parent();
            move_child();
        }
        graph.process_node_messages();
        EXPECT_EQ(probe_at(graph, child).calls->global_changed, 1);
        EXPECT_EQ(probe_at(graph, parent).calls->global_changed, 1);
        EXPECT_EQ(probe_at(graph, child).calls->local_changed + probe_at(graph, parent).calls->local_changed,
                  2);
        EXPECT_EQ(glm::vec3(graph[child].base().global_transform[3]), glm::vec3(1, 2, 0));
    }
}

TEST(GraphUpdate, AHiddenOrDisabledParentCoversItsChildUntilRestored) {
    Graph graph = Graph::create();
    const NodeHandle child = graph.add_node(probe_node("Child"));
    const NodeHandle parent = graph.add_node(probe_node("Parent", {child}));
    graph[parent].base_mut().set_visibility(false);
    graph[parent].base_mut().set_enabled(false);
    graph.update(update_frame, 0.0f, GraphUpdateSwitches{});
    EXPECT_TRUE(graph[child].base().visibility());
    EXPECT_FALSE(graph[child].base().global_visibility);
    EXPECT_FALSE(graph[child].base().global_enabled);
    EXPECT_EQ(probe_at(graph, child).calls->updated, 0);

    graph[parent].base_mut().set_visibility(true);
    graph[parent].base_mut().set_enabled(true);
    graph.update(update_frame, 0.0f, GraphUpdateSwitches{});
    EXPECT_TRUE(graph[child].base().global_visibility);
    EXPECT_TRUE(graph[child].base().global_enabled);
    EXPECT_EQ(probe_at(graph, child).calls->updated, 1);
}

TEST(GraphUpdate, LifetimesAndDeadNodes) {
    const struct {
        const char* name;
        GraphUpdateSwitches switches;
        bool disabled;
        bool reports_dead;
        int updates_until_gone;  // 0: never within four updates
    } cases[] = {
        {"runs out on the second update", {}, false, false, 2},
        {"never with removal off", switches_with([](auto& s) { s.delete_dead_nodes = false; }), false, false,
         0},
        {"never while disabled", {}, true, false, 0},
        {"a disabled node that reports itself dead goes", {}, true, true, 1},
        {"a dead node stays with removal off", switches_with([](auto& s) { s.delete_dead_nodes = false; }),
         false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph = Graph::create();
        const NodeHandle leaf = graph.add_node(probe_node("Leaf"));
        node::Node mortal(Probe(
            base::BaseBuilder().with_name("Mortal").with_lifetime(0.5f).with_children({leaf}).build_base()));
        const NodeHandle handle = graph.add_node(std::move(mortal));
        probe_at(graph, handle).alive = !c.reports_dead;
        if (c.disabled) graph[handle].base_mut().set_enabled(false);
        int gone_after = 0;
        for (int step = 1; step <= 4 && gone_after == 0; ++step) {
            graph.update(update_frame, 0.25f, c.switches);
            if (!graph.is_valid_handle(handle)) gone_after = step;
        }
        EXPECT_EQ(gone_after, c.updates_until_gone);
        EXPECT_EQ(graph.is_valid_handle(leaf), c.updates_until_gone == 0);
        if (graph.is_valid_handle(handle) && !c.disabled && !c.switches.delete_dead_nodes) {
            EXPECT_EQ(*graph[handle].base().lifetime, 0.5f);
        }
    }
}

TEST(GraphUpdate, PausedChangesNothingButTheSound) {
    Graph graph = Graph::create();
    const NodeHandle node = graph.add_node(probe_node("Node"));
    graph[node].base_mut().local_transform_mut().set_local_position({3, 0, 0});
    graph.performance_statistics.sync_time = std::chrono::nanoseconds(77);
    graph.update(update_frame, 0.1f, switches_with([](auto& s) { s.paused = true; }));
    EXPECT_TRUE(graph.sound_context.native.state()->paused);
    EXPECT_EQ(probe_at(graph, node).calls->updated, 0);
    EXPECT_EQ(probe_at(graph, node).calls->synced, 0);
    EXPECT_EQ(probe_at(graph, node).calls->local_changed, 0);
    EXPECT_EQ(graph.performance_statistics.sync_time.count(), 77);
    EXPECT_EQ(glm::vec3(graph[node].base().global_transform[3]), glm::vec3(0, 0, 0));

    graph.update(update_frame, 0.1f, GraphUpdateSwitches{});
    EXPECT_FALSE(graph.sound_context.native.state()->paused);
    EXPECT_EQ(glm::vec3(graph[node].base().global_transform[3]), glm::vec3(3, 0, 0));
    EXPECT_EQ(probe_at(graph, node).calls->updated, 1);
    EXPECT_EQ(probe_at(graph, node).calls->synced, 1);
}

TEST(GraphUpdate, ANodeSubsetLimitsTheNodeUpdates) {
    Graph graph = Graph::create();
    const NodeHandle a = graph.add_node(probe_node("A"));
    const NodeHandle b = graph.add_node(probe_node("B"));
    GraphUpdateSwitches switches;
    switches.node_subset.emplace({b, NodeHandle(40, 1)});
    graph.update(update_frame, 0.1f, switches);
    EXPECT_EQ(probe_at(graph, a).calls->updated, 0);
    EXPECT_EQ(probe_at(graph, b).calls->updated, 1);
    EXPECT_EQ(probe_at(graph, a).calls->synced, 1);
}

TEST(GraphUpdate, MessagesForRemovedNodesMarkNothing) {
    Graph graph = Graph::create();
    const NodeHandle gone = graph.add_node(probe_node("Gone"));
    graph.remove_node(gone);
    const NodeHandle taker = graph.add_node(node::Node(
        Probe(base::BaseBuilder()
                  .with_name("Taker")
                  .with_local_transform(transform::TransformBuilder().with_local_position({1, 2, 3}).build())
                  .build_base())));
    ASSERT_EQ(taker.index, gone.index);
    graph.update(update_frame, 0.0f, GraphUpdateSwitches{});
    EXPECT_EQ(glm::vec3(graph[taker].base().global_transform[3]), glm::vec3(1, 2, 3));
}

TEST(GraphUpdate, TheWorldsStepOnlyWithTheirSwitches) {
    const struct {
        const char* name;
        GraphUpdateSwitches switches;
        bool steps3;
        bool steps2;
    } cases[] = {
        {"both", {}, true, true},
        {"3D off", switches_with([](auto& s) { s.physics = false; }), false, true},
        {"2D off", switches_with([](auto& s) { s.physics2d = false; }), true, false},
        {"time frozen: a step by 0", switches_with([](auto& s) { s.physics_dt = false; }), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph = Graph::create();
        const auto body = graph.physics.bodies().insert({});
        const auto body2d = graph.physics2d.bodies().insert({});
        const std::chrono::nanoseconds marker(123456789);
        graph.performance_statistics.physics.step_time = marker;
        graph.performance_statistics.physics2d.step_time = marker;
        graph.update(update_frame, 1.0f / 60.0f, c.switches);
        EXPECT_EQ(graph.performance_statistics.physics.step_time != marker, c.steps3);
        EXPECT_EQ(graph.performance_statistics.physics2d.step_time != marker, c.steps2);
        if (c.steps3) {
            EXPECT_EQ(graph.performance_statistics.physics.step_time,
                      graph.physics.performance_statistics.step_time);
        }
        if (c.steps2) {
            EXPECT_EQ(graph.performance_statistics.physics2d.step_time,
                      graph.physics2d.performance_statistics.step_time);
        }
        // A body falls only in a world that stepped with time running.
        EXPECT_EQ(graph.physics.bodies().get(body)->lin_vel().y < 0.0f, c.steps3 && c.switches.physics_dt);
        EXPECT_EQ(graph.physics2d.bodies().get(body2d)->lin_vel().y < 0.0f,
                  c.steps2 && c.switches.physics_dt);
    }
}

TEST(GraphDeepChain, AHundredThousandLevelsUpdateCopyAndGo) {
    constexpr int depth = 100000;
    Graph graph = Graph::create();
    // Built from the leaf up: each new node adopts the one before.
    NodeHandle below = graph.add_node(probe_node("Level"));
    const NodeHandle leaf = below;
    for (int level = 1; level < depth; ++level) {
        node::Node next =
            pivot::PivotBuilder(base::BaseBuilder().with_name("Level").with_children({below})).build_node();
        next.base_mut().local_transform_mut().set_local_position({0, 1, 0});
        below = graph.add_node(std::move(next));
    }
    const NodeHandle top = below;
    graph.update(update_frame, 0.0f, GraphUpdateSwitches{});
    EXPECT_FLOAT_EQ(graph[leaf].base().global_transform[3].y, static_cast<float>(depth - 1));
    EXPECT_FLOAT_EQ(graph.global_transform_no_scale(leaf)[3].y, static_cast<float>(depth - 1));

    Graph copy = graph.clone();
    EXPECT_EQ(copy.node_count(), graph.node_count());
    EXPECT_EQ(copy[leaf].base().parent, graph[leaf].base().parent);
    std::string summary;
    graph.recursive_summary(0, leaf, summary);
    EXPECT_EQ(summary.substr(0, 4), "1:1 ");

    graph.remove_node(top);
    EXPECT_EQ(graph.node_count(), 1u);
    EXPECT_FALSE(graph.is_valid_handle(leaf));
}

}  // namespace kelvane_impl::scene::graph::graph_tests
