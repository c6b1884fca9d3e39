// Scene files as they come from outside: a scene holding a terrain and a
// mesh with its own surface data, read through `read_scene` in both saved
// forms, mutated by the shared mutator (refused or read whole, within a
// memory budget), with its sizes made hostile (refused in their own words)
// and a surface index past its vertex count (never reaching drawing), and
// read with too little memory (the load's error, not an
// abort).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/mutation.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/loader.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"

namespace kelvane_impl::scene::outside_bytes_tests {

namespace kv = kelvane_core::visitor;
using common::testing::Bytes;

class SceneBytes : public terrain::testing::TerrainFiles {
protected:
    SceneBytes() : TerrainFiles("scene-outside-bytes") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        TerrainFiles::prepare(manager);
        mesh::surface::register_surfaces(manager);
    }

    // A terrain of two chunks and a cube mesh whose surface data is its own.
    Scene terrain_and_mesh() {
        Scene scene = Scene::create();
        scene.graph.add_node(node::Node(terrain::testing::terrain_of({7, 7}, {0, 2}, {0, 1})));
        auto cube = mesh::surface::SurfaceResource::new_embedded(std::make_unique<mesh::surface::SurfaceData>(
            mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
        mesh::MeshBuilder(base::BaseBuilder().with_name("Crate"))
            .with_surfaces({mesh::surface::SurfaceBuilder(std::move(cube)).build()})
            .build(scene.graph);
        return scene;
    }

    // The scene's text form with every `from` replaced by `to`.
    std::string text_with(Scene& scene, const std::string& from, const std::string& to) {
        kv::Visitor writer;
        EXPECT_TRUE(scene.visit(writer).has_value());
        std::string text = *writer.save_ascii_to_string();
        EXPECT_NE(text.find(from), std::string::npos) << from;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }

    // The text form and the binary form of the same contents.
    static std::vector<Bytes> both_forms(const std::string& text) {
        const Bytes ascii(text.begin(), text.end());
        auto reader = kv::Visitor::load_from_memory(ascii);
        EXPECT_TRUE(reader.has_value());
        return {ascii, reader ? *reader->save_binary_to_memory() : Bytes{}};
    }

    std::expected<Scene, kv::VisitError> read(const Bytes& bytes) {
        auto context = std::make_shared<script::SerializationContext>();
        register_builtin_node_kinds(context->node_constructors);
        return read_scene(bytes, std::move(context),
                          std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>(), manager());
    }
};

TEST_F(SceneBytes, HostileSizesAreRefusedAndBadIndicesNeverLoad) {
    const struct {
        const char* what;
        std::string from, to, message;
    } cases[] = {
        {"terrain blocks of 4000", "vec2u32:33; 33>", "vec2u32:4000; 4000>",
         "Block size (4000, 4000): 4000 is not 1 plus a power of 2. Consider: 4097"},
        {"terrain blocks of 4e9", "vec2u32:33; 33>", "vec2u32:4000000000; 4000000000>",
         "Block size (4000000000, 4000000000): 4000000000 is not 1 plus a power of 2. Consider: 4294967297"},
        {"terrain blocks past the budget", "vec2u32:33; 33>", "vec2u32:8193; 8193>",
         "Block size (8193, 8193): a terrain patch is at most 1025 vertices on a side."},
    };
    for (const auto& c : cases) {
        Scene scene = terrain_and_mesh();
        for (const Bytes& form : both_forms(text_with(scene, c.from, c.to))) {
            SCOPED_TRACE(c.what);
            auto loaded = read(form);
            ASSERT_FALSE(loaded.has_value());
            EXPECT_NE(loaded.error().to_string().find(c.message), std::string::npos)
                << loaded.error().to_string();
        }
    }

    // A cube's triangle naming vertex 0x7fffffff, past its 24.
    Scene scene = terrain_and_mesh();
    const std::vector<Bytes> clean = both_forms(text_with(scene, "vec2u32:33; 33>", "vec2u32:33; 33>"));
    for (const Bytes& form : clean) ASSERT_TRUE(read(form).has_value());
    node::Node* crate = nullptr;
    for (auto [handle, node] : scene.graph.pool().pairs())
        if (node.base().name().text() == "Crate") crate = &scene.graph[handle];
    ASSERT_NE(crate, nullptr);
    {
        auto data = mesh::lock_loaded(*crate->cast_mut<mesh::Mesh>()->surfaces()[0].data);
        ASSERT_TRUE(data.has_value());
        data->data.geometry_buffer.modify().triangles()[3][1] = 0x7fffffffu;
    }
    kv::Visitor writer;
    ASSERT_TRUE(scene.visit(writer).has_value());
    // The surface's own reading refuses the index; inside a scene the
    // surface is an inheritable value, whose failed read keeps its current
    // value, so the crate comes back with the default surface and nothing
    // past a vertex count reaches drawing.
    for (const Bytes& form : both_forms(*writer.save_ascii_to_string())) {
        auto loaded = read(form);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
        std::size_t meshes = 0;
        for (auto [handle, node] : loaded->graph.pool().pairs()) {
            (void)handle;
            const auto* mesh_node = node.cast<mesh::Mesh>();
            if (mesh_node == nullptr) continue;
            ++meshes;
            for (const auto& surface : mesh_node->surfaces()) {
                auto data = mesh::lock_loaded(*surface.data);
                ASSERT_TRUE(data.has_value());
                EXPECT_EQ(data->data.index_problem(), "");
                EXPECT_NE(data->data.geometry_buffer.triangles()[3][1], 0x7fffffffu);
            }
        }
        EXPECT_EQ(meshes, 1u);
    }
}

// Reading with too little memory to hold what the file describes fails
// the load with a sentence; nothing escapes to end the program.
TEST_F(SceneBytes, RunningOutOfMemoryIsTheLoadsError) {
    Scene scene = terrain_and_mesh();
    const std::vector<Bytes> forms = both_forms(text_with(scene, "vec2u32:33; 33>", "vec2u32:257; 257>"));
    for (const Bytes& form : forms) {
        ASSERT_TRUE(read(form).has_value());
        // A 257-vertex patch alone is about 4 MB; half a megabyte cannot hold it.
        std::optional<std::expected<Scene, kv::VisitError>> loaded;
        bool refused = false;
        {
            const common::testing::MemoryWatch watch(std::size_t{512} << 10);
            loaded.emplace(read(form));
            refused = watch.refused();
        }
        EXPECT_TRUE(refused);
        ASSERT_FALSE(loaded->has_value());
        EXPECT_EQ(loaded->error(),
                  kv::VisitError::user("The scene asks for more memory than there is to read it."));
    }
}

// The seeded mutation run over a scene with terrain and surface data.
TEST_F(SceneBytes, MutatedTerrainAndSurfaceScenesAreRefusedOrRead) {
    Scene scene = terrain_and_mesh();
    kv::Visitor writer;
    ASSERT_TRUE(scene.visit(writer).has_value());
    const std::string text = *writer.save_ascii_to_string();
    const std::vector<Bytes> seeds{*writer.save_binary_to_memory(), Bytes(text.begin(), text.end())};
    common::testing::FuzzOptions options;
    options.memory_cap = std::size_t{256} << 20;
    options.tokens = {"BlockSize",        "vec2u32:4097; 4097>",
                      "<u32:4294967295>", "VertexCount",
                      "GeometryBuffer",   "Data",
                      "Length",           "Chunks",
                      "HeightMapSize",    "Value"};
    const auto report = common::testing::fuzz_reader(
        "terrain and surface scene", seeds, 400, 20261228,
        [&](const Bytes& bytes) {
            auto loaded = read(bytes);
            if (!loaded) return false;
            for (auto [handle, node] : loaded->graph.pool().pairs()) {
                (void)handle;
                if (const auto* crate = node.cast<mesh::Mesh>()) {
                    for (const auto& surface : crate->surfaces()) {
                        auto data = mesh::lock_loaded(*surface.data);
                        if (data) {
                            EXPECT_EQ(data->data.index_problem(), "");
                        }
                    }
                }
                if (const auto* land = node.cast<terrain::Terrain>()) {
                    EXPECT_TRUE(terrain::usable_block_size(land->block_size()).has_value());
                }
            }
            loaded->update({64, 64}, 0.01f, graph::GraphUpdateSwitches{});
            return true;
        },
        options);
    EXPECT_GT(report.accepted, 0u);
}

}  // namespace kelvane_impl::scene::outside_bytes_tests
