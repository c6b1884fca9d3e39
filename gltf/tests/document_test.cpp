#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"

namespace {

using gltf::testing::FileBuilder;
using gltf::testing::pack_glb;
using gltf::testing::rich_model;
using nlohmann::json;
using ::testing::HasSubstr;
using namespace gltf;

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GltfDocument, ReadsWhatModelsNeed) {
    const auto glb = read_glb(rich_model().glb());
    ASSERT_TRUE(glb) << glb.error().message;
    const Document& doc = glb->document;

    const Mesh& mesh = doc.meshes[0];
    EXPECT_EQ(mesh.weights, (std::vector<float>{0.5f, 0.25f}));
    ASSERT_TRUE(mesh.extras);
    EXPECT_EQ(json::parse(*mesh.extras), json::parse(R"({"targetNames":["Smile","Frown"]})"));
    const Primitive& primitive = mesh.primitives[0];
    ASSERT_EQ(primitive.targets.size(), 2u);
    EXPECT_EQ(find_attribute(primitive.targets[0], "POSITION"), 4u);
    EXPECT_EQ(find_attribute(primitive.targets[1], "NORMAL"), 4u);
    EXPECT_FALSE(find_attribute(primitive.targets[1], "POSITION"));
    ASSERT_TRUE(doc.accessors[0].max);
    EXPECT_EQ(*doc.accessors[0].max, "[1,1,0]");

    ASSERT_EQ(doc.images.size(), 2u);
    EXPECT_EQ(doc.images[0].name, "inside");
    EXPECT_EQ(doc.images[0].buffer_view, 5u);
    EXPECT_EQ(doc.images[0].mime_type, "image/png");
    EXPECT_EQ(doc.images[1].uri, "textures/wall.png");
    ASSERT_EQ(doc.samplers.size(), 1u);
    EXPECT_EQ(doc.samplers[0].mag_filter, 9729u);
    EXPECT_FALSE(doc.samplers[0].min_filter);
    EXPECT_EQ(doc.samplers[0].wrap_s, 33071u);
    EXPECT_EQ(doc.samplers[0].wrap_t, 10497u);
    ASSERT_EQ(doc.textures.size(), 1u);
    EXPECT_EQ(doc.textures[0].source, 1u);

    ASSERT_EQ(doc.skins.size(), 1u);
    EXPECT_EQ(doc.skins[0].joints, std::vector<std::uint32_t>{1});
    EXPECT_EQ(doc.skins[0].inverse_bind_matrices, 5u);
    EXPECT_EQ(doc.skins[0].skeleton, 1u);
    EXPECT_EQ(doc.nodes[0].skin, 0u);

    // Each scene may list the roots of another; its extras are kept as text.
    ASSERT_EQ(doc.scenes.size(), 1u);
    EXPECT_EQ(doc.scenes[0].nodes, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_FALSE(doc.scenes[0].extras);
    FileBuilder with_extras = rich_model();
    with_extras.json()["scenes"] = {
        {{"nodes", {0, 1}}, {"extras", {{"sky_top", {0.5, 1, 2}}, {"air", "dust"}}}}, {{"nodes", {1, 0}}}};
    const auto scenes = read_glb(with_extras.glb());
    ASSERT_TRUE(scenes) << scenes.error().message;
    ASSERT_EQ(scenes->document.scenes.size(), 2u);
    EXPECT_EQ(scenes->document.scenes[0].extras, R"({"air":"dust","sky_top":[0.5,1,2]})");
    EXPECT_EQ(scenes->document.scenes[1].nodes, (std::vector<std::uint32_t>{1, 0}));

    ASSERT_EQ(doc.animations.size(), 1u);
    const Animation& hop = doc.animations[0];
    EXPECT_EQ(hop.name, "Hop");
    ASSERT_EQ(hop.samplers.size(), 1u);
    EXPECT_EQ(hop.samplers[0].interpolation, Interpolation::Step);
    ASSERT_EQ(hop.channels.size(), 1u);
    EXPECT_EQ(hop.channels[0].node, 1u);
    EXPECT_EQ(hop.channels[0].path, AnimationPath::Translation);
}

TEST(GltfDocument, KnowsLightsAndEmissiveStrengthAndRefusesOtherRequiredExtensions) {
    struct Case {
        std::vector<std::string> required;
        const char* message;  // empty: read
    };
    const Case cases[] = {
        {{"KHR_lights_punctual"}, ""},
        {{"KHR_materials_emissive_strength", "KHR_lights_punctual"}, ""},
        {{"KHR_draco_mesh_compression"},
         "glTF: the file requires the extension KHR_draco_mesh_compression, which is not supported"},
        {{"KHR_lights_punctual", "EXT_meshopt_compression"},
         "glTF: the file requires the extension EXT_meshopt_compression, which is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FileBuilder b;
        b.json()["extensionsUsed"] = c.required;
        b.json()["extensionsRequired"] = c.required;
        const auto result = read_glb(b.glb());
        if (std::string_view(c.message).empty()) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->document.extensions_required, c.required);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.message);
        }
    }

    // The test map requires punctual lights for its sun.
    const auto map = file_bytes(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
    ASSERT_FALSE(map.empty());
    const auto read = read_glb(map);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->document.extensions_required, std::vector<std::string>{"KHR_lights_punctual"});
}

// Each case breaks one thing in the rich model.
TEST(GltfDocument, RefusesWhatAModelMustNotHold) {
    struct Case {
        const char* what;
        void (*change)(json&);
        const char* message;
    };
    const Case cases[] = {
        {"accessor past its view", [](json& d) { d["accessors"][0]["count"] = 4; },
         "accessors[0] needs 48 bytes of buffer view 0, which has only 36"},
        {"empty accessor", [](json& d) { d["accessors"][2]["count"] = 0; },
         "accessors[2].count is 0, but must be at least 1"},
        {"texture coordinates of ints", [](json& d) { d["accessors"][1]["normalized"] = false; },
         "attributes.TEXCOORD_0 is accessor 1, which is not two floats or normalised"},
        {"signed joints", [](json& d) { d["accessors"][2]["componentType"] = 5122; },
         "attributes.JOINTS_0 is accessor 2, which is not four unsigned bytes or shorts"},
        {"weights of three", [](json& d) { d["accessors"][3]["type"] = "VEC3"; },
         "attributes.WEIGHTS_0 is accessor 3, which is not four floats"},
        {"morph delta of ints",
         [](json& d) { d["meshes"][0]["primitives"][0]["targets"][0]["POSITION"] = 2; },
         "targets[0].POSITION is accessor 2, which is not three floats per vertex"},
        {"image with neither", [](json& d) { d["images"][1].erase("uri"); },
         "images[1] must have either a uri or a bufferView"},
        {"image in the file without a type", [](json& d) { d["images"][0].erase("mimeType"); },
         "images[0] lies in a buffer view but has no mimeType"},
        {"texture of no image", [](json& d) { d["textures"][0]["source"] = 2; },
         "textures[0].source is 2, but the file has 2 images"},
        {"joint past the nodes", [](json& d) { d["skins"][0]["joints"] = {9}; },
         "skins[0].joints[0] is 9, but the file has 2 nodes"},
        {"too few bind matrices",
         [](json& d) {
             d["skins"][0]["joints"] = {0, 1};
         },
         "skins[0].inverseBindMatrices holds 1 matrices for 2 joints"},
        {"animated property unknown",
         [](json& d) { d["animations"][0]["channels"][0]["target"]["path"] = "colour"; },
         "target.path is \"colour\", which is no animated property"},
        {"channel of no sampler", [](json& d) { d["animations"][0]["channels"][0]["sampler"] = 1; },
         "channels[0].sampler is 1, but the file has 1 samplers"},
        {"interpolation unknown",
         [](json& d) { d["animations"][0]["samplers"][0]["interpolation"] = "SMOOTH"; },
         "interpolation is \"SMOOTH\", which is no glTF interpolation"},
        {"mesh weight of text", [](json& d) { d["meshes"][0]["weights"][1] = "x"; },
         "meshes[0].weights[1] must be a number"},
        {"root listed twice",
         [](json& d) {
             d["scenes"][0]["nodes"] = {0, 1, 0};
         },
         "scenes[0].nodes lists node 0 twice"},
        {"root listed twice in the second scene",
         [](json& d) {
             d["scenes"] = {{{"nodes", {0, 1}}}, {{"nodes", {1, 0, 1}}}};
         },
         "scenes[1].nodes lists node 1 twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileBuilder b = rich_model();
        c.change(b.json());
        const auto result = read_glb(b.glb());
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(c.message));
    }
}

// A text glTF file names its buffers; the document keeps the names and lets
// accessors describe the bytes they declare.
TEST(GltfDocument, ReadsTextFilesWithBuffersByName) {
    const std::string text = R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":4000,"uri":"model.bin"}],
        "bufferViews":[{"buffer":0,"byteLength":4000}],
        "accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":300},
                     {"componentType":5126,"type":"VEC3","count":300}]})";
    const auto doc = parse_document(text, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->buffers[0].uri, "model.bin");
    EXPECT_EQ(doc->accessors[1].count, 300u);
}

}  // namespace
