// Copies of graphs and subtrees: the one-to-one graph copy, prefab
// instantiation, and the rewrite of the handles the copies hold.

#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"
#include "kelvane-impl/tests/scene/graph/graph_fixtures.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

using kelvane_core::variable::VariableFlags;

TEST(GraphCopy, OneToOneKeepsHandlesLinksAndOnlyTheWorldsSettings) {
    Graph source = Graph::create();
    const NodeHandle a = source.add_node_at_handle(probe_node("A"), NodeHandle(1, 1));
    const NodeHandle b = source.add_node_at_handle(probe_node("B"), NodeHandle(2, 3));
    source.remove_node(source.add_node_at_handle(probe_node("Gone"), NodeHandle(3, 7)));
    const NodeHandle c = source.add_node_at_handle(probe_node("C"), NodeHandle(4, 1));
    source.link_nodes(c, b);
    source.physics.gravity.set_value_and_mark({0, -3, 0});
    source.physics.enabled.set_value_and_mark(false);
    source.physics2d.gravity.set_value_and_mark({1, 0});
    (void)source.physics.bodies().insert({});
    source.performance_statistics.sync_time = std::chrono::nanoseconds(5);
    auto [sender, events] = kelvane_core::sync::unbounded_channel<GraphEvent>();
    source.event_broadcaster.subscribe(sender);
    utils::lightmap::Lightmap lightmap;
    lightmap.map[b].push_back(utils::lightmap::LightmapEntry{std::nullopt, {c}});
    source.lightmap = lightmap;

    auto [copy, map] = clone_one_to_one(source);
    EXPECT_EQ(copy.root(), NodeHandle(0, 1));
    for (const NodeHandle handle : {source.root(), a, b, c}) {
        SCOPED_TRACE(handle.to_string());
        ASSERT_TRUE(copy.is_valid_handle(handle));
        EXPECT_EQ(copy[handle].base().name(), source[handle].base().name());
        EXPECT_EQ(copy[handle].base().parent, source[handle].base().parent);
        EXPECT_EQ(copy[handle].base().children, source[handle].base().children);
        EXPECT_EQ(map.find(handle), handle);
    }
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(copy.pool().record_count(), 5u);
    EXPECT_EQ(copy.pool().records()[3].generation, 1u);
    EXPECT_FALSE(copy.pool().records()[3].payload.is_some());
    EXPECT_EQ(*copy.physics.gravity, glm::vec3(0, -3, 0));
    EXPECT_EQ(copy.physics.gravity.flags(), source.physics.gravity.flags());
    EXPECT_FALSE(*copy.physics.enabled);
    EXPECT_EQ(*copy.physics2d.gravity, glm::vec2(1, 0));
    EXPECT_EQ(copy.physics.bodies().len(), 0u);
    EXPECT_EQ(copy.performance_statistics.sync_time.count(), 0);
    EXPECT_EQ(copy.event_broadcaster.subscriber_count(), 0u);
    ASSERT_TRUE(copy.lightmap.has_value());
    EXPECT_EQ(copy.lightmap->map.at(b).at(0).lights, std::vector<NodeHandle>{c});
    EXPECT_FALSE(copy.sound_context.native == source.sound_context.native);
    EXPECT_EQ(copy.clone().node_count(), 4u);
}

TEST(GraphCopy, LightmapEntriesFollowTheMap) {
    utils::lightmap::Lightmap lightmap;
    lightmap.map[NodeHandle(2, 3)].push_back(
        utils::lightmap::LightmapEntry{std::nullopt, {NodeHandle(4, 1), NodeHandle(9, 9)}});
    lightmap.map[NodeHandle(8, 1)].push_back(utils::lightmap::LightmapEntry{});
    NodeHandleMap map;
    map.insert(NodeHandle(2, 3), NodeHandle(5, 1));
    map.insert(NodeHandle(4, 1), NodeHandle(6, 1));
    const utils::lightmap::Lightmap moved = remap_lightmap(lightmap, map);
    ASSERT_EQ(moved.map.size(), 1u);
    EXPECT_EQ(moved.map.at(NodeHandle(5, 1)).at(0).lights,
              (std::vector<NodeHandle>{NodeHandle(6, 1), NodeHandle(9, 9)}));
}

TEST(GraphCopy, InstantiationTiesTheCopiesToTheirModel) {
    Graph model = Graph::create();
    const NodeHandle part1 = model.add_node(probe_node("Part 1"));
    const NodeHandle part2 = model.add_node(probe_node("Part 2"));
    const NodeHandle top = model.add_node(probe_node("Top", {part1, part2}));
    model[top].base_mut().is_resource_instance_root = true;
    model[top].base_mut().tag.set_value_and_mark("door");
    const auto resource =
        resource::model::ModelResource::new_embedded(std::make_unique<resource::model::Model>());

    Graph scene = Graph::create();
    for (int i = 0; i < 3; ++i)
        scene.remove_node(scene.add_node_at_handle(probe_node("Old"), NodeHandle(1, 4)));
    NodeHandleMap map;
    const NodeHandle copy = model.copy_node_raw(top, scene, map, copy_variant::Instantiate{resource});
    remap_handles(map, scene);

    EXPECT_EQ(copy, NodeHandle(1, 5));
    EXPECT_EQ(map.find(part1), NodeHandle(2, 1));
    EXPECT_EQ(map.find(part2), NodeHandle(3, 1));
    EXPECT_EQ(scene[copy].base().parent, scene.root());
    EXPECT_EQ(scene[copy].base().children, (std::vector<NodeHandle>{NodeHandle(2, 1), NodeHandle(3, 1)}));
    for (const NodeHandle original : {top, part1, part2}) {
        SCOPED_TRACE(original.to_string());
        const base::Base& copied = scene[*map.find(original)].base();
        EXPECT_EQ(copied.original_handle_in_resource, original);
        ASSERT_TRUE(copied.resource.has_value());
        EXPECT_EQ(*copied.resource, resource);
        EXPECT_FALSE(copied.is_resource_instance_root);
        EXPECT_FALSE(copied.tag.is_modified());
        EXPECT_FALSE(copied.local_transform().local_position().is_modified());
        EXPECT_FALSE(copied.render_mask.is_modified());
        EXPECT_NE(copied.instance_id, model[original].base().instance_id);
        EXPECT_EQ(scene.instance_id_map().at(copied.instance_id), *map.find(original));
    }
    EXPECT_EQ(*scene[copy].base().tag, "door");
    // The model's own nodes keep their flags.
    EXPECT_TRUE(model[top].base().tag.is_modified());
}

// A detached copy lands at the next free handles like an instance, but keeps
// each node as the source has it: no tie to a model, flags and ids unchanged.
TEST(GraphCopy, DetachedCopiesTakeFreeHandlesAndKeepTheNodesAsTheyAre) {
    Graph model = Graph::create();
    const NodeHandle part1 = model.add_node(probe_node("Part 1"));
    const NodeHandle part2 = model.add_node(probe_node("Part 2"));
    const NodeHandle top = model.add_node(probe_node("Top", {part1, part2}));
    model[top].base_mut().tag.set_value_and_mark("door");

    Graph scene = Graph::create();
    for (int i = 0; i < 3; ++i)
        scene.remove_node(scene.add_node_at_handle(probe_node("Old"), NodeHandle(1, 4)));
    NodeHandleMap map;
    const NodeHandle copy = model.copy_node_raw(top, scene, map, copy_variant::Detached{});
    remap_handles(map, scene);

    EXPECT_EQ(copy, NodeHandle(1, 5));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.find(part1), NodeHandle(2, 1));
    EXPECT_EQ(map.find(part2), NodeHandle(3, 1));
    EXPECT_EQ(scene[copy].base().parent, scene.root());
    EXPECT_EQ(scene[copy].base().children, (std::vector<NodeHandle>{NodeHandle(2, 1), NodeHandle(3, 1)}));
    for (const NodeHandle original : {top, part1, part2}) {
        SCOPED_TRACE(original.to_string());
        const base::Base& copied = scene[*map.find(original)].base();
        const base::Base& source = model[original].base();
        EXPECT_EQ(copied.name(), source.name());
        EXPECT_FALSE(copied.resource.has_value());
        EXPECT_EQ(copied.original_handle_in_resource, source.original_handle_in_resource);
        EXPECT_EQ(copied.instance_id, source.instance_id);
        EXPECT_EQ(copied.tag.flags(), source.tag.flags());
    }
    EXPECT_EQ(*scene[copy].base().tag, "door");
    EXPECT_TRUE(scene[copy].base().tag.is_modified());
}

struct RemapCase {
    const char* name;
    bool inherited_only;
    bool inherited_is_modified;
    NodeHandle target, inherited, link_value, pivot_target, other_target;
};

TEST(GraphCopy, TheRewriteFindsNodeHandlesWhereverTheyAre) {
    const NodeHandle one(1, 1), two(2, 1), five(5, 1), six(6, 1);
    const RemapCase cases[] = {
        {"every handle", false, true, five, six, six, six, one},
        {"inherited only, property inherited", true, false, one, six, two, two, one},
        {"inherited only, property modified", true, true, one, two, two, two, one},
    };
    NodeHandleMap map;
    map.insert(one, five);
    map.insert(two, six);
    for (const RemapCase& c : cases) {
        SCOPED_TRACE(c.name);
        node::Node node = probe_node("Lamp");
        Probe& probe = *node.cast_mut<Probe>();
        probe.target = one;
        probe.inherited_target = kelvane_core::variable::InheritableVariable<NodeHandle>(two);
        if (!c.inherited_is_modified) probe.inherited_target.reset_modified_flag();
        const VariableFlags flags = probe.inherited_target.flags();
        probe.links.insert_or_assign(one, two);
        probe.pivot_target = kelvane_core::pool::Handle<pivot::Pivot>(two.index, two.generation);
        probe.other_target =
            kelvane_core::pool::Handle<kelvane_math::TriangleDefinition>(one.index, one.generation);

        kelvane_core::testing::StdoutCapture capture;
        if (c.inherited_only) {
            remap_inheritable_handles(map, node, resource_types());
        } else {
            remap_handles(map, node, resource_types());
        }
        EXPECT_EQ(capture.take(), "");
        EXPECT_EQ(probe.target, c.target);
        EXPECT_EQ(*probe.inherited_target, c.inherited);
        EXPECT_EQ(probe.inherited_target.flags(), flags);
        ASSERT_EQ(probe.links.size(), 1u);
        EXPECT_EQ(probe.links.begin()->first, one);
        EXPECT_EQ(probe.links.begin()->second, c.link_value);
        EXPECT_EQ(probe.pivot_target.index, c.pivot_target.index);
        EXPECT_EQ(probe.other_target.index, c.other_target.index);
    }
}

TEST(GraphCopy, AHandleOutsideTheCopyStaysAndIsReported) {
    node::Node node = probe_node("Lamp");
    node.cast_mut<Probe>()->target = NodeHandle(7, 1);
    NodeHandleMap map;
    map.insert(NodeHandle(1, 1), NodeHandle(2, 1));
    kelvane_core::testing::StdoutCapture capture;
    remap_handles(map, node, resource_types());
    EXPECT_EQ(capture.take(), "[WARNING]: Failed to remap handle 7:1 of node Lamp!\n");
    EXPECT_EQ(node.cast<Probe>()->target, NodeHandle(7, 1));

    // A value of an ignored type is not entered at all.
    node.cast_mut<Probe>()->links.insert_or_assign(NodeHandle(3, 1), NodeHandle(1, 1));
    const std::array<kelvane_core::reflect::TypeId, 2> ignored{
        kelvane_core::reflect::type_id_of<kelvane_core::hash::HashMap<NodeHandle, NodeHandle>>,
        kelvane_core::reflect::type_id_of<NodeHandle>};
    remap_handles(map, node, ignored);
    EXPECT_EQ(node.cast<Probe>()->links.at(NodeHandle(3, 1)), NodeHandle(1, 1));
}

}  // namespace kelvane_impl::scene::graph::graph_tests
