// Prefabs: the door model saved as a file, a house placing it twice saved
// with only what its instances changed, the house loaded through the
// resource manager and resolved against the door (also after the door file
// changed, went missing, or was built in code and matched by names), the
// sound reactions to damaged instances, mutated files, and the lightmap
// applied at the end of resolution.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/mesh/lightmap.hpp"
#include "kelvane-impl/tests/scene/prefab/prefab_support.hpp"

namespace kelvane_impl::scene::prefab_testing {

namespace kv = kelvane_core::visitor;
using kelvane_core::task::block_on;

const Uuid door_uuid = fixed(900);
const Uuid house_uuid = fixed(901);

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string saved(Scene& scene, bool text) {
    kv::Visitor writer;
    EXPECT_TRUE(scene.visit(writer).has_value());
    if (text) return *writer.save_ascii_to_string();
    const auto bytes = *writer.save_binary_to_memory();
    return std::string(bytes.begin(), bytes.end());
}

// Compares with a committed file (VELARKIN_REGENERATE_GOLDEN=1 rewrites it).
void expect_golden(const std::string& written, const char* name) {
    const std::string path = golden_path(name);
    if (const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
        regenerate != nullptr && std::string(regenerate) == "1")
        write_file(path, written);
    EXPECT_EQ(written, read_file(path)) << name;
}

// The instance roots of a scene, in pool order.
std::vector<NodeHandle> instance_roots(const graph::Graph& graph) {
    std::vector<NodeHandle> roots;
    for (const auto& [handle, node] : graph.pool().pairs()) {
        if (node.base().is_resource_instance_root) roots.push_back(handle);
    }
    return roots;
}

class PrefabTest : public PrefabFolderTest {
protected:
    void SetUp() override {
        PrefabFolderTest::SetUp();
        auto state = manager().state();
        auto registry = state->registry()->safe_lock();
        registry->register_path(door_uuid, "data/door.vzs");
        registry->register_path(house_uuid, "data/house.vzs");
    }

    static void save_door(DoorEdit edit = DoorEdit::None) {
        ASSERT_TRUE(Model(kelvane_graph::NodeMapping::UseHandles, door_scene(edit)).save("data/door.vzs"));
    }

    static ModelResource wait_for(kelvane_resource::ResourceManager& with, const char* path) {
        ModelResource model = with.request<Model>(path);
        auto waited = block_on(model.untyped.wait());
        EXPECT_TRUE(waited.has_value()) << (waited ? "" : waited.error().display());
        return model;
    }

    // SceneRoot with two doors; the first moved to (3, 0, 0) with its
    // Panel's tag changed to "Front". Instance ids fixed.
    static Scene house(const ModelResource& door) {
        Scene scene = Scene::create();
        graph::Graph& graph = scene.graph;
        pin(graph, graph.root(), 99);
        for (int k = 1; k <= 2; ++k) {
            const NodeHandle root = *graph::instantiate(door, scene);
            pin(graph, root, 100 * k);
            pin(graph, child_named(graph, root, "Panel"), 100 * k + 1);
            pin(graph, child_named(graph, root, "Hinge"), 100 * k + 2);
        }
        const NodeHandle first = instance_roots(graph)[0];
        graph[first].base_mut().local_transform_mut().set_local_position({3.0f, 0.0f, 0.0f});
        graph[child_named(graph, first, "Panel")].base_mut().tag.set_value_and_mark("Front");
        graph.update_hierarchical_data_for(graph.root());
        return scene;
    }

    // The committed house file in data/, with the door as `edit` makes it.
    static void house_with_door(DoorEdit edit) {
        write_file("data/house.vzs", read_file(golden_path("house.vzs")));
        save_door(edit);
    }

    kelvane_resource::ResourceManager restarted() {
        return fresh_manager({{door_uuid, "data/door.vzs"}, {house_uuid, "data/house.vzs"}});
    }
};

// Every instance of a loaded house: its root, Door's link and the Hinge.
void expect_links_to_own_hinges(const graph::Graph& graph) {
    const auto roots = instance_roots(graph);
    ASSERT_EQ(roots.size(), 2u);
    for (const NodeHandle root : roots) {
        const NodeHandle hinge = child_named(graph, root, "Hinge");
        ASSERT_TRUE(hinge.is_some());
        EXPECT_EQ(first_link(graph, root), std::optional(hinge));
    }
}

TEST_F(PrefabTest, TheDoorAndAHouseOfTwoDoorsMatchTheCommittedFiles) {
    save_door();
    const std::string door_text = read_file("data/door.vzs");
    expect_golden(door_text, "door.vzs");
    EXPECT_NE(door_text.find("hinge_link"), std::string::npos);

    Scene scene = house(wait_for(manager(), "data/door.vzs"));
    expect_links_to_own_hinges(scene.graph);
    const std::string text = saved(scene, true);
    expect_golden(text, "house.vzs");
    expect_golden(saved(scene, false), "house_binary.vzs");
    // Instances keep their tie to the door and what they changed, nothing
    // they inherit: no link, no geometry.
    for (const char* kept : {"Resource", "Original", "IsResourceInstance", "Front"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    for (const char* inherited : {"hinge_link", "VertexBuffer", "Surfaces"})
        EXPECT_EQ(text.find(inherited), std::string::npos) << inherited;
}

TEST_F(PrefabTest, LoadingTheHouseResolvesItsInstancesAndResolvingAgainChangesNothing) {
    save_door();
    write_file("data/house.vzs", read_file(golden_path("house.vzs")));
    const ModelResource door = wait_for(manager(), "data/door.vzs");

    LogCapture capture;
    const ModelResource loaded = wait_for(manager(), "data/house.vzs");
    // The door and the six faces of the built-in sky; not the house itself.
    EXPECT_EQ(capture.take(),
              (std::vector<std::string>{
                  "[INFO]: SceneLoader::finish() - Collecting resources used by the scene...",
                  "[INFO]: SceneLoader::finish() - 7 resources collected. Waiting them to load...",
                  "[INFO]: SceneLoader::finish() - All 7 resources have finished loading.",
                  "[INFO]: Starting resolve...",
                  "[INFO]: Resolving graph...",
                  "[INFO]: Original handles resolved!",
                  "[INFO]: Checking integrity...",
                  "[INFO]: Integrity restored for 2 instances! 0 new nodes were added!",
                  "[INFO]: Graph resolved successfully!",
                  "[INFO]: Resolve succeeded!",
              }));

    Scene& scene = *loaded.data_ref()->scene;
    graph::Graph& graph = scene.graph;
    expect_links_to_own_hinges(graph);
    const auto roots = instance_roots(graph);
    const graph::Graph& model = door.data_ref()->scene->graph;
    const NodeHandle model_panel = child_named(model, model.root(), "Panel");
    for (const NodeHandle root : roots) {
        EXPECT_EQ(graph[root].base().resource->untyped, door.untyped);
        const NodeHandle panel = child_named(graph, root, "Panel");
        const auto* mesh = graph[panel].cast<mesh::Mesh>();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->surfaces().size(), 1u);
        EXPECT_EQ(*mesh->surfaces()[0].data, *model[model_panel].cast<mesh::Mesh>()->surfaces()[0].data);
        EXPECT_EQ(*graph[panel].base().local_transform().local_position(), glm::vec3(0.5f, 1.0f, 0.0f));
        EXPECT_FALSE(graph[panel].base().local_transform().local_position().is_modified());
    }
    EXPECT_EQ(*graph[child_named(graph, roots[0], "Panel")].base().tag, "Front");
    EXPECT_EQ(*graph[child_named(graph, roots[1], "Panel")].base().tag, "");
    EXPECT_EQ(*graph[roots[0]].base().local_transform().local_position(), glm::vec3(3.0f, 0.0f, 0.0f));

    const std::string before = saved(scene, true);
    EXPECT_EQ(before, read_file("data/house.vzs"));
    LogCapture again;
    scene.resolve();
    for (const std::string& line : again.take()) EXPECT_TRUE(line.starts_with("[INFO]: ")) << line;
    EXPECT_EQ(saved(scene, true), before);
    expect_links_to_own_hinges(graph);
}

TEST_F(PrefabTest, InstancesFollowTheDoorFileAsItChanged) {
    struct Case {
        const char* name;
        DoorEdit edit;
        std::function<void(const std::vector<std::string>&, const graph::Graph&, const ModelResource&)> check;
    };
    const Case cases[] = {
        {"a node deleted", DoorEdit::HingeDeleted,
         [](const auto& lines, const graph::Graph& graph, const ModelResource&) {
             EXPECT_EQ(count_matching(lines, "[WARNING]: Node Hinge (",
                                      ") and its children will be deleted, because it does not exist in the "
                                      "parent asset!"),
                       2u);
             for (const NodeHandle root : instance_roots(graph)) {
                 EXPECT_TRUE(child_named(graph, root, "Hinge").is_none());
                 EXPECT_TRUE(graph[root].base().properties->empty());
             }
             EXPECT_EQ(graph.node_count(), 5u);
         }},
        {"a node added", DoorEdit::KnobAdded,
         [](const auto& lines, const graph::Graph& graph, const ModelResource& door) {
             EXPECT_EQ(count_matching(
                           lines, "[WARNING]: Instance of node Knob is missing. Restoring integrity...", ""),
                       2u);
             EXPECT_EQ(count_matching(
                           lines, "[INFO]: Integrity restored for 2 instances! 2 new nodes were added!", ""),
                       1u);
             for (const NodeHandle root : instance_roots(graph)) {
                 const NodeHandle hinge = child_named(graph, root, "Hinge");
                 ASSERT_FALSE(graph[hinge].base().children.empty());
                 const NodeHandle knob = graph[hinge].base().children.back();
                 EXPECT_EQ(graph[knob].base().name().text(), "Knob");
                 EXPECT_EQ(graph[knob].base().resource->untyped, door.untyped);
                 EXPECT_EQ(graph[knob].base().original_handle_in_resource, NodeHandle(3, 1));
             }
         }},
        {"a node of another kind", DoorEdit::HingeIsMesh,
         [](const auto& lines, const graph::Graph& graph, const ModelResource& door) {
             EXPECT_EQ(count_matching(lines, "[WARNING]: Node Hinge(",
                                      ") instance have different type than in the respective parent asset "
                                      "External. The type will be fixed."),
                       2u);
             const graph::Graph& model = door.data_ref()->scene->graph;
             const auto* model_hinge = model[child_named(model, model.root(), "Hinge")].cast<mesh::Mesh>();
             // The handles the committed house gave its two Hinges.
             const NodeHandle hinges[] = {NodeHandle(3, 1), NodeHandle(6, 1)};
             const auto roots = instance_roots(graph);
             ASSERT_EQ(roots.size(), 2u);
             for (std::size_t i = 0; i < 2; ++i) {
                 const NodeHandle hinge = child_named(graph, roots[i], "Hinge");
                 EXPECT_EQ(hinge, hinges[i]);
                 const auto* mesh = graph[hinge].cast<mesh::Mesh>();
                 ASSERT_NE(mesh, nullptr);
                 EXPECT_EQ(graph[hinge].base().self_handle, hinge);
                 EXPECT_EQ(graph[hinge].base().parent, roots[i]);
                 EXPECT_EQ(graph[hinge].base().instance_id, base::SceneNodeId{fixed(100 * (i + 1) + 2)});
                 ASSERT_EQ(mesh->surfaces().size(), 1u);
                 EXPECT_EQ(*mesh->surfaces()[0].data, *model_hinge->surfaces()[0].data);
                 EXPECT_EQ(first_link(graph, roots[i]), std::optional(hinge));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        house_with_door(c.edit);
        kelvane_resource::ResourceManager manager = restarted();
        LogCapture capture;
        const ModelResource loaded = wait_for(manager, "data/house.vzs");
        const std::vector<std::string> lines = capture.take();
        const ModelResource door = manager.request<Model>("data/door.vzs");
        ASSERT_TRUE(door.untyped.is_ok());
        c.check(lines, loaded.data_ref()->scene->graph, door);
    }
}

TEST_F(PrefabTest, AModelMatchedByNamesReportsRenamedAndDoubledNodes) {
    const ModelResource door = ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, door_scene()));
    Scene scene = Scene::create();
    const NodeHandle root = *graph::instantiate(door, scene);
    graph::Graph& graph = scene.graph;
    const NodeHandle hinge = child_named(graph, root, "Hinge");
    const NodeHandle panel = child_named(graph, root, "Panel");
    {
        auto model = door.data_ref();
        graph::Graph& source = model->scene->graph;
        source[child_named(source, source.root(), "Hinge")].base_mut().set_name("Pin");
    }
    {
        LogCapture capture;
        graph.resolve();
        const auto lines = capture.take();
        EXPECT_EQ(count_matching(lines,
                                 "[WARNING]: Unable to find original handle for node Hinge. The node will be "
                                 "removed!",
                                 ""),
                  1u);
        // Its stored handle still names a node of the model: it stays.
        EXPECT_EQ(count_matching(lines, "[WARNING]: Node ",
                                 "will be deleted, because it does not exist in the "
                                 "parent asset!"),
                  0u);
        EXPECT_TRUE(graph.is_valid_handle(hinge));
    }
    // A second Panel in the instance: both stand for the model's Panel; the
    // one the walk meets later wins.
    node::Node twin = graph[panel];
    twin.base_mut().parent = NodeHandle::NONE;
    const NodeHandle extra = graph.add_node(std::move(twin));
    graph.link_nodes(extra, root);
    LogCapture capture;
    graph.resolve();
    const auto lines = capture.take();
    EXPECT_EQ(
        count_matching(lines,
                       fmt::format("[WARNING]: There are multiple original nodes for {}! Previous was "
                                   "[Idx: 1; Gen: 1]. This can happen if a respective node was deleted.",
                                   panel.debug()),
                       ""),
        1u);
}

TEST_F(PrefabTest, DamagedInstancesAreLeftAsTheyWere) {
    // The door file missing: every instance node kept as it was.
    write_file("data/house.vzs", read_file(golden_path("house.vzs")));
    {
        kelvane_resource::ResourceManager manager = restarted();
        LogCapture capture;
        const ModelResource loaded = wait_for(manager, "data/house.vzs");
        const auto lines = capture.take();
        EXPECT_EQ(count_matching(lines, "[WARNING]: Node ",
                                 " is kept as it was, because its parent asset is not loaded."),
                  6u);
        EXPECT_EQ(count_matching(lines, "[ERROR]: Scene resource loading error: ", ""), 1u);
        Scene& scene = *loaded.data_ref()->scene;
        EXPECT_EQ(scene.graph.node_count(), 7u);
        EXPECT_EQ(saved(scene, true), read_file("data/house.vzs"));
    }

    struct Case {
        const char* name;
        std::function<void(graph::Graph&)> build;
        std::string expected_line;
        std::uint32_t nodes_after;
    };
    const ModelResource door = ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseHandles, door_scene()));
    Scene lamp_model;
    pivot::PivotBuilder(BaseBuilder().with_name("Lamp")).build(lamp_model.graph);
    const ModelResource lamp = ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseHandles, std::move(lamp_model)));
    const Case cases[] = {
        {"an instance root without a model",
         [](graph::Graph& graph) {
             const NodeHandle orphan = pivot::PivotBuilder(BaseBuilder().with_name("Orphan")).build(graph);
             graph[orphan].base_mut().is_resource_instance_root = true;
         },
         "[WARNING]: Node Orphan (1:1) is the root of an instance but has no parent asset; it is left as it "
         "was.",
         2},
        {"a nested instance deleted by the one around it",
         [&](graph::Graph& graph) {
             const NodeHandle outer = graph::instantiate_with_map(door, graph)->first;
             const NodeHandle inner = graph::instantiate_with_map(lamp, graph)->first;
             graph.link_nodes(inner, outer);
             // The lamp's model has no such node any more.
             graph[inner].base_mut().original_handle_in_resource = NodeHandle(9, 1);
         },
         "[INFO]: Integrity restored for 2 instances! 0 new nodes were added!", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::Graph graph = graph::Graph::create();
        c.build(graph);
        LogCapture capture;
        graph.resolve();
        EXPECT_EQ(count_matching(capture.take(), c.expected_line, ""), 1u);
        EXPECT_EQ(graph.node_count(), c.nodes_after);
    }
}

TEST_F(PrefabTest, ASceneWithoutInstancesOwnsAllItsProperties) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle lone = pivot::PivotBuilder(BaseBuilder().with_name("Lone")).build(graph);
    graph[lone].base_mut().tag.reset_modified_flag();
    LogCapture capture;
    graph.resolve();
    EXPECT_EQ(count_matching(capture.take(),
                             "[INFO]: Integrity restored for 0 instances! 0 new nodes were added!", ""),
              1u);
    EXPECT_TRUE(graph[lone].base().tag.is_modified());
    EXPECT_EQ(graph[lone].base().self_handle, lone);
}

TEST_F(PrefabTest, MutatedHouseAndDoorFilesNeverBreakLoadingOrResolution) {
    save_door();
    const ModelResource door = wait_for(manager(), "data/door.vzs");
    auto read_model = [&](const common::testing::Bytes& bytes) {
        write_file("data/fuzz.vzs", std::string(bytes.begin(), bytes.end()));
        auto io = manager().state()->resource_io();
        return block_on(Model::load("data/fuzz.vzs", std::move(io), context,
                                    std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>(),
                                    manager()));
    };
    auto bytes_of = [](const std::string& text) { return common::testing::Bytes(text.begin(), text.end()); };
    const std::vector<common::testing::Bytes> houses{bytes_of(read_file(golden_path("house.vzs"))),
                                                     bytes_of(read_file(golden_path("house_binary.vzs")))};
    const auto house_report = common::testing::fuzz_reader(
        "house scene", houses, 40, 0x5eed,
        [&](const common::testing::Bytes& bytes) { return read_model(bytes).has_value(); });
    EXPECT_LT(house_report.accepted, house_report.inputs);

    // A door that loads, whatever it became, placed twice and resolved, and
    // standing in for the door of a loaded house.
    Scene base_house = house(door);
    const std::vector<common::testing::Bytes> doors{bytes_of(read_file(golden_path("door.vzs")))};
    const auto door_report = common::testing::fuzz_reader(
        "door model", doors, 40, 0xd00f, [&](const common::testing::Bytes& bytes) {
            auto model = read_model(bytes);
            if (!model) return false;
            const ModelResource mutant =
                ModelResource::new_embedded(std::make_unique<Model>(std::move(*model)));
            Scene scene = Scene::create();
            (void)graph::instantiate(mutant, scene);
            (void)graph::instantiate(mutant, scene);
            scene.graph.resolve();
            Scene copy = base_house.clone_one_to_one().first;
            for (const auto& [handle, node] : copy.graph.pool().pairs()) {
                if (node.base().resource) copy.graph[handle].base_mut().resource = mutant;
            }
            copy.graph.resolve();
            return true;
        });
    EXPECT_LT(door_report.accepted, door_report.inputs);
    EXPECT_GT(door_report.accepted, 0u);
}

TEST(PrefabLightmap, ResolutionEndsByApplyingTheGraphsLightmap) {
    graph::Graph graph = graph::Graph::create();
    const mesh::Surface cube = pinned_cube(30);
    const NodeHandle lit =
        mesh::MeshBuilder(BaseBuilder().with_name("Lit")).with_surfaces({cube}).build(graph);
    utils::lightmap::Lightmap lightmap;
    const auto texture = kelvane_texture::texture_resource::pure_color().resource;
    lightmap.map[lit] = {utils::lightmap::LightmapEntry{texture, {}}};
    std::uint64_t hash = 0;
    std::uint32_t vertices = 0;
    utils::lightmap::SurfaceDataPatch patch;
    {
        auto data = cube.data->data_ref();
        hash = mesh::content_hash(*data);
        vertices = data->vertex_buffer.vertex_count();
        patch.triangles = data->geometry_buffer.triangles();
    }
    patch.second_tex_coords.assign(vertices, glm::vec2(0.25f, 0.75f));
    lightmap.patches[hash] = utils::lightmap::SurfaceDataPatchWrapper{patch};
    graph.lightmap = std::move(lightmap);

    graph.resolve();
    EXPECT_NE(mesh::content_hash(*cube.data->data_ref()), hash);
    const auto& material = *graph[lit].cast<mesh::Mesh>()->surfaces()[0].material;
    EXPECT_NE(material, *cube.material);
    const auto* binding = material.data_ref()->binding_ref("lightmapTexture");
    ASSERT_NE(binding, nullptr);
    ASSERT_NE(binding->as_texture(), nullptr);
    EXPECT_EQ(binding->as_texture()->value, std::optional(texture));
}

}  // namespace kelvane_impl::scene::prefab_testing
