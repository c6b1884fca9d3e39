// A scene of meshes built in code, saved in both visitor forms as committed
// files: built-in surfaces saved as references, procedural data embedded,
// and the files loading back (built-ins registered) to the same geometry
// and boxes.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::mesh::scene_tests {

namespace kv = kelvane_core::visitor;
using base::BaseBuilder;
using kelvane_core::uuid::Uuid;
using node::NodeHandle;
using surface::SurfaceBuilder;
using surface::SurfaceData;
using surface::SurfaceResource;

Uuid fixed(int n) {
    return *Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n));
}

// Fixed identities, so that the saved bytes are the same on every run.
void pin(base::Base& base, int n) {
    base.instance_id = base::SceneNodeId{fixed(n)};
}

Surface pinned_surface(SurfaceData data, int n) {
    SurfaceResource resource = SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
    resource.untyped.set_uuid(fixed(n));
    Surface surface = SurfaceBuilder(resource).build();
    surface.material->untyped.set_uuid(fixed(n + 1));
    return surface;
}

// The cube moved to (2, 0, 0), a 16 × 16 sphere, the built-in torus and the
// registry's "Quad".
Scene mesh_scene() {
    Scene scene = Scene::create();
    graph::Graph& graph = scene.graph;
    pin(graph[graph.root()].base_mut(), 100);
    const NodeHandle cube = MeshBuilder(BaseBuilder().with_name("Cube"))
                                .with_surfaces({pinned_surface(SurfaceData::make_cube(glm::mat4(1.0f)), 1)})
                                .build(graph);
    graph[cube].base_mut().local_transform_mut().set_local_position({2.0f, 0.0f, 0.0f});
    const NodeHandle sphere =
        MeshBuilder(BaseBuilder().with_name("Sphere"))
            .with_surfaces({pinned_surface(SurfaceData::make_sphere(16, 16, 1.0f, glm::mat4(1.0f)), 3)})
            .build(graph);
    Surface ring = SurfaceBuilder(surface::torus().resource).build();
    ring.material->untyped.set_uuid(fixed(5));
    const NodeHandle torus = MeshBuilder(BaseBuilder().with_name("Torus")).with_surfaces({ring}).build(graph);
    node::Node quad = Mesh::constructor().variants[5].constructor();
    quad.cast_mut<Mesh>()->surfaces()[0].material->untyped.set_uuid(fixed(6));
    const NodeHandle quad_handle = graph.add_node(std::move(quad));
    pin(graph[cube].base_mut(), 101);
    pin(graph[sphere].base_mut(), 102);
    pin(graph[torus].base_mut(), 103);
    pin(graph[quad_handle].base_mut(), 104);
    scene.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
    return scene;
}

class MeshSceneFile : public kelvane_resource::testing::DataFolderTest {
protected:
    MeshSceneFile() : DataFolderTest("mesh-scene") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        surface::register_surfaces(manager);
        kelvane_material::register_materials(manager);
        kelvane_texture::texture_resource::register_textures(manager);
    }

    std::string load_into(Scene& scene, const std::string& bytes) {
        auto reader = kv::Visitor::load_from_memory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (!reader) return reader.error().to_string();
        auto context = std::make_shared<script::SerializationContext>();
        register_builtin_node_kinds(context->node_constructors);
        reader->blackboard.register_object(context);
        reader->blackboard.register_object(std::shared_ptr<kelvane_resource::ResourceManager>(
            std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager()));
        auto result = scene.visit(*reader);
        return result ? std::string{} : result.error().to_string();
    }
};

std::string saved(Scene& scene, bool text) {
    kv::Visitor writer;
    EXPECT_TRUE(scene.visit(writer).has_value());
    if (text) return *writer.save_ascii_to_string();
    const auto bytes = *writer.save_binary_to_memory();
    return std::string(bytes.begin(), bytes.end());
}

std::string golden_path(const char* name) {
    return std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/" + name;
}

TEST_F(MeshSceneFile, TheBuiltSceneMatchesTheCommittedFilesAndLoadsBack) {
    Scene scene = mesh_scene();
    const NodeHandle cube = *scene.graph.find(
        scene.graph.root(), [](const node::Node& n) { return n.base().name().text() == "Cube"; });
    const auto expected = AxisAlignedBoundingBox::from_min_max({1.5f, -0.5f, -0.5f}, {2.5f, 0.5f, 0.5f});
    EXPECT_EQ(scene.graph[cube]->world_bounding_box(), expected);

    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    for (const bool text : {true, false}) {
        const std::string path = golden_path(text ? "mesh_scene.qmvt" : "mesh_scene.qmwr");
        SCOPED_TRACE(path);
        const std::string written = saved(scene, text);
        if (regenerate != nullptr && std::string(regenerate) == "1")
            std::ofstream(path, std::ios::binary) << written;
        std::ifstream in(path, std::ios::binary);
        const std::string golden(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(written, golden);
        if (text) {
            // Built-ins by reference, procedural data inside the file.
            EXPECT_NE(golden.find(surface::torus().resource.untyped.resource_uuid().to_string()),
                      std::string::npos);
            EXPECT_EQ(golden.find("Torus Surface"), std::string::npos);
            EXPECT_NE(golden.find("ArcData"), std::string::npos);
        }

        Scene loaded;
        ASSERT_EQ(load_into(loaded, golden), "");
        loaded.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
        EXPECT_EQ(loaded.graph.summary(), scene.graph.summary());
        for (auto [handle, node] : scene.graph.pool().pairs()) {
            const Mesh* original = node.cast<Mesh>();
            if (original == nullptr) continue;
            SCOPED_TRACE(node.base().name().text());
            const Mesh& read = *loaded.graph[handle].cast<Mesh>();
            ASSERT_EQ(read.surfaces().size(), 1u);
            // One lock at a time: built-ins are the very same resource.
            const SurfaceData read_data = read.surfaces()[0].data->data_ref().get();
            const SurfaceData original_data = original->surfaces()[0].data->data_ref().get();
            EXPECT_EQ(read_data.vertex_buffer.raw_data(), original_data.vertex_buffer.raw_data());
            EXPECT_EQ(read_data.geometry_buffer.triangles(), original_data.geometry_buffer.triangles());
            EXPECT_EQ(read.local_bounding_box(), original->local_bounding_box());
            EXPECT_EQ(read.world_bounding_box(), original->world_bounding_box());
        }
        const Mesh& torus = *loaded
                                 .graph[*loaded.graph.find(
                                     loaded.graph.root(),
                                     [](const node::Node& n) { return n.base().name().text() == "Torus"; })]
                                 .cast<Mesh>();
        EXPECT_EQ(*torus.surfaces()[0].data, surface::torus().resource);
    }
}

}  // namespace kelvane_impl::scene::mesh::scene_tests
