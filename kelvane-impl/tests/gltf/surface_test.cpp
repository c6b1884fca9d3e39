#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gltf/drawing.hpp"
#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"
#include "kelvane-impl/resource/gltf/surface.hpp"

namespace {

using ::gltf::BufferSource;
using ::gltf::ComponentType;
using ::gltf::testing::FileBuilder;
using kelvane_impl::scene::mesh::buffer::VertexAttributeUsage;
using kelvane_impl::scene::mesh::buffer::VertexBuffer;
using kelvane_math::TriangleDefinition;
using namespace kelvane_impl::resource::gltf;
using Kind = SurfaceDataError::Kind;

using Triangles = std::vector<TriangleDefinition>;

// A file read back, with the first primitive of its first mesh.
struct Read {
    std::vector<std::uint8_t> bytes;
    ::gltf::Glb glb;

    const ::gltf::Primitive& primitive() const { return glb.document.meshes[0].primitives[0]; }
    BufferSource source() const { return BufferSource::glb_chunk(glb.bin.value_or(::gltf::Bytes())); }
    SurfaceResult<std::optional<SurfaceData>> surface(const MorphDefaults& morphs = {}) const {
        return build_surface_data(glb.document, primitive(), morphs, source());
    }
};

Read read(const FileBuilder& b) {
    Read out{b.glb(), {}};
    auto glb = ::gltf::read_glb(out.bytes);
    EXPECT_TRUE(glb) << glb.error().message;
    if (glb) out.glb = std::move(*glb);
    return out;
}

template <class T>
T attribute_of(const VertexBuffer& buffer, std::size_t vertex, VertexAttributeUsage usage) {
    const auto* attribute = buffer.attribute(usage);
    EXPECT_NE(attribute, nullptr);
    T value{};
    if (attribute != nullptr) {
        std::memcpy(&value, buffer.raw_data().data() + vertex * buffer.vertex_size() + attribute->offset,
                    sizeof(T));
    }
    return value;
}

// Five positions along x, for the triangle-forming cases.
std::vector<float> five_positions() {
    return {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
}

TEST(GltfSurface, FormsTrianglesByMode) {
    const std::vector<std::uint32_t> five = {0, 1, 2, 3, 4};
    const std::vector<std::uint32_t> two = {0, 1};
    struct Case {
        std::vector<std::uint32_t> indices;
        GeometryType type;
        Triangles triangles;
        const char* message;  // empty: triangles are made
    };
    const Case cases[] = {
        {five, GeometryType::Triangles, {}, "Cannot have 5 vertices triangles."},
        {five, GeometryType::TriangleStrip, {{{0, 1, 2}}, {{1, 3, 2}}, {{2, 3, 4}}}, ""},
        {five, GeometryType::TriangleFan, {{{1, 2, 0}}, {{2, 3, 0}}, {{3, 4, 0}}}, ""},
        {two, GeometryType::TriangleFan, {}, "Cannot have 2 vertices triangle fan."},
        {two, GeometryType::TriangleStrip, {}, "Cannot have 2 vertices triangle strip."},
        {{}, GeometryType::Triangles, {}, "Cannot have 0 vertices triangles."},
        {{5, 6, 7, 7, 6, 8}, GeometryType::Triangles, {{{5, 6, 7}}, {{7, 6, 8}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto triangles = triangles_from_indices(c.indices, c.type);
        if (std::string_view(c.message).empty()) {
            ASSERT_TRUE(triangles) << triangles.error().to_string();
            EXPECT_EQ(*triangles, c.triangles);
        } else {
            ASSERT_FALSE(triangles);
            EXPECT_EQ(triangles.error().to_string(), c.message);
        }
    }

    // The same through whole primitives without indices, and points and lines give nothing.
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        FileBuilder b;
        b.add_mesh({{"attributes", {{"POSITION", b.add_floats(five_positions(), "VEC3")}}}, {"mode", mode}});
        const auto surface = read(b).surface();
        if (mode <= 3) {
            ASSERT_TRUE(surface);
            EXPECT_FALSE(*surface);
        } else if (mode == 4) {
            ASSERT_FALSE(surface);
            EXPECT_EQ(surface.error().to_string(), "Cannot have 5 vertices triangles.");
        } else {
            ASSERT_TRUE(surface) << surface.error().to_string();
            ASSERT_TRUE(*surface);
            EXPECT_EQ((*surface)->geometry_buffer.size(), 3u);
        }
    }
}

TEST(GltfSurface, TheTestMapsRoadIsStaticWithNothingComputed) {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb", std::ios::binary);
    Read map{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, {}};
    auto glb = ::gltf::read_glb(map.bytes);
    ASSERT_TRUE(glb) << glb.error().message;
    map.glb = std::move(*glb);
    ASSERT_EQ(map.glb.document.meshes[0].name, "Road");

    const auto surface = map.surface();
    ASSERT_TRUE(surface) << surface.error().to_string();
    ASSERT_TRUE(*surface);
    const VertexBuffer& vertices = (*surface)->vertex_buffer;
    EXPECT_EQ(vertices.vertex_size(), 64u);
    EXPECT_EQ(vertices.layout().size(), 6u);
    EXPECT_EQ(vertices.vertex_count(), 184u);
    EXPECT_EQ((*surface)->geometry_buffer.size(), 120u);
    EXPECT_FALSE((*surface)->blend_shapes_container);
    // No texture coordinates: no tangents were computed.
    for (std::size_t v = 0; v < vertices.vertex_count(); ++v) {
        ASSERT_EQ(attribute_of<glm::vec4>(vertices, v, VertexAttributeUsage::Tangent), glm::vec4(0.0f)) << v;
    }
}

TEST(GltfSurface, ReadsSkinningWeightsAndJoints) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> joints;  // one vertex of four
        bool with_joints;
        const char* message;  // empty: built
    };
    const Case cases[] = {
        {"joint 255 kept", {255, 1, 2, 3}, true, ""},
        {"joint 256", {256, 1, 2, 3}, true, "Invalid bone index"},
        {"weights without joints", {}, false, "Missing bone index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileBuilder b;
        nlohmann::json attributes = {
            {"POSITION", b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")},
            {"WEIGHTS_0", b.add_data<std::uint8_t>({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0},
                                                   ComponentType::UnsignedByte, "VEC4", true)}};
        if (c.with_joints) {
            std::vector<std::uint16_t> joints = c.joints;
            joints.resize(12, 0);
            attributes["JOINTS_0"] = b.add_data(joints, ComponentType::UnsignedShort, "VEC4");
        }
        b.add_mesh({{"attributes", attributes}});
        const auto surface = read(b).surface();
        if (!std::string_view(c.message).empty()) {
            ASSERT_FALSE(surface);
            EXPECT_EQ(surface.error().to_string(), c.message);
            continue;
        }
        ASSERT_TRUE(surface) << surface.error().to_string();
        const VertexBuffer& vertices = (*surface)->vertex_buffer;
        EXPECT_EQ(vertices.vertex_size(), 68u);
        EXPECT_EQ(attribute_of<glm::vec4>(vertices, 0, VertexAttributeUsage::BoneWeight),
                  glm::vec4(1, 0, 0, 0));
        const auto bones =
            attribute_of<std::array<std::uint8_t, 4>>(vertices, 0, VertexAttributeUsage::BoneIndices);
        EXPECT_EQ(bones, (std::array<std::uint8_t, 4>{255, 1, 2, 3}));
        // Nothing stands in for normals, and nothing is computed without texture coordinates.
        EXPECT_EQ(attribute_of<glm::vec3>(vertices, 2, VertexAttributeUsage::Normal), glm::vec3(0, 1, 0));
    }
}

TEST(GltfSurface, ShortStreams) {
    struct Case {
        const char* attribute;
        const char* message;  // empty: built, the rest padded with zeros
    };
    const Case cases[] = {{"TEXCOORD_1", ""},
                          {"TEXCOORD_2", ""},
                          {"TEXCOORD_0", "Count mismatch"},
                          {"NORMAL", "Count mismatch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        FileBuilder b;
        nlohmann::json attributes = {{"POSITION", b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")},
                                     {"NORMAL", b.add_floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3")},
                                     {"TEXCOORD_0", b.add_floats({0, 0, 1, 0, 0, 1}, "VEC2")}};
        // Two elements for three positions.
        attributes[c.attribute] = b.add_floats(std::string_view(c.attribute) == "NORMAL"
                                                   ? std::vector<float>{0, 0, 1, 0, 0, 1}
                                                   : std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f},
                                               std::string_view(c.attribute) == "NORMAL" ? "VEC3" : "VEC2");
        b.add_mesh({{"attributes", attributes}});
        const auto surface = read(b).surface();
        if (!std::string_view(c.message).empty()) {
            ASSERT_FALSE(surface);
            EXPECT_EQ(surface.error().to_string(), c.message);
            continue;
        }
        ASSERT_TRUE(surface) << surface.error().to_string();
        const VertexBuffer& vertices = (*surface)->vertex_buffer;
        const auto usage = std::string_view(c.attribute) == "TEXCOORD_1" ? VertexAttributeUsage::TexCoord1
                                                                         : VertexAttributeUsage::TexCoord2;
        EXPECT_EQ(attribute_of<glm::vec2>(vertices, 1, usage), glm::vec2(0.25f, 0.25f));
        EXPECT_EQ(attribute_of<glm::vec2>(vertices, 2, usage), glm::vec2(0.0f, 0.0f));
        // Normals and texture coordinates without tangents: tangents were computed.
        EXPECT_NE(attribute_of<glm::vec4>(vertices, 0, VertexAttributeUsage::Tangent), glm::vec4(0.0f));
    }
}

// Floats are copied from where they lie, interleaved or not; other
// components are converted first. Both end in the same packed vertices.
TEST(GltfSurface, ReadsInterleavedAndConvertedStreamsIntoTheSameVertices) {
    FileBuilder b;
    std::vector<float> interleaved;  // position, then normal, 24 bytes a vertex
    for (int i = 0; i < 4; ++i) {
        const auto f = static_cast<float>(i);
        interleaved.insert(interleaved.end(), {f, 2 * f, 3 * f, 0.0f, 0.0f, f + 1});
    }
    std::vector<std::uint8_t> bytes(interleaved.size() * sizeof(float));
    std::memcpy(bytes.data(), interleaved.data(), bytes.size());
    const std::uint32_t view = b.add_view(bytes, 24);
    const std::uint32_t positions = b.add_accessor(view, ComponentType::Float, "VEC3", 4);
    const std::uint32_t normals = b.add_accessor(view, ComponentType::Float, "VEC3", 4);
    b.json()["accessors"][normals]["byteOffset"] = 12;
    const std::vector<std::uint8_t> uv = {255, 0, 0, 255, 0, 0, 255, 255};
    b.add_mesh({{"attributes",
                 {{"POSITION", positions},
                  {"NORMAL", normals},
                  {"TEXCOORD_0", b.add_data(uv, ComponentType::UnsignedByte, "VEC2", true)}}},
                {"indices", b.add_data<std::uint8_t>({0, 1, 2, 3}, ComponentType::UnsignedByte, "SCALAR")},
                {"mode", 5}});
    const auto surface = read(b).surface();
    ASSERT_TRUE(surface) << surface.error().to_string();
    const VertexBuffer& vertices = (*surface)->vertex_buffer;
    ASSERT_EQ(vertices.vertex_count(), 4u);
    for (std::size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const float* p = interleaved.data() + 6 * v;
        EXPECT_EQ(attribute_of<glm::vec3>(vertices, v, VertexAttributeUsage::Position),
                  glm::vec3(p[0], p[1], p[2]));
        EXPECT_EQ(attribute_of<glm::vec3>(vertices, v, VertexAttributeUsage::Normal),
                  glm::vec3(p[3], p[4], p[5]));
        EXPECT_EQ(attribute_of<glm::vec2>(vertices, v, VertexAttributeUsage::TexCoord0),
                  glm::vec2(uv[2 * v] / 255.0f, uv[2 * v + 1] / 255.0f));
    }
    EXPECT_EQ((*surface)->geometry_buffer.triangles(), (Triangles{{{0, 1, 2}}, {{1, 3, 2}}}));
}

TEST(GltfSurface, TextureCoordinatesWithoutNormalsGetComputedOnes) {
    FileBuilder b;
    b.add_mesh({{"attributes",
                 {{"POSITION", b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")},
                  {"TEXCOORD_0", b.add_floats({0, 0, 1, 0, 0, 1}, "VEC2")}}}});
    const auto surface = read(b).surface();
    ASSERT_TRUE(surface) << surface.error().to_string();
    const VertexBuffer& vertices = (*surface)->vertex_buffer;
    EXPECT_EQ(vertices.vertex_size(), 64u);
    for (std::size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(attribute_of<glm::vec3>(vertices, v, VertexAttributeUsage::Normal), glm::vec3(0, 0, 1));
        EXPECT_EQ(attribute_of<glm::vec4>(vertices, v, VertexAttributeUsage::Tangent), glm::vec4(1, 0, 0, 1));
    }

    // Positions alone keep the bare format.
    FileBuilder bare;
    bare.add_mesh({{"attributes", {{"POSITION", bare.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")}}}});
    const auto positions = read(bare).surface();
    ASSERT_TRUE(positions) << positions.error().to_string();
    EXPECT_EQ((*positions)->vertex_buffer.vertex_size(), 12u);
}

TEST(GltfSurface, RefusesIndicesPastTheVerticesAndMissingPositions) {
    FileBuilder b;
    const std::uint32_t positions = b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.add_mesh(
        {{"attributes", {{"POSITION", positions}, {"TEXCOORD_0", b.add_floats({0, 0, 1, 0, 0, 1}, "VEC2")}}},
         {"indices", b.add_data<std::uint16_t>({0, 1, 3}, ComponentType::UnsignedShort, "SCALAR")}});
    const auto past = read(b).surface();
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind(), Kind::InvalidIndex);
    EXPECT_EQ(past.error().to_string(), "Invalid index");

    // Positions in a buffer the caller did not find.
    FileBuilder outside;
    outside.json()["buffers"] = {{{"byteLength", 4}}, {{"byteLength", 36}, {"uri", "gone.bin"}}};
    outside.json()["bufferViews"].push_back({{"buffer", 1}, {"byteLength", 36}});
    outside.add_accessor(0, ComponentType::Float, "VEC3", 3);
    outside.add_view(std::vector<std::uint8_t>(4, 0));
    outside.add_mesh({{"attributes", {{"POSITION", 0}}}});
    const auto missing = read(outside).surface();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Missing position");
}

TEST(GltfSurface, MorphTargetsBecomeNamedSparseHalfDeltas) {
    FileBuilder b;
    std::vector<float> positions(8 * 3, 0.0f);
    for (std::size_t v = 0; v < 8; ++v) positions[3 * v] = static_cast<float>(v);
    std::vector<float> delta(8 * 3, 0.0f);
    delta[3 * 7 + 2] = 1.0f;  // (0, 0, 1) at vertex 7
    const std::uint32_t moved = b.add_floats(delta, "VEC3");
    const std::uint32_t still = b.add_floats(std::vector<float>(8 * 3, 0.0f), "VEC3");
    b.add_mesh(
        {{"attributes", {{"POSITION", b.add_floats(positions, "VEC3")}}},
         {"indices", b.add_data<std::uint8_t>({0, 1, 2, 5, 6, 7}, ComponentType::UnsignedByte, "SCALAR")},
         {"targets",
          {{{"POSITION", moved}}, {{"POSITION", still}, {"NORMAL", moved}}, {{"TANGENT", moved}}}}});
    const Read file = read(b);

    const std::vector<std::string> names = {"A", "B"};
    const std::vector<float> weights = {50.0f};
    const MorphDefaults morphs{names, weights};
    const auto shapes = inner_build_morph_data(file.glb.document, file.primitive(), morphs, file.source());
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].name, "A");
    EXPECT_EQ(shapes[1].name, "B");
    EXPECT_EQ(shapes[2].name, "2");
    EXPECT_EQ(shapes[0].default_weight, 50.0f);
    EXPECT_EQ(shapes[1].default_weight, 0.0f);
    EXPECT_EQ(shapes[2].default_weight, 0.0f);
    const HalfVector3 up = {0x0000, 0x0000, 0x3C00};
    EXPECT_EQ(shapes[0].positions, (std::unordered_map<std::uint32_t, HalfVector3>{{7, up}}));
    EXPECT_TRUE(shapes[0].normals.empty());
    EXPECT_TRUE(shapes[1].positions.empty());  // all zero
    EXPECT_EQ(shapes[1].normals.at(7), up);
    EXPECT_EQ(shapes[2].tangents.at(7), up);

    const auto surface = file.surface(morphs);
    ASSERT_TRUE(surface) << surface.error().to_string();
    ASSERT_TRUE((*surface)->blend_shapes_container);
    const auto& container = *(*surface)->blend_shapes_container;
    ASSERT_EQ(container.blend_shapes.size(), 3u);
    EXPECT_EQ(container.blend_shapes[2].name, "2");
    EXPECT_EQ(container.blend_shapes[0].weight, 50.0f);
}

TEST(GltfSurface, SparseMapsKeepWhatIsNotZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> xyz = {0, 0, 0, -0.0f, 0, 0, nan, 0, 0, 70000.0f, 0.1f, 0};
    const auto map = iter_to_map(xyz);
    ASSERT_EQ(map.size(), 2u);  // zero and negative zero are not stored
    EXPECT_EQ(map.at(2)[0] & 0x7C00, 0x7C00);
    EXPECT_NE(map.at(2)[0] & 0x03FF, 0);
    EXPECT_EQ(map.at(3), (HalfVector3{0x7C00, 0x2E66, 0x0000}));
}

// The rule the map reader holds every mesh of a map to (gltf/drawing.hpp)
// refuses exactly what the surface build refuses, with the same kind of
// fault, so that the server takes no track its drivers' games cannot draw.
TEST(GltfSurface, TheDrawingRuleRefusesWhatTheSurfaceBuildRefuses) {
    using ::gltf::DrawFault;
    using Add = std::function<nlohmann::json(FileBuilder&)>;
    const auto triangle = [](FileBuilder& b) { return b.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3"); };
    // A skinned triangle whose vertices name `bones` (four each), normals for
    // `normals` of its vertices, and weights without joints when `bones` is empty.
    const auto skinned = [&](std::vector<std::uint16_t> bones, std::size_t normals = 3,
                             bool weighted = true) -> Add {
        return [=](FileBuilder& b) {
            nlohmann::json attributes = {
                {"POSITION", triangle(b)},
                {"NORMAL", b.add_floats(std::vector<float>(3 * normals, 0.5f), "VEC3")}};
            if (weighted)
                attributes["WEIGHTS_0"] = b.add_data<std::uint8_t>(std::vector<std::uint8_t>(12, 64),
                                                                   ComponentType::UnsignedByte, "VEC4", true);
            if (!bones.empty())
                attributes["JOINTS_0"] = b.add_data(bones, ComponentType::UnsignedShort, "VEC4");
            return nlohmann::json{{"attributes", attributes}};
        };
    };
    const auto indexed = [&](std::vector<std::uint32_t> indices, int mode = 4) -> Add {
        return [=](FileBuilder& b) {
            return nlohmann::json{{"attributes", {{"POSITION", triangle(b)}}},
                                  {"indices", b.add_data(indices, ComponentType::UnsignedInt, "SCALAR")},
                                  {"mode", mode}};
        };
    };
    const auto short_of = [&](const char* name, const char* type, std::size_t width) -> Add {
        return [=](FileBuilder& b) {
            nlohmann::json attributes = {{"POSITION", triangle(b)},
                                         {"NORMAL", b.add_floats(std::vector<float>(9, 0.5f), "VEC3")}};
            attributes[name] = b.add_floats(std::vector<float>(2 * width, 0.25f), type);
            return nlohmann::json{{"attributes", attributes}};
        };
    };
    std::vector<std::uint16_t> bone_300_at_2(12, 1);
    bone_300_at_2[9] = 300;
    struct Case {
        const char* what;
        Add primitive;
        std::optional<Kind> kind;  // none: drawn
        std::string reason;
    };
    const Case cases[] = {
        {"a plain triangle",
         [&](FileBuilder& b) {
             return nlohmann::json{{"attributes", {{"POSITION", triangle(b)}}}};
         },
         std::nullopt, ""},
        {"no positions and no indices",
         [&](FileBuilder& b) {
             return nlohmann::json{{"attributes", {{"NORMAL", triangle(b)}}}};
         },
         Kind::MissingPosition, "has no POSITION to place its vertices"},
        {"no positions but indices",
         [&](FileBuilder& b) {
             return nlohmann::json{
                 {"attributes", {{"NORMAL", triangle(b)}}},
                 {"indices", b.add_data<std::uint8_t>({0, 1, 2}, ComponentType::UnsignedByte, "SCALAR")}};
         },
         Kind::MissingPosition, "has no POSITION to place its vertices"},
        {"bones up to 255", skinned({255, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), std::nullopt, ""},
        {"a bone past a byte", skinned({0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0}), Kind::InvalidBoneIndex,
         "names bone 256 for vertex 1 in JOINTS_0, and a vertex's bones are numbered 0 to 255"},
        {"a bone past a byte where the normals run out", skinned(bone_300_at_2, 2), Kind::InvalidBoneIndex,
         "names bone 300 for vertex 2 in JOINTS_0, and a vertex's bones are numbered 0 to 255"},
        {"a bone past a byte after the normals ran out", skinned(bone_300_at_2, 1), Kind::CountMismatch,
         "has 1 NORMAL elements for its 3 positions, and every vertex takes one"},
        {"bones past a byte on a vertex without weights", skinned(bone_300_at_2, 3, false), std::nullopt, ""},
        {"weights without bones", skinned({}), Kind::MissingBoneIndex,
         "has WEIGHTS_0 but no JOINTS_0 to name its bones"},
        {"short texture coordinates", short_of("TEXCOORD_0", "VEC2", 2), Kind::CountMismatch,
         "has 2 TEXCOORD_0 elements for its 3 positions, and every vertex takes one"},
        {"short tangents", short_of("TANGENT", "VEC4", 4), Kind::CountMismatch,
         "has 2 TANGENT elements for its 3 positions, and every vertex takes one"},
        {"a short second set of texture coordinates", short_of("TEXCOORD_1", "VEC2", 2), std::nullopt, ""},
        {"short tangents on bare positions",
         [&](FileBuilder& b) {
             return nlohmann::json{{"attributes",
                                    {{"POSITION", triangle(b)},
                                     {"TANGENT", b.add_floats(std::vector<float>(4, 0.5f), "VEC4")}}}};
         },
         std::nullopt, ""},
        {"a list of 4 indices", indexed({0, 1, 2, 0}), Kind::InvalidVertexCount,
         "is a triangle list of 4 indices, and a triangle list takes a multiple of three"},
        {"a fan of 2", indexed({0, 1}, 6), Kind::InvalidVertexCount,
         "is a triangle fan of 2 indices, and a triangle fan takes at least three"},
        {"an index past the positions", indexed({0, 1, 2, 2, 1, 3}), Kind::InvalidIndex,
         "has vertex index 3, past its 3 positions"},
        {"a strip past the positions", indexed({0, 1, 2, 7}, 5), Kind::InvalidIndex,
         "has vertex index 7, past its 3 positions"},
        {"lines past the positions", indexed({0, 9}, 1), std::nullopt, ""},
    };
    const std::map<Kind, DrawFault> same = {{Kind::MissingPosition, DrawFault::MissingPosition},
                                            {Kind::MissingBoneIndex, DrawFault::MissingBoneIndex},
                                            {Kind::InvalidBoneIndex, DrawFault::InvalidBoneIndex},
                                            {Kind::CountMismatch, DrawFault::CountMismatch},
                                            {Kind::Int, DrawFault::TooManyIndices},
                                            {Kind::InvalidVertexCount, DrawFault::InvalidIndexCount},
                                            {Kind::InvalidIndex, DrawFault::IndexPastVertices}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileBuilder b;
        b.add_mesh(c.primitive(b));
        const Read file = read(b);
        const auto built = file.surface();
        const auto refused = ::gltf::undrawable(file.glb.document, file.primitive(), file.source());
        if (!c.kind) {
            EXPECT_TRUE(built) << built.error().to_string();
            EXPECT_FALSE(refused) << refused->reason;
            continue;
        }
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().kind(), *c.kind) << built.error().to_string();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->fault, same.at(*c.kind));
        EXPECT_EQ(refused->reason, c.reason);
    }
}

}  // namespace
