#include "game/track/map_glb.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"

namespace {

using game::tests::GlbBuilder;
using game::tests::pack_glb;
using game::tests::u32_bytes;
using namespace ::gltf;
using game::track::read_map_glb;
using ::testing::HasSubstr;

std::vector<std::uint8_t> minimal_glb() {
    GlbBuilder b;
    b.add_node({.name = "start", .mesh = b.add_plane_mesh(1.0f, b.add_material("road"))});
    return b.build();
}

void put_u32_at(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    const auto le = u32_bytes({value});
    std::copy(le.begin(), le.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(GlbContainer, SplitsTheJsonAndBinaryChunks) {
    const auto bytes = minimal_glb();
    const auto chunks = split_glb(bytes);
    ASSERT_TRUE(chunks) << chunks.error().message;
    EXPECT_THAT(std::string(chunks->json), HasSubstr("\"asset\""));
    ASSERT_TRUE(chunks->bin);
    EXPECT_EQ(chunks->bin->size() % 4, 0u);

    const auto json_only = pack_glb(R"({"asset":{"version":"2.0"}})", std::nullopt);
    const auto no_bin = split_glb(json_only);
    ASSERT_TRUE(no_bin);
    EXPECT_FALSE(no_bin->bin);
}

TEST(GlbContainer, SkipsChunksOfUnknownTypeAfterTheBinaryChunk) {
    auto bytes = minimal_glb();
    const auto extra = u32_bytes({4, 0x54534554 /* "TEST" */, 0xDEADBEEF});
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    put_u32_at(bytes, 8, static_cast<std::uint32_t>(bytes.size()));
    const auto glb = read_map_glb(bytes);
    ASSERT_TRUE(glb) << glb.error().message;
    EXPECT_EQ(glb->document.nodes.size(), 1u);
}

TEST(GlbContainer, RefusesBrokenHeadersAndChunks) {
    const auto valid = minimal_glb();
    const std::uint32_t json_length = u32_bytes({0})[0] + valid[12] + (valid[13] << 8);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"short", {0x67, 0x6C, 0x54, 0x46, 2, 0}, "too short for the 12-byte GLB header"});
    {
        const std::string text = R"({"asset":{"version":"2.0"}})";
        cases.push_back({"text glTF", {text.begin(), text.end()}, "does not start with the GLB magic"});
    }
    {
        auto b = valid;
        put_u32_at(b, 4, 1);
        cases.push_back({"version 1", b, "GLB version 1, and only version 2"});
    }
    {
        auto b = valid;
        put_u32_at(b, 8, static_cast<std::uint32_t>(b.size() + 4));
        cases.push_back({"length", b, "header gives a length of"});
    }
    {
        auto b = valid;
        put_u32_at(b, 12, 0xFFFFFFF0u);
        cases.push_back({"chunk overrun", b, "chunk 0 claims 4294967280 bytes, but only"});
    }
    {
        auto b = valid;
        put_u32_at(b, 12, json_length - 2);
        cases.push_back({"unaligned", b, "not a multiple of four"});
    }
    {
        auto b = valid;
        put_u32_at(b, 16, 0x004E4942);
        cases.push_back({"bin first", b, "the first chunk is not the JSON chunk"});
    }
    {
        auto b = valid;
        put_u32_at(b, 20 + json_length + 4, 0x4E4F534A);
        cases.push_back({"two json", b, "chunk 1 is a second JSON chunk"});
    }
    {
        auto b = pack_glb(R"({"asset":{"version":"2.0"}})", std::nullopt);
        const auto bin = u32_bytes({4, 0x54534554, 0, 4, 0x004E4942, 0});
        b.insert(b.end(), bin.begin(), bin.end());
        put_u32_at(b, 8, static_cast<std::uint32_t>(b.size()));
        cases.push_back({"late bin", b, "the binary chunk must come right after the JSON chunk"});
    }
    {
        auto b = valid;
        b.resize(b.size() + 4, 0);
        put_u32_at(b, 8, static_cast<std::uint32_t>(b.size()));
        cases.push_back({"dangling", b, "ends inside the header of chunk 2"});
    }
    {
        auto b = std::vector<std::uint8_t>(valid.begin(), valid.begin() + 12);
        put_u32_at(b, 8, 12);
        cases.push_back({"no chunks", b, "no JSON chunk"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = read_map_glb(c.bytes);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(c.message));
    }
}

TEST(GlbDocument, ReadsNodesMeshesMaterialsAndTheSun) {
    GlbBuilder b;
    const std::uint32_t sun = b.add_directional_light({1.0f, 0.9f, 0.8f}, 3.5f);
    const std::uint32_t grass = b.add_material("Grass.003");
    const std::uint32_t box = b.add_box_mesh({1.0f, 2.0f, 3.0f}, grass);
    const std::uint32_t parent =
        b.add_node({.name = "mover_lift",
                    .translation = game::tests::Vec3f{1.0f, 2.0f, 3.0f},
                    .rotation = std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f},
                    .scale = game::tests::Vec3f{2.0f, 2.0f, 2.0f},
                    .extras = R"({"mover_period": 4, "note": [1, {"deep": true}]})"});
    std::array<float, 16> matrix{};
    for (int i = 0; i < 16; ++i) matrix[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.5f;
    const std::uint32_t child = b.add_node({.name = "platform", .matrix = matrix, .mesh = box});
    const std::uint32_t light = b.add_node({.light = sun});
    b.add_child(parent, child);

    const auto bytes = b.build();
    const auto glb = read_map_glb(bytes);
    ASSERT_TRUE(glb) << glb.error().message;
    const Document& doc = glb->document;

    ASSERT_EQ(doc.scenes.size(), 1u);
    EXPECT_EQ(doc.scenes[0].nodes, (std::vector<std::uint32_t>{parent, light}));
    ASSERT_EQ(doc.nodes.size(), 3u);
    const Node& p = doc.nodes[parent];
    EXPECT_EQ(p.name, "mover_lift");
    EXPECT_FALSE(p.matrix);
    EXPECT_EQ(p.translation, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(p.scale, (std::array<float, 3>{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(p.children, std::vector<std::uint32_t>{child});
    ASSERT_TRUE(p.extras);
    EXPECT_EQ(nlohmann::json::parse(*p.extras),
              nlohmann::json::parse(R"({"mover_period": 4, "note": [1, {"deep": true}]})"));

    const Node& c = doc.nodes[child];
    ASSERT_TRUE(c.matrix);
    EXPECT_EQ(*c.matrix, matrix);
    EXPECT_EQ(c.mesh, box);
    EXPECT_FALSE(c.extras);

    const Node& l = doc.nodes[light];
    EXPECT_EQ(l.name, "");
    ASSERT_EQ(l.light, sun);
    EXPECT_EQ(doc.lights[sun].type, LightType::Directional);
    EXPECT_EQ(doc.lights[sun].color, (std::array<float, 3>{1.0f, 0.9f, 0.8f}));
    EXPECT_EQ(doc.lights[sun].intensity, 3.5f);

    ASSERT_EQ(doc.meshes.size(), 1u);
    const Primitive& prim = doc.meshes[box].primitives[0];
    EXPECT_EQ(prim.mode, 4);
    EXPECT_EQ(prim.material, grass);
    EXPECT_EQ(doc.materials[grass].name, "Grass.003");
    ASSERT_TRUE(prim.attribute("POSITION"));
    EXPECT_EQ(doc.accessors[*prim.attribute("POSITION")].count, 8u);
    ASSERT_TRUE(prim.indices);
    EXPECT_EQ(doc.accessors[*prim.indices].count, 36u);
    EXPECT_FALSE(prim.attribute("NORMAL"));
}

// Each case changes one thing in an otherwise valid map.
TEST(GlbDocument, RefusesInvalidDocuments) {
    using nlohmann::json;
    struct Case {
        const char* what;
        void (*change)(json&);
        const char* message;
    };
    const Case cases[] = {
        {"child past the nodes", [](json& d) { d["nodes"][0]["children"] = {7}; },
         "nodes[0].children[0] is 7, but the file has 3 nodes"},
        {"mesh past the meshes", [](json& d) { d["nodes"][1]["mesh"] = 5; },
         "nodes[1].mesh is 5, but the file has 1 meshes"},
        {"negative index", [](json& d) { d["nodes"][1]["mesh"] = -1; },
         "nodes[1].mesh is -1, but must not be negative"},
        {"fractional index", [](json& d) { d["nodes"][1]["mesh"] = 0.5; },
         "nodes[1].mesh must be a whole number"},
        {"cycle",
         [](json& d) {
             d["nodes"][1]["children"] = {2};
             d["nodes"][2]["children"] = {1};
             d["scenes"][0]["nodes"] = {0};
         },
         "is its own ancestor"},
        {"own child", [](json& d) { d["nodes"][2]["children"] = {2}; }, "nodes[2] lists itself as its child"},
        {"two parents",
         [](json& d) {
             d["nodes"][0]["children"] = {2};
             d["nodes"][1]["children"] = {2};
             d["scenes"][0]["nodes"] = {0, 1};
         },
         "node 2 has two parents, nodes 0 and 1"},
        {"child listed twice",
         [](json& d) {
             d["nodes"][0]["children"] = {1, 1};
         },
         "nodes[0] lists child 1 twice"},
        {"scene root that is a child", [](json& d) { d["nodes"][0]["children"] = {1}; },
         "scenes[0] lists node 1 as a root, but it is a child of node 0"},
        {"matrix and translation",
         [](json& d) {
             d["nodes"][0]["matrix"] = std::vector<float>(16, 0.0f);
             d["nodes"][0]["translation"] = {1, 2, 3};
         },
         "nodes[0] has both a matrix and a translation"},
        {"translation overflowing a float",
         [](json& d) {
             d["nodes"][0]["translation"] = {0, 1e39, 0};
         },
         "nodes[0].translation[1] is 1e+39, which is too large for a single-precision number"},
        {"short matrix",
         [](json& d) {
             d["nodes"][0]["matrix"] = {1, 0, 0};
         },
         "nodes[0].matrix must hold 16 numbers, not 3"},
        {"rotation of text",
         [](json& d) {
             d["nodes"][0]["rotation"] = {0, 0, 0, "one"};
         },
         "nodes[0].rotation[3] must be a number"},
        {"external image",
         [](json& d) {
             d["images"] = {{{"uri", "../../etc/passwd.png"}}};
         },
         "images[0] refers to \"../../etc/passwd.png\" outside the file"},
        {"second buffer in the chunk",
         [](json& d) {
             d["buffers"].push_back({{"byteLength", 4}});
         },
         "buffers[1] has no uri, but only the first buffer may be the binary chunk"},
        {"buffer longer than the chunk", [](json& d) { d["buffers"][0]["byteLength"] = 4096; },
         "buffers[0] is 4096 bytes long, but the binary chunk holds only"},
        {"view past its buffer", [](json& d) { d["bufferViews"][0]["byteOffset"] = 1000; },
         "bufferViews[0] ends at byte"},
        {"accessor past its view", [](json& d) { d["accessors"][0]["count"] = 9; }, "accessors[0] needs"},
        {"huge accessor without data",
         [](json& d) {
             d["accessors"][0].erase("bufferView");
             d["accessors"][0]["count"] = 4000000000ull;
         },
         "more than the whole file holds"},
        {"misaligned accessor", [](json& d) { d["accessors"][0]["byteOffset"] = 2; },
         "not a multiple of its component size 4"},
        {"normalized floats", [](json& d) { d["accessors"][0]["normalized"] = true; },
         "accessors[0] is normalized, which only byte and short components may be"},
        {"unknown component type", [](json& d) { d["accessors"][0]["componentType"] = 5124; },
         "5124, which is no glTF component type"},
        {"positions of two numbers", [](json& d) { d["accessors"][0]["type"] = "VEC2"; },
         "POSITION is accessor 0, which is not three floats per vertex"},
        {"float indices", [](json& d) { d["meshes"][0]["primitives"][0]["indices"] = 0; },
         "indices is accessor 0, which is not plain unsigned"},
        {"bad mode", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 9; }, "mode is 9"},
        {"stride of 3", [](json& d) { d["bufferViews"][0]["byteStride"] = 3; },
         "byteStride is 3, but must be at least 4"},
        {"light of unknown type",
         [](json& d) { d["extensions"]["KHR_lights_punctual"]["lights"][0]["type"] = "area"; },
         "lights[0].type is \"area\", which is no light type"},
        {"light past the lights",
         [](json& d) { d["nodes"][2]["extensions"]["KHR_lights_punctual"]["light"] = 3; },
         "light is 3, but the file has 1 lights"},
        {"required extension", [](json& d) { d["extensionsRequired"] = {"KHR_draco_mesh_compression"}; },
         "requires the glTF extension \"KHR_draco_mesh_compression\""},
        {"glTF 1", [](json& d) { d["asset"]["version"] = "1.0"; },
         "asset.version is \"1.0\", and only glTF 2 is read"},
        {"no asset", [](json& d) { d.erase("asset"); }, "the document has no asset object"},
        {"nodes not a list",
         [](json& d) {
             d["nodes"] = {{"a", 1}};
         },
         "nodes must be a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlbBuilder b;
        const std::uint32_t mesh = b.add_plane_mesh(1.0f, std::nullopt);
        b.add_node({.name = "a"});
        b.add_node({.name = "b", .mesh = mesh});
        b.add_node({.name = "sun", .light = b.add_directional_light({1, 1, 1}, 1)});
        nlohmann::json doc = nlohmann::json::parse(b.json_text());
        c.change(doc);
        const auto bytes = pack_glb(doc.dump(), std::span<const std::uint8_t>(b.bin()));
        const auto result = read_map_glb(bytes);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(c.message));
    }
}

TEST(GlbDocument, RefusesJsonThatIsNotOneStrictDocument) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"asset":{"version":"2.0"},"asset":{"version":"2.0"}})",
         "a JSON object repeats the key \"asset\""},
        {R"({"asset":{"version":"2.0"}} {})", "not valid JSON at byte"},
        {R"({"asset":{"version":"2.0"},"nodes":[{"translation":[1e400,0,0]}]})",
         "number overflow parsing '1e400'"},
        {R"({"asset":{"version":"2.0"},"extras":)" + deep + "}", "the JSON nests deeper than 64 levels"},
        {R"({"asset":{"version":"2.0"},)", "not valid JSON"},
        {"[1, 2]", "the JSON document must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = read_map_glb(pack_glb(c.json, std::nullopt));
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().message, HasSubstr(c.message));
    }
}

// A buffer that names a file is kept for the caller to report, and nothing is
// opened: reading through it is refused.
TEST(GlbDocument, KeepsExternalBuffersAsNamesOnly) {
    const std::string json = R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":12,"uri":"/etc/passwd"}],
        "bufferViews":[{"buffer":0,"byteLength":12}],
        "accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":1}]})";
    const auto glb = read_map_glb(pack_glb(json, std::nullopt));
    ASSERT_TRUE(glb) << glb.error().message;
    ASSERT_EQ(glb->document.buffers.size(), 1u);
    EXPECT_EQ(glb->document.buffers[0].uri, "/etc/passwd");
    EXPECT_FALSE(glb->bin);
}

}  // namespace
