#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-material/shader/definition_text.hpp"
#include "kelvane-material/tests/definition_text_support.hpp"

namespace kelvane_material::shader {
namespace {

namespace gp = kelvane_graphics::gpu_program;
namespace pk = kelvane_graphics::gpu_program::property_kind;
namespace kg = kelvane_graphics;

ShaderDefinition read_ok(const std::string& text) {
    auto read = read_definition_text(text);
    EXPECT_TRUE(read.has_value()) << text << "\n" << (read ? "" : read.error().to_string());
    return read ? *read : ShaderDefinition{};
}

std::string with_resources(const std::string& entries) {
    return "(name: \"x\", passes: [], resources: [" + entries + "])";
}

std::string with_property(const std::string& kind) {
    return with_resources("(name: \"g\", kind: PropertyGroup([(name: \"p\", kind: " + kind +
                          ")]), binding: 0)");
}

std::string with_pass(const std::string& pass) {
    return "(name: \"x\", passes: [" + pass + "], resources: [])";
}

const std::string required_draw_fields =
    "color_write: (red: true, green: true, blue: true, alpha: true), depth_write: true, "
    "stencil_op: (fail: Keep, zfail: Keep, zpass: Keep, write_mask: 0)";

std::string with_draw(const std::string& fields) {
    return with_pass("(name: \"P\", draw_parameters: (" + fields +
                     "), vertex_shader: \"v\", fragment_shader: \"f\")");
}

const gp::ShaderPropertyKind& only_property(const ShaderDefinition& d) {
    return std::get<gp::resource_kind::PropertyGroup>(d.resources.at(0).kind).properties.at(0).kind;
}

// A definition that touches every record; "@" marks where an unknown field
// may stand.
const std::string every_record =
    "(@name: \"x\", passes: [(@name: \"P\", draw_parameters: (@cull_face: Some(Front), color_write: (@red: "
    "true, "
    "green: false, blue: true, alpha: false), depth_write: false, stencil_test: Some((@func: Equal, "
    "ref_value: 1, "
    "mask: 2)), depth_test: None, blend: Some((@func: (@sfactor: One, dfactor: Zero, alpha_sfactor: "
    "SrcAlpha, "
    "alpha_dfactor: DstAlpha), equation: (@rgb: Min, alpha: Max))), stencil_op: (@fail: Zero, zfail: Incr, "
    "zpass: "
    "Invert, write_mask: 7), scissor_box: Some((@x: -1, y: 2, width: 3, height: 4))), vertex_shader: \"v\", "
    "fragment_shader: \"f\")], resources: [(@name: \"t\", kind: Texture(@kind: Sampler3D, fallback: Volume), "
    "binding: 3), (@name: \"g\", kind: PropertyGroup([(@name: \"p\", kind: Float(@value: 2.5)), (name: "
    "\"c\", kind: "
    "Color(@g: 7))]), binding: 1)])";

std::string replace_marks(const std::string& text, const std::vector<std::string>& fill) {
    std::string out;
    std::size_t n = 0;
    for (char c : text) {
        if (c == '@') {
            out += fill.empty() ? "" : fill[n++ % fill.size()];
        } else {
            out += c;
        }
    }
    return out;
}

TEST(DefinitionTextReadTest, AcceptedFormsGiveOneDefinition) {
    const ShaderDefinition reference = read_ok(replace_marks(every_record, {}));
    ASSERT_EQ(reference.passes.size(), 1u);
    // Unknown fields of every value form, in every record, are skipped.
    const std::vector<std::string> unknown = {
        "junk: 5, ",
        "junk: \"s\", ",
        "junk: [1, (a: 2), Some(x)], ",
        "junk: Thing(a: -inf, b: {\"k\": 1}), ",
        "junk: r##\"q\"#\"##, ",
        "junk: (1, 2.5e3, 'c'), ",
        "junk: None, ",
        "junk: -NaN, ",
        "junk: /* c */ true, ",
        "junk: b\"\\xFF\\x00\", ",
    };
    EXPECT_EQ(read_ok(replace_marks(every_record, unknown)), reference);
    for (std::size_t shift = 1; shift < unknown.size(); ++shift) {
        std::vector<std::string> rotated(unknown.begin() + static_cast<std::ptrdiff_t>(shift), unknown.end());
        rotated.insert(rotated.end(), unknown.begin(), unknown.begin() + static_cast<std::ptrdiff_t>(shift));
        EXPECT_EQ(read_ok(replace_marks(every_record, rotated)), reference) << shift;
    }
    // The same with every type name before its record.
    std::string named = replace_marks(every_record, {});
    const std::pair<std::string, std::string> names[] = {
        {"draw_parameters: (", "draw_parameters: DrawParameters("},
        {"color_write: (", "color_write: ColorMask ("},
        {"stencil_test: Some((", "stencil_test: Some(StencilFunc ("},
        {"blend: Some((@func: (", "blend: Some(BlendParameters(func: BlendFunc("},
        {"equation: (", "equation: BlendEquation("},
        {"stencil_op: (", "stencil_op: StencilOp /* c */ ("},
        {"scissor_box: Some((", "scissor_box: Some(ScissorBox("},
        {"passes: [(", "passes: [RenderPassDefinition("},
        {"resources: [(", "resources: [ShaderResourceDefinition("},
        {"PropertyGroup([(", "PropertyGroup([ShaderProperty("},
    };
    for (const auto& [from, to] : names) {
        const auto at = named.find(replace_marks(from, {}));
        ASSERT_NE(at, std::string::npos) << from;
        named.replace(at, replace_marks(from, {}).size(), replace_marks(to, {}));
    }
    EXPECT_EQ(read_ok("ShaderDefinition /* c */ " + named), reference);

    const ShaderDefinition small = read_ok("(name: \"x\", passes: [], resources: [])");
    const std::string same_as_small[] = {
        "ShaderDefinition /* c */ (name: \"x\", passes: [], resources: [])",
        "ShaderDefinition(name: \"x\", passes: [], resources: [])",
        "(resources: [], passes: [], name: \"x\",)",
        "(name:\"x\",passes:[],resources:[],disabled_passes:[],)",
        "\n// a line comment\n(name: \"x\" /* a /* nested */ comment */, passes: [ /* none */ ], resources: "
        "[\n"
        "    // Autogenerated\n])\n// after\n",
        "#![enable(unwrap_newtypes, unwrap_variant_newtypes,)] (name: \"x\", passes: [], resources: [])",
        "(name: r\"x\", passes: [], resources: [])",
        "(name: \"\\x78\", passes: [], resources: [])",
        "\xE2\x80\xA8(name:\xC2\x85\"x\", passes: [], resources: [])\t",
    };
    for (const auto& text : same_as_small) EXPECT_EQ(read_ok(text), small) << text;
}

TEST(DefinitionTextReadTest, SourcesNumbersAndOptionsInTheirForms) {
    const auto pass = [](const std::string& vertex) {
        return read_ok(with_pass("(name: \"P\", vertex_shader: " + vertex + ", fragment_shader: \"f\")"))
            .passes.at(0)
            .vertex_shader.code;
    };
    EXPECT_EQ(pass("\"a \\\"q\\\" # \\\\ \\n\""), "a \"q\" # \\ \n");
    EXPECT_EQ(pass("r\"a \\ # \n b\""), "a \\ # \n b");
    EXPECT_EQ(pass("r#\"say \"hi\" \"#"), "say \"hi\" ");
    EXPECT_EQ(pass("r##\"a \"# quote \"## "), "a \"# quote ");
    EXPECT_EQ(pass("r#\"\n    void main() {}\n    \"#"), "\n    void main() {}\n    ");

    const std::pair<std::string, std::size_t> bindings[] = {{"0o17", 15},
                                                            {"0b101", 5},
                                                            {"+5", 5},
                                                            {"-0", 0},
                                                            {"0xFF_FF", 65535},
                                                            {"1_000", 1000},
                                                            {"18446744073709551615", 18446744073709551615u}};
    for (const auto& [text, value] : bindings) {
        const auto d = read_ok(with_resources(
            "(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White), binding: " + text + ")"));
        EXPECT_EQ(d.resources.at(0).binding, value) << text;
    }

    const auto stencil =
        read_ok(with_draw(required_draw_fields + ", stencil_test: Some(StencilFunc (mask: 0xFF, func: Less, "
                                                 "ref_value: 0o7))"))
            .passes.at(0)
            .draw_parameters.stencil_test;
    EXPECT_EQ(stencil, (kg::StencilFunc{kg::CompareFunc::Less, 7, 255}));

    const auto implicit =
        read_ok("#![enable(implicit_some)]\n" +
                with_draw(required_draw_fields + ", cull_face: Back, depth_test: Some(Equal)"))
            .passes.at(0)
            .draw_parameters;
    EXPECT_EQ(implicit.cull_face, kg::CullFace::Back);
    EXPECT_EQ(implicit.depth_test, kg::CompareFunc::Equal);
}

TEST(DefinitionTextReadTest, WholeTextErrorsAreExact) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"Shader(name:\"x\",passes:[],resources:[])",
         "1:1-1:7: Expected struct `ShaderDefinition` but found `Shader`"},
        {"(name: \"a\", name: \"b\", passes: [], resources: [])",
         "1:13-1:17: Unexpected duplicate field named `name` in `ShaderDefinition`"},
        {"(name: \"\xC3\xBC\", passes: 5, resources: [])", "1:21: Expected opening `[`"},
        {"(name: \"x\", passes: [], resources: []) x", "1:40: Non-whitespace trailing characters"},
        {"(\n    name: \"x\",\n    passes: [\n             (name: \"Forward\", vertex_shader: \"v\"),\n    "
         "],\n"
         "    resources: [],\n)",
         "4:50: Unexpected missing field named `fragment_shader` in `RenderPassDefinition`"},
        {"(name: \"x\", passes: [])",
         "1:23: Unexpected missing field named `resources` in `ShaderDefinition`"},
        {"(name: \"x\", passes: [(name: \"P\", vertex_shader: \"v\", fragment_shader: \"f\", name: \"Q\")], "
         "resources: [])",
         "1:76-1:80: Unexpected duplicate field named `name` in `RenderPassDefinition`"},
        {"(name: \"x\", passes: [DrawParameters()], resources: [])",
         "1:22-1:36: Expected struct `RenderPassDefinition` but found `DrawParameters`"},
        {"#![enable(explicit_struct_names)] (name: \"x\", passes: [], resources: [])",
         "1:35: Expected the explicit struct name `ShaderDefinition`, but none was found"},
        {"#![enable(implicit_none)] ()", "1:11-1:24: No RON extension named `implicit_none`"},
        {"(name: \"x\", passes: [], resources: [])\n// a comment reads\n /* and x",
         "3:2-3:10: Unclosed block comment"},
        {"(name: \"x\" passes: [])", "1:12: Expected comma"},
        {"(name \"x\")", "1:7: Expected colon"},
        {"(\"name\": \"x\")", "1:2: Expected identifier"},
        {"(name: 5)", "1:8: Expected string"},
        {"(name: \"x)", "1:8-1:11: Expected end of string"},
        {"(name: r#\"x\")", "1:8-1:14: Expected end of string"},
        {"(name: r#x)", "1:10: Expected string"},
        {"(name: \"\\q\")", "1:9-1:11: Unknown escape character"},
        {"(name: \"\\xFF\")", "1:8-1:14: String escapes do not form valid UTF-8"},
        {"(name: \"\\u{D800}\")", "1:9-1:17: String escapes do not form valid UTF-8"},
        {"(name: \"\\u{110000}\")", "1:9-1:19: String escapes do not form valid UTF-8"},
        {"(name: \"x\", passes: [],", "1:24: Unexpected end of RON"},
        {"(name: \"x\"", "1:11: Expected comma"},
        {"", "1:1: Unexpected end of RON"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White), binding: 1.5)"),
         "1:107: Expected integer"},
        {with_property("Float(value: true)"), "1:101: Expected float"},
        {with_property("Float(value: -)"), "1:101: Expected float"},
        {with_property("Float(value: infinity)"), "1:101: Expected float"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White), binding: 0x)"),
         "1:107: Expected integer"},
        {"(name: \"\xC3\xA9\xFF\")", "1:10: The text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto read = read_definition_text(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().to_string(), c.error) << c.text;
    }
}

TEST(DefinitionTextReadTest, MessagesNameTheRecordOrEnumerationTheyAriseIn) {
    const std::string sampler_names =
        "`Sampler1D`, `Sampler2D`, `Sampler3D`, `SamplerCube`, `USampler1D`, `USampler2D`, `USampler3D`, or "
        "`USamplerCube`";
    const std::string kind_names =
        "`Float`, `FloatArray`, `Int`, `IntArray`, `UInt`, `UIntArray`, `Bool`, `Vector2`, `Vector2Array`, "
        "`Vector3`, `Vector3Array`, `Vector4`, `Vector4Array`, `Matrix2`, `Matrix2Array`, `Matrix3`, "
        "`Matrix3Array`, `Matrix4`, `Matrix4Array`, or `Color`";
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {with_resources("(name: \"t\", kind: Textures(kind: Sampler2D, fallback: White), binding: 0)"),
         "Unexpected variant named `Textures` in enum `ShaderResourceKind`, expected either `Texture` or "
         "`PropertyGroup` instead"},
        {with_resources("(name: \"t\", kind: Texture(kind: sampler2D, fallback: White), binding: 0)"),
         "Unexpected variant named `sampler2D` in enum `SamplerKind`, expected one of " + sampler_names +
             " instead"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: Grey), binding: 0)"),
         "Unexpected variant named `Grey` in enum `SamplerFallback`, expected one of `White`, `Normal`, "
         "`Black`, "
         "or `Volume` instead"},
        {with_draw(
             required_draw_fields +
             ", blend: Some((func: (sfactor: One, dfactor: One, alpha_sfactor: One, alpha_dfactor: One), "
             "equation: (rgb: Add, alpha: max)))"),
         "Unexpected variant named `max` in enum `BlendMode`, expected one of `Add`, `Subtract`, "
         "`ReverseSubtract`, `Min`, or `Max` instead"},
        {with_draw(required_draw_fields + ", cull_face: Some(back)"),
         "Unexpected variant named `back` in enum `CullFace`, expected either `Back` or `Front` instead"},
        {with_draw(required_draw_fields + ", depth_test: Some(LessEqual)"),
         "Unexpected variant named `LessEqual` in enum `CompareFunc`, expected one of `Never`, `Less`, "
         "`Equal`, "
         "`LessOrEqual`, `Greater`, `NotEqual`, `GreaterOrEqual`, or `Always` instead"},
        {with_property("Float2(value: (1.0, 2.0))"),
         "Unexpected variant named `Float2` in enum `ShaderPropertyKind`, expected one of " + kind_names +
             " instead"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D), binding: 0)"),
         "Unexpected missing field named `fallback` in `Texture`"},
        {with_resources("(name: \"t\", kind: Texture(fallback: White, fallback: Black), binding: 0)"),
         "Unexpected duplicate field named `fallback` in `Texture`"},
        {with_property("FloatArray()"), "Unexpected missing field named `value` in `FloatArray`"},
        {with_property("Vector3Array(max_len: 2)"),
         "Unexpected missing field named `value` in `Vector3Array`"},
        {with_property("IntArray(value: [])"), "Unexpected missing field named `max_len` in `IntArray`"},
        {with_resources("(kind: Texture(kind: Sampler2D, fallback: White))"),
         "Unexpected missing field named `name` in `ShaderResourceDefinition`"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White))"),
         "Unexpected missing field named `binding` in `ShaderResourceDefinition`"},
        {with_resources("(name: \"g\", kind: PropertyGroup([(name: \"p\")]), binding: 0)"),
         "Unexpected missing field named `kind` in `ShaderProperty`"},
        {with_resources("(name: \"g\", kind: PropertyGroup([Property(name: \"p\")]), binding: 0)"),
         "Expected struct `ShaderProperty` but found `Property`"},
        {with_draw("color_write: (red: true, blue: true), depth_write: true"),
         "Unexpected missing field named `green` in `ColorMask`"},
        {with_draw("depth_write: true"), "Unexpected missing field named `color_write` in `DrawParameters`"},
        {with_draw(required_draw_fields + ", depth_write: true"),
         "Unexpected duplicate field named `depth_write` in `DrawParameters`"},
        {with_draw(
             required_draw_fields +
             ", blend: Some((func: (sfactor: One, alpha_sfactor: One), equation: (rgb: Add, alpha: Add)))"),
         "Unexpected missing field named `dfactor` in `BlendFunc`"},
        {with_draw(required_draw_fields + ", blend: Some(BlendFunc(func: 1))"),
         "Expected struct `BlendParameters` but found `BlendFunc`"},
        {with_draw("color_write: (red: true, green: true, blue: true, alpha: true), depth_write: true, "
                   "stencil_op: (fail: Keep, zfail: Keep, zpass: Keep)"),
         "Unexpected missing field named `write_mask` in `StencilOp`"},
        {with_property("Float(value: 1.0, value: 1.0)"),
         "Unexpected duplicate field named `value` in `Float`"},
        {with_property("Vector2(value: (1.0, 2.0, 3.0))"), "Expected a matrix array but found 2 elements"},
        {with_property("Vector3(value: (1.0))"), "Expected a matrix array but found one element"},
        {with_property("Matrix2(value: ())"), "Expected a matrix array but found zero elements"},
        {with_property("Vector2(value: [1.0, 2.0])"), "Expected opening `(`"},
        {with_property("Float"), "Expected opening `(`"},
        {with_resources("(name: \"t\", kind: Texture, binding: 0)"), "Expected opening `(`"},
        {with_resources("(name: \"g\", kind: PropertyGroup(()), binding: 0)"), "Expected opening `[`"},
        {with_resources("(name: \"g\", kind: PropertyGroup([] x), binding: 0)"), "Expected closing `)`"},
        {with_draw(required_draw_fields + ", depth_test: Some(Less())"), "Expected closing `)`"},
        {with_draw(required_draw_fields + ", cull_face: Back"), "Expected option"},
        {with_draw("color_write: (red: true, green: true, blue: true, alpha: true), depth_write: 1"),
         "Expected boolean"},
        {with_property("Bool(value: yes)"), "Expected boolean"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White), binding: -1)"),
         "Integer is out of bounds"},
        {with_resources("(name: \"t\", kind: Texture(kind: Sampler2D, fallback: White), binding: "
                        "18446744073709551616)"),
         "Integer is out of bounds"},
        {with_draw(required_draw_fields +
                   ", stencil_test: Some((func: Less, ref_value: 4294967296, mask: 1))"),
         "Integer is out of bounds"},
        {with_draw(required_draw_fields + ", scissor_box: Some((x: 0, y: 0, width: 2147483648, height: 1))"),
         "Integer is out of bounds"},
        {with_property("Color(g: 256)"), "Integer is out of bounds"},
        {with_property("Int(value: -2147483649)"), "Integer is out of bounds"},
        {with_pass("(name: \"P\", /x vertex_shader: \"v\", fragment_shader: \"f\")"), "Unexpected char 'x'"},
        {with_pass("(name: \"P\", junk: " + deep + ", vertex_shader: \"v\", fragment_shader: \"f\")"),
         "Exceeded recursion limit: values may nest at most 128 levels deep"},
    };
    for (const auto& c : cases) {
        auto read = read_definition_text(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().message, c.message) << c.text;
        EXPECT_TRUE(testing::spans_inside(read.error(), c.text)) << read.error().to_string();
    }
}

TEST(DefinitionTextReadTest, LeftOutFieldsTakeTheirValues) {
    const auto bare = read_ok(with_pass("(name: \"P\", vertex_shader: \"v\", fragment_shader: \"f\")"));
    EXPECT_EQ(bare.passes.at(0).draw_parameters, kg::DrawParameters{});
    EXPECT_EQ(bare.passes.at(0).vertex_shader_line, 0);
    EXPECT_EQ(bare.passes.at(0).fragment_shader_line, 0);
    EXPECT_TRUE(bare.disabled_passes.empty());

    const auto lines = read_ok(
        with_pass("(name: \"P\", vertex_shader: \"v\", vertex_shader_line: -3, fragment_shader: \"f\", "
                  "fragment_shader_line: 9223372036854775807)"));
    EXPECT_EQ(lines.passes.at(0).vertex_shader_line, -3);
    EXPECT_EQ(lines.passes.at(0).fragment_shader_line, INT64_MAX);

    const auto required = read_ok(with_draw(required_draw_fields)).passes.at(0).draw_parameters;
    EXPECT_FALSE(required.cull_face || required.stencil_test || required.depth_test || required.blend ||
                 required.scissor_box);
    EXPECT_EQ(required.stencil_op.write_mask, 0u);

    EXPECT_EQ(std::get<pk::Matrix4>(only_property(read_ok(with_property("Matrix4()")))).value,
              glm::mat4(0.0f));
    EXPECT_EQ(std::get<pk::Float>(only_property(read_ok(with_property("Float(scale: 2, max_len: 3)")))).value,
              0.0f);
    EXPECT_EQ(std::get<pk::Bool>(only_property(read_ok(with_property("Bool()")))).value, false);
    EXPECT_EQ(std::get<pk::Color>(only_property(read_ok(with_property("Color(r: 10)")))),
              (pk::Color{10, 255, 255, 255}));
    EXPECT_EQ(std::get<pk::Color>(only_property(read_ok(with_property("Color(red: 1)")))),
              (pk::Color{255, 255, 255, 255}));
    const auto three = std::get<pk::Vector3Array>(only_property(read_ok(
        with_property("Vector3Array(max_len: 1, value: [(1, 2, 3), (4.5, 5, 6,), (-7, 8e1, +9),])"))));
    EXPECT_EQ(three.max_len, 1u);
    EXPECT_EQ(three.value, (std::vector<glm::vec3>{{1, 2, 3}, {4.5f, 5, 6}, {-7, 80, 9}}));
    const auto matrix =
        std::get<pk::Matrix2>(only_property(read_ok(with_property("Matrix2(value: (1.0, 2.0, 3.0, 4.0))"))))
            .value;
    EXPECT_EQ(matrix[0], glm::vec2(1.0f, 2.0f));  // the first column
    EXPECT_EQ(matrix[1], glm::vec2(3.0f, 4.0f));

    // A group's properties keep their order, repeated names included; names
    // are interned.
    const auto group =
        read_ok(with_resources("(binding: 2, kind: PropertyGroup([(name: \"a\", kind: Int(value: -5)), "
                               "(kind: UInt(value: 0xFFFFFFFF), "
                               "name: \"a\"),]), name: \"kelvane_test_group\")"));
    const auto& properties =
        std::get<gp::resource_kind::PropertyGroup>(group.resources.at(0).kind).properties;
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(std::get<pk::Int>(properties[0].kind).value, -5);
    EXPECT_EQ(std::get<pk::UInt>(properties[1].kind).value, 0xFFFF'FFFFu);
    EXPECT_TRUE(group.resources.at(0).name.shares_state_with(gp::ImmutableString("kelvane_test_group")));
    EXPECT_EQ(group.resources.at(0).binding, 2u);
}

TEST(DefinitionTextReadTest, TheFixtureReadsInFull) {
    const auto d = read_ok(testing::read_file(testing::fixture_path()));
    EXPECT_EQ(d.name, "StandardFixture");
    ASSERT_EQ(d.passes.size(), 3u);
    ASSERT_EQ(d.resources.size(), 6u);
    EXPECT_EQ(d.disabled_passes, std::vector<std::string>{"SkyBox"});
    EXPECT_EQ(d.passes[2].draw_parameters, kg::DrawParameters{});
    EXPECT_EQ(d.passes[1].draw_parameters.stencil_test,
              (kg::StencilFunc{kg::CompareFunc::NotEqual, 255, 0xFFFF'FFFF}));
    EXPECT_FALSE(d.passes[1].draw_parameters.depth_write);
    EXPECT_NE(d.passes[0].fragment_shader.code.find("\"Quotes\" and a # inside"), std::string::npos);
    EXPECT_TRUE(d.passes[0].vertex_shader.code.starts_with("\n                layout(location = 0)"));
    EXPECT_TRUE(std::get<gp::resource_kind::PropertyGroup>(d.resources[4].kind).properties.empty());
    EXPECT_EQ(std::get<gp::resource_kind::PropertyGroup>(d.resources[3].kind).properties.size(), 7u);
}

}  // namespace
}  // namespace kelvane_material::shader
