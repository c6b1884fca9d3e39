// Shader definitions completed after reading (engine groups, source lines),
// the shader data (copies, cache cell, saved form, errors) and the shader
// loader's answers.

#include <gtest/gtest.h>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-material/shader/loader.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace kelvane_material::shader {
namespace {

namespace kv = kelvane_core::visitor;
namespace pk = kelvane_graphics::gpu_program::property_kind;
namespace rk = kelvane_graphics::gpu_program::resource_kind;
using kelvane_core::reflect::Ref;
using kelvane_core::sstorage::ImmutableString;
using kelvane_graphics::gpu_program::SamplerFallback;
using kelvane_graphics::gpu_program::SamplerKind;
using kelvane_graphics::gpu_program::ShaderResourceDefinition;

ShaderResourceDefinition group(std::string_view name, std::vector<ShaderProperty> properties,
                               std::size_t binding) {
    return {ImmutableString(name), rk::PropertyGroup{std::move(properties)}, binding};
}

std::vector<std::string> names_of(const ShaderResourceDefinition& resource) {
    std::vector<std::string> names;
    for (const auto& p : std::get<rk::PropertyGroup>(resource.kind).properties)
        names.emplace_back(p.name.text());
    return names;
}

TEST(EngineGroups, DeclaredGroupsGetTheEnginesMembers) {
    ShaderDefinition definition;
    definition.resources = {
        group("kelvane_lightsBlock", {}, 7),
        group("kelvane_widgetData", {{ImmutableString("a"), pk::Float{}}, {ImmutableString("b"), pk::Int{}}},
              0),
        group("Kelvane_cameraData", {{ImmutableString("mine"), pk::Float{1.0f}}}, 1),
        {ImmutableString("kelvane_cameraData"), rk::Texture{SamplerKind::Sampler2D, SamplerFallback::Black},
         2},
        group("kelvane_boneMatrices", {}, 3),
    };
    const ShaderDefinition before = definition;
    fill_engine_groups(definition);

    EXPECT_EQ(names_of(definition.resources[0]),
              (std::vector<std::string>{"lightCount", "lightsColorRadius", "lightsParameters",
                                        "lightsPosition", "lightsDirection"}));
    EXPECT_EQ(definition.resources[0].binding, 7u);
    const auto& lights = std::get<rk::PropertyGroup>(definition.resources[0].kind).properties;
    for (std::size_t i = 1; i < lights.size(); ++i) {
        std::visit(
            [](const auto& kind) {
                if constexpr (requires { kind.max_len; }) {
                    EXPECT_EQ(kind.max_len, 16u);
                    EXPECT_TRUE(kind.value.empty());
                } else {
                    ADD_FAILURE() << "an array was expected";
                }
            },
            static_cast<const kelvane_graphics::gpu_program::ShaderPropertyKind::variant&>(lights[i].kind));
    }
    EXPECT_EQ(names_of(definition.resources[1]).size(), 14u);
    EXPECT_EQ(names_of(definition.resources[1]).front(), "projectionMatrix");
    EXPECT_EQ(names_of(definition.resources[1]).back(), "gradientPointCount");
    // Another letter case and a texture of an engine name stay as written.
    EXPECT_EQ(definition.resources[2], before.resources[2]);
    EXPECT_EQ(definition.resources[3], before.resources[3]);
    const auto& bones = std::get<rk::PropertyGroup>(definition.resources[4].kind).properties;
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0].kind, kelvane_graphics::gpu_program::ShaderPropertyKind(pk::Matrix4Array{{}, 256}));

    const auto widget = engine_group_properties("kelvane_widgetData");
    ASSERT_TRUE(widget.has_value());
    EXPECT_EQ((*widget)[2].kind,
              kelvane_graphics::gpu_program::ShaderPropertyKind(pk::Color{255, 255, 255, 255}));
    EXPECT_EQ((*widget)[1].kind,
              kelvane_graphics::gpu_program::ShaderPropertyKind(pk::Matrix3{glm::mat3(1.0f)}));
    EXPECT_FALSE(engine_group_properties("kelvane_sceneDepth").has_value());
}

RenderPassDefinition pass(std::string name, std::int64_t line = 0) {
    RenderPassDefinition p;
    p.name = std::move(name);
    p.vertex_shader_line = line;
    p.fragment_shader_line = line;
    return p;
}

// Line n of a source is line (value + n) of the file: the value counts the
// line feeds before the source's first byte.
TEST(SourceLines, CountTheLineFeedsBeforeEachSource) {
    const std::string text =
        "(\n"                                  // 1
        "    name: \"Lines\",\n"               // 2
        "    resources: [],\n"                 // 3
        "    passes: [\n"                      // 4
        "        (\n"                          // 5
        "            name: \"Forward\",\n"     // 6
        "            vertex_shader: r#\"\n"    // 7: the source opens at the end
        "                void main() {}\n"     // 8
        "            \"#,\n"                   // 9
        "            fragment_shader:\n"       // 10
        "                r#\"\n"               // 11
        "                out vec4 c;\n"        // 12
        "                void main() {\n"      // 13
        "                    c = vec4(1.0)\n"  // 14
        "                }\n"                  // 15
        "            \"#,\n"                   // 16
        "        ),\n"                         // 17
        "        (name: \"Shadow\", vertex_shader: \"a\", fragment_shader: \"b\"),\n"  // 18
        "    ],\n"
        ")";
    ShaderDefinition definition;
    definition.passes = {pass("Forward"), pass("Shadow")};
    find_source_lines(definition, text);
    EXPECT_EQ(definition.passes[0].vertex_shader_line, 6);
    EXPECT_EQ(definition.passes[0].fragment_shader_line, 10);
    EXPECT_EQ(definition.passes[1].vertex_shader_line, 17);
    EXPECT_EQ(definition.passes[1].fragment_shader_line, 17);

    // A whole definition on one line.
    ShaderDefinition one_line;
    one_line.passes = {pass("P")};
    find_source_lines(one_line,
                      R"((name: "x", passes: [(name: "P", vertex_shader: "v", fragment_shader: "f")]))");
    EXPECT_EQ(one_line.passes[0].vertex_shader_line, 0);
    EXPECT_EQ(one_line.passes[0].fragment_shader_line, 0);
}

TEST(SourceLines, PassesNotFoundKeepTheirLines) {
    const std::string text =
        "(passes: [\n"
        "  (name: \"A\", vertex_shader: r##\"a\"##,\n"
        "   fragment_shader: r\"b\"),\n"
        "  (name: \"B\",\n"
        "   vertex_shader: \"c\", fragment_shader: \"d\"),\n"
        "])";
    ShaderDefinition definition;
    definition.passes = {pass("Missing", 99), pass("A"), pass("B")};
    find_source_lines(definition, text);
    EXPECT_EQ(definition.passes[0].vertex_shader_line, 99);
    EXPECT_EQ(definition.passes[0].fragment_shader_line, 99);
    // The missing pass left the window where it was: A is found from the start.
    EXPECT_EQ(definition.passes[1].vertex_shader_line, 1);
    EXPECT_EQ(definition.passes[1].fragment_shader_line, 2);
    EXPECT_EQ(definition.passes[2].vertex_shader_line, 4);
    EXPECT_EQ(definition.passes[2].fragment_shader_line, 4);

    // No sources at all: nothing changes, and no text at all neither.
    ShaderDefinition without;
    without.passes = {pass("A", 5)};
    find_source_lines(without, "(name: \"A\")");
    find_source_lines(without, "");
    EXPECT_EQ(without.passes[0].vertex_shader_line, 5);

    // A window that would start inside a character moves to its end.
    ShaderDefinition wide;
    wide.passes = {pass("A"), pass("B")};
    find_source_lines(wide,
                      "(name: \"A\", vertex_shader: \"é\", fragment_shader: \"é\")\n"
                      "(name: \"B\", vertex_shader: \"x\", fragment_shader: \"y\")");
    EXPECT_EQ(wide.passes[1].vertex_shader_line, 1);
}

TEST(ShaderData, CopiesShareTheCacheCellAndNewShadersDoNot) {
    Shader shader;
    Shader copy = shader;
    auto boxed = shader.try_clone_box();
    copy.cache_index->set(5);
    EXPECT_EQ(shader.cache_index->get(), 5u);
    EXPECT_EQ(dynamic_cast<Shader&>(*boxed).cache_index->get(), 5u);
    const Shader other;
    EXPECT_FALSE(other.cache_index->is_assigned());
    EXPECT_EQ(Shader::data_type_uuid().to_string(), "f1346417-b726-492a-b80f-c02096c6c019");
    EXPECT_EQ(
        shader.debug(),
        "Shader { definition: ShaderDefinition { name: \"\", passes: [], resources: [], disabled_passes: [] "
        "}, cache_index: AtomicIndex { index: 5 } }");
}

TEST(ShaderData, ReflectionShowsTheDefinitionOnly) {
    Shader shader;
    shader.definition.passes = {pass("Forward", 3)};
    EXPECT_EQ(Ref::of(shader).type_name(), "kelvane_material::shader::Shader");
    EXPECT_EQ(Ref::of(shader).assembly_name(), "kelvane-material");
    EXPECT_TRUE(Ref::of(shader).doc().starts_with(" Internal state of the shader.\n\n # Notes\n\n"));
    std::vector<std::string> fields;
    Ref::of(shader).fields_ref([&](auto list) {
        for (const auto& f : list) fields.emplace_back(f.name());
    });
    EXPECT_EQ(fields, std::vector<std::string>{"definition"});
    fields.clear();
    Ref::of(shader.definition.passes[0]).fields_ref([&](auto list) {
        for (const auto& f : list) fields.emplace_back(f.name());
    });
    EXPECT_EQ(fields,
              (std::vector<std::string>{"name", "draw_parameters", "vertex_shader", "fragment_shader"}));
    EXPECT_EQ(Ref::of(ShaderSourceCode{"x"}).debug_text(), "ShaderSourceCode(\"x\")");
    EXPECT_EQ(Ref::of(ShaderDefinition{}).type_name(), "kelvane_material::shader::ShaderDefinition");
    EXPECT_EQ(Ref::of(RenderPassDefinition{}).type_name(), "kelvane_material::shader::RenderPassDefinition");
    EXPECT_EQ(Ref::of(ShaderSourceCode{}).type_name(), "kelvane_material::shader::ShaderSourceCode");
    EXPECT_NE(Ref::of(shader.definition.passes[0]).debug_text().find("vertex_shader_line: 3"),
              std::string::npos);
}

Shader sample_shader() {
    Shader shader;
    shader.definition.name = "Sample";
    shader.definition.passes = {pass("Forward", 4)};
    shader.definition.passes[0].vertex_shader.code = "void main() {}";
    shader.definition.resources = {
        {ImmutableString("diffuseTexture"), rk::Texture{SamplerKind::Sampler2D, SamplerFallback::White}, 0},
        group("properties", {{ImmutableString("strength"), pk::Float{2.0f}}}, 0)};
    shader.definition.disabled_passes = {"GBuffer"};
    return shader;
}

TEST(ShaderData, SavedFormRoundTripsAndReadsMendedWhenDamaged) {
    Shader shader = sample_shader();
    kv::Visitor writer;
    ASSERT_TRUE(shader.visit("Shader", writer).has_value());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Definition[Name<str:\"Sample\">]"), std::string::npos) << *text;
    EXPECT_NE(text->find("VertexShaderLine<i64:4>"), std::string::npos) << *text;
    auto reader = kv::Visitor::load_from_memory(std::vector<std::uint8_t>(text->begin(), text->end()));
    ASSERT_TRUE(reader.has_value());
    Shader read;
    read.cache_index->set(9);
    ASSERT_TRUE(read.visit("Shader", *reader).has_value());
    EXPECT_EQ(read.definition, shader.definition);
    EXPECT_EQ(read.cache_index->get(), 9u);

    // No "Definition": the shader keeps its own, silently.
    kv::Visitor bare;
    { auto region = bare.enter_region("Shader"); }
    auto bare_text = bare.save_ascii_to_string();
    auto bare_reader =
        kv::Visitor::load_from_memory(std::vector<std::uint8_t>(bare_text->begin(), bare_text->end()));
    Shader kept = sample_shader();
    kelvane_core::testing::StdoutCapture quiet;
    ASSERT_TRUE(kept.visit("Shader", *bare_reader).has_value());
    EXPECT_EQ(quiet.take(), "");
    EXPECT_EQ(kept.definition, sample_shader().definition);

    // A damaged definition: kept whole, with a warning.
    kv::Visitor damaged;
    {
        auto region = damaged.enter_region("Shader");
        auto definition = damaged.enter_region("Definition");
        std::string name = "Other";
        (void)kv::visit(name, "Name", damaged);
        std::uint32_t length = 1;
        auto passes = damaged.enter_region("Passes");
        (void)kv::visit_field(length, "Length", damaged);
    }
    auto damaged_text = damaged.save_ascii_to_string();
    auto damaged_reader =
        kv::Visitor::load_from_memory(std::vector<std::uint8_t>(damaged_text->begin(), damaged_text->end()));
    Shader survivor = sample_shader();
    kelvane_core::testing::StdoutCapture capture;
    ASSERT_TRUE(survivor.visit("Shader", *damaged_reader).has_value());
    const std::string logged = capture.take();
    EXPECT_TRUE(
        logged.starts_with("[WARNING]: The stored shader definition could not be read; the shader keeps "
                           "its previous one. Reason: "))
        << logged;
    EXPECT_EQ(survivor.definition, sample_shader().definition);

    // The shader's own region missing is an error.
    Shader missing;
    EXPECT_FALSE(missing.visit("Elsewhere", *reader).has_value());
}

TEST(ShaderErrors, DisplayAndDebugTexts) {
    const ShaderError not_utf8{ShaderError::NotUtf8Source{}};
    EXPECT_EQ(not_utf8.display(), "Bytes does not represent Utf8-encoded string.");
    EXPECT_EQ(not_utf8.debug(), "NotUtf8Source");
    const ShaderError parse{
        ShaderError::ParseError{kelvane_core::ron::Error{{1, 1}, {1, 7}, "Expected struct"}}};
    EXPECT_EQ(parse.display(), "A parsing error has occurred 1:1-1:7: Expected struct");
    EXPECT_EQ(parse.debug(), "ParseError(1:1-1:7: Expected struct)");
    const ShaderError io{ShaderError::Io{kelvane_core::io::FileError::custom("gone")}};
    EXPECT_EQ(io.display(), "A file load error has occurred: gone");
    EXPECT_EQ(io.debug(), "Io(Custom(\"gone\"))");

    const std::uint8_t bytes[] = {'(', 0xFF, ')'};
    auto made = Shader::from_string_bytes(bytes);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().display(), "Bytes does not represent Utf8-encoded string.");
}

TEST(ShaderLoaderAnswers, ExtensionsAndType) {
    ShaderLoader loader;
    EXPECT_EQ(loader.extensions(), std::vector<std::string>{"shader"});
    for (const char* yes : {"shader", "SHADER", "Shader"}) EXPECT_TRUE(loader.supports_extension(yes)) << yes;
    for (const char* no : {"shaders", "ron", ""}) EXPECT_FALSE(loader.supports_extension(no)) << no;
    EXPECT_FALSE(loader.is_native_extension("shader"));
    EXPECT_EQ(loader.data_type_uuid(), Shader::data_type_uuid());
    EXPECT_EQ(loader.default_import_options(), nullptr);
}

}  // namespace
}  // namespace kelvane_material::shader
