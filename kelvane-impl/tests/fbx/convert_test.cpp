// FBX files as scene nodes: the test cube converted whole (meshes, surfaces,
// materials, skin, shapes, light, animation), then geometry, animation,
// lights, texture search and the refusals case by case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/fbx/convert/animation.hpp"
#include "kelvane-impl/resource/fbx/convert/convert.hpp"
#include "kelvane-impl/resource/fbx/convert/materials.hpp"
#include "kelvane-impl/resource/fbx/convert/mesh.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"
#include "kelvane-impl/utils/raw_mesh_builder.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::resource::fbx::convert {
namespace {

namespace fs = std::filesystem;
namespace mesh = kelvane_impl::scene::mesh;
using kelvane_core::task::block_on;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
using kelvane_impl::scene::node::Node;
using kelvane_impl::scene::node::NodeHandle;
using testing::Record;
using V = testing::Value;

// A vertex's bone weights, or -1 in every lane when it has none. Out of line:
// inlined into a long test, g++ 12 warned falsely that the error's text might
// be read uninitialised.
template <class View>
[[gnu::noinline]] glm::vec4 fbx_bone_weights_of(const View& view) {
    const auto weights = view.read_vec4(mesh::buffer::VertexAttributeUsage::BoneWeight);
    return weights ? *weights : glm::vec4(-1.0f);
}

// A model object with its Properties70 entries.
Record model_object(std::int64_t id, std::string_view name, std::vector<Record> properties,
                    std::string_view subtype = "Mesh") {
    return testing::object("Model", id, name, subtype, {Record{"Properties70", {}, std::move(properties)}});
}

Record vec3_property(std::string_view name, double x, double y, double z) {
    return testing::property(name, {V::f64(x), V::f64(y), V::f64(z)});
}

std::vector<Record> file_of(std::vector<Record> objects, std::vector<Record> connections) {
    return {Record{"FBXHeaderExtension", {}, {Record{"FBXVersion", {V::i32(7400)}, {}}}},
            Record{"Objects", {}, std::move(objects)}, Record{"Connections", {}, std::move(connections)}};
}

// A triangle geometry: control points, the polygon (last index complemented)
// and, when given, its texture coordinates by corner.
Record triangle_geometry(std::int64_t id, const std::vector<double>& points, std::vector<double> uvs = {}) {
    std::vector<Record> children = {testing::array_record("Vertices", V::array_f64(points)),
                                    testing::array_record("PolygonVertexIndex", V::array_i32({0, 1, ~2}))};
    if (!uvs.empty()) {
        children.push_back(Record{"LayerElementUV",
                                  {V::i32(0)},
                                  {testing::text_record("MappingInformationType", "ByPolygonVertex"),
                                   testing::text_record("ReferenceInformationType", "Direct"),
                                   testing::array_record("UV", V::array_f64(uvs))}});
    }
    return testing::object("Geometry", id, "Tri", "Mesh", std::move(children));
}

class FbxConvert : public kelvane_resource::testing::DataFolderTest {
protected:
    FbxConvert() : DataFolderTest("fbx-convert") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        kelvane_texture::texture_resource::register_textures(manager);
    }

    struct Converted {
        kelvane_impl::scene::Scene scene = kelvane_impl::scene::Scene::create();
        error::FbxResult<void> result;
        std::vector<std::string> log;
    };

    Converted convert_bytes(const testing::Bytes& bytes, const fs::path& model_path = "data/m.fbx",
                            model::ModelImportOptions options = {}) {
        Converted out;
        auto document = document::FbxDocument::from_bytes(bytes);
        if (!document) {
            ADD_FAILURE() << document.error();
            return out;
        }
        auto fbx = scene::FbxScene::build(document->nodes());
        if (!fbx) {
            ADD_FAILURE() << fbx.error();
            return out;
        }
        StdoutCapture capture;
        out.result = block_on(convert(*fbx, manager(), out.scene, model_path, std::move(options)));
        out.log = lines_of(capture.take());
        return out;
    }
    Converted convert_records(const std::vector<Record>& records, const fs::path& model_path = "data/m.fbx",
                              model::ModelImportOptions options = {}) {
        return convert_bytes(testing::write_binary(records), model_path, std::move(options));
    }
};

std::optional<NodeHandle> named(const kelvane_impl::scene::Scene& scene, std::string_view name) {
    for (auto [handle, node] : scene.graph.pool().pairs())
        if (node.base().name().text() == name) return handle;
    return std::nullopt;
}

template <class T>
const T* kind_of(const kelvane_impl::scene::Scene& scene, std::string_view name) {
    const auto handle = named(scene, name);
    if (!handle) {
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }
    return scene.graph[*handle].cast<T>();
}

bool has_line(const std::vector<std::string>& lines, std::string_view part) {
    return std::ranges::any_of(lines,
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

kelvane_core::color::Color diffuse_of(const mesh::surface::Surface& surface) {
    const auto material = surface.material->data_ref();
    const auto* group = material->binding_ref("properties")->as_property_group();
    const auto* color =
        std::get_if<kelvane_material::material_property::Color>(group->property_ref("diffuseColor"));
    return color ? color->value : kelvane_core::color::Color{};
}

TEST_F(FbxConvert, TestCubeBecomesMeshesLightsSkinAndAnimation) {
    const auto records = testing::cube_scene();
    for (const auto& [form, bytes] : {std::pair{"binary", testing::write_binary(records)},
                                      std::pair{"text", testing::as_bytes(testing::write_text(records))}}) {
        SCOPED_TRACE(form);
        auto converted = convert_bytes(bytes);
        ASSERT_TRUE(converted.result.has_value()) << converted.result.error();
        const auto& scene = converted.scene;

        // Three materials: three surfaces, coloured in connection order.
        const auto* cube = kind_of<mesh::Mesh>(scene, "Cube");
        ASSERT_NE(cube, nullptr);
        ASSERT_EQ(cube->surfaces().size(), 3u);
        std::vector<std::uint8_t> reds, blues;
        std::size_t triangles = 0;
        for (const auto& surface : cube->surfaces()) {
            reds.push_back(diffuse_of(surface).r);
            blues.push_back(diffuse_of(surface).b);
            triangles += surface.data->data_ref()->geometry_buffer.size();
        }
        EXPECT_EQ(reds, (std::vector<std::uint8_t>{127, 255, 0}));
        EXPECT_EQ(blues, (std::vector<std::uint8_t>{127, 0, 255}));
        EXPECT_EQ(triangles, 5u * 2u + 3u);  // five quads and a pentagon

        // The wood texture's embedded bytes are no picture: its slot stays empty.
        EXPECT_EQ(cube->surfaces()[1].material->data_ref()->binding_ref("diffuseTexture"), nullptr);
        EXPECT_TRUE(has_line(
            converted.log, "Unable to decode the texture \"wood.png\" embedded in 3D model \"data/m.fbx\""));

        // The skin: every surface lists the arm, every vertex indexes it with
        // its control point's weight.
        const auto arm = named(scene, "Arm");
        ASSERT_TRUE(arm.has_value());
        EXPECT_EQ(scene.graph[*arm].base().parent, *named(scene, "Cube"));
        std::vector<float> weights_seen;
        for (const auto& surface : cube->surfaces()) {
            EXPECT_EQ(*surface.bones, std::vector<NodeHandle>{*arm});
            const auto data = surface.data->data_ref();
            ASSERT_EQ(data->vertex_buffer.vertex_count(), surface.vertex_weights.size());
            for (std::size_t i = 0; i < surface.vertex_weights.size(); ++i) {
                const auto view = *data->vertex_buffer.get(i);
                const glm::vec4 weights = fbx_bone_weights_of(view);
                const auto& set = surface.vertex_weights[i];
                EXPECT_EQ(weights.x, set.count ? set.weights[0].value : 0.0f);
                EXPECT_EQ(weights.y, 0.0f);
                if (set.count) {
                    EXPECT_EQ(set.weights[0].effector, *arm);
                    weights_seen.push_back(weights.x);
                }
            }
            // Once for the tangents, once for the bone data.
            EXPECT_EQ(data->vertex_buffer.modifications_count(), 2u);
        }
        std::ranges::sort(weights_seen);
        weights_seen.erase(std::ranges::unique(weights_seen).begin(), weights_seen.end());
        EXPECT_EQ(weights_seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

        ASSERT_EQ(cube->blend_shapes->size(), 1u);
        EXPECT_EQ((*cube->blend_shapes)[0], (mesh::surface::BlendShape{"Key 1", 40.0f}));

        // The lamp is a spot light of the file's cone, reach and colour.
        const auto* lamp = kind_of<kelvane_impl::scene::light::spot::SpotLight>(scene, "Lamp");
        ASSERT_NE(lamp, nullptr);
        EXPECT_FLOAT_EQ(*lamp->hotspot_cone_angle, 40.0f * 0.017453292f);
        EXPECT_FLOAT_EQ(*lamp->falloff_angle_delta, 10.0f * 0.017453292f);
        EXPECT_EQ(*lamp->distance, 25.0f);
        EXPECT_EQ(*lamp->base_light.color, (kelvane_core::color::Color{255, 127, 0, 255}));

        // The cube's translation curve runs 0 to 2 s.
        const auto* player =
            kind_of<kelvane_impl::scene::animation::AnimationPlayer>(scene, "AnimationPlayer");
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->animations->alive_count(), 1u);
        for (auto [handle, animation] : player->animations->pool.pairs()) {
            EXPECT_EQ(animation.name().text(), "Animation");
            EXPECT_EQ(animation.time_slice(), (kelvane_core::range::Range<float>{0.0f, 2.0f}));
            EXPECT_EQ(animation.tracks_data().data_ref()->tracks.size(), 3u);
        }
    }
}

TEST_F(FbxConvert, GeometryIsBakedAndTexturesFlipped) {
    const auto records =
        file_of({model_object(1, "Tri", {vec3_property("GeometricRotation", 90, 0, 0)}),
                 triangle_geometry(2, {0, 1, 0, 1, 0, 0, 0, 0, 0}, {0.25, 0.75, 1, 0, 0, 0})},
                {testing::connection(1, 0), testing::connection(2, 1)});
    auto converted = convert_records(records);
    ASSERT_TRUE(converted.result.has_value()) << converted.result.error();
    const auto* tri = kind_of<mesh::Mesh>(converted.scene, "Tri");
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->surfaces().size(), 1u);
    const auto data = tri->surfaces()[0].data->data_ref();
    const auto first = *data->vertex_buffer.get(0);
    const glm::vec3 position = *first.read_vec3(mesh::buffer::VertexAttributeUsage::Position);
    EXPECT_NEAR(position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(position.y, 0.0f, 1e-6f);
    EXPECT_NEAR(position.z, 1.0f, 1e-6f);
    EXPECT_EQ(*first.read_vec2(mesh::buffer::VertexAttributeUsage::TexCoord0), glm::vec2(0.25f, 0.25f));
    EXPECT_TRUE(tri->surfaces()[0].vertex_weights.empty());
}

struct TrackCase {
    const char* name;
    float location;
    float value;
    bool linear;
};

TEST_F(FbxConvert, RotationTrackKeepsTheModelsOtherAxes) {
    const auto records = file_of(
        {model_object(1, "Spinner", {vec3_property("Lcl Rotation", 10, 0, 30)}, "Null"),
         testing::object("AnimationCurveNode", 2, "R", "", {}),
         testing::object("AnimationCurve", 3, "", "",
                         {testing::array_record("KeyTime", V::array_i64({0, 46186158000})),
                          testing::array_record("KeyValueFloat", V::array_f32({90.0f, 180.0f}))}),
         model_object(4, "Odd", {}, "Null"), testing::object("AnimationCurveNode", 5, "Other", "", {}),
         testing::object("AnimationCurveNode", 6, "T", "", {}),
         testing::object("AnimationCurve", 7, "", "",
                         {testing::array_record("KeyTime", V::array_i64({0, 0})),
                          testing::array_record("KeyValueFloat", V::array_f32({1.0f, 2.0f}))})},
        {testing::connection(1, 0), testing::connection(2, 1, "Lcl Rotation"),
         testing::connection(3, 2, "d|Y"), testing::connection(4, 0),
         testing::connection(5, 4, "Lcl Translation"), testing::connection(6, 1, "Lcl Translation"),
         testing::connection(7, 6, "d|X")});
    auto converted = convert_records(records);
    ASSERT_TRUE(converted.result.has_value()) << converted.result.error();
    const auto* player =
        kind_of<kelvane_impl::scene::animation::AnimationPlayer>(converted.scene, "AnimationPlayer");
    ASSERT_NE(player, nullptr);
    const auto spinner = *named(converted.scene, "Spinner");
    const auto odd = *named(converted.scene, "Odd");
    for (auto [handle, animation] : player->animations->pool.pairs()) {
        EXPECT_EQ(animation.time_slice(), (kelvane_core::range::Range<float>{0.0f, 1.0f}));
        const auto tracks = animation.tracks_data().data_ref();
        ASSERT_EQ(tracks->tracks.size(), 6u);
        const auto& rotation = tracks->tracks[1];
        EXPECT_EQ(animation.track_bindings().at(rotation.id).target, spinner);
        EXPECT_EQ(rotation.frames.kind, kelvane_animation::container::TrackValueKind::UnitQuaternionEuler);
        const std::vector<std::vector<TrackCase>> expected = {
            {{"x", 0.0f, 0.17453292f, false}},
            {{"y0", 0.0f, 1.5707964f, true}, {"y1", 1.0f, 3.1415927f, true}},
            {{"z", 0.0f, 0.5235988f, false}}};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto& keys = rotation.frames.curves[axis].keys();
            ASSERT_EQ(keys.size(), expected[axis].size()) << axis;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                SCOPED_TRACE(expected[axis][k].name);
                EXPECT_EQ(keys[k].location, expected[axis][k].location);
                EXPECT_FLOAT_EQ(keys[k].value, expected[axis][k].value);
                EXPECT_EQ(std::holds_alternative<kelvane_math::curve::kind::Linear>(keys[k].kind),
                          expected[axis][k].linear);
            }
        }
        // Keys at one time keep the reverse of the file's order.
        std::vector<float> at_zero;
        for (const auto& key : tracks->tracks[0].frames.curves[0].keys()) at_zero.push_back(key.value);
        EXPECT_EQ(at_zero, (std::vector<float>{2.0f, 1.0f}));
        // A model whose only curve node is of no known type: three tracks of
        // its own constant values.
        for (std::size_t t = 3; t < 6; ++t) {
            EXPECT_EQ(animation.track_bindings().at(tracks->tracks[t].id).target, odd);
            for (const auto& curve : tracks->tracks[t].frames.curves) {
                ASSERT_EQ(curve.keys().size(), 1u);
                EXPECT_EQ(curve.keys()[0].location, 0.0f);
            }
        }
        EXPECT_EQ(tracks->tracks[5].frames.curves[0].keys()[0].value, 1.0f);  // scale
    }
}

TEST_F(FbxConvert, NoAnimatedModelMeansNoPlayer) {
    const auto converted =
        convert_records(file_of({model_object(1, "Still", {}, "Null")}, {testing::connection(1, 0)}));
    ASSERT_TRUE(converted.result.has_value());
    EXPECT_NE(kind_of<kelvane_impl::scene::pivot::Pivot>(converted.scene, "Still"), nullptr);
    EXPECT_FALSE(named(converted.scene, "AnimationPlayer").has_value());
}

Record light_attribute(std::int64_t id, std::int32_t type) {
    return testing::object("NodeAttribute", id, "L", "Light",
                           {Record{"Properties70",
                                   {},
                                   {testing::property("LightType", {V::i32(type)}),
                                    testing::property("DecayStart", {V::f64(7)})}}});
}

TEST_F(FbxConvert, LightsByType) {
    namespace light = kelvane_impl::scene::light;
    std::vector<Record> objects;
    std::vector<Record> connections;
    const std::vector<std::pair<std::string, std::int32_t>> lights = {{"Sun", 1}, {"Torch", 2}, {"Bulb", 3}};
    std::int64_t id = 10;
    for (const auto& [name, type] : lights) {
        objects.push_back(model_object(id, name, {}, "Light"));
        objects.push_back(light_attribute(id + 1, type));
        connections.push_back(testing::connection(id, 0));
        connections.push_back(testing::connection(id + 1, id));
        id += 10;
    }
    // A model with geometry is a mesh even with a light.
    objects.push_back(model_object(100, "Glow", {}));
    objects.push_back(triangle_geometry(101, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    objects.push_back(light_attribute(102, 0));
    connections.push_back(testing::connection(100, 0));
    connections.push_back(testing::connection(101, 100));
    connections.push_back(testing::connection(102, 100));

    const auto converted = convert_records(file_of(std::move(objects), std::move(connections)));
    ASSERT_TRUE(converted.result.has_value()) << converted.result.error();
    const auto& scene = converted.scene;
    EXPECT_NE(kind_of<light::directional::DirectionalLight>(scene, "Sun"), nullptr);
    const auto* torch = kind_of<light::spot::SpotLight>(scene, "Torch");
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(*torch->distance, 7.0f);
    EXPECT_EQ(*torch->shadow_bias, 0.00005f);
    const auto* bulb = kind_of<light::point::PointLight>(scene, "Bulb");
    ASSERT_NE(bulb, nullptr);
    EXPECT_EQ(*bulb->radius, 7.0f);
    EXPECT_EQ(*bulb->shadow_bias, 0.025f);
    EXPECT_NE(kind_of<mesh::Mesh>(scene, "Glow"), nullptr);
}

TEST(FbxTextureBindings, PropertyNamesPickSlots) {
    const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases = {
        {"Maps|bump_map", "normalTexture"},          {"DiffuseColor", "diffuseTexture"},
        {"TransparentColor", std::nullopt},          {"ShininessExponent", "roughnessTexture"},
        {"3dsMax|texmap_diffuse", "diffuseTexture"}, {"AmbientColor", "aoTexture"},
        {"EmissiveColor", "emissionTexture"},        {"DisplacementColor", "heightTexture"},
        {"ReflectionFactor", "metallicTexture"},
    };
    for (const auto& [property, binding] : cases)
        EXPECT_EQ(texture_binding_name(property), binding) << property;
}

struct SearchCase {
    const char* name;
    model::MaterialSearchOptions options;
    fs::path stored;
    std::optional<fs::path> found;
};

TEST_F(FbxConvert, TextureSearchByOptions) {
    fs::create_directories("a/b");
    fs::create_directories("deep/er");
    write("a/tex.png", "png");
    write("deep/er/leaf.png", "png");
    auto io = manager().state()->resource_io();
    namespace search = model::search;
    const std::vector<SearchCase> cases = {
        {"recursive up finds the grandparent's", search::RecursiveUp{}, "/textures/tex.png",
         fs::path("a/tex.png")},
        {"recursive up finds nothing", search::RecursiveUp{}, "C:/x/none.png", std::nullopt},
        {"materials directory is taken untested", search::MaterialsDirectory{"textures"}, "/x/none.png",
         fs::path("textures/none.png")},
        {"working directory walks down", search::WorkingDirectory{}, "/x/leaf.png",
         fs::path("./deep/er/leaf.png")},
        {"the stored path inside", search::UsePathDirectly{}, "a/tex.png", fs::path("a/tex.png")},
        {"the stored path climbing out", search::UsePathDirectly{}, "../../etc/passwd", std::nullopt},
        {"the stored path climbing out midway", search::UsePathDirectly{}, "a/../../etc/passwd",
         std::nullopt},
        {"an absolute stored path", search::UsePathDirectly{}, "/etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found =
            block_on(search_texture(c.stored.filename(), c.stored, "a/b/m.fbx", c.options, io));
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// A material with one texture under DiffuseColor; `content` embedded, in a
// text file as exporters write it in `pieces` when that is not 0. The
// geometry carries a byte array of edge flags, as exporters write them.
std::vector<Record> textured_file(std::string_view relative_path, testing::Bytes content = {},
                                  std::size_t pieces = 0) {
    Record geometry = triangle_geometry(2, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    geometry.children.push_back(testing::array_record("EdgeFlags", V::array_u8({1, 0, 1})));
    std::vector<Record> objects = {
        model_object(1, "Box", {}), std::move(geometry), testing::material(3, "Mat", 1, 1, 1),
        testing::object("Texture", 4, "Tex", "", {testing::text_record("RelativeFilename", relative_path)})};
    std::vector<Record> connections = {testing::connection(1, 0), testing::connection(2, 1),
                                       testing::connection(3, 1), testing::connection(4, 3, "DiffuseColor")};
    if (!content.empty()) {
        objects.push_back(testing::object(
            "Video", 5, "Img", "Clip",
            {Record{"Content", {pieces == 0 ? V::raw(content) : V::raw_exported(content, pieces)}, {}}}));
        connections.push_back(testing::connection(5, 4));
    }
    return file_of(std::move(objects), std::move(connections));
}

const mesh::surface::Surface& only_surface(const kelvane_impl::scene::Scene& scene) {
    return kind_of<mesh::Mesh>(scene, "Box")->surfaces().at(0);
}

TEST_F(FbxConvert, TexturesFoundMissingAndEmbedded) {
    fs::create_directories("a/b");
    write("a/tex.png", "not decoded here");
    {
        const auto converted = convert_records(textured_file("C:\\art\\tex.png"), "a/b/m.fbx");
        ASSERT_TRUE(converted.result.has_value());
        const auto* binding =
            only_surface(converted.scene).material->data_ref()->binding_ref("diffuseTexture");
        ASSERT_NE(binding, nullptr);
        ASSERT_NE(binding->as_texture(), nullptr);
        EXPECT_EQ(manager().state()->find_by_resource_path("a/tex.png").has_value(), true);
    }
    {
        const auto converted = convert_records(textured_file("/art/gone.png"), "a/b/m.fbx");
        ASSERT_TRUE(converted.result.has_value());
        EXPECT_EQ(only_surface(converted.scene).material->data_ref()->binding_ref("diffuseTexture"), nullptr);
        EXPECT_TRUE(has_line(converted.log,
                             "Unable to find a texture \"gone.png\" for 3D model \"a/b/m.fbx\" using "
                             "ModelImportOptions { material_search_options: RecursiveUp } option!"));
    }
    {
        // Found, but of a format no loader takes: left out, with a word.
        write("a/notes.xyz", "text");
        const auto converted = convert_records(textured_file("C:\\art\\notes.xyz"), "a/b/m.fbx");
        ASSERT_TRUE(converted.result.has_value());
        EXPECT_EQ(only_surface(converted.scene).material->data_ref()->binding_ref("diffuseTexture"), nullptr);
        EXPECT_TRUE(has_line(
            converted.log,
            "No loader takes the texture \"a/notes.xyz\" of 3D model \"a/b/m.fbx\"; it is left out!"));
    }
    // A one-pixel picture in the file wins over the file of its name, in a
    // binary file (raw bytes) and a text one (base64 after an empty value):
    // on the "Content: ," line, on the line after it, or in three pieces on
    // the lines after it, each padded, as exporters write it. Each is the
    // binary file's picture.
    const std::string ppm = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
    const testing::Bytes picture(ppm.begin(), ppm.end());
    const auto text_of = [&](std::size_t pieces) {
        return testing::as_bytes(testing::write_text(textured_file("tex.png", picture, pieces)));
    };
    const std::string three = testing::write_text(textured_file("tex.png", picture, 3));
    ASSERT_NE(three.find("Content: ,\n\t\t\"UDYKMSA=\",\n\t\t\"MQoyNTU=\",\n\t\t\"ChAgMA==\"\n"),
              std::string::npos)
        << three;
    std::optional<std::vector<std::uint8_t>> drawn;
    for (const auto& [form, bytes] :
         {std::pair{"binary", testing::write_binary(textured_file("tex.png", picture))},
          std::pair{"text", text_of(0)}, std::pair{"text, the base64 on the next line", text_of(1)},
          std::pair{"text, three padded pieces", text_of(3)}}) {
        SCOPED_TRACE(form);
        const auto converted = convert_bytes(bytes, "a/b/m.fbx");
        ASSERT_TRUE(converted.result.has_value());
        const auto* binding =
            only_surface(converted.scene).material->data_ref()->binding_ref("diffuseTexture");
        ASSERT_NE(binding, nullptr);
        const auto& texture = binding->as_texture()->value;
        ASSERT_TRUE(texture.has_value());
        EXPECT_TRUE(texture->untyped.lock()->state.is_ok());
        EXPECT_EQ(texture->untyped.lock()->kind, kelvane_resource::ResourceKind::External);
        const std::vector<std::uint8_t> pixels = texture->data_ref()->bytes();
        EXPECT_FALSE(pixels.empty());
        if (!drawn) drawn = pixels;
        EXPECT_EQ(pixels, *drawn) << "the binary file's picture";
    }
}

TEST(FbxBoneWeights, AFifthWeightIsDroppedAndTheRestSumToOne) {
    struct Case {
        const char* name;
        std::vector<float> incoming;
        std::vector<float> kept;
    };
    const std::vector<Case> cases = {
        {"four kept as given", {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"five quarters", {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"two whole bones", {1, 1, 0, 0, 1}, {0.5f, 0.5f, 0, 0}},
        {"six halves", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"nothing to scale", {0, 0, 0, 0, 1}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        mesh::surface::VertexWeightSet set;
        for (std::size_t i = 0; i < c.incoming.size(); ++i)
            add_bone_weight(set, c.incoming[i], NodeHandle(static_cast<std::uint32_t>(i + 1), 1));
        std::vector<float> kept;
        for (std::size_t k = 0; k < set.count; ++k) kept.push_back(set.weights[k].value);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(set.weights[3].effector,
                  NodeHandle(std::min<std::uint32_t>(4, static_cast<std::uint32_t>(c.incoming.size())), 1))
            << c.name;
    }
}

TEST_F(FbxConvert, ModelsParentedToEachOtherLoadAsATree) {
    const auto records =
        file_of({model_object(1, "Left", {}, "Null"), model_object(2, "Right", {}, "Null")},
                {testing::connection(1, 0), testing::connection(2, 1), testing::connection(1, 2)});
    const auto converted = convert_records(records);
    ASSERT_TRUE(converted.result.has_value());
    const auto& graph = converted.scene.graph;
    const auto left = *named(converted.scene, "Left");
    const auto right = *named(converted.scene, "Right");
    // One link holds; the other would close a loop and is skipped.
    const bool right_under_left = graph[right].base().parent == left;
    const bool left_under_right = graph[left].base().parent == right;
    EXPECT_NE(right_under_left, left_under_right);
    EXPECT_EQ(graph[right_under_left ? left : right].base().parent, graph.root());
    EXPECT_TRUE(has_line(converted.log, "cannot be a child of its descendant"));
}

TEST_F(FbxConvert, ASurfaceOfMoreBonesThanIndicesReachFails) {
    // 100 triangles, each control point weighted to a bone of its own.
    std::vector<double> points;
    std::vector<std::int32_t> polygons;
    for (std::int32_t t = 0; t < 100; ++t) {
        const double x = t;
        points.insert(points.end(), {x, 0, 0, x, 1, 0, x, 0, 1});
        polygons.insert(polygons.end(), {3 * t, 3 * t + 1, ~(3 * t + 2)});
    }
    std::vector<Record> objects = {
        model_object(1, "Body", {}),
        testing::object("Geometry", 2, "Body", "Mesh",
                        {testing::array_record("Vertices", V::array_f64(points)),
                         testing::array_record("PolygonVertexIndex", V::array_i32(polygons))}),
        testing::object("Deformer", 3, "Skin", "Skin", {})};
    std::vector<Record> connections = {testing::connection(1, 0), testing::connection(2, 1),
                                       testing::connection(3, 2)};
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::int64_t bone = 0; bone < 300; ++bone) {
        const std::int64_t model_id = 1000 + bone;
        const std::int64_t cluster_id = 5000 + bone;
        objects.push_back(model_object(model_id, "Bone" + std::to_string(bone), {}, "LimbNode"));
        objects.push_back(testing::object(
            "Deformer", cluster_id, "C", "Cluster",
            {testing::array_record("Indexes", V::array_i32({static_cast<std::int32_t>(bone)})),
             testing::array_record("Weights", V::array_f64({0.1})),
             testing::array_record("Transform", V::array_f64(identity))}));
        connections.push_back(testing::connection(model_id, 0));
        connections.push_back(testing::connection(cluster_id, 3));
        connections.push_back(testing::connection(model_id, cluster_id));
    }
    const auto converted = convert_records(file_of(std::move(objects), std::move(connections)));
    ASSERT_FALSE(converted.result.has_value());
    EXPECT_EQ(converted.result.error().to_string(),
              "FBX: An error has occurred: mesh Body is skinned by 300 bones, at most 256 fit a surface");
}

// Surfaces that end up without a vertex: each loads, the empty surface kept
// with no triangles, whether the mesh is skinned or not.
struct EmptySurfaceCase {
    const char* name;
    std::vector<double> points;
    std::vector<std::int32_t> polygons;
    bool skinned;
    // Triangles of each surface, in material order.
    std::vector<std::size_t> triangles;
};

TEST_F(FbxConvert, SurfacesWithoutVerticesLoadEmpty) {
    const std::vector<double> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<EmptySurfaceCase> cases = {
        {"cube with an unused second material slot", quad, {0, 1, 2, ~3}, false, {2, 0}},
        {"mesh without vertices", {}, {}, false, {0, 0}},
        {"a polygon of two corners", quad, {0, ~1}, false, {0, 0}},
        {"skinned cube with an unused slot", quad, {0, 1, 2, ~3}, true, {2, 0}},
    };
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> objects = {
            model_object(1, "Cube", {}),
            testing::object("Geometry", 2, "Cube", "Mesh",
                            {testing::array_record("Vertices", V::array_f64(c.points)),
                             testing::array_record("PolygonVertexIndex", V::array_i32(c.polygons)),
                             Record{"LayerElementMaterial",
                                    {V::i32(0)},
                                    {testing::text_record("MappingInformationType", "AllSame"),
                                     testing::text_record("ReferenceInformationType", "IndexToDirect"),
                                     testing::array_record("Materials", V::array_i32({0}))}}}),
            testing::material(3, "Used", 1, 0, 0), testing::material(4, "Spare", 0, 0, 1)};
        std::vector<Record> connections = {testing::connection(1, 0), testing::connection(2, 1),
                                           testing::connection(3, 1), testing::connection(4, 1)};
        if (c.skinned) {
            objects.push_back(model_object(10, "Bone", {}, "LimbNode"));
            objects.push_back(testing::object("Deformer", 11, "Skin", "Skin", {}));
            objects.push_back(testing::object("Deformer", 12, "C", "Cluster",
                                              {testing::array_record("Indexes", V::array_i32({0, 1, 2, 3})),
                                               testing::array_record("Weights", V::array_f64({1, 1, 1, 1})),
                                               testing::array_record("Transform", V::array_f64(identity))}));
            connections.insert(connections.end(), {testing::connection(10, 0), testing::connection(11, 2),
                                                   testing::connection(12, 11), testing::connection(10, 12)});
        }
        const auto converted = convert_records(file_of(std::move(objects), std::move(connections)));
        ASSERT_TRUE(converted.result.has_value()) << converted.result.error();
        const auto* cube = kind_of<mesh::Mesh>(converted.scene, "Cube");
        ASSERT_NE(cube, nullptr);
        std::vector<std::size_t> triangles;
        for (const auto& surface : cube->surfaces())
            triangles.push_back(surface.data->data_ref()->geometry_buffer.size());
        EXPECT_EQ(triangles, c.triangles);
        const auto& spare = cube->surfaces().back();
        EXPECT_EQ(spare.data->data_ref()->vertex_buffer.vertex_count(), 0u);
        EXPECT_TRUE(spare.vertex_weights.empty());
        if (c.skinned) {
            const auto bone = *named(converted.scene, "Bone");
            // The skinned surface's vertices index the bone with its weight.
            const auto& used = cube->surfaces().front();
            EXPECT_EQ(*used.bones, std::vector<NodeHandle>{bone});
            const auto data = used.data->data_ref();
            ASSERT_EQ(data->vertex_buffer.vertex_count(), 4u);
            EXPECT_EQ(fbx_bone_weights_of(*data->vertex_buffer.get(0)), glm::vec4(1, 0, 0, 0));
        }
    }
}

TEST(FbxBoneData, WeightsOnVerticesWithoutBoneAttributesAreRefused) {
    // Static vertices carry no bone attributes; weights on them cannot be written.
    kelvane_impl::utils::RawMeshBuilder<mesh::vertex::StaticVertex> builder(0, 0);
    for (const float x : {0.0f, 1.0f, 2.0f}) {
        mesh::vertex::StaticVertex vertex{};
        vertex.position = glm::vec3(x, 0, 0);
        builder.insert(vertex);
    }
    auto data = mesh::surface::SurfaceData::from_raw_mesh(std::move(builder).build());
    mesh::surface::Surface surface(mesh::surface::SurfaceResource::new_embedded(
                                       std::make_unique<mesh::surface::SurfaceData>(std::move(data))),
                                   mesh::surface::new_standard_material(), {}, false);
    const NodeHandle bone(1, 1);
    mesh::surface::VertexWeightSet set;
    set.weights[0] = {1.0f, bone};
    set.count = 1;
    surface.vertex_weights.assign(3, set);
    const auto written = write_bone_data(surface, {{bone, std::uint8_t{0}}});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().to_string(),
              "FBX: An error has occurred: A skinned surface made by the FBX import lacks bone weights or "
              "bone indices.");
    // Without weight sets there is nothing to write, and nothing is refused.
    surface.vertex_weights.clear();
    EXPECT_TRUE(write_bone_data(surface, {}).has_value());
}

TEST_F(FbxConvert, LoadingAFileLogsItsTimesAndRepeatedNames) {
    const auto records =
        file_of({model_object(1, "Bone", {}, "Null"), model_object(2, "Bone", {}, "Null"),
                 model_object(3, "Bone", {}, "Null")},
                {testing::connection(1, 0), testing::connection(2, 0), testing::connection(3, 0)});
    const auto bytes = testing::write_binary(records);
    std::ofstream("data/bones.fbx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto scene = kelvane_impl::scene::Scene::create();
    const auto io = manager().state()->resource_io();
    StdoutCapture capture;
    const auto loaded = block_on(load_to_scene(scene, io, manager(), "data/bones.fbx", {}));
    const auto text = capture.take();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const auto lines = lines_of(text);
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const std::string& line) {
                                        return line.find(
                                                   "A node with existing name Bone was found during the load "
                                                   "of data/bones.fbx resource!") != std::string::npos;
                                    }),
              2);
    EXPECT_TRUE(has_line(lines, "Trying to load \"data/bones.fbx\""));
    EXPECT_NE(text.find("FBX \"data/bones.fbx\" loaded in "), std::string::npos) << text;
    EXPECT_NE(text.find(" ms\n\t- Parsing - "), std::string::npos);
    EXPECT_NE(text.find(" ms\n\t- DOM Prepare - "), std::string::npos);
    EXPECT_NE(text.find(" ms\n\t- Conversion - "), std::string::npos);

    // A model's scene: its root named after the file, extension as written.
    fs::copy_file("data/bones.fbx", "data/Tree.FBX");
    const auto model_scene = block_on(load_scene(io, manager(), "data/Tree.FBX", {}));
    ASSERT_TRUE(model_scene.has_value()) << model_scene.error();
    EXPECT_EQ(model_scene->graph[model_scene->graph.root()].base().name().text(), "Tree.FBX");
    EXPECT_EQ(model_scene->graph[model_scene->graph.root()].base().children.size(), 3u);

    auto missing_scene = kelvane_impl::scene::Scene::create();
    StdoutCapture quiet;
    const auto missing = block_on(load_to_scene(missing_scene, io, manager(), "data/none.fbx", {}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), error::FbxError::Kind::FileLoadError);
    EXPECT_TRUE(missing.error().to_string().starts_with("FBX: File load error: no such file or directory."))
        << missing.error();
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx::convert
