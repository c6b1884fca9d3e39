// The graph seen through reflection: its six fields in order, the pool and
// the instance-id map behind them, and a reflected clone that is the graph's
// own one-to-one copy.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

namespace kr = kelvane_core::reflect;

TEST(GraphReflection, SixFieldsInOrderWithTheMapReadOnly) {
    Graph graph = Graph::create();
    const NodeHandle lamp =
        graph.add_node(pivot::PivotBuilder(base::BaseBuilder().with_name("Lamp")).build_node());
    const kr::Ref view = kr::Ref::of(graph);
    EXPECT_EQ(view.type_name(), "kelvane_impl::scene::graph::Graph");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");

    struct Expected {
        std::string name;
        std::string display_name;
        bool read_only;
        const void* address;
    };
    const std::vector<Expected> expected{
        {"pool", "Pool", false, &graph.pool()},
        {"user_data", "User Data", false, &graph.user_data},
        {"physics", "Physics", false, &graph.physics},
        {"physics2d", "Physics 2 D", false, &graph.physics2d},
        {"lightmap", "Lightmap", false, &graph.lightmap},
        {"instance_id_map", "Instance Id Map", true, &graph.instance_id_map()},
    };
    std::vector<Expected> listed;
    view.fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const kr::FieldRef& field : fields) {
            listed.push_back({std::string(field.name()), std::string(field.metadata->display_name),
                              field.metadata->read_only, field.value.ptr});
        }
    });
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name) << i;
        EXPECT_EQ(listed[i].display_name, expected[i].display_name) << i;
        EXPECT_EQ(listed[i].read_only, expected[i].read_only) << i;
        EXPECT_EQ(listed[i].address, expected[i].address) << i;
    }

    // The pool is an array of its records; the map holds both nodes' ids.
    std::uint64_t records = 0;
    std::string second;
    view.field("pool", [&](std::optional<kr::Ref> pool) {
        ASSERT_TRUE(pool.has_value());
        pool->as_array([&](std::optional<kr::ArrayRef> array) {
            ASSERT_TRUE(array.has_value());
            records = array->reflect_len();
            const std::optional<kr::Ref> node = array->reflect_index(lamp.index);
            ASSERT_TRUE(node.has_value());
            second = node->type_name();
        });
    });
    EXPECT_EQ(records, 2u);
    EXPECT_EQ(second, "kelvane_impl::scene::pivot::Pivot");
    std::uint64_t ids = 0;
    view.field("instance_id_map", [&](std::optional<kr::Ref> map) {
        ASSERT_TRUE(map.has_value());
        map->as_hash_map([&](std::optional<kr::HashMapRef> entries) {
            ASSERT_TRUE(entries.has_value());
            ids = entries->reflect_len();
        });
    });
    EXPECT_EQ(ids, 2u);
    // Fields the graph keeps to itself are not reachable by name.
    for (const char* hidden : {"root", "stack", "sound_context", "event_broadcaster", "message_sender"}) {
        bool found = true;
        view.field(hidden, [&](std::optional<kr::Ref> field) { found = field.has_value(); });
        EXPECT_FALSE(found) << hidden;
    }
    EXPECT_EQ(view.debug_text(), graph.debug());
}

TEST(GraphReflection, CloneIsTheGraphsOwnCopy) {
    Graph graph = Graph::create();
    const NodeHandle door = graph.add_node(probe_node("Door"));
    const NodeHandle hinge = graph.add_node(probe_node("Hinge"));
    graph.link_nodes(hinge, door);
    const NodeHandle gone = graph.add_node(probe_node("Gone"));
    graph.remove_node(gone);
    graph.physics.gravity = glm::vec3(0.0f, -3.0f, 0.0f);
    graph.update({0.0f, 0.0f}, 0.0f, GraphUpdateSwitches{});

    std::optional<kr::ReflectBox> boxed = kr::Ref::of(graph).try_clone_box();
    ASSERT_TRUE(boxed.has_value());
    auto cloned = kr::downcast<Graph>(std::move(*boxed));
    ASSERT_TRUE(cloned.has_value());
    Graph& copy = **cloned;

    EXPECT_EQ(copy.summary(), graph.summary());
    EXPECT_EQ(copy.root(), graph.root());
    EXPECT_EQ(copy[hinge].base().parent, door);
    EXPECT_FALSE(copy.is_valid_handle(gone));
    EXPECT_EQ(copy.physics.gravity, graph.physics.gravity);
    EXPECT_EQ(copy.instance_id_map().size(), graph.instance_id_map().size());

    // The copy is a graph of its own: its nodes post to its channels, and
    // what changes in it leaves the source alone.
    copy[hinge].base_mut().local_transform_mut().set_local_position(glm::vec3(4.0f, 0.0f, 0.0f));
    copy.update({0.0f, 0.0f}, 0.0f, GraphUpdateSwitches{});
    EXPECT_EQ(copy[hinge].base().global_transform[3], glm::vec4(4.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(graph[hinge].base().global_transform[3], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    copy.remove_node(door);
    EXPECT_TRUE(graph.is_valid_handle(hinge));
}

}  // namespace kelvane_impl::scene::graph::graph_tests
