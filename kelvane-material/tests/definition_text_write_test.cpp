#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-material/shader/definition_text.hpp"
#include "kelvane-material/tests/definition_text_support.hpp"

namespace kelvane_material::shader {
namespace {

namespace gp = kelvane_graphics::gpu_program;
namespace pk = kelvane_graphics::gpu_program::property_kind;
namespace kg = kelvane_graphics;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

RenderPassDefinition pass_named(std::string name, kg::DrawParameters draw) {
    return RenderPassDefinition{.name = std::move(name),
                                .draw_parameters = draw,
                                .vertex_shader = {"\nvoid main()\n{\n\tgl_Position = vec4(0.0);\n}\n"},
                                .vertex_shader_line = 12,
                                .fragment_shader = {"// it's \"quoted\" \\ e\xCC\x81\xC2\x85\n"},
                                .fragment_shader_line = -1};
}

// A definition with every record, every enumeration variant and every
// property kind.
ShaderDefinition golden_definition() {
    ShaderDefinition d;
    d.name = "Golden";
    kg::DrawParameters nothing;
    nothing.cull_face.reset();
    nothing.depth_test.reset();
    nothing.color_write = {true, false, true, false};
    nothing.depth_write = false;
    d.passes.push_back(pass_named("Nothing", nothing));
    for (std::uint32_t i = 0; i < 5; ++i) {
        kg::DrawParameters p;
        p.cull_face = i % 2 == 0 ? kg::CullFace::Back : kg::CullFace::Front;
        p.stencil_test = kg::StencilFunc{static_cast<kg::CompareFunc>((i + 5) % 8), i, 0xFF};
        p.depth_test = static_cast<kg::CompareFunc>(i);
        p.blend = kg::BlendParameters{
            {static_cast<kg::BlendFactor>(4 * i % 19), static_cast<kg::BlendFactor>((4 * i + 1) % 19),
             static_cast<kg::BlendFactor>((4 * i + 2) % 19), static_cast<kg::BlendFactor>((4 * i + 3) % 19)},
            {static_cast<kg::BlendMode>(i), static_cast<kg::BlendMode>((i + 1) % 5)}};
        p.stencil_op = {static_cast<kg::StencilAction>(3 * i % 8),
                        static_cast<kg::StencilAction>((3 * i + 1) % 8),
                        static_cast<kg::StencilAction>((3 * i + 2) % 8), 0xFFFF'FFFF};
        p.scissor_box = kg::ScissorBox{-5, static_cast<std::int32_t>(i), 100, INT32_MIN};
        d.passes.push_back(pass_named("Pass" + std::to_string(i), p));
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
        d.resources.push_back(
            gp::ShaderResourceDefinition{gp::ImmutableString("texture" + std::to_string(k)),
                                         gp::resource_kind::Texture{static_cast<gp::SamplerKind>(k),
                                                                    static_cast<gp::SamplerFallback>(k % 4)},
                                         k});
    }
    glm::mat3 m3(0.0f);
    glm::mat4 m4(0.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            m4[c][r] = static_cast<float>(4 * c + r) + 0.5f;
            if (c < 3 && r < 3) m3[c][r] = static_cast<float>(3 * c + r);
        }
    const std::vector<gp::ShaderProperty> properties = {
        {gp::ImmutableString("float"), pk::Float{1.0f}},
        {gp::ImmutableString("floats"), pk::FloatArray{{100000.0f, -0.0f, 1e-7f, inf, -inf, nan, -nan}, 8}},
        {gp::ImmutableString("int"), pk::Int{-5}},
        {gp::ImmutableString("ints"), pk::IntArray{{INT32_MIN, INT32_MAX}, 2}},
        {gp::ImmutableString("uint"), pk::UInt{4294967295u}},
        {gp::ImmutableString("uints"), pk::UIntArray{{}, 0}},
        {gp::ImmutableString("bool"), pk::Bool{true}},
        {gp::ImmutableString("vector2"), pk::Vector2{{1.0f, 2.0f}}},
        {gp::ImmutableString("vector2s"), pk::Vector2Array{{{0.5f, -0.5f}}, 1}},
        {gp::ImmutableString("vector3"), pk::Vector3{{0.1f, 0.2f, 0.3f}}},
        {gp::ImmutableString("vector3s"), pk::Vector3Array{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1}},
        {gp::ImmutableString("vector4"), pk::Vector4{{1, 0, 0, 1}}},
        {gp::ImmutableString("vector4s"), pk::Vector4Array{{}, 4}},
        {gp::ImmutableString("matrix2"), pk::Matrix2{glm::mat2(glm::vec2(1, 2), glm::vec2(3, 4))}},
        {gp::ImmutableString("matrix2s"), pk::Matrix2Array{{glm::mat2(1.0f)}, 3}},
        {gp::ImmutableString("matrix3"), pk::Matrix3{m3}},
        {gp::ImmutableString("matrix3s"), pk::Matrix3Array{{glm::mat3(1.0f)}, 1}},
        {gp::ImmutableString("matrix4"), pk::Matrix4{m4}},
        {gp::ImmutableString("matrix4s"), pk::Matrix4Array{{glm::mat4(0.0f)}, 18446744073709551615u}},
        {gp::ImmutableString("color"), pk::Color{10, 20, 30, 40}},
    };
    d.resources.push_back(gp::ShaderResourceDefinition{gp::ImmutableString("properties"),
                                                       gp::resource_kind::PropertyGroup{properties}, 0});
    d.resources.push_back(gp::ShaderResourceDefinition{gp::ImmutableString("kelvane_instanceData"),
                                                       gp::resource_kind::PropertyGroup{}, 1});
    return d;
}

std::string write_ok(const ShaderDefinition& d) {
    auto text = write_definition_text(d);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message);
    return text ? *text : std::string();
}

// The golden file holds the whole layout; VELARKIN_REGENERATE_GOLDEN=1
// rewrites it.
TEST(DefinitionTextWriteTest, WritesTheGoldenLayout) {
    const ShaderDefinition d = golden_definition();
    const std::string text = write_ok(d);
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-material/tests/golden/definition.ron";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1")
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, testing::read_file(path));

    // What the layout promises, piece by piece.
    EXPECT_TRUE(text.starts_with(
        "(\n    name: \"Golden\",\n    passes: [\n        (\n            name: \"Nothing\",\n"
        "            draw_parameters: (\n                cull_face: None,\n"));
    EXPECT_TRUE(text.ends_with("    disabled_passes: [],\n)"));
    EXPECT_NE(text.find("\n            kind: PropertyGroup([]),\n"), std::string::npos);
    EXPECT_NE(text.find("\n            kind: Texture(\n                kind: Sampler2D,\n"
                        "                fallback: Normal,\n            ),\n"),
              std::string::npos);
    EXPECT_NE(text.find("write_mask: 4294967295,"), std::string::npos);
    EXPECT_NE(text.find("stencil_test: Some((\n                    func: NotEqual,\n"), std::string::npos);
    EXPECT_NE(text.find("depth_test: Some(Less),"), std::string::npos);
    EXPECT_NE(text.find("scissor_box: Some((\n                    x: -5,"), std::string::npos);
    EXPECT_NE(text.find("value: (1.0, 2.0, 3.0, 4.0),"), std::string::npos);
    EXPECT_NE(text.find("vertex_shader: \"\\nvoid main()\\n{\\n\\tgl_Position = vec4(0.0);\\n}\\n\","),
              std::string::npos);
    EXPECT_NE(text.find("fragment_shader: \"// it\\'s \\\"quoted\\\" \\\\ e\\u{301}\\u{85}\\n\","),
              std::string::npos);
    EXPECT_EQ(text.find("DrawParameters"), std::string::npos);
    EXPECT_EQ(text.find("Some(StencilFunc"), std::string::npos);

    auto back = read_definition_text(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_TRUE(testing::same_definition(*back, d));
}

TEST(DefinitionTextWriteTest, FloatsAndStringsInTheirWrittenForms) {
    struct Float {
        float value;
        std::string text;
    };
    const Float floats[] = {{1.0f, "1.0"},
                            {100000.0f, "100000.0"},
                            {-0.0f, "-0.0"},
                            {1e-7f, "0.0000001"},
                            {inf, "inf"},
                            {-inf, "-inf"},
                            {nan, "NaN"},
                            {-nan, "-NaN"},
                            {0.1f, "0.1"},
                            {-2.5f, "-2.5"},
                            {3e20f, "300000000000000000000.0"},
                            {1e-45f, "0.000000000000000000000000000000000000000000001"}};
    for (const auto& f : floats) {
        ShaderDefinition d;
        d.resources.push_back(gp::ShaderResourceDefinition{
            gp::ImmutableString("p"),
            gp::resource_kind::PropertyGroup{{{gp::ImmutableString("f"), pk::Float{f.value}}}}, 0});
        const std::string text = write_ok(d);
        EXPECT_NE(text.find("kind: Float(\n                        value: " + f.text + ",\n"),
                  std::string::npos)
            << text;
        auto back = read_definition_text(text);
        ASSERT_TRUE(back.has_value()) << f.text;
        EXPECT_TRUE(testing::same_definition(*back, d)) << f.text;
    }

    ShaderDefinition d;
    d.name = std::string("tab\t nul", 8) + std::string(1, '\0') +
             " apostrophe' acute\xCC\x81 next-line\xC2\x85 caf\xC3\xA9";
    d.disabled_passes = {"", "\xF0\x9F\x8F\x8E\xE2\x80\xA8"};
    const std::string text = write_ok(d);
    EXPECT_NE(
        text.find("name: \"tab\\t nul\\0 apostrophe\\' acute\\u{301} next-line\\u{85} caf\xC3\xA9\",\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("disabled_passes: [\n        \"\",\n        \"\xF0\x9F\x8F\x8E\\u{2028}\",\n    ],\n)"),
        std::string::npos)
        << text;
    EXPECT_EQ(read_definition_text(text), d);

    d.name = "not text \xFF";
    EXPECT_FALSE(write_definition_text(d).has_value());

    // A value outside its enumeration is a broken invariant, never text that
    // could not be read back.
    common::PanicCatcher catcher;
    ShaderDefinition broken;
    broken.passes.push_back(pass_named("P", kg::DrawParameters{}));
    broken.passes[0].draw_parameters.depth_test = static_cast<kg::CompareFunc>(8);
    EXPECT_THROW((void)write_definition_text(broken), common::PanicCaught);
    broken.passes.clear();
    broken.resources.push_back(gp::ShaderResourceDefinition{
        gp::ImmutableString("t"), gp::resource_kind::Texture{static_cast<gp::SamplerKind>(8), {}}, 0});
    EXPECT_THROW((void)write_definition_text(broken), common::PanicCaught);
}

TEST(DefinitionTextWriteTest, RandomDefinitionsReadBackEqual) {
    std::mt19937_64 random(0x5EED'0042);
    for (int i = 0; i < 10000; ++i) {
        const ShaderDefinition d = testing::random_definition(random);
        const auto text = write_definition_text(d);
        ASSERT_TRUE(text.has_value()) << i;
        const auto back = read_definition_text(*text);
        ASSERT_TRUE(back.has_value()) << i << ": " << back.error().to_string() << "\n" << *text;
        ASSERT_TRUE(testing::same_definition(*back, d)) << i << "\n" << *text;
        EXPECT_EQ(write_definition_text(*back), text) << i;
    }
}

TEST(DefinitionTextWriteTest, EveryCarriedTextReadsWritesAndReadsBackTheSame) {
    const auto paths = testing::carried_definition_texts();
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        const auto first = read_definition_text(testing::read_file(path));
        ASSERT_TRUE(first.has_value()) << path << ": " << first.error().to_string();
        const auto written = write_definition_text(*first);
        ASSERT_TRUE(written.has_value()) << path;
        const auto second = read_definition_text(*written);
        ASSERT_TRUE(second.has_value()) << path << ": " << second.error().to_string();
        EXPECT_TRUE(testing::same_definition(*second, *first)) << path;
        EXPECT_EQ(write_definition_text(*second), written) << path;
    }
}

}  // namespace
}  // namespace kelvane_material::shader
