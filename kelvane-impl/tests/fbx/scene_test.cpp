// The object graph: the test cube read from its binary and text forms, layer
// elements by case, and the errors and warnings of broken objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

namespace kelvane_impl::resource::fbx {
namespace {

using namespace scene;
using document::FbxDocument;
using testing::Record;
using V = testing::Value;

template <class T>
std::vector<const T*> all_of(const FbxScene& graph) {
    std::vector<const T*> out;
    for (std::uint32_t i = 0; i < graph.components().record_count(); ++i) {
        if (const auto* component = graph.components().object_at(i)) {
            if (const T* payload = component->as<T>()) out.push_back(payload);
        }
    }
    return out;
}

template <class T>
const T& get(const FbxScene& graph, Handle<FbxComponent> handle) {
    const T* payload = graph.components().borrow(handle).as<T>();
    EXPECT_NE(payload, nullptr);
    return *payload;
}

FbxResult<FbxScene> graph_of(const testing::Bytes& bytes) {
    auto document = FbxDocument::from_bytes(bytes);
    if (!document) return error::fail(document.error());
    return FbxScene::build(document->nodes());
}

const FbxModel& model_named(const FbxScene& graph, std::string_view name) {
    for (const FbxModel* model : all_of<FbxModel>(graph)) {
        if (model->name == name) return *model;
    }
    ADD_FAILURE() << "no model " << name;
    static const FbxModel none;
    return none;
}

TEST(FbxSceneCube, BinaryAndTextFormsGiveTheSameGraph) {
    const auto records = testing::cube_scene();
    for (const auto& [form, bytes] : {std::pair{"binary", testing::write_binary(records, 7400)},
                                      std::pair{"binary 7500", testing::write_binary(records, 7500)},
                                      std::pair{"text", testing::as_bytes(testing::write_text(records))}}) {
        SCOPED_TRACE(form);
        auto document = FbxDocument::from_bytes(bytes);
        ASSERT_TRUE(document.has_value()) << document.error();
        const auto& nodes = document->nodes();
        EXPECT_EQ((*nodes.get_by_name(nodes.root, "FBXVersion"))->attributes[0].as_i32(), 7400);
        auto graph = FbxScene::build(nodes);
        ASSERT_TRUE(graph.has_value()) << graph.error();

        const FbxModel& cube = model_named(*graph, "Cube");
        EXPECT_EQ(cube.translation, glm::vec3(1, 2, 3));
        ASSERT_EQ(cube.materials.size(), 3u);
        std::vector<std::uint8_t> reds;
        for (auto material : cube.materials)
            reds.push_back(get<FbxMaterial>(*graph, material).diffuse_color.r);
        EXPECT_EQ(reds, (std::vector<std::uint8_t>{127, 255, 0}));  // Metal, Wood, Paint: connection order

        ASSERT_EQ(cube.geoms.size(), 1u);
        const auto& mesh = get<FbxMeshGeometry>(*graph, cube.geoms[0]);
        EXPECT_EQ(mesh.vertices.size(), 9u);
        EXPECT_EQ(mesh.vertices[8], glm::vec3(0, -1, 1));
        EXPECT_EQ(mesh.indices.size(), 25u);
        EXPECT_EQ(mesh.indices[8], -8);  // the n-gon's end stays complemented
        ASSERT_TRUE(mesh.uvs.has_value());
        EXPECT_EQ(mesh.uvs->reference, FbxReference::IndexToDirect);
        EXPECT_EQ(mesh.uvs->elements.size(), 4u);
        ASSERT_TRUE(mesh.materials.has_value());
        EXPECT_EQ(mesh.materials->reference, FbxReference::Direct);  // declared IndexToDirect
        EXPECT_TRUE(mesh.materials->index.empty());
        ASSERT_EQ(mesh.deformers.size(), 2u);

        // The skinned arm: the cluster's bone and its bind transform.
        const auto& skin = get<FbxDeformer>(*graph, mesh.deformers[0]);
        ASSERT_EQ(skin.members.size(), 1u);
        const auto& cluster = get<FbxCluster>(*graph, skin.members[0]);
        EXPECT_EQ(cluster.weights, (std::vector<std::pair<std::int32_t, float>>{
                                       {0, 1.0f}, {1, 0.75f}, {4, 0.5f}, {5, 0.25f}}));
        EXPECT_EQ(get<FbxModel>(*graph, cluster.model).name, "Arm");
        EXPECT_EQ(model_named(*graph, "Arm").inv_bind_transform[3][0], 2.0f);
        EXPECT_EQ(cube.children.size(), 1u);

        // Shape keys.
        const auto& channel =
            get<FbxBlendShapeChannel>(*graph, get<FbxDeformer>(*graph, mesh.deformers[1]).members[0]);
        EXPECT_EQ(channel.name, "Key 1");
        EXPECT_EQ(channel.deform_percent, 40.0f);
        const auto& shape = get<FbxShapeGeometry>(*graph, channel.geometry);
        EXPECT_EQ(shape.indices.at(5), 1);
        EXPECT_EQ(shape.vertices.size(), 3u);
        EXPECT_TRUE(shape.normals.has_value());
        EXPECT_FALSE(shape.tangents.has_value());

        // The animated cube: one second per 46186158000 units.
        ASSERT_EQ(cube.animation_curve_nodes.size(), 1u);
        const auto& curve_node = get<FbxAnimationCurveNode>(*graph, cube.animation_curve_nodes[0]);
        EXPECT_EQ(curve_node.actual_type, FbxAnimationCurveNodeType::Translation);
        const auto& curve = get<FbxAnimationCurve>(*graph, curve_node.curves.at("d|X"));
        EXPECT_EQ(curve.keys, (std::vector<FbxTimeValuePair>{{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}}));

        // The textured material and its embedded image.
        const auto& wood = get<FbxMaterial>(*graph, cube.materials[1]);
        ASSERT_EQ(wood.textures.size(), 1u);
        EXPECT_EQ(wood.textures[0].first, "DiffuseColor");
        const auto& texture = get<FbxTexture>(*graph, wood.textures[0].second);
        EXPECT_EQ(texture.get_root_file_path(graph->components()), "textures/wood.png");
        EXPECT_EQ(texture.content, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));

        // The light: a spot whose cone angle came after its hot spot.
        const FbxModel& lamp = model_named(*graph, "Lamp");
        const auto& light = get<FbxLight>(*graph, lamp.light);
        EXPECT_EQ(light.light_type, 2);
        EXPECT_EQ(light.color.g, 127);
        EXPECT_FLOAT_EQ(light.hotspot_cone_angle, 40.0f * 0.017453292f);
        EXPECT_FLOAT_EQ(light.falloff_cone_angle_delta, 10.0f * 0.017453292f);
        EXPECT_EQ(light.radius, 25.0f);
    }
}

// A geometry holding the given records under its mesh record.
testing::Bytes file_with_geometry(std::vector<Record> children) {
    auto records = testing::cube_scene();
    records[1].children = {
        Record{"Geometry", {V::i64(1), V::string("G"), V::string("Mesh")}, std::move(children)}};
    records[2].children.clear();
    return testing::write_binary(records);
}

Record layer(std::string_view name, std::string_view mapping, std::string_view reference,
             std::string_view data, V values, std::vector<std::int32_t> index = {}) {
    Record out{std::string(name),
               {V::i32(0)},
               {Record{"MappingInformationType", {V::string(mapping)}, {}},
                Record{"ReferenceInformationType", {V::string(reference)}, {}},
                Record{std::string(data), {values}, {}}}};
    if (!index.empty())
        out.children.push_back(Record{std::string(data) + "Index", {V::array_i32(index)}, {}});
    return out;
}

TEST(FbxSceneGeometry, LayersAndFallbacks) {
    const Record vertices{"Vertices", {V::array_f64({0, 0, 0, 1, 1, 1, 2})}, {}};
    const Record polygons{"PolygonVertexIndex", {V::array_i32({0, 1, -3})}, {}};
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::function<void(const FbxMeshGeometry&)> check;
        std::string warning;  // the log line expected, if any
    };
    const Case cases[] = {
        {"ByVertice maps by vertex; -3 in an index array is 2",
         {vertices, polygons,
          layer("LayerElementNormal", "ByVertice", "IndexToDirect", "Normals", V::array_f64({0, 0, 1}),
                {0, -3})},
         [](const FbxMeshGeometry& g) {
             ASSERT_TRUE(g.normals.has_value());
             EXPECT_EQ(g.normals->mapping, FbxMapping::ByVertex);
             EXPECT_EQ(g.normals->index, (std::vector<std::int32_t>{0, 2}));
             EXPECT_EQ(g.indices, (std::vector<std::int32_t>{0, 1, -3}));
             EXPECT_EQ(g.vertices.size(), 2u);  // 7 numbers
         },
         ""},
        {"Index is IndexToDirect; five UV numbers make two pairs",
         {vertices, polygons,
          layer("LayerElementUV", "ByPolygonVertex", "Index", "UV", V::array_f64({0, 1, 2, 3, 4}), {1, 0})},
         [](const FbxMeshGeometry& g) {
             ASSERT_TRUE(g.uvs.has_value());
             EXPECT_EQ(g.uvs->reference, FbxReference::IndexToDirect);
             EXPECT_EQ(g.uvs->elements, (std::vector<glm::vec2>{{0, 1}, {2, 3}}));
         },
         ""},
        {"an unknown mapping drops the layer",
         {vertices, polygons,
          layer("LayerElementNormal", "ByCorner", "Direct", "Normals", V::array_f64({0, 0, 1}))},
         [](const FbxMeshGeometry& g) { EXPECT_FALSE(g.normals.has_value()); },
         "[WARNING]: Unable to read FBX element, fallback to defaults. Reason: InvalidMapping"},
        {"no Vertices",
         {polygons},
         [](const FbxMeshGeometry& g) {
             EXPECT_TRUE(g.vertices.empty());
             EXPECT_EQ(g.indices.size(), 3u);
         },
         "[WARNING]: Unable to read FBX element, fallback to defaults. Reason: Custom(\"FBX DOM: Unable to "
         "find "
         "Vertices node\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kelvane_core::testing::StdoutCapture capture;
        auto graph = graph_of(file_with_geometry(c.records));
        const auto lines = kelvane_core::testing::lines_of(capture.take());
        ASSERT_TRUE(graph.has_value()) << graph.error();
        const auto meshes = all_of<FbxMeshGeometry>(*graph);
        ASSERT_EQ(meshes.size(), 1u);
        c.check(*meshes[0]);
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.warning});
        }
    }
}

// The cube scene with one object record replaced.
testing::Bytes cube_with(std::string_view record_name, std::string_view subtype, Record replacement) {
    auto records = testing::cube_scene();
    for (Record& object : records[1].children) {
        if (object.name == record_name && *object.values[2].text.data() == '"' &&
            object.values[2].text == "\"" + std::string(subtype) + "\"") {
            replacement.values = object.values;
            replacement.name = object.name;
            object = replacement;
            return testing::write_binary(records);
        }
    }
    ADD_FAILURE() << "no " << record_name;
    return {};
}

TEST(FbxSceneObjects, BrokenObjectsFailTheGraph) {
    std::vector<double> twelve(12, 0.0);
    struct Case {
        const char* name;
        testing::Bytes file;
        std::string error;
    };
    const Case cases[] = {
        {"a 12-element transform",
         cube_with("Deformer", "Cluster", Record{"", {}, {Record{"Transform", {V::array_f64(twelve)}, {}}}}),
         "FBX: An error has occurred: FBX: Wrong transform size! Expect 16, got 12"},
        {"4 indexes and 3 weights",
         cube_with("Deformer", "Cluster",
                   Record{"",
                          {},
                          {Record{"Transform", {V::array_f64(std::vector<double>(16, 0.0))}, {}},
                           Record{"Indexes", {V::array_i32({0, 1, 2, 3})}, {}},
                           Record{"Weights", {V::array_f64({1, 1, 1})}, {}}}}),
         "FBX: An error has occurred: invalid cluster, weights count does not match index count"},
        {"3 key times and 2 values",
         cube_with("AnimationCurve", "",
                   Record{"",
                          {},
                          {Record{"KeyTime", {V::array_i64({0, 1, 2})}, {}},
                           Record{"KeyValueFloat", {V::array_f32({0, 1})}, {}}}}),
         "FBX: An error has occurred: FBX: Animation curve contains wrong key data!"},
        {"a shape without vertices",
         cube_with("Geometry", "Shape", Record{"", {}, {Record{"Indexes", {V::array_i32({1})}, {}}}}),
         "FBX: An error has occurred: No vertices element!"},
        {"a model without Properties70", cube_with("Model", "Mesh", Record{"", {}, {}}),
         "FBX: An error has occurred: FBX DOM: Unable to find Properties70 node"},
        {"version 7000", testing::write_binary(testing::cube_scene(7000)),
         "FBX: Version is not supported: 7000"},
        {"no header", testing::write_binary({Record{"Objects", {}, {}}, Record{"Connections", {}, {}}}),
         "FBX: An error has occurred: FBX DOM: Unable to find FBXHeaderExtension node"},
    };
    for (const Case& c : cases) {
        auto graph = graph_of(c.file);
        ASSERT_FALSE(graph.has_value()) << c.name;
        EXPECT_EQ(graph.error().to_string(), c.error) << c.name;
    }
}

TEST(FbxSceneObjects, WarningsKeepTheGraph) {
    struct Case {
        const char* name;
        testing::Bytes file;
        std::string warning;
    };
    const Case cases[] = {
        {"light type 7",
         cube_with(
             "NodeAttribute", "Light",
             Record{"", {}, {Record{"Properties70", {}, {testing::property("LightType", {V::i32(7)})}}}}),
         "[WARNING]: FBX: Unknown light type 7, fallback to Point!"},
        {"content that is not base64",
         [] {
             auto records = testing::cube_scene();
             for (Record& object : records[1].children) {
                 if (object.name == "Video")
                     object.children = {Record{"Content", {V::string("no*base64")}, {}}};
             }
             return testing::write_binary(records);
         }(),
         "[WARNING]: FBX: embedded file of video 401 is not valid base64; its texture is left out"},
    };
    for (const Case& c : cases) {
        kelvane_core::testing::StdoutCapture capture;
        auto graph = graph_of(c.file);
        const auto lines = kelvane_core::testing::lines_of(capture.take());
        ASSERT_TRUE(graph.has_value()) << c.name << ": " << graph.error();
        EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.name;
        for (const FbxLight* light : all_of<FbxLight>(*graph)) EXPECT_LE(light->light_type, 2);
        if (std::string(c.name) == "content that is not base64") {
            for (const FbxTexture* texture : all_of<FbxTexture>(*graph))
                EXPECT_TRUE(texture->content.empty());
        }
    }
}

TEST(FbxSceneObjects, TextureChainsEnd) {
    Pool<FbxComponent> pool;
    const auto a = pool.spawn(FbxComponent{FbxTexture{}});
    const auto b = pool.spawn(FbxComponent{FbxTexture{}});
    pool.borrow_mut(a).as_mut<FbxTexture>()->source_texture = b;
    pool.borrow_mut(b).as_mut<FbxTexture>()->source_texture = a;
    EXPECT_EQ(pool.borrow(a).as<FbxTexture>()->get_root_file_path(pool), "");  // a loop
    pool.borrow_mut(b).as_mut<FbxTexture>()->filename = "b.png";
    EXPECT_EQ(pool.borrow(a).as<FbxTexture>()->get_root_file_path(pool), "b.png");
    const auto light = pool.spawn(FbxComponent{FbxLight{}});
    pool.borrow_mut(a).as_mut<FbxTexture>()->source_texture = light;
    EXPECT_EQ(pool.borrow(a).as<FbxTexture>()->get_root_file_path(pool), "");  // another kind
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx
