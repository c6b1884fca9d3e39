// The graph's change count: every way to change the graph or its nodes
// makes it grow, reading leaves it where it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/reflect/path.hpp"
#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_tests {
namespace {

using GraphStep = std::function<void(Graph&, NodeHandle, NodeHandle)>;

// A root with two pivots, A (holding one script) and B.
struct CountedGraph {
    Graph graph = Graph::create();
    NodeHandle a;
    NodeHandle b;

    CountedGraph() {
        std::vector<base::ScriptRecord> records;
        records.emplace_back(script::Script(std::make_unique<NoteScript>()));
        a = pivot::PivotBuilder(base::BaseBuilder().with_name("A").with_scripts(std::move(records)))
                .build(graph);
        b = pivot::PivotBuilder(base::BaseBuilder().with_name("B")).build(graph);
        graph.update({1, 1}, 0.0f, {});
    }
};

TEST(GraphChangeCount, GrowsWithEveryWayToChangeTheGraph) {
    const std::vector<std::pair<std::string, GraphStep>> changes{
        {"a node reached through the index", [](Graph& g, NodeHandle a, NodeHandle) { (void)g[a]; }},
        {"a node reached through try_get_mut",
         [](Graph& g, NodeHandle a, NodeHandle) { (void)g.try_get_mut(a); }},
        {"the pool reached for change", [](Graph& g, NodeHandle, NodeHandle) { (void)g.pool_mut(); }},
        {"a node's scripts reached through a reflected path",
         [](Graph& g, NodeHandle a, NodeHandle) {
             using namespace kelvane_core::reflect;
             resolve_path_mut(
                 Mut::of(g), fmt::format("pool[{}].base.scripts", a.index),
                 [](std::expected<Mut, ReflectPathError> found) { ASSERT_TRUE(found.has_value()); });
         }},
        {"a node added",
         [](Graph& g, NodeHandle, NodeHandle) {
             pivot::PivotBuilder(base::BaseBuilder().with_name("C")).build(g);
         }},
        {"a node linked under another", [](Graph& g, NodeHandle a, NodeHandle b) { g.link_nodes(b, a); }},
        {"a node detached", [](Graph& g, NodeHandle a, NodeHandle) { g.isolate_node(a); }},
        {"a node removed", [](Graph& g, NodeHandle a, NodeHandle) { g.remove_node(a); }},
        {"the graph updated",
         [](Graph& g, NodeHandle, NodeHandle) {
             g.update({1, 1}, 0.1f, {});
         }},
        {"a paused graph updated",
         [](Graph& g, NodeHandle, NodeHandle) {
             GraphUpdateSwitches paused;
             paused.paused = true;
             g.update({1, 1}, 0.1f, paused);
         }},
        {"node messages processed", [](Graph& g, NodeHandle, NodeHandle) { g.process_node_messages(); }},
        {"one node updated",
         [](Graph& g, NodeHandle a, NodeHandle) {
             g.update_node(a, {1, 1}, 0.1f, true);
         }},
        {"a subtree's hierarchy recomputed",
         [](Graph& g, NodeHandle a, NodeHandle) { g.update_hierarchical_data_for(a); }},
        {"the graph resolved", [](Graph& g, NodeHandle, NodeHandle) { g.resolve(); }},
        {"another graph moved into it", [](Graph& g, NodeHandle, NodeHandle) { g = Graph::create(); }},
        {"the graph moved out", [](Graph& g, NodeHandle, NodeHandle) { Graph taken(std::move(g)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        CountedGraph counted;
        const std::uint64_t before = counted.graph.change_count();
        change(counted.graph, counted.a, counted.b);
        EXPECT_GT(counted.graph.change_count(), before);
    }
}

TEST(GraphChangeCount, TakingANodeOutPuttingItBackOrForgettingItGrowIt) {
    for (const bool put_back : {true, false}) {
        SCOPED_TRACE(put_back ? "put back" : "forgotten");
        CountedGraph counted;
        const std::uint64_t before_taking = counted.graph.change_count();
        auto [ticket, node] = counted.graph.take_reserved(counted.a);
        EXPECT_GT(counted.graph.change_count(), before_taking);
        const std::uint64_t before = counted.graph.change_count();
        if (put_back) {
            counted.graph.put_back_reserved(std::move(ticket), std::move(node));
        } else {
            counted.graph.forget_reserved(std::move(ticket));
        }
        EXPECT_GT(counted.graph.change_count(), before);
    }
}

TEST(GraphChangeCount, AGraphMovedInCountsPastBothGraphs) {
    CountedGraph busy;
    for (int i = 0; i < 5; ++i) (void)busy.graph.pool_mut();
    CountedGraph quiet;
    const std::uint64_t highest = std::max(busy.graph.change_count(), quiet.graph.change_count());
    quiet.graph = std::move(busy.graph);
    EXPECT_GT(quiet.graph.change_count(), highest);
}

TEST(GraphChangeCount, ReadingLeavesItWhereItWas) {
    const std::vector<std::pair<std::string, std::function<void(const Graph&, NodeHandle)>>> reads{
        {"lookups",
         [](const Graph& g, NodeHandle a) {
             EXPECT_TRUE(g.is_valid_handle(a));
             EXPECT_NE(g.try_get(a), nullptr);
             EXPECT_EQ(g[a].base().scripts.size(), 1u);
             EXPECT_EQ(g.pool().alive_count(), 3u);
         }},
        {"a search",
         [](const Graph& g, NodeHandle a) {
             EXPECT_EQ(g.find(g.root(), [](const node::Node& n) { return n.base().name().text() == "A"; }),
                       a);
         }},
        {"texts and transforms",
         [](const Graph& g, NodeHandle a) {
             EXPECT_FALSE(g.summary().empty());
             EXPECT_EQ(g.global_transform_no_scale(a), glm::mat4(1.0f));
         }},
        {"a copy", [](const Graph& g, NodeHandle) { EXPECT_EQ(g.clone().node_count(), 3u); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        CountedGraph counted;
        const std::uint64_t before = counted.graph.change_count();
        read(counted.graph, counted.a);
        EXPECT_EQ(counted.graph.change_count(), before);
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::graph::graph_tests
