// The glTF loader: which files it takes, a path that names no file, and the
// test map requested from a resource manager as a model matched by names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "common/tests/support/counting_allocator.hpp"

#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/gltf/loader.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/graph/resolve.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/tests/gltf/import_support.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::resource::gltf {
namespace {

using namespace model_testing;

TEST(GltfLoader, TakesGltfAndGlbInAnyLetterCase) {
    const auto io = std::make_shared<MemoryIo>();
    const GltfLoader loader(context_for("", io).resource_manager);
    const std::pair<const char*, bool> cases[] = {{"GLB", true},   {"glTF", true}, {"gltf", true},
                                                  {"glb", true},   {"gl", false},  {"gltf2", false},
                                                  {"glbx", false}, {"fbx", false}};
    for (const auto& [extension, taken] : cases)
        EXPECT_EQ(loader.supports_extension(extension), taken) << extension;
    EXPECT_FALSE(loader.is_native_extension("glb"));
    EXPECT_EQ(loader.data_type_uuid(), model::Model::uuid);
}

TEST(GltfLoader, APathThatNamesNoFileReadsNothing) {
    for (const char* path : {"maps/..", ""}) {
        SCOPED_TRACE(path);
        const auto io = std::make_shared<MemoryIo>();
        const auto context = context_for(path, io);
        auto model = kelvane_core::task::block_on(
            load_with_shader(path, io, context.resource_manager, {}, false, std::nullopt));
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().to_string(), "Invalid path");
        EXPECT_EQ(io->asked, std::vector<std::string>{});
    }
}

// A refusal says which file it is and what in it: the kinds' own texts
// ("Invalid index", "Missing position") name neither.
TEST(GltfLoader, ARefusalNamesTheFileAndWhatInItIsWrong) {
    using ::gltf::testing::FileBuilder;
    const auto triangle_glb = [](std::string_view name, std::vector<std::uint32_t> indices) {
        FileBuilder b;
        const auto positions = b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        const auto index = b.add_data(indices, ::gltf::ComponentType::UnsignedInt, "SCALAR");
        b.add_mesh({{"attributes", {{"POSITION", positions}}}, {"indices", index}});
        if (!name.empty()) b.json()["meshes"][0]["name"] = name;
        return b.glb();
    };
    // Three positions (36 bytes) in a file beside the model.
    const auto beside = [](std::string_view uri) {
        const std::string text = fmt::format(
            R"({{"asset": {{"version": "2.0"}}, "buffers": [{{"uri": "{}", "byteLength": 36}}],
                "bufferViews": [{{"buffer": 0, "byteLength": 36}}],
                "accessors": [{{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                                "min": [0, 0, 0], "max": [1, 1, 0]}}],
                "meshes": [{{"name": "Sail", "primitives": [{{"attributes": {{"POSITION": 0}}}}]}}]}})",
            uri);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // A model of one textured image and no mesh.
    const auto with_image = [](std::string_view image) {
        const std::string text = fmt::format(
            R"({{"asset": {{"version": "2.0"}}, "images": [{}], "textures": [{{"source": 0}}]}})", image);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    struct Case {
        const char* name;
        const char* path;
        std::vector<std::uint8_t> bytes;
        std::string said;
    };
    const Case cases[] = {
        {"an index past the vertices", "maps/boat.glb", triangle_glb("Hull", {0, 1, 5}),
         "maps/boat.glb: mesh \"Hull\" primitive 0: Invalid index"},
        {"a list of 4 indices", "maps/boat.glb", triangle_glb("", {0, 1, 2, 0}),
         "maps/boat.glb: mesh 0 primitive 0: Cannot have 4 vertices triangles."},
        {"a buffer file that is not there", "maps/boat.gltf", beside("gone.bin"),
         "maps/boat.gltf: buffer 0 \"gone.bin\": Io error: No such file or directory"},
        {"a buffer file shorter than it says", "maps/boat.gltf", beside("short.bin"),
         "maps/boat.gltf: mesh \"Sail\" primitive 0: Missing position"},
        {"an image whose data URI is not base64", "maps/boat.gltf",
         with_image(R"({"name": "Sailcloth", "uri": "data:image/png;base64,abc"})"),
         "maps/boat.gltf: image 0 \"Sailcloth\" data URI: the data URI's base64 is cut short: its length, 3, "
         "is "
         "not a whole number of four-character groups"},
        {"an image file that is nowhere", "maps/boat.gltf", with_image(R"({"uri": "gone.png"})"),
         "maps/boat.gltf: image 0: Texture not found: \"gone.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto io = std::make_shared<MemoryIo>();
        io->files[c.path] = c.bytes;
        io->files["maps/short.bin"] = std::vector<std::uint8_t>(12, 0);
        GltfLoader loader(context_for(c.path, io).resource_manager, {}, false);
        auto loaded = kelvane_core::task::block_on(loader.load(c.path, io));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().display(), c.said);
    }
}

TEST(GltfLoader, RunningOutOfMemoryIsTheLoadsError) {
    // A mesh of 199,998 corners (2.4 MB of positions, all zeros) where the
    // load may take one megabyte: the buffer's copy is refused, and the load
    // ends with its own error rather than the process.
    constexpr std::size_t corners = 199'998;  // 66,666 triangles
    const std::size_t bytes = corners * 12;
    const std::string json = fmt::format(
        R"({{"asset": {{"version": "2.0"}}, "buffers": [{{"uri": "big.bin", "byteLength": {0}}}],
            "bufferViews": [{{"buffer": 0, "byteLength": {0}}}],
            "accessors": [{{"bufferView": 0, "componentType": 5126, "count": {1}, "type": "VEC3",
                            "min": [0, 0, 0], "max": [0, 0, 0]}}],
            "meshes": [{{"primitives": [{{"attributes": {{"POSITION": 0}}}}]}}],
            "nodes": [{{"mesh": 0}}], "scenes": [{{"nodes": [0]}}], "scene": 0}})",
        bytes, corners);
    const auto io = std::make_shared<MemoryIo>();
    io->files["maps/big.gltf"] = std::vector<std::uint8_t>(json.begin(), json.end());
    io->files["maps/big.bin"] = std::vector<std::uint8_t>(bytes, 0);
    const auto context = context_for("maps/big.gltf", io);
    // The built-in sky box every scene shares is decoded on first use; it is
    // made here, with room, as any program makes it at its start.
    const auto warm = scene::Scene::create();
    std::string text;
    {
        common::testing::MemoryWatch watch(std::size_t{1} << 20);
        auto model = kelvane_core::task::block_on(
            load_with_shader("maps/big.gltf", io, context.resource_manager, {}, true, std::nullopt));
        text = model ? std::string("loaded") : model.error().to_string();
        EXPECT_TRUE(watch.refused());
    }
    EXPECT_EQ(text, "The model needs more memory than there is.");
    // With room enough the same files load.
    auto model = kelvane_core::task::block_on(
        load_with_shader("maps/big.gltf", io, context.resource_manager, {}, true, std::nullopt));
    EXPECT_TRUE(model) << model.error().to_string();
}

class GltfFiles : public kelvane_resource::testing::DataFolderTest {
protected:
    GltfFiles() : DataFolderTest("gltf") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        manager.state()->add_loader(std::make_shared<GltfLoader>(manager));
    }
};

TEST_F(GltfFiles, TheTestMapIsAModelMatchedByNames) {
    std::filesystem::create_directories("data/maps/test_loop");
    std::filesystem::copy_file(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb",
                               "data/maps/test_loop/map.glb");
    kelvane_core::testing::StdoutCapture capture;
    const auto resource = manager().request<model::Model>("data/maps/test_loop/map.glb");
    const auto loaded = kelvane_core::task::block_on(resource.untyped.wait());
    const std::string log = capture.take();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(log.find("existing name"), std::string::npos) << log;
    // Placed before the model's data is borrowed below: placing borrows it too.
    auto scene = scene::Scene::create();
    const auto placed = scene::graph::instantiate(resource, scene);
    ASSERT_TRUE(placed.has_value());
    const auto model = resource.data_ref();
    EXPECT_EQ(model->mapping, kelvane_graph::NodeMapping::UseNames);
    ASSERT_NE(model->scene, nullptr);
    const auto& graph = model->scene->graph;
    EXPECT_EQ(graph[graph.root()].base().name(), "map.glb");
    EXPECT_EQ(graph.node_count(), 14u);
    const auto names = nodes_by_name(graph);
    EXPECT_EQ(names.size(), 14u);  // no name changed into another's, none repeated
    for (const char* name : {"Road", "Start", "Sun", "Checkpoint_1", "Windmill_mover_spin", "Barrier.001"})
        EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_FALSE(names.contains("AnimationPlayer"));

    // An instance copies every node and shares the model's surface data and materials.
    EXPECT_EQ(scene.graph.node_count(), 15u);
    EXPECT_EQ(scene.graph[*placed].base().name(), "map.glb");
    EXPECT_EQ(scene.graph[*placed].base().parent, scene.graph.root());
    std::size_t shared = 0;
    for (auto [handle, node] : scene.graph.pool().pairs()) {
        const auto* mesh = node.cast<scene::mesh::Mesh>();
        if (mesh == nullptr) continue;
        const auto* original =
            graph[names.at(std::string(node.base().name().text()))].cast<scene::mesh::Mesh>();
        ASSERT_NE(original, nullptr);
        ASSERT_EQ(mesh->surfaces().size(), original->surfaces().size());
        for (std::size_t i = 0; i < mesh->surfaces().size(); ++i) {
            EXPECT_EQ(*mesh->surfaces()[i].data, *original->surfaces()[i].data);
            EXPECT_EQ(*mesh->surfaces()[i].material, *original->surfaces()[i].material);
            ++shared;
        }
    }
    EXPECT_EQ(shared, 5u);
}

TEST_F(GltfFiles, AFailedLoadKeepsTheImportsMessage) {
    std::filesystem::create_directories("data/maps");
    std::ofstream("data/maps/broken.gltf")
        << R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 4}]})";
    const auto loaded =
        kelvane_core::task::block_on(manager().request<model::Model>("data/maps/broken.gltf").untyped.wait());
    ASSERT_FALSE(loaded);
    // The import's own text, with the file and the buffer it is about in front.
    EXPECT_EQ(loaded.error().display(), "data/maps/broken.gltf: buffer 0: Missing embedded bin");
}

}  // namespace
}  // namespace kelvane_impl::resource::gltf
