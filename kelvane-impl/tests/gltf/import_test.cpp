// The glTF scene import: buffers and where their bytes may come from, skins
// with a joint shared by two skins, materials and textures, the nodes of the
// test map, and refusals that end the import.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/gltf/material.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/gltf/import_support.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace kelvane_impl::resource::gltf {
namespace {

using ::gltf::ComponentType;
using ::gltf::testing::FileBuilder;
using kelvane_material::material_property::Color;
using kelvane_material::material_property::Float;
using kelvane_material::material_property::Vector3;
using nlohmann::json;
using namespace model_testing;

// A document of these buffers, in JSON form or (with a binary chunk) GLB form.
::gltf::Document document_of(const json& buffers, std::optional<std::uint64_t> bin_length) {
    const json doc = {{"asset", {{"version", "2.0"}}}, {"buffers", buffers}};
    auto parsed =
        ::gltf::parse_document(doc.dump(), bin_length, ::gltf::known_extensions, ::gltf::ChunkBuffers::Any);
    EXPECT_TRUE(parsed) << parsed.error().message;
    return parsed ? *parsed : ::gltf::Document{};
}

TEST(GltfImport, BuffersComeFromTheChunkDataUrisOrFilesBesideTheModel) {
    const std::vector<std::uint8_t> chunk = {9, 9, 9, 9};
    struct Case {
        const char* name;
        json buffers;
        bool glb;
        std::string model;
        std::vector<std::uint8_t> last;  // the last buffer's bytes, when the import goes on
        std::string error;
        std::vector<std::string> asked;
    };
    const auto one = [](json buffer) { return json::array({buffer}); };
    const Case cases[] = {
        {"the chunk", one({{"byteLength", 4}}), true, "m.glb", chunk, "", {}},
        {"no chunk in a JSON file",
         one({{"byteLength", 4}}),
         false,
         "m.gltf",
         {},
         "Missing embedded bin",
         {}},
        {"a second chunk",
         json::array({{{"byteLength", 4}}, {{"byteLength", 4}}}),
         true,
         "m.glb",
         {},
         "Missing embedded bin",
         {}},
        {"base64",
         one({{"byteLength", 3}, {"uri", "data:application/octet-stream;base64,AAAA"}}),
         false,
         "m.gltf",
         {0, 0, 0},
         "",
         {}},
        {"no media type",
         one({{"byteLength", 3}, {"uri", "data:,AAAA"}}),
         false,
         "m.gltf",
         {0, 0, 0},
         "",
         {}},
        {"no payload",
         one({{"byteLength", 3}, {"uri", "data:abc"}}),
         false,
         "m.gltf",
         {},
         "Unsupported URL \"data:abc\"",
         {}},
        {"a file URL",
         one({{"byteLength", 3}, {"uri", "file:///a.bin"}}),
         false,
         "m.gltf",
         {},
         "Unsupported URL \"file:///a.bin\"",
         {}},
        {"escaped",
         one({{"byteLength", 3}, {"uri", "sub/a%20b.bin"}}),
         false,
         "maps/x/model.gltf",
         {1, 2, 3},
         "",
         {"maps/x/sub/a b.bin"}},
        {"climbing out",
         one({{"byteLength", 3}, {"uri", "../../../../etc/passwd"}}),
         false,
         "maps/x/model.gltf",
         {},
         "Unsupported URL \"../../../../etc/passwd\"",
         {}},
        {"absolute",
         one({{"byteLength", 3}, {"uri", "%2Fetc%2Fpasswd"}}),
         false,
         "maps/x/model.gltf",
         {},
         "Unsupported URL \"%2Fetc%2Fpasswd\"",
         {}},
        {"a broken escape",
         one({{"byteLength", 3}, {"uri", "a%2"}}),
         false,
         "maps/x/model.gltf",
         {},
         "Unsupported URL \"a%2\"",
         {}},
        {"climbing inside",
         one({{"byteLength", 3}, {"uri", "../x/sub/a%20b.bin"}}),
         false,
         "maps/x/model.gltf",
         {1, 2, 3},
         "",
         {"maps/x/sub/a b.bin"}},
        {"missing",
         one({{"byteLength", 3}, {"uri", "gone.bin"}}),
         false,
         "maps/x/model.gltf",
         {},
         "Io error: No such file or directory",
         {"maps/x/gone.bin"}},
        {"a model without a folder",
         one({{"byteLength", 3}, {"uri", "a.bin"}}),
         false,
         "",
         {},
         "Invalid path",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto io = std::make_shared<MemoryIo>();
        io->files["maps/x/sub/a b.bin"] = {1, 2, 3};
        const auto context = context_for(c.model, io);
        const auto doc =
            document_of(c.buffers, c.glb ? std::optional<std::uint64_t>(chunk.size()) : std::nullopt);
        const auto bin = c.glb ? std::optional<std::span<const std::uint8_t>>(chunk) : std::nullopt;
        auto buffers = kelvane_core::task::block_on(import_buffers(doc, bin, context));
        if (c.error.empty()) {
            ASSERT_TRUE(buffers) << buffers.error().to_string();
            ASSERT_FALSE(buffers->empty());
            EXPECT_EQ(buffers->back(), c.last);
        } else {
            ASSERT_FALSE(buffers);
            EXPECT_EQ(buffers.error().to_string(), c.error);
        }
        EXPECT_EQ(io->asked, c.asked);
    }
}

// A triangle with material 0, as mesh 0.
void add_triangle_mesh(FileBuilder& b) {
    const auto positions = b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.add_mesh({{"attributes", {{"POSITION", positions}}}, {"material", 0}});
    b.json()["materials"] = json::array({json::object()});
}

std::vector<float> scaled_identity(float s) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

TEST(GltfImport, AJointOfTwoSkinsWithOtherMatricesGetsACopyForTheSecond) {
    for (const bool differ : {true, false}) {
        SCOPED_TRACE(differ ? "different matrices" : "equal matrices");
        FileBuilder b;
        add_triangle_mesh(b);
        const auto first = b.add_floats(scaled_identity(2.0f), "MAT4");
        const auto second = b.add_floats(scaled_identity(differ ? 3.0f : 2.0f), "MAT4");
        b.json()["skins"] = {{{"joints", {1}}, {"inverseBindMatrices", first}},
                             {{"joints", {1}}, {"inverseBindMatrices", second}}};
        b.json()["nodes"] = {{{"name", "Body"}, {"mesh", 0}, {"skin", 1}, {"children", {1}}},
                             {{"name", "Hand"}}};
        const auto imported = import_bytes(b.glb(), context_for("m.glb", std::make_shared<MemoryIo>()));
        ASSERT_TRUE(imported.result) << imported.result.error().to_string();
        const auto names = nodes_by_name(imported.graph);
        const auto& hand = imported.graph[names.at("Hand")];
        EXPECT_EQ(hand.base().inv_bind_pose_transform, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
        const auto* body = imported.graph[names.at("Body")].cast<scene::mesh::Mesh>();
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->surfaces().size(), 1u);
        if (differ) {
            ASSERT_TRUE(names.contains("Hand:1"));
            const auto copy = names.at("Hand:1");
            EXPECT_EQ(imported.graph[copy].base().parent, names.at("Hand"));
            EXPECT_EQ(imported.graph[copy].base().inv_bind_pose_transform,
                      glm::scale(glm::mat4(1.0f), glm::vec3(3.0f)));
            EXPECT_EQ(*body->surfaces()[0].bones, std::vector{copy});
        } else {
            EXPECT_FALSE(names.contains("Hand:1"));
            EXPECT_EQ(*body->surfaces()[0].bones, std::vector{names.at("Hand")});
        }
        EXPECT_EQ(imported.graph.node_count(), differ ? 4u : 3u);  // with the root
    }
}

const kelvane_material::MaterialProperty* property(const kelvane_material::MaterialResource& material,
                                                   std::string_view name) {
    const auto* group = material.data_ref()->binding_ref("properties");
    if (group == nullptr || group->as_property_group() == nullptr) return nullptr;
    return group->as_property_group()->property_ref(name);
}

TEST(GltfImport, MaterialsTakeTheirShaderAndFactors) {
    struct Case {
        json material;
        const kelvane_material::shader::BuiltInShader* shader;
        kelvane_core::color::Color diffuse;
        glm::vec3 emission;
        std::optional<float> sway_amplitude;
        std::string log;  // a line the import must write
    };
    const auto& gltf = gltf_shader();
    const auto& foliage = gltf_foliage_shader();
    const auto& both_sides = gltf_double_sided_shader();
    const Case cases[] = {
        // Blender's default shows both sides of a face.
        {{{"name", "Asphalt"}, {"doubleSided", true}}, &both_sides, {255, 255, 255, 255}, {0, 0, 0}, {}, ""},
        {{{"name", "Asphalt"}, {"doubleSided", false}}, &gltf, {255, 255, 255, 255}, {0, 0, 0}, {}, ""},
        // Foliage shows both sides already, and sways.
        {{{"name", "Leaves movement_foliage"}, {"doubleSided", true}},
         &foliage,
         {255, 255, 255, 255},
         {0, 0, 0},
         0.22f,
         ""},
        {{{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 1.2, -0.1, 1.0}}}}},
         &gltf,
         {127, 255, 0, 255},
         {0, 0, 0},
         {},
         ""},
        {{{"emissiveFactor", {1.0, 0.5, 0.0}},
          {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4.0}}}}}},
         &gltf,
         {255, 255, 255, 255},
         {4, 2, 0},
         {},
         ""},
        {{{"name", "Pine_Movement_Tree.001"}}, &foliage, {255, 255, 255, 255}, {0, 0, 0}, 0.55f, ""},
        {{{"name", "movement_grass_and_movement_tree"}},
         &foliage,
         {255, 255, 255, 255},
         {0, 0, 0},
         0.06f,
         ""},
        {{{"name", "Leaves movement_foliage"}}, &foliage, {255, 255, 255, 255}, {0, 0, 0}, 0.22f, ""},
        {{{"name", "movement_bush"}},
         &gltf,
         {255, 255, 255, 255},
         {0, 0, 0},
         {},
         "material `movement_bush` contains `movement_` but no known kind"},
        {{{"name", "Moving"}}, &gltf, {255, 255, 255, 255}, {0, 0, 0}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material.dump());
        const json doc = {{"asset", {{"version", "2.0"}}}, {"materials", {c.material}}};
        const auto parsed = ::gltf::parse_document(doc.dump(), std::nullopt);
        ASSERT_TRUE(parsed) << parsed.error().message;
        kelvane_core::testing::StdoutCapture capture;
        const auto materials = import_materials(*parsed, {}, false, std::nullopt);
        const std::string log = capture.take();
        ASSERT_EQ(materials.size(), 1u);
        EXPECT_EQ(materials[0].data_ref()->shader, c.shader->resource);
        EXPECT_EQ(std::get<Color>(*property(materials[0], "diffuseColor")).value, c.diffuse);
        EXPECT_EQ(std::get<Vector3>(*property(materials[0], "emissionStrength")).value, c.emission);
        EXPECT_EQ(std::get<Float>(*property(materials[0], "metallicFactor")).value, 1.0f);
        const auto* sway = property(materials[0], "swayAmplitude");
        ASSERT_EQ(sway != nullptr, c.sway_amplitude.has_value());
        if (sway != nullptr) {
            EXPECT_FLOAT_EQ(std::get<Float>(*sway).value, *c.sway_amplitude);
        }
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

TEST(GltfImport, AMaterialThatCannotBeMadeIsLoggedAndDrawnWithTheStandardShader) {
    const json doc = {{"asset", {{"version", "2.0"}}},
                      {"materials", {{{"normalTexture", {{"index", 3}, {"scale", 0.5}}}}, json::object()}}};
    const auto parsed = ::gltf::parse_document(doc.dump(), std::nullopt);
    ASSERT_TRUE(parsed) << parsed.error().message;
    const kelvane_material::shader::ShaderResource unloaded(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    struct Case {
        std::optional<kelvane_material::shader::ShaderResource> override_shader;
        std::string log;
        std::size_t fallbacks;
    };
    const Case cases[] = {
        {std::nullopt, "[ERROR]: glTF material failed to import. Reason: InvalidIndex\n", 1},
        {unloaded,
         "[ERROR]: glTF material failed to import. Reason: ShaderLoadFailed\n"
         "[ERROR]: glTF material failed to import. Reason: ShaderLoadFailed\n",
         2},
    };
    for (const Case& c : cases) {
        kelvane_core::testing::StdoutCapture capture;
        const auto materials = import_materials(*parsed, {}, false, c.override_shader);
        EXPECT_EQ(capture.take(), c.log);
        ASSERT_EQ(materials.size(), 2u);
        std::size_t fallbacks = 0;
        for (const auto& material : materials) {
            if (material.data_ref()->shader == kelvane_material::shader::standard().resource) {
                ++fallbacks;
                EXPECT_EQ(property(material, "diffuseColor"), nullptr);
            }
        }
        EXPECT_EQ(fallbacks, c.fallbacks);
    }
}

// A 2×1 RGBA picture: red, then half-transparent green.
std::vector<std::uint8_t> picture_file(kelvane_texture::picture::WriteFormat format) {
    kelvane_texture::picture::Picture picture{
        kelvane_texture::picture::Layout::Rgba8, 2, 1, {255, 0, 0, 255, 0, 255, 0, 128}};
    auto bytes = kelvane_texture::picture::encode(picture, format);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : std::vector<std::uint8_t>();
}

TEST(GltfImport, ImagesInTheFileAreDecodedOnceAndTheFirstSamplerWins) {
    FileBuilder b;
    const auto webp = picture_file(kelvane_texture::picture::WriteFormat::WebP);
    const auto view = b.add_view(webp);
    b.json()["images"] = {
        {{"bufferView", view}, {"mimeType", "image/webp"}},
        {{"uri", "data:image/png;base64," + kelvane_core::base64::encode(
                                                picture_file(kelvane_texture::picture::WriteFormat::Png))}}};
    b.json()["samplers"] = {{{"wrapS", 33071}, {"wrapT", 33071}}, {{"wrapS", 10497}, {"magFilter", 9728}}};
    b.json()["textures"] = {{{"source", 0}, {"sampler", 0}},
                            {{"source", 0}, {"sampler", 1}},
                            {{"source", 0}, {"sampler", 0}},
                            {{"source", 1}}};
    const auto glb = b.glb();
    auto read = ::gltf::read_glb(glb);
    ASSERT_TRUE(read) << read.error().message;
    const std::vector<std::vector<std::uint8_t>> buffers = {{read->bin->begin(), read->bin->end()}};
    const auto context = context_for("m.glb", std::make_shared<MemoryIo>());
    auto textures = kelvane_core::task::block_on(import_textures(read->document, buffers, context));
    ASSERT_TRUE(textures) << textures.error().to_string();
    ASSERT_EQ(textures->size(), 4u);
    // One image, one texture: every texture of it shares the first one's.
    EXPECT_EQ((*textures)[0], (*textures)[1]);
    EXPECT_EQ((*textures)[0], (*textures)[2]);
    EXPECT_NE((*textures)[0], (*textures)[3]);
    using kelvane_texture::TextureWrapMode;
    const auto wraps = [&](std::size_t i) {
        const auto texture = (*textures)[i].data_ref();
        return std::pair(texture->s_wrap_mode(), texture->t_wrap_mode());
    };
    EXPECT_EQ(wraps(0), std::pair(TextureWrapMode::ClampToEdge, TextureWrapMode::ClampToEdge));
    EXPECT_EQ(wraps(1), std::pair(TextureWrapMode::ClampToEdge, TextureWrapMode::ClampToEdge));
    EXPECT_EQ(wraps(3), std::pair(TextureWrapMode::Repeat, TextureWrapMode::Repeat));
    for (std::size_t i : {0u, 3u}) {
        const auto texture = (*textures)[i].data_ref();
        const auto& bytes = texture->bytes();
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
                  (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}));
    }
}

TEST(GltfImport, ImageFilesAreLookedForBesideTheModelAndAbove) {
    struct Case {
        std::string uri;
        std::vector<std::string> files;
        std::string error;  // empty: found
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"tex.png", {"maps/a/tex.png"}, "", {"maps/a/tex.png"}},
        {"tex.png", {"maps/tex.png"}, "", {"maps/a/tex.png", "maps/tex.png"}},
        {"tex.png", {"tex.png"}, "", {"maps/a/tex.png", "maps/tex.png", "tex.png"}},
        {"Normal%20Map.png", {"maps/Normal Map.png"}, "", {"maps/a/Normal Map.png", "maps/Normal Map.png"}},
        {"tex.png", {}, "Texture not found: \"tex.png\"", {"maps/a/tex.png", "maps/tex.png", "tex.png"}},
        {"../../../etc/passwd", {}, "Unsupported material URI \"../../../etc/passwd\"", {}},
        {"ftp:tex.png", {}, "Unsupported material URI \"ftp:tex.png\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto io = std::make_shared<MemoryIo>();
        for (const auto& file : c.files) io->files[file] = {};
        const json doc = {
            {"asset", {{"version", "2.0"}}}, {"images", {{{"uri", c.uri}}}}, {"textures", {{{"source", 0}}}}};
        const auto parsed = ::gltf::parse_document(doc.dump(), std::nullopt);
        ASSERT_TRUE(parsed) << parsed.error().message;
        const auto context = context_for("maps/a/model.gltf", io);
        auto textures = kelvane_core::task::block_on(import_textures(*parsed, {}, context));
        if (c.error.empty()) {
            EXPECT_TRUE(textures) << textures.error().to_string();
        } else {
            ASSERT_FALSE(textures);
            EXPECT_EQ(textures.error().to_string(), c.error);
        }
        EXPECT_EQ(io->asked, c.asked);
    }
}

}  // namespace
}  // namespace kelvane_impl::resource::gltf
