// The glTF scene import as a whole: the test map's nodes, surfaces and
// materials; animations with their names, time slices, keys and the values
// no animation moves; names made unique enough to match instances by.

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/gltf/animation.hpp"
#include "kelvane-impl/resource/gltf/names.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/gltf/import_support.hpp"

namespace kelvane_impl::resource::gltf {
namespace {

using ::gltf::ComponentType;
using ::gltf::testing::FileBuilder;
using kelvane_material::material_property::Color;
using kelvane_material::material_property::Float;
using kelvane_material::material_property::Vector3;
using nlohmann::json;
using scene::node::NodeHandle;
using namespace model_testing;

std::vector<std::uint8_t> test_map() {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GltfSceneImport, TheTestMapBecomesItsNodesSurfacesAndMaterials) {
    const auto imported =
        import_bytes(test_map(), context_for("data/maps/test_loop/map.glb", std::make_shared<MemoryIo>()));
    ASSERT_TRUE(imported.result) << imported.result.error().to_string();
    EXPECT_EQ(imported.graph.node_count(), 14u);                            // the root and the file's 13
    std::map<std::string, std::pair<std::uint32_t, std::size_t>> surfaces;  // vertices, triangles
    std::vector<std::string> pivots;
    std::vector<std::string> bare_meshes;
    std::set<const void*> materials;
    // Each mesh's material: its base colour as the engine stores it, and roughness.
    struct Look {
        kelvane_core::color::Color colour;
        float roughness;
    };
    const Look wall{{153, 15, 10, 255}, 0.4f};
    const std::map<std::string, Look> looks{{"Road", {{11, 11, 12, 255}, 0.85f}},
                                            {"Infield", {{22, 63, 10, 255}, 0.95f}},
                                            {"Barrier", wall},
                                            {"Barrier.001", wall},
                                            {"Windmill_mover_spin", {{140, 142, 147, 255}, 0.4f}}};
    for (auto [handle, node] : imported.graph.pool().pairs()) {
        if (handle == imported.graph.root()) continue;
        const std::string name(node.base().name().text());
        EXPECT_EQ(node.base().parent, imported.graph.root()) << name;
        if (node.cast<scene::pivot::Pivot>() != nullptr) pivots.push_back(name);
        const auto* mesh = node.cast<scene::mesh::Mesh>();
        if (mesh == nullptr) continue;
        if (mesh->surfaces().empty()) bare_meshes.push_back(name);
        for (const auto& surface : mesh->surfaces()) {
            const auto data = surface.data->data_ref();
            surfaces[name] = {data->vertex_buffer.vertex_count(), data->geometry_buffer.size()};
            const auto material = surface.material->data_ref();
            materials.insert(surface.material->untyped.identity());
            // Blender exported every material of the map double-sided.
            EXPECT_EQ(material->shader, gltf_double_sided_shader().resource) << name;
            const auto* group = material->binding_ref("properties")->as_property_group();
            ASSERT_TRUE(looks.contains(name)) << name;
            EXPECT_EQ(std::get<Color>(*group->property_ref("diffuseColor")).value, looks.at(name).colour)
                << name;
            EXPECT_EQ(std::get<Float>(*group->property_ref("metallicFactor")).value, 0.0f);
            EXPECT_FLOAT_EQ(std::get<Float>(*group->property_ref("roughnessFactor")).value,
                            looks.at(name).roughness)
                << name;
            EXPECT_EQ(std::get<Vector3>(*group->property_ref("emissionStrength")).value, glm::vec3(0.0f));
        }
    }
    EXPECT_EQ(surfaces, (std::map<std::string, std::pair<std::uint32_t, std::size_t>>{
                            {"Road", {184, 120}},
                            {"Infield", {73, 58}},
                            {"Barrier", {24, 12}},
                            {"Barrier.001", {24, 12}},
                            {"Windmill_mover_spin", {48, 24}}}));
    EXPECT_EQ(materials.size(), 5u);
    std::ranges::sort(pivots);
    std::ranges::sort(bare_meshes);
    EXPECT_EQ(pivots, (std::vector<std::string>{"Start", "Sun"}));
    EXPECT_EQ(bare_meshes, (std::vector<std::string>{"Checkpoint_1", "Checkpoint_2", "Checkpoint_3",
                                                     "Effect_Turbo", "Finish", "Water_Volume"}));
    const auto start = nodes_by_name(imported.graph).at("Start");
    const glm::quat turn = *imported.graph[start].base().local_transform().local_rotation();
    EXPECT_NEAR(std::abs(glm::dot(turn, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)))), 1.0f,
                1e-5f);
}

// A test model: "Cube", a mesh of one triangle with two morph targets turned
// a quarter about z, and "Lamp", a pivot. Animations are added by the test.
struct AnimatedModel {
    FileBuilder b;
    static constexpr float half = 0.70710678f;

    AnimatedModel() {
        const auto positions = b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        const auto delta = b.add_floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
        b.add_mesh({{"attributes", {{"POSITION", positions}}},
                    {"targets", {{{"POSITION", delta}}, {{"POSITION", delta}}}},
                    {"material", 0}});
        b.json()["materials"] = json::array({json::object()});
        b.json()["nodes"] = {{{"name", "Cube"}, {"mesh", 0}, {"rotation", {0, 0, half, half}}},
                             {{"name", "Lamp"}}};
        b.json()["animations"] = json::array();
    }

    // A sampler over these times (with their declared max) and outputs.
    json sampler(const std::vector<float>& times, std::optional<float> max, const std::vector<float>& outputs,
                 std::string_view type, std::string_view interpolation) {
        const auto input = b.add_floats(times, "SCALAR");
        if (max) b.json()["accessors"][input]["max"] = {*max};
        const auto output = b.add_floats(outputs, type);
        return {{"input", input}, {"output", output}, {"interpolation", std::string(interpolation)}};
    }

    void add_animation(std::optional<std::string> name, std::vector<std::pair<json, json>> channels) {
        json animation = {{"channels", json::array()}, {"samplers", json::array()}};
        if (name) animation["name"] = *name;
        for (auto& [target, sampler] : channels) {
            animation["channels"].push_back({{"sampler", animation["samplers"].size()}, {"target", target}});
            animation["samplers"].push_back(sampler);
        }
        b.json()["animations"].push_back(animation);
    }
};

json target(int node, std::string_view path) {
    return {{"node", node}, {"path", std::string(path)}};
}

const scene::animation::AnimationPlayer* player_of(const scene::graph::Graph& graph) {
    const auto names = nodes_by_name(graph);
    const auto found = names.find("AnimationPlayer");
    return found == names.end() ? nullptr : graph[found->second].cast<scene::animation::AnimationPlayer>();
}

std::vector<const scene::animation::Animation*> animations_of(
    const scene::animation::AnimationPlayer& player) {
    std::vector<const scene::animation::Animation*> out;
    for (auto [handle, animation] : player.animations->pool.pairs()) out.push_back(&animation);
    return out;
}

TEST(GltfSceneImport, AnimationsKeepTheirKeysNamesAndSlices) {
    AnimatedModel model;
    const float h = AnimatedModel::half;
    model.add_animation(
        "Run",
        {{target(1, "translation"),
          model.sampler({2}, 2.5f, {3, 0, 0, 1, 0, 0, 4, 0, 0}, "VEC3", "CUBICSPLINE")},
         {target(0, "weights"), model.sampler({0, 1}, 4.0f, {0.1f, 0.2f, 0.5f, 0.6f}, "SCALAR", "LINEAR")},
         {target(0, "rotation"), model.sampler({0}, std::nullopt, {0, 0, h, h}, "VEC4", "STEP")}});
    model.add_animation(std::nullopt, {{target(1, "scale"),
                                        model.sampler({0, 1}, -1.0f, {1, 1, 1, 2, 2, 2}, "VEC3", "LINEAR")}});
    const auto imported = import_bytes(model.b.glb(), context_for("m.glb", std::make_shared<MemoryIo>()));
    ASSERT_TRUE(imported.result) << imported.result.error().to_string();
    const auto* player = player_of(imported.graph);
    ASSERT_NE(player, nullptr);
    const auto animations = animations_of(*player);
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(animations[0]->name(), "Run");
    EXPECT_EQ(animations[1]->name(), "Animation 1");
    EXPECT_EQ(animations[0]->time_slice(), (kelvane_core::range::Range<float>{0.0f, 4.0f}));
    EXPECT_EQ(animations[1]->time_slice(),
              (kelvane_core::range::Range<float>{0.0f, 0.0f}));  // a negative max

    const auto names = nodes_by_name(imported.graph);
    const auto tracks = animations[0]->tracks_data().data_ref()->tracks;
    // The rotation holds the cube's own turn throughout, so it is left out.
    ASSERT_EQ(tracks.size(), 3u);
    const auto& lamp = tracks[0];
    EXPECT_EQ(animations[0]->track_bindings().at(lamp.id).target, names.at("Lamp"));
    ASSERT_EQ(lamp.frames.curves[0].keys().size(), 1u);
    const auto& cubic = lamp.frames.curves[0].keys()[0];
    EXPECT_EQ(cubic.location, 2.0f);
    EXPECT_EQ(cubic.value, 1.0f);
    EXPECT_EQ(cubic.kind, (kelvane_math::curve::CurveKeyKind{kelvane_math::curve::kind::Cubic{3.0f, 4.0f}}));
    for (std::size_t t = 0; t < 2; ++t) {
        const auto& weights = tracks[1 + t];
        const auto* property = weights.binding.property();
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->name, fmt::format("blend_shapes[{}].weight", t));
        EXPECT_EQ(weights.frames.kind, kelvane_animation::container::TrackValueKind::Real);
        ASSERT_EQ(weights.frames.curves[0].keys().size(), 2u);
        EXPECT_FLOAT_EQ(weights.frames.curves[0].keys()[0].value, t == 0 ? 10.0f : 20.0f);
        EXPECT_FLOAT_EQ(weights.frames.curves[0].keys()[1].value, t == 0 ? 50.0f : 60.0f);
    }
}

TEST(GltfSceneImport, AConstantRotationStaysWhenAnotherAnimationTurnsTheNode) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned elsewhere" : "never turned");
        AnimatedModel model;
        const float h = AnimatedModel::half;
        model.add_animation(
            "Hold", {{target(0, "rotation"), model.sampler({0}, 1.0f, {0, 0, h, h}, "VEC4", "LINEAR")}});
        if (turned) {
            model.add_animation("Spin",
                                {{target(0, "rotation"),
                                  model.sampler({0, 1}, 1.0f, {0, 0, h, h, 0, 0, 1, 0}, "VEC4", "LINEAR")}});
        }
        const auto imported = import_bytes(model.b.glb(), context_for("m.glb", std::make_shared<MemoryIo>()));
        ASSERT_TRUE(imported.result) << imported.result.error().to_string();
        const auto animations = animations_of(*player_of(imported.graph));
        for (const auto* animation : animations) {
            const auto tracks = animation->tracks_data().data_ref()->tracks;
            EXPECT_EQ(tracks.size(), turned ? 1u : 0u) << animation->name().text();
            for (const auto& track : tracks)
                EXPECT_EQ(track.frames.kind, kelvane_animation::container::TrackValueKind::UnitQuaternion);
        }
    }
}

TEST(GltfSceneImport, AnAnimationThatCannotBeReadIsLoggedAndLeftOut) {
    AnimatedModel model;
    model.add_animation(std::nullopt,
                        {{target(1, "translation"), model.sampler({0}, 1.0f, {1, 2, 3}, "VEC3", "STEP")}});
    model.add_animation("Fine", {});
    auto glb = ::gltf::read_glb(model.b.glb());
    ASSERT_TRUE(glb) << glb.error().message;
    const std::vector<std::optional<::gltf::Bytes>> buffers = {*glb->bin};
    const auto graph = scene::graph::Graph::create();
    const NodeHandle only_one[] = {graph.root()};  // node 1 has no engine node
    kelvane_core::testing::StdoutCapture capture;
    const auto animations =
        import_animations(glb->document, only_one, graph, ::gltf::BufferSource::buffers(buffers));
    EXPECT_EQ(capture.take(), "[ERROR]: Failed to import animation: [Unnamed]\n");
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0].name(), "Fine");
}

TEST(GltfSceneImport, NamesBecomeUniqueEnoughToMatchBy) {
    // Each case: (name, parent index or -1 for the root) per node, and the
    // names after the pass in the same order, with the duplicate lines.
    struct Case {
        std::vector<std::pair<std::string, int>> nodes;
        std::vector<std::string> names;
        std::size_t duplicates;
    };
    const Case cases[] = {
        {{{"Armature", -1}, {"Armature", 0}, {"Armature", 1}}, {"Armature", "Armature+1", "Armature+2"}, 0},
        {{{"Light", -1}, {"Light", -1}}, {"Light", "Light"}, 1},
        {{{"Left", -1}, {"Right", -1}, {"Cube", 0}, {"Cube", 1}},
         {"Left", "Right", "Cube+Left", "Cube+Right"},
         0},
        {{{"Car", -1}, {"Body", 0}, {"Wheel", 1}, {"Wheel", 1}, {"Wheel", 1}},
         {"Car", "Body", "Wheel", "Wheel", "Wheel"},
         2},
        // Two chains of one name: each level parts at the chains' heads.
        {{{"L", -1}, {"R", -1}, {"A", 0}, {"A", 1}, {"A", 2}, {"A", 3}, {"A", 4}, {"A", 5}},
         {"L", "R", "A+L", "A+R", "A+1+L", "A+1+R", "A+2+L", "A+2+R"},
         0},
    };
    for (const Case& c : cases) {
        auto graph = scene::graph::Graph::create();
        graph[graph.root()].base_mut().set_name("model.glb");
        std::vector<NodeHandle> handles;
        for (const auto& [name, parent] : c.nodes) {
            handles.push_back(
                scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name(name)).build(graph));
            if (parent >= 0) graph.link_nodes(handles.back(), handles[static_cast<std::size_t>(parent)]);
        }
        make_names_unique(graph);
        kelvane_core::testing::StdoutCapture capture;
        report_duplicate_names(graph, "maps/model.glb");
        const auto lines = kelvane_core::testing::lines_of(capture.take());
        std::vector<std::string> names;
        for (NodeHandle handle : handles) names.emplace_back(graph[handle].base().name().text());
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(lines.size(), c.duplicates);
        for (const auto& line : lines) {
            EXPECT_TRUE(
                line.starts_with("[ERROR]: A node with existing name " + c.names.back() +
                                 " was found during the load of maps/model.glb resource! Do **NOT IGNORE**"))
                << line;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::resource::gltf
