// The graph's hierarchy by example: the root, adding at chosen handles,
// adoption, linking, isolating, removal with its events, instance ids, the
// summary and the rulings on the root and on loops.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

using kelvane_core::sync::unbounded_channel;

std::vector<std::uint32_t> free_stack_of(const Graph& graph) {
    return graph.pool().free_stack();
}

// g++ 12 sees the script the variant may hold as uninitialised once the
// receive is inlined here (it never is: only initialise requests are sent).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::vector<NodeHandle> drain_initialise_requests(Graph& graph, std::vector<std::size_t>& indices) {
    std::vector<NodeHandle> handles;
    while (auto message = graph.script_message_receiver().try_recv()) {
        const auto* init = std::get_if<base::node_script_message::InitializeScript>(&*message);
        if (init == nullptr) {
            ADD_FAILURE() << "only initialise requests are sent";
            continue;
        }
        handles.push_back(init->handle);
        indices.push_back(init->script_index);
    }
    return handles;
}
#pragma GCC diagnostic pop

TEST(GraphHierarchy, ANewGraphHasItsRootAtZeroOne) {
    Graph graph = Graph::create();
    EXPECT_EQ(graph.root(), NodeHandle(0, 1));
    EXPECT_EQ(graph[graph.root()].base().name().text(), "SceneRoot");
    EXPECT_NE(graph[graph.root()].cast<pivot::Pivot>(), nullptr);
    EXPECT_EQ(graph.instance_id_map().at(graph[graph.root()].base().instance_id), graph.root());
    const NodeHandle door = pivot::PivotBuilder(base::BaseBuilder().with_name("Door")).build(graph);
    EXPECT_EQ(door, NodeHandle(1, 1));
    EXPECT_EQ(graph[door].base().parent, graph.root());
    EXPECT_EQ(graph.performance_statistics.sync_time.count(), 0);
    EXPECT_FALSE(graph.lightmap.has_value());
    Graph empty;
    EXPECT_TRUE(empty.root().is_none());
    EXPECT_EQ(empty.pool().record_count(), 0u);
}

TEST(GraphHierarchy, HandlesTheNodesTake) {
    const struct {
        const char* name;
        // Slots made before the addition: each occupied (true) or vacant (false) with its generation.
        std::vector<std::pair<bool, std::uint32_t>> slots;
        NodeHandle wanted;
        NodeHandle given;
        std::vector<std::uint32_t> free_stack_after;
    } cases[] = {
        {"generation 0 into a vacant slot of generation 4", {{true, 1}, {false, 4}}, {1, 0}, {1, 5}, {}},
        {"generation 0 into a new slot", {{true, 1}}, {1, 0}, {1, 1}, {}},
        {"a chosen generation is kept", {{true, 1}, {false, 4}}, {1, 9}, {1, 9}, {}},
        {"past the end leaves gaps of generation 1",
         {{true, 1}, {true, 1}, {true, 1}, {true, 1}, {true, 1}},
         {7, 1},
         {7, 1},
         {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph;
        for (std::uint32_t i = 0; i < c.slots.size(); ++i) {
            const NodeHandle at =
                graph.add_node_at_handle(probe_node("slot"), NodeHandle(i, c.slots[i].second));
            if (!c.slots[i].first) graph.remove_node(at);
        }
        EXPECT_EQ(graph.add_node_at_handle(probe_node("new"), c.wanted), c.given);
        EXPECT_EQ(free_stack_of(graph), c.free_stack_after);
    }
    // After the gaps, the next plain addition takes the top of the free stack.
    Graph graph = Graph::create();
    for (int i = 0; i < 4; ++i) graph.add_node(probe_node("filler"));
    graph.add_node_at_handle(probe_node("far"), NodeHandle(7, 1));
    EXPECT_EQ(graph.pool().records()[5].generation, 1u);
    EXPECT_EQ(graph.pool().records()[6].generation, 1u);
    EXPECT_EQ(graph.add_node(probe_node("next")), NodeHandle(6, 2));
}

TEST(GraphHierarchy, AnOccupiedOrInvalidHandleStops) {
    Graph graph = Graph::create();
    const NodeHandle a = graph.add_node(probe_node("A"));
    EXPECT_EQ(common::testing::panic_text([&] { graph.add_node_at_handle(probe_node("B"), a); }),
              "The handle must be valid!");
    EXPECT_EQ(common::testing::panic_text([&] { graph.link_nodes(NodeHandle(9, 1), a); }),
              "The handle must be valid!");
    EXPECT_EQ(common::testing::panic_text([&] { graph.remove_node(NodeHandle(1, 2)); }),
              "The handle must be valid!");
    EXPECT_EQ(common::testing::panic_text([&] { graph.add_node(probe_node("C", {NodeHandle(8, 1)})); }),
              "The handle must be valid!");
    EXPECT_EQ(common::testing::panic_text([&] { (void)graph[NodeHandle(0, 2)]; }),
              "The handle must be valid!");
    ASSERT_FALSE(graph.try_borrow(NodeHandle(0, 2)).has_value());
    EXPECT_EQ(graph.try_borrow(NodeHandle(0, 2)).error(), kelvane_core::pool::PoolError::stale_generation(2));
}

TEST(GraphHierarchy, AddingLinksUnderTheRootAndAdoptsNamedChildrenInOrder) {
    Graph graph = Graph::create();
    auto [sender, events] = unbounded_channel<GraphEvent>();
    graph.event_broadcaster.subscribe(sender);
    const NodeHandle a = graph.add_node(probe_node("A"));
    const NodeHandle b = graph.add_node(probe_node("B"));
    EXPECT_EQ(graph[graph.root()].base().children, (std::vector<NodeHandle>{a, b}));
    EXPECT_EQ(graph[a].base().parent, graph.root());
    const int a_unlinks = probe_at(graph, a).calls->unlinked;
    const int b_unlinks = probe_at(graph, b).calls->unlinked;

    const NodeHandle parent = graph.add_node(probe_node("Parent", {a, b}));
    EXPECT_EQ(graph[parent].base().children, (std::vector<NodeHandle>{a, b}));
    EXPECT_EQ(graph[a].base().parent, parent);
    EXPECT_EQ(graph[b].base().parent, parent);
    EXPECT_EQ(graph[graph.root()].base().children, (std::vector<NodeHandle>{parent}));
    EXPECT_EQ(probe_at(graph, a).calls->unlinked, a_unlinks + 1);
    EXPECT_EQ(probe_at(graph, b).calls->unlinked, b_unlinks + 1);
    EXPECT_EQ(drain_events(events),
              (std::vector<GraphEvent>{
                  {a, GraphEventKind::Added}, {b, GraphEventKind::Added}, {parent, GraphEventKind::Added}}));

    // Linking to the current parent moves to the end.
    graph.link_nodes(a, parent);
    EXPECT_EQ(graph[parent].base().children, (std::vector<NodeHandle>{b, a}));
    // Isolating detaches, the node stays.
    graph.isolate_node(b);
    EXPECT_TRUE(graph[b].base().parent.is_none());
    EXPECT_EQ(graph[parent].base().children, (std::vector<NodeHandle>{a}));
    EXPECT_TRUE(graph.is_valid_handle(b));
}

TEST(GraphHierarchy, AddingQueuesScriptRequestsAndConnectionMessages) {
    Graph graph = Graph::create();
    std::vector<base::ScriptRecord> scripts;
    scripts.emplace_back(script::Script(std::make_unique<NoteScript>()));
    scripts.emplace_back();
    const NodeHandle handle = graph.add_node(
        node::Node(Probe(base::BaseBuilder().with_name("S").with_scripts(std::move(scripts)).build_base())));
    std::vector<std::size_t> requested;
    for (const NodeHandle asked : drain_initialise_requests(graph, requested)) EXPECT_EQ(asked, handle);
    EXPECT_EQ(requested, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(graph[handle].base().self_handle, handle);
}

TEST(GraphHierarchy, RemovalGoesParentFirstAndChildrenLastToFirst) {
    Graph graph = Graph::create();
    const NodeHandle a1 = graph.add_node(probe_node("A1"));
    const NodeHandle a = graph.add_node(probe_node("A", {a1}));
    const NodeHandle b1 = graph.add_node(probe_node("B1"));
    const NodeHandle b = graph.add_node(probe_node("B", {b1}));
    const NodeHandle top = graph.add_node(probe_node("Top", {a, b}));
    const auto removed_calls = probe_at(graph, a1).calls;
    auto [sender, events] = unbounded_channel<GraphEvent>();
    graph.event_broadcaster.subscribe(sender);

    graph.remove_node(top);
    EXPECT_EQ(drain_events(events), (std::vector<GraphEvent>{{top, GraphEventKind::Removed},
                                                             {b, GraphEventKind::Removed},
                                                             {b1, GraphEventKind::Removed},
                                                             {a, GraphEventKind::Removed},
                                                             {a1, GraphEventKind::Removed}}));
    EXPECT_EQ(removed_calls->removed, 1);
    EXPECT_TRUE(graph[graph.root()].base().children.empty());
    EXPECT_EQ(graph.node_count(), 1u);
    EXPECT_EQ(graph.instance_id_map().size(), 1u);

    // The slot removed last is taken next, one generation on; old handles
    // stay invalid after the reuse.
    const NodeHandle reused = graph.add_node(probe_node("Again"));
    EXPECT_EQ(reused, NodeHandle(a1.index, a1.generation + 1));
    EXPECT_FALSE(graph.is_valid_handle(a1));
    EXPECT_EQ(graph.try_get(a1), nullptr);
}

TEST(GraphHierarchy, ADroppedSubscriberIsForgotten) {
    Graph graph = Graph::create();
    {
        auto [sender, events] = unbounded_channel<GraphEvent>();
        graph.event_broadcaster.subscribe(sender);
    }
    graph.add_node(probe_node("A"));
    EXPECT_EQ(graph.event_broadcaster.subscriber_count(), 0u);
}

TEST(GraphHierarchy, InstanceIdsNameTheNodeAddedLast) {
    Graph graph = Graph::create();
    const NodeHandle first = graph.add_node(probe_node("First"));
    const base::SceneNodeId id = graph[first].base().instance_id;
    const NodeHandle second = graph.add_node(node::Node(graph[first]));  // a copy keeps the id
    EXPECT_EQ(graph.instance_id_map().at(id), second);
    // Removing the node the entry no longer names keeps the entry.
    graph.remove_node(first);
    EXPECT_EQ(graph.instance_id_map().at(id), second);
    graph.remove_node(second);
    EXPECT_FALSE(graph.instance_id_map().contains(id));
}

TEST(GraphHierarchy, Rulings) {
    {
        SCOPED_TRACE("removing the root leaves no root; the next node added is the root");
        Graph graph = Graph::create();
        graph.add_node(probe_node("Child"));
        graph.remove_node(graph.root());
        EXPECT_TRUE(graph.root().is_none());
        EXPECT_EQ(graph.node_count(), 0u);
        const NodeHandle next = graph.add_node(probe_node("New root"));
        EXPECT_EQ(graph.root(), next);
        EXPECT_TRUE(graph[next].base().parent.is_none());
    }
    {
        SCOPED_TRACE("linking under a descendant stops");
        Graph graph = Graph::create();
        graph.add_node(probe_node("One"));
        const NodeHandle x = graph.add_node(probe_node("X"));
        const NodeHandle c3 = graph.add_node(probe_node("C3"));
        const NodeHandle c4 = graph.add_node(probe_node("C4"));
        const NodeHandle c5 = graph.add_node(probe_node("C5"));
        graph.link_nodes(c3, x);
        graph.link_nodes(c4, c3);
        graph.link_nodes(c5, c4);
        ASSERT_EQ(x, NodeHandle(2, 1));
        ASSERT_EQ(c5, NodeHandle(5, 1));
        EXPECT_EQ(common::testing::panic_text([&] { graph.link_nodes(x, c5); }),
                  "A node cannot be linked under its own descendant: 2:1 under 5:1.");
        EXPECT_EQ(common::testing::panic_text([&] { graph.link_nodes(x, x); }),
                  "A node cannot be linked under its own descendant: 2:1 under 2:1.");
        EXPECT_EQ(graph[c5].base().parent, c4);
    }
    {
        SCOPED_TRACE("every loop is found, whichever walk ends first");
        // A chain root → a0 → … → a5 and a bushy subtree b → {b0, b1 → {b2, b3}}.
        Graph graph = Graph::create();
        std::vector<NodeHandle> a{graph.add_node(probe_node("a0"))};
        for (int i = 1; i < 6; ++i) {
            a.push_back(graph.add_node(probe_node("a")));
            graph.link_nodes(a.back(), a[a.size() - 2]);
        }
        const NodeHandle b = graph.add_node(probe_node("b"));
        const NodeHandle b0 = graph.add_node(probe_node("b0"));
        const NodeHandle b1 = graph.add_node(probe_node("b1"));
        const NodeHandle b2 = graph.add_node(probe_node("b2"));
        const NodeHandle b3 = graph.add_node(probe_node("b3"));
        graph.link_nodes(b0, b);
        graph.link_nodes(b1, b);
        graph.link_nodes(b2, b1);
        graph.link_nodes(b3, b1);
        const struct {
            NodeHandle child, parent;
            bool loop;
        } cases[] = {
            {a[0], a[5], true},                       // the deepest node under the chain's top
            {a[2], a[3], true},                       // a node under its own child
            {a[1], a[4], true}, {b, b3, true},        // under a leaf of a bushy subtree
            {b1, b2, true},     {a[5], a[0], false},  // a leaf moved up its own chain
            {b, a[5], false},                         // a subtree under the end of another chain
            {a[3], b2, false},                        // a chain's lower half under a leaf
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} under {}", c.child, c.parent));
            if (c.loop) {
                EXPECT_EQ(common::testing::panic_text([&] { graph.link_nodes(c.child, c.parent); }),
                          fmt::format("A node cannot be linked under its own descendant: {} under {}.",
                                      c.child, c.parent));
            } else {
                graph.link_nodes(c.child, c.parent);
                EXPECT_EQ(graph[c.child].base().parent, c.parent);
                EXPECT_EQ(graph[c.parent].base().children.back(), c.child);
            }
        }
        // Every node still reaches the root.
        for (const NodeHandle start : {a[0], a[5], b, b3, a[3]}) {
            NodeHandle up = start;
            for (int steps = 0; steps < 32 && up != graph.root(); ++steps) up = graph[up].base().parent;
            EXPECT_EQ(up, graph.root());
        }
    }
}

TEST(GraphHierarchy, FindAndTransformsWithoutScale) {
    Graph graph = Graph::create();
    const NodeHandle child = graph.add_node(probe_node("Child"));
    const NodeHandle parent = graph.add_node(probe_node("Parent", {child}));
    graph[parent].base_mut().local_transform_mut().set_local_position({1, 0, 0}).set_local_scale({2, 2, 2});
    graph[child].base_mut().local_transform_mut().set_local_position({0, 1, 0}).set_local_scale({3, 3, 3});
    EXPECT_EQ(graph.find(graph.root(), [](const node::Node& n) { return n.base().name().text() == "Child"; }),
              child);
    EXPECT_EQ(graph.find(parent, [](const node::Node& n) { return n.base().name().text() == "Nobody"; }),
              std::nullopt);
    const glm::mat4 no_scale = graph.global_transform_no_scale(child);
    EXPECT_EQ(glm::vec3(no_scale[3]), glm::vec3(1, 1, 0));
    EXPECT_EQ(glm::vec3(no_scale[0]), glm::vec3(1, 0, 0));
    const glm::mat4 rigid = isometric_global_transform(graph.pool(), child);
    EXPECT_EQ(glm::vec3(rigid[3]), glm::vec3(1, 1, 0));
    graph.update_hierarchical_data_for(graph.root());
    EXPECT_EQ(glm::vec3(graph[child].base().global_transform[3]), glm::vec3(1, 2, 0));
}

TEST(GraphHierarchy, SummaryShowsNodesScriptsAndMissingNodes) {
    Graph graph = Graph::create();
    script::Script script(std::make_unique<NoteScript>());
    script.initialized = true;
    script.started = true;
    const std::string script_text = script.debug();
    std::vector<base::ScriptRecord> records;
    records.emplace_back(std::move(script));
    graph[graph.root()].base_mut().scripts = std::move(records);
    graph[graph.root()].base_mut().scripts[0].script->initialized = true;
    graph[graph.root()].base_mut().scripts[0].script->started = true;
    const NodeHandle child = graph.add_node(probe_node("Child"));
    EXPECT_EQ(graph.summary(), "0:1 SceneRoot<pivot::Pivot> 1 child 1 scripts\n  + Script: init start " +
                                   script_text + "\n  1:1 Child<probe::Probe>\n");
    std::string missing;
    graph.recursive_summary(1, NodeHandle(4, 2), missing);
    EXPECT_EQ(missing, "  4:2: Failed to get\n");
    EXPECT_NE(graph.debug().find("GraphEventBroadcaster has 0 senders."), std::string::npos);
    (void)child;
}

}  // namespace kelvane_impl::scene::graph::graph_tests
