// FBX files as model resources: requested through the resource manager,
// named after their file, matched by names, their options file obeyed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/model/loader.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"
#include "kelvane-impl/tests/scene/prefab/prefab_support.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::resource::model {
namespace {

using fbx::testing::Record;
using kelvane_core::task::block_on;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
using V = fbx::testing::Value;

class FbxModelLoader : public kelvane_resource::testing::DataFolderTest {
protected:
    FbxModelLoader() : DataFolderTest("fbx-model") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        scene::prefab_testing::prepare_manager(manager, scene::prefab_testing::node_kinds());
    }

    // A box textured by "tex.png", which is nowhere.
    static void write_box(const std::filesystem::path& path) {
        const std::vector<Record> records = {
            Record{"FBXHeaderExtension", {}, {Record{"FBXVersion", {V::i32(7400)}, {}}}},
            Record{
                "Objects",
                {},
                {fbx::testing::object("Model", 1, "Box", "Mesh", {Record{"Properties70", {}, {}}}),
                 fbx::testing::object(
                     "Geometry", 2, "Box", "Mesh",
                     {fbx::testing::array_record("Vertices", V::array_f64({0, 0, 0, 1, 0, 0, 0, 1, 0})),
                      fbx::testing::array_record("PolygonVertexIndex", V::array_i32({0, 1, ~2}))}),
                 fbx::testing::material(3, "Paint", 1, 0, 0),
                 fbx::testing::object("Texture", 4, "Tex", "",
                                      {fbx::testing::text_record("RelativeFilename", "D:\\maps\\tex.png")})}},
            Record{"Connections",
                   {},
                   {fbx::testing::connection(1, 0), fbx::testing::connection(2, 1),
                    fbx::testing::connection(3, 1), fbx::testing::connection(4, 3, "DiffuseColor")}}};
        const auto bytes = fbx::testing::write_binary(records);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The load's error text, or "loaded" (the model checked by `check`).
    std::string load(const std::filesystem::path& path, const std::function<void(const Model&)>& check = {}) {
        const auto loaded = block_on(manager().request_untyped(path).wait());
        if (!loaded) return loaded.error().display();
        if (check) check(*ModelResource(*loaded).data_ref());
        return "loaded";
    }
};

TEST_F(FbxModelLoader, FbxFilesLoadAsModelsNamedAfterTheirFile) {
    write_box("data/Tree.FBX");
    StdoutCapture capture;
    EXPECT_EQ(load("data/Tree.FBX",
                   [](const Model& model) {
                       EXPECT_EQ(model.mapping, kelvane_graph::NodeMapping::UseNames);
                       const auto& graph = model.scene->graph;
                       EXPECT_EQ(graph[graph.root()].base().name().text(), "Tree.FBX");
                       ASSERT_EQ(graph[graph.root()].base().children.size(), 1u);
                       EXPECT_EQ(graph[graph[graph.root()].base().children[0]].base().name().text(), "Box");
                   }),
              "loaded");
    const auto text = capture.take();
    EXPECT_NE(text.find("FBX \"data/Tree.FBX\" loaded in "), std::string::npos) << text;
    // A refusal names the file it is about.
    EXPECT_EQ(
        load("data/none.fbx").rfind("data/none.fbx: FBX: File load error: no such file or directory.", 0), 0u)
        << load("data/none.fbx");
    write("data/broken.fbx", std::string_view("Kaydara FBX Binary  \0\x1a\0", 23));
    EXPECT_EQ(load("data/broken.fbx").rfind("data/broken.fbx: FBX: ", 0), 0u) << load("data/broken.fbx");
}

TEST_F(FbxModelLoader, TheOptionsFileChoosesTheTextureSearch) {
    struct Case {
        const char* name;
        std::optional<std::string> options;  // none: no file
        std::string search;                  // as the missing texture's warning names it
        bool malformed;
    };
    const std::vector<Case> cases = {
        {"no options file", std::nullopt, "RecursiveUp", false},
        {"working directory", "(material_search_options: WorkingDirectory)", "WorkingDirectory", false},
        {"an empty file", "", "RecursiveUp", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "data/tree" + std::to_string(n++) + ".fbx";
        write_box(path);
        if (c.options) write(path + ".options", *c.options);
        StdoutCapture capture;
        EXPECT_EQ(load(path), "loaded");
        const auto lines = lines_of(capture.take());
        const std::string warning = "Unable to find a texture \"tex.png\" for 3D model \"" + path +
                                    "\" using ModelImportOptions { material_search_options: " + c.search +
                                    " } option!";
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.ends_with(warning); }))
            << warning;
        EXPECT_EQ(std::ranges::any_of(lines,
                                      [&](const std::string& l) {
                                          return l.find("Malformed options file \"" + path +
                                                        ".options\", fallback to defaults! Reason: ") !=
                                                 std::string::npos;
                                      }),
                  c.malformed);
    }
}

TEST(ModelLoaderTable, ExtensionsAndOptions) {
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "loader-table"));
    ModelLoader loader(manager, std::make_shared<script::SerializationContext>(),
                       std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>());
    EXPECT_EQ(loader.extensions(), (std::vector<std::string>{"vzs", "fbx"}));
    EXPECT_TRUE(loader.supports_extension("FBX"));
    EXPECT_FALSE(loader.is_native_extension("fbx"));
    const auto defaults = loader.default_import_options();
    const auto* options =
        dynamic_cast<const kelvane_resource::ImportOptions<ModelImportOptions>*>(defaults.get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->value, ModelImportOptions{});
}

}  // namespace
}  // namespace kelvane_impl::resource::model
