// Models: the native scene loader by file name, the registry and missing
// files, the wait for the resources a scene uses (its own file left out, a
// failure logged), saving, copying, and a model met inside another tree.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/resource/model/error.hpp"
#include "kelvane-impl/scene/scene/loader.hpp"
#include "kelvane-impl/tests/scene/prefab/prefab_support.hpp"

namespace kelvane_impl::scene::prefab_testing {

namespace kv = kelvane_core::visitor;
using kelvane_core::task::block_on;
using resource::model::ModelLoadError;

class ModelLoaderTest : public PrefabFolderTest {
protected:
    std::expected<Model, ModelLoadError> load(const std::filesystem::path& path,
                                              kelvane_resource::ResourceManager& with) {
        // Taken first: the state stays locked while its guard lives.
        auto io = with.state()->resource_io();
        return block_on(Model::load(path, std::move(io), context,
                                    std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>(),
                                    with));
    }

    // The door saved as a model at `path`.
    void save_door(const std::filesystem::path& path) {
        Model door(kelvane_graph::NodeMapping::UseNames, door_scene());
        ASSERT_TRUE(door.save(path).has_value());
    }
};

TEST_F(ModelLoaderTest, FilesAreLoadedOrRefusedByTheirExtensionAndTheRegistry) {
    save_door("data/Tree.VZS");
    kelvane_resource::ResourceManager unready(std::make_shared<kelvane_core::task::TaskPool>(1, "unready"));
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool registry_loaded;
        std::string error;  // empty: loads
    };
    const Case cases[] = {
        {"the extension in capitals", "data/Tree.VZS", true, ""},
        {"a foreign format", "data/tree.obj", true,
         "Model format is not supported: Unsupported model resource format: obj"},
        {"no extension", "data/tree", true,
         "Model format is not supported: Unsupported model resource format: "},
        {"the registry still loading", "data/a.vzs", false,
         "An error occurred while reading a data source: user defined error: Unable to load a scene from "
         "data/a.vzs path, because the resource registry isn't loaded!"},
        {"a missing file", "data/none.vzs", true, "An error occurred while reading a data source: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = load(c.path, c.registry_loaded ? manager() : unready);
        if (c.error.empty()) {
            ASSERT_TRUE(model.has_value()) << model.error().display();
            // Native scenes match instances by handle, whatever was saved.
            EXPECT_EQ(model->mapping, kelvane_graph::NodeMapping::UseHandles);
            const graph::Graph& graph = model->scene->graph;
            EXPECT_EQ(graph[graph.root()].base().name().text(), "Door");
            EXPECT_EQ(graph.node_count(), 3u);
            continue;
        }
        ASSERT_FALSE(model.has_value());
        EXPECT_TRUE(model.error().display().starts_with(c.error)) << model.error().display();
    }
}

TEST_F(ModelLoaderTest, ASceneWaitsForWhatItUsesButNotForItselfAndLogsWhatFailed) {
    // A scene whose sky face is a texture that is not there, and whose one
    // node names the scene's own file as its model.
    const Uuid self = fixed(500);
    manager().state()->registry()->safe_lock()->register_path(self, "data/self.vzs");
    {
        Scene scene = Scene::create();
        auto missing = manager().request<kelvane_texture::Texture>("data/missing.png");
        skybox::SkyBox sky;
        (void)sky.set_front(missing);
        scene.set_sky_box(std::move(sky));
        const NodeHandle pivot = pivot::PivotBuilder(BaseBuilder().with_name("Loop")).build(scene.graph);
        scene.graph[pivot].base_mut().resource = ModelResource(
            kelvane_resource::UntypedResource::new_unloaded(self, kelvane_resource::ResourceKind::External));
        ASSERT_TRUE(Model(kelvane_graph::NodeMapping::UseHandles, std::move(scene)).save("data/self.vzs"));
    }
    LogCapture capture;
    auto model = manager().request<Model>("data/self.vzs");
    auto waited = block_on(model.untyped.wait());
    const std::vector<std::string> lines = capture.take();
    ASSERT_TRUE(waited.has_value()) << waited.error().display();
    std::vector<std::string> finishing;
    for (const auto& line : lines) {
        if (line.find("SceneLoader::finish()") != std::string::npos) finishing.push_back(line);
    }
    // The texture only: the file's own resource is left out.
    EXPECT_EQ(finishing, (std::vector<std::string>{
                             "[INFO]: SceneLoader::finish() - Collecting resources used by the scene...",
                             "[INFO]: SceneLoader::finish() - 1 resources collected. Waiting them to load...",
                             "[INFO]: SceneLoader::finish() - All 1 resources have finished loading.",
                         }));
    EXPECT_EQ(count_matching(lines, "[ERROR]: Scene resource loading error: LoadError(", ""), 1u);
    EXPECT_EQ(count_matching(lines, "[INFO]: Resolve succeeded!", ""), 1u);
    const graph::Graph& graph = model.data_ref()->scene->graph;
    ASSERT_EQ(graph.node_count(), 2u);
    const NodeHandle loop = child_named(graph, graph.root(), "Loop");
    ASSERT_TRUE(loop.is_some());
    EXPECT_EQ(graph[loop].base().resource->untyped, model.untyped);
}

TEST_F(ModelLoaderTest, TheExclusionFilterFindsTheResourcesRegisteredUnderAPath) {
    manager().state()->registry()->safe_lock()->register_path(fixed(1), "data/a.vzs");
    manager().state()->registry()->safe_lock()->register_path(fixed(2), "data/b.vzs");
    const auto a =
        kelvane_resource::UntypedResource::new_unloaded(fixed(1), kelvane_resource::ResourceKind::External);
    const auto b =
        kelvane_resource::UntypedResource::new_unloaded(fixed(2), kelvane_resource::ResourceKind::External);
    const auto unknown =
        kelvane_resource::UntypedResource::new_unloaded(fixed(3), kelvane_resource::ResourceKind::External);
    const kelvane_resource::ResourceSet set{a, b, unknown};
    EXPECT_EQ(resources_at_path(set, manager(), "data/./a.vzs"), std::vector{a});
    EXPECT_EQ(resources_at_path(set, manager(), "data//b.vzs"), std::vector{b});
    EXPECT_TRUE(resources_at_path(set, manager(), "data/c.vzs").empty());
}

TEST_F(ModelLoaderTest, SavingCopyingAndStoringInsideAnotherTree) {
    // Saved with UseNames, read back with UseHandles: the mapping is not in
    // the file.
    Model names(kelvane_graph::NodeMapping::UseNames, door_scene());
    ASSERT_TRUE(names.save("data/door.vzs").has_value());
    auto loaded = load("data/door.vzs", manager());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    EXPECT_EQ(loaded->mapping, kelvane_graph::NodeMapping::UseHandles);
    const graph::Graph& read = loaded->scene->graph;
    const NodeHandle hinge = child_named(read, read.root(), "Hinge");
    EXPECT_EQ(first_link(read, read.root()), std::optional(hinge));
    EXPECT_TRUE(read[child_named(read, read.root(), "Panel")].cast<mesh::Mesh>() != nullptr);

    // A copy owns its own scene, node for node at the same handles.
    auto copy = names.try_clone_box();
    auto* copied = dynamic_cast<Model*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->mapping, kelvane_graph::NodeMapping::UseNames);
    ASSERT_NE(copied->scene, names.scene);
    names.scene->graph[names.scene->graph.root()].base_mut().set_name("Changed");
    EXPECT_EQ(copied->scene->graph[copied->scene->graph.root()].base().name().text(), "Door");
    EXPECT_EQ(copied->scene->graph.node_count(), 3u);

    // Inside another tree a model is an empty region.
    kv::Visitor writer;
    ASSERT_TRUE(names.visit("Prefab", writer).has_value());
    const std::string text = *writer.save_ascii_to_string();
    kv::Visitor empty;
    { ASSERT_TRUE(empty.enter_region("Prefab").has_value()); }
    EXPECT_EQ(text, *empty.save_ascii_to_string());

    // Converting a text file gives the binary form, which loads the same.
    auto io = manager().state()->resource_io();
    resource::model::ModelLoader loader(manager(), context, nullptr);
    ASSERT_TRUE(block_on(loader.convert("data/door.vzs", "data/door_binary.vzs", io)).has_value());
    std::ifstream in("data/door_binary.vzs", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(bytes.starts_with("QMVT"));
    auto binary = load("data/door_binary.vzs", manager());
    ASSERT_TRUE(binary.has_value()) << binary.error().display();
    EXPECT_EQ(binary->scene->graph.node_count(), 3u);
}

}  // namespace kelvane_impl::scene::prefab_testing
