// Shaders: the assembled text and its refusals (pure), the rewriting of
// compiler line numbers, and real compiles and links whose messages name
// the definition file's lines; std140 offsets against the driver's.

#include <gtest/gtest.h>

#include <string>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics-gl/shader/shared_glsl.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {
namespace {

using namespace testing;
namespace pk = gp::property_kind;
using gp::ImmutableString;

gp::ShaderResourceDefinition texture(std::string_view name, std::size_t binding) {
    return {ImmutableString(name), gp::resource_kind::Texture{}, binding};
}
gp::ShaderResourceDefinition group(std::string_view name, std::size_t binding,
                                   std::vector<gp::ShaderProperty> properties) {
    return {ImmutableString(name), gp::resource_kind::PropertyGroup{std::move(properties)}, binding};
}
gp::ShaderProperty property(std::string_view name, gp::ShaderPropertyKind kind) {
    return {ImmutableString(name), std::move(kind)};
}

TEST(ShaderText, DeclarationsComeInFrontOfTheSource) {
    const std::vector<gp::ShaderResourceDefinition> resources{
        group("A", 0, {property("x", pk::Float{})}),
        texture("first", 0),
        group("B", 1, {property("y", pk::Vector3Array{{}, 4}), property("z", pk::Color{})}),
        texture("second", 1),
    };
    auto assembled = assemble_shader("Order", "void main() {}\n", resources, 100, false, 36);
    ASSERT_TRUE(assembled.has_value()) << assembled.error();
    const std::string& text = assembled->text;
    const std::string expected_tail =
        "\n// end of include\n"
        "uniform sampler2D first;\nuniform sampler2D second;\n"
        "struct TB{\n\tvec3 y[4];\n\tvec4 z;\n};\nlayout(std140) uniform UB { TB B; };\n"
        "struct TA{\n\tfloat x;\n};\nlayout(std140) uniform UA { TA A; };\n"
        "void main() {}\n";
    EXPECT_TRUE(
        text.starts_with("#version 330 core\n// include 'shared.glsl'\n// Shared functions for all shaders"));
    ASSERT_GE(text.size(), expected_tail.size());
    EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
    // Line 1 of the source is line 101 of the file.
    const auto source_start = text.rfind("void main");
    const std::int64_t breaks_before = std::count(text.begin(), text.begin() + source_start, '\n');
    EXPECT_EQ(assembled->line_offset + breaks_before + 1, 101);

    auto es = assemble_shader("Es", "void main() {}\n", {}, 0, true, 36);
    ASSERT_TRUE(es.has_value());
    EXPECT_TRUE(
        es->text.starts_with("#version 300 es\n// include 'shared.glsl'\n\n precision highp float;\n"
                             " precision highp int;\n precision highp usampler2D;\n"
                             " precision highp usampler3D;\n precision highp usamplerCube;\n"
                             " precision highp sampler2D;\n precision highp sampler3D;\n"
                             " precision highp samplerCube;\n // Shared functions"));
    EXPECT_EQ(es->text.find("#version 330 core"), std::string::npos);
}

TEST(ShaderText, ResourcesFromFilesAreChecked) {
    const struct {
        std::string name;
        std::vector<gp::ShaderResourceDefinition> resources;
        std::string source;
        std::string error;
    } cases[] = {
        {"same binding",
         {texture("a", 2), texture("b", 2)},
         "",
         "Custom error: Resource a and b using the same binding point 2 in the P GPU program."},
        {"same name",
         {group("g", 0, {property("x", pk::Int{})}), group("g", 1, {property("x", pk::Int{})})},
         "",
         "Custom error: There are two or more resources with same name g in the P GPU program."},
        {"texture unit 32",
         {texture("far", 32)},
         "",
         "Custom error: Resource far uses binding point 32, which is out of range, in the P GPU program."},
        {"group binding past the driver's",
         {group("g", 36, {property("x", pk::Int{})})},
         "",
         "Custom error: Resource g uses binding point 36, which is out of range, in the P GPU program."},
        {"oversize group",
         {group("big", 0, {property("m", pk::Matrix4Array{{}, 257})})},
         "",
         "Custom error: Property group big needs 16448 bytes, over 16384, in the P GPU program."},
        {"zero byte in the source",
         {},
         std::string("void main() {}\0", 15),
         "Shader source contains invalid characters"},
        {"zero byte in a name",
         {texture(std::string_view("a\0b", 3), 0)},
         "",
         "Shader source contains invalid characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto assembled = assemble_shader("P", c.source, c.resources, 0, false, 36);
        ASSERT_FALSE(assembled.has_value());
        EXPECT_EQ(assembled.error().to_string(), c.error);
    }
    // A texture and a group may share a name and a number.
    EXPECT_TRUE(assemble_shader("P", "",
                                std::vector<gp::ShaderResourceDefinition>{
                                    texture("t", 0), group("t", 0, {property("x", pk::Int{})})},
                                0, false, 36)
                    .has_value());
    // Exactly 16384 bytes are accepted.
    EXPECT_TRUE(assemble_shader("P", "",
                                std::vector<gp::ShaderResourceDefinition>{
                                    group("g", 0, {property("m", pk::Matrix4Array{{}, 256})})},
                                0, false, 36)
                    .has_value());
}

TEST(ShaderText, CompilerLineNumbersAreRewritten) {
    const struct {
        VendorClass vendor;
        std::int64_t offset;
        std::string log;
        std::string corrected;
    } cases[] = {
        {VendorClass::Nvidia, -40, "0(57) : error C0000: syntax error", "0(17) : error C0000: syntax error"},
        {VendorClass::Other, 3, "0:5(12): error: x", "0:8(12): error: x"},
        {VendorClass::IntelOrAmd, 10, "ERROR: 0:44: 'x' : undeclared", "ERROR: 10:54: 'x' : undeclared"},
        {VendorClass::Other, 1, "0:99999999999999999999(1): big: :7", "0:99999999999999999999(1): big: :8"},
        {VendorClass::Other, INT64_MAX, "0:5(1): saturates", "0:9223372036854775807(1): saturates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(correct_log_lines(c.log, c.vendor, c.offset), c.corrected);
    }
    EXPECT_EQ(vendor_class("NVIDIA Corporation", "4.6.0 NVIDIA 535"), VendorClass::Nvidia);
    EXPECT_EQ(vendor_class("AMD", "4.6 (Core Profile) Mesa 22.3.6"), VendorClass::Other);
    EXPECT_EQ(vendor_class("Intel", "4.6.0 Build 31"), VendorClass::IntelOrAmd);
    EXPECT_EQ(vendor_class("Mesa", "4.5 (Core Profile) Mesa 22.3.6"), VendorClass::Other);
}

constexpr const char* broken_fragment = "out vec4 c;\nvoid main() {\n  c = vec4(1.0)\n}\n";
constexpr const char* empty_vertex = "void main() { gl_Position = vec4(0.0); }\n";

TEST_F(GlTest, CompileErrorsNameTheFilesLines) {
    const std::vector<std::vector<gp::ShaderResourceDefinition>> resource_sets{
        {}, {texture("t", 0), group("g", 0, {property("x", pk::Float{})})}};
    for (const auto& resources : resource_sets) {
        kelvane_core::testing::StdoutCapture capture;
        auto program = server->create_program("Broken", empty_vertex, 0, broken_fragment, 40, resources);
        const std::string log = capture.take();
        ASSERT_FALSE(program.has_value());
        EXPECT_EQ(program.error().to_string(),
                  "Compilation of \"Broken_FragmentShader\" shader has failed: 0:44(1): error: syntax error, "
                  "unexpected '}', expecting ',' or ';'\n");
        EXPECT_NE(
            log.find(
                "[ERROR]: Failed to compile Broken_FragmentShader shader:\n0:44(1): error: syntax error"),
            std::string::npos)
            << log;
    }
    // A broken vertex stage stops before the fragment stage is compiled.
    kelvane_core::testing::StdoutCapture capture;
    auto vertex_first = server->create_program("Early", "void main() { x }\n", 0, broken_fragment, 0, {});
    const std::string log = capture.take();
    ASSERT_FALSE(vertex_first.has_value());
    EXPECT_NE(vertex_first.error().to_string().find("\"Early_VertexShader\""), std::string::npos);
    EXPECT_EQ(log.find("Early_FragmentShader"), std::string::npos) << log;

    auto no_main = server->create_program("NoMain", empty_vertex, 0, "out vec4 c;\n", 0, {});
    ASSERT_FALSE(no_main.has_value());
    EXPECT_EQ(no_main.error().to_string(),
              "Linking shader \"NoMain\" failed: error: fragment shader lacks `main'\n");
}

TEST_F(GlTest, EmptyGroupsWarnTwice) {
    kelvane_core::testing::StdoutCapture capture;
    auto program =
        server->create_program("Empty", empty_vertex, 0, "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", 0,
                               std::vector<gp::ShaderResourceDefinition>{group("Nothing", 0, {})});
    const std::string log = capture.take();
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_NE(log.find("[WARNING]: Uniform block Nothing is empty and will be ignored!"), std::string::npos);
    EXPECT_NE(log.find("[WARNING]: Couldn't find uniform block UNothing"), std::string::npos);

    auto vertex = server->create_shader("V", ShaderKind::Vertex, empty_vertex, {}, 0);
    auto fragment = server->create_shader("F", ShaderKind::Fragment,
                                          "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", {}, 0);
    ASSERT_TRUE(vertex.has_value() && fragment.has_value());
    EXPECT_TRUE(server->create_program_from_shaders("Both", *vertex, *fragment, {}).has_value());
    auto foreign = std::make_shared<GpuShaderTrait>();
    auto refused = server->create_program_from_shaders("Foreign", foreign, *fragment, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "Custom error: Unable to downcast the shader to GlShader!");
}

// Every kind of property packs where the driver puts it.
TEST_F(GlTest, Std140MatchesTheDriversLayout) {
    const std::vector<gp::ShaderProperty> properties{
        property("f", pk::Float{}),
        property("fa", pk::FloatArray{{}, 2}),
        property("i", pk::Int{}),
        property("ia", pk::IntArray{{}, 2}),
        property("u", pk::UInt{}),
        property("ua", pk::UIntArray{{}, 2}),
        property("b", pk::Bool{}),
        property("v2", pk::Vector2{}),
        property("v2a", pk::Vector2Array{{}, 2}),
        property("v3", pk::Vector3{}),
        property("v3a", pk::Vector3Array{{}, 2}),
        property("v4", pk::Vector4{}),
        property("v4a", pk::Vector4Array{{}, 2}),
        property("m2", pk::Matrix2{}),
        property("m2a", pk::Matrix2Array{{}, 2}),
        property("m3", pk::Matrix3{}),
        property("m3a", pk::Matrix3Array{{}, 2}),
        property("m4", pk::Matrix4{}),
        property("m4a", pk::Matrix4Array{{}, 2}),
        property("c", pk::Color{}),
    };
    auto program =
        server->create_program("Every", empty_vertex, 0, "out vec4 o;\nvoid main() { o = vec4(Every.f); }\n",
                               0, std::vector<gp::ShaderResourceDefinition>{group("Every", 0, properties)});
    ASSERT_TRUE(program.has_value()) << program.error();
    const GLuint id = backend_object<GlProgram>(*program, "a program").id();

    // Our offsets: pack a value of each kind and see where it starts.
    UniformBuffer<16384> packer;
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> strides;
    auto value = [&](auto v) {
        using V = decltype(v);
        packer.push(v);
        offsets.push_back(packer.len() - Std140<V>::size);
        strides.push_back(0);
    };
    auto array = [&](auto v) {
        using V = decltype(v);
        const V two[2] = {v, v};
        const std::size_t before = packer.len();
        packer.push_slice_with_max_size(std::span<const V>(two), 2);
        offsets.push_back(packer.len() - 2 * std140_array_stride<V>);
        strides.push_back(std140_array_stride<V>);
        (void)before;
    };
    value(0.0f), array(0.0f), value(std::int32_t{0}), array(std::int32_t{0}), value(std::uint32_t{0}),
        array(std::uint32_t{0}), value(false), value(glm::vec2{}), array(glm::vec2{}), value(glm::vec3{}),
        array(glm::vec3{}), value(glm::vec4{}), array(glm::vec4{}), value(glm::mat2{}), array(glm::mat2{}),
        value(glm::mat3{}), array(glm::mat3{}), value(glm::mat4{}), array(glm::mat4{}),
        value(kelvane_core::color::Color{});
    const std::size_t size = packer.finish().len();

    for (std::size_t i = 0; i < properties.size(); ++i) {
        const std::string name =
            "Every." + std::string(properties[i].name.text()) + (strides[i] ? "[0]" : "");
        SCOPED_TRACE(name);
        const char* names[] = {name.c_str()};
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(id, 1, names, &index);
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint offset = -1;
        GLint stride = -1;
        glGetActiveUniformsiv(id, 1, &index, GL_UNIFORM_OFFSET, &offset);
        glGetActiveUniformsiv(id, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
        EXPECT_EQ(static_cast<std::size_t>(offset), offsets[i]);
        EXPECT_EQ(static_cast<std::size_t>(stride), strides[i]);
    }
    const GLuint block = glGetUniformBlockIndex(id, "UEvery");
    GLint data_size = 0;
    glGetActiveUniformBlockiv(id, block, GL_UNIFORM_BLOCK_DATA_SIZE, &data_size);
    EXPECT_EQ(static_cast<std::size_t>(data_size), size);
    EXPECT_EQ(std140_size(properties), size);
}

}  // namespace
}  // namespace kelvane_graphics_gl
