// The order of a node's children while children leave it in any order:
// whatever side of the list a child is taken from, the others keep their
// places, and children added between removals go to the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_child_order_tests {

using graph_tests::probe_node;

// Which of the remaining children leaves next, given how many remain and the
// step number.
using Pick = std::size_t (*)(std::size_t remaining, std::size_t step);

TEST(GraphChildOrder, RemovalsFromAnyPlaceKeepTheOthersInOrder) {
    const struct {
        const char* name;
        Pick pick;
    } cases[] = {
        {"first each time", [](std::size_t, std::size_t) -> std::size_t { return 0; }},
        {"second each time (a chain built off the root)",
         [](std::size_t remaining, std::size_t) -> std::size_t { return remaining > 1 ? 1 : 0; }},
        {"last each time", [](std::size_t remaining, std::size_t) -> std::size_t { return remaining - 1; }},
        {"middle each time", [](std::size_t remaining, std::size_t) -> std::size_t { return remaining / 2; }},
        {"just before the middle",
         [](std::size_t remaining, std::size_t) -> std::size_t {
             return remaining > 1 ? remaining / 2 - 1 : 0;
         }},
        {"front and back in turn",
         [](std::size_t remaining, std::size_t step) -> std::size_t {
             return step % 2 == 0 ? 0 : remaining - 1;
         }},
        {"scattered",
         [](std::size_t remaining, std::size_t step) -> std::size_t {
             return (step * 7919 + 13) % remaining;
         }},
    };
    constexpr std::size_t count = 41;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph = Graph::create();
        const NodeHandle parent = graph.add_node(probe_node("Parent"));
        std::vector<NodeHandle> expected;
        for (std::size_t i = 0; i < count; ++i) {
            const NodeHandle child = graph.add_node(probe_node("Child"));
            graph.link_nodes(child, parent);
            expected.push_back(child);
        }
        ASSERT_EQ(graph[parent].base().children, expected);
        for (std::size_t step = 0; !expected.empty(); ++step) {
            const auto at = expected.begin() + static_cast<std::ptrdiff_t>(c.pick(expected.size(), step));
            const NodeHandle leaving = *at;
            expected.erase(at);
            graph.isolate_node(leaving);
            // Every third removal a newcomer joins at the end, over whatever
            // room the removals left at the front.
            if (step % 3 == 2 && step < count) {
                const NodeHandle newcomer = graph.add_node(probe_node("Newcomer"));
                graph.link_nodes(newcomer, parent);
                expected.push_back(newcomer);
            }
            ASSERT_EQ(graph[parent].base().children, expected) << "after step " << step;
            ASSERT_EQ(graph[parent].base().children.size(), expected.size());
            ASSERT_TRUE(graph[leaving].base().parent.is_none());
        }
        EXPECT_TRUE(graph[parent].base().children.empty());
    }
}

TEST(GraphChildOrder, TakingAChildOutPointsAtTheOneAfterIt) {
    for (std::size_t at = 0; at < 6; ++at) {
        SCOPED_TRACE(at);
        base::ChildList children{NodeHandle(1, 1), NodeHandle(2, 1), NodeHandle(3, 1),
                                 NodeHandle(4, 1), NodeHandle(5, 1), NodeHandle(6, 1)};
        std::vector<NodeHandle> expected(children.begin(), children.end());
        const auto next = children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(children, expected);
        EXPECT_EQ(static_cast<std::size_t>(next - children.begin()), at);
        if (at < expected.size()) {
            EXPECT_EQ(*next, expected[at]);
        } else {
            EXPECT_EQ(next, children.end());
        }
        EXPECT_EQ(std::vector<NodeHandle>(children.rbegin(), children.rend()),
                  std::vector<NodeHandle>(expected.rbegin(), expected.rend()));
    }
}

}  // namespace kelvane_impl::scene::graph::graph_child_order_tests
