// Shader resources and property kinds as values: their debug texts, their
// reflection (names, docs, the fields of the held variant only) and their
// saved form in both visitor forms, with the reading rules of the ids.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"

namespace kelvane_graphics::gpu_program {
namespace {

namespace kv = kelvane_core::visitor;
namespace pk = property_kind;
using namespace kelvane_core::reflect;

std::string saved_text(kv::Visitor& writer) {
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string{};
}

// Reads `T` back from the writer's tree in the binary or the text form.
template <class T>
kv::VisitResult read_back(kv::Visitor& writer, bool text, T& out, std::string_view name) {
    std::vector<std::uint8_t> bytes;
    if (text) {
        const std::string ascii = saved_text(writer);
        bytes.assign(ascii.begin(), ascii.end());
    } else {
        auto binary = writer.save_binary_to_memory();
        EXPECT_TRUE(binary.has_value());
        if (binary) bytes = *binary;
    }
    auto reader = kv::Visitor::load_from_memory(bytes);
    EXPECT_TRUE(reader.has_value());
    if (!reader) return {};
    return kv::visit(out, name, *reader);
}

// One value of every kind, none at its zero payload.
std::vector<ShaderPropertyKind> every_kind() {
    return {
        pk::Float{0.5f},
        pk::FloatArray{{1.0f, -2.5f, 3.0f}, 16},
        pk::Int{-7},
        pk::IntArray{{1, -2}, 4},
        pk::UInt{4'000'000'000u},
        pk::UIntArray{{9u}, 2},
        pk::Bool{true},
        pk::Vector2{glm::vec2(1.0f, 2.0f)},
        pk::Vector2Array{{glm::vec2(1.0f, 2.0f), glm::vec2(3.0f, 4.0f)}, 16},
        pk::Vector3{glm::vec3(1.0f, 2.0f, 3.0f)},
        pk::Vector3Array{{glm::vec3(0.25f)}, 16},
        pk::Vector4{glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)},
        pk::Vector4Array{{glm::vec4(0.5f), glm::vec4(-1.0f)}, 32},
        pk::Matrix2{glm::mat2(1.0f, 2.0f, 3.0f, 4.0f)},
        pk::Matrix2Array{{glm::mat2(5.0f)}, 3},
        pk::Matrix3{glm::mat3(2.0f)},
        pk::Matrix3Array{{glm::mat3(1.0f), glm::mat3(-1.0f)}, 2},
        pk::Matrix4{glm::mat4(3.0f)},
        pk::Matrix4Array{{glm::mat4(1.0f)}, 255},
        pk::Color{255, 0, 128, 7},
    };
}

TEST(ShaderPropertyForms, DebugTextsAreTheDerivedForm) {
    const struct {
        ShaderPropertyKind kind;
        const char* text;
    } cases[] = {
        {pk::Float{1.0f}, "Float { value: 1.0 }"},
        {pk::FloatArray{{0.5f, 1.0f}, 16}, "FloatArray { value: [0.5, 1.0], max_len: 16 }"},
        {pk::Bool{false}, "Bool { value: false }"},
        {pk::Vector2{glm::vec2(1.0f, 2.0f)}, "Vector2 { value: [1.0, 2.0] }"},
        {pk::Matrix2{glm::mat2(1.0f, 2.0f, 3.0f, 4.0f)}, "Matrix2 { value: [[1.0, 2.0], [3.0, 4.0]] }"},
        {pk::Color{255, 255, 255, 255}, "Color { r: 255, g: 255, b: 255, a: 255 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ref::of(c.kind).debug_text(), c.text);

    const ShaderProperty property{ImmutableString("diffuseColor"), pk::Float{0.5f}};
    EXPECT_EQ(Ref::of(property).debug_text(),
              "ShaderProperty { name: \"diffuseColor\", kind: Float { value: 0.5 } }");

    const ShaderResourceKind texture = resource_kind::Texture{SamplerKind::Sampler2D, SamplerFallback::White};
    EXPECT_EQ(Ref::of(texture).debug_text(), "Texture { kind: Sampler2D, fallback: White }");
    const ShaderResourceDefinition group{ImmutableString("properties"),
                                         resource_kind::PropertyGroup{{property}}, 3};
    EXPECT_EQ(Ref::of(group).debug_text(),
              "ShaderResourceDefinition { name: \"properties\", kind: PropertyGroup([ShaderProperty { name: "
              "\"diffuseColor\", kind: Float { value: 0.5 } }]), binding: 3 }");
    EXPECT_EQ(Ref::of(SamplerKind::USamplerCube).debug_text(), "USamplerCube");
    EXPECT_EQ(Ref::of(SamplerFallback::Volume).debug_text(), "Volume");
}

TEST(ShaderPropertyForms, ReflectionNamesDocsAndVariantFields) {
    EXPECT_EQ(Ref::of(ShaderPropertyKind{}).type_name(), "kelvane_graphics::gpu_program::ShaderPropertyKind");
    EXPECT_EQ(Ref::of(ShaderProperty{}).type_name(), "kelvane_graphics::gpu_program::ShaderProperty");
    EXPECT_EQ(Ref::of(ShaderResourceKind{}).type_name(), "kelvane_graphics::gpu_program::ShaderResourceKind");
    EXPECT_EQ(Ref::of(ShaderResourceDefinition{}).type_name(),
              "kelvane_graphics::gpu_program::ShaderResourceDefinition");
    EXPECT_EQ(Ref::of(SamplerKind{}).type_name(), "kelvane_graphics::gpu_program::SamplerKind");
    EXPECT_EQ(Ref::of(SamplerFallback{}).type_name(), "kelvane_graphics::gpu_program::SamplerFallback");
    EXPECT_EQ(Ref::of(ShaderProperty{}).assembly_name(), "kelvane-graphics");
    EXPECT_EQ(Ref::of(ShaderProperty{}).doc(),
              " A uniform value that is supplied to a shader by a material.");
    EXPECT_EQ(Ref::of(ShaderResourceDefinition{}).doc(), " Shader resource definition.");
    EXPECT_EQ(Ref::of(ShaderResourceKind{}).doc(), " Shader property with default value.");

    // Field names, display names and docs of the held variant; nothing of another.
    struct Expected {
        ShaderPropertyKind kind;
        std::vector<std::string> names;
        std::vector<std::string> displays;
    };
    const Expected cases[] = {
        {pk::Float{0.5f}, {"Float@value"}, {"Value"}},
        {pk::FloatArray{}, {"FloatArray@value", "FloatArray@max_len"}, {"Value", "Max Len"}},
        {pk::Matrix4Array{}, {"Matrix4Array@value", "Matrix4Array@max_len"}, {"Value", "Max Len"}},
        {pk::Color{}, {"Color@r", "Color@g", "Color@b", "Color@a"}, {"R", "G", "B", "A"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names, displays;
        Ref::of(c.kind).fields_ref([&](std::span<const FieldRef> fields) {
            for (const FieldRef& f : fields) {
                names.emplace_back(f.name());
                displays.emplace_back(f.metadata->display_name);
                EXPECT_EQ(f.metadata->doc.substr(0, 1), " ");
            }
        });
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(displays, c.displays);
    }

    ShaderPropertyKind kind = pk::Float{0.5f};
    bool found_int = true;
    Ref::of(kind).field("Int@value", [&](std::optional<Ref> f) { found_int = f.has_value(); });
    EXPECT_FALSE(found_int);
    float seen = 0.0f;
    Ref::of(kind).field("Float@value", [&](std::optional<Ref> f) {
        ASSERT_TRUE(f.has_value());
        downcast_ref<float>(*f, [&](const float* v) { seen = v != nullptr ? *v : -1.0f; });
    });
    EXPECT_EQ(seen, 0.5f);

    const ShaderResourceKind texture = resource_kind::Texture{};
    std::vector<std::string> texture_fields;
    Ref::of(texture).fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields) texture_fields.emplace_back(f.name());
    });
    EXPECT_EQ(texture_fields, (std::vector<std::string>{"Texture@kind", "Texture@fallback"}));
    const ShaderResourceKind group = resource_kind::PropertyGroup{};
    std::vector<std::string> group_fields;
    Ref::of(group).fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields) group_fields.emplace_back(f.name());
    });
    EXPECT_EQ(group_fields, (std::vector<std::string>{"PropertyGroup@0"}));
}

TEST(ShaderPropertyForms, EveryKindRoundTripsInBothForms) {
    for (const bool text : {false, true}) {
        for (const ShaderPropertyKind& kind : every_kind()) {
            SCOPED_TRACE(Ref::of(kind).debug_text() + (text ? " text" : " binary"));
            ShaderProperty property{ImmutableString("value"), kind};
            kv::Visitor writer;
            ASSERT_TRUE(property.visit("Property", writer).has_value());
            // Start from another variant, and from the same variant with other data.
            for (const ShaderPropertyKind& start : {ShaderPropertyKind(pk::Color{1, 2, 3, 4}), kind}) {
                ShaderProperty read{ImmutableString("old"), start};
                if (std::holds_alternative<pk::FloatArray>(start))
                    std::get<pk::FloatArray>(read.kind).max_len = 99;
                ASSERT_TRUE(read_back(writer, text, read, "Property").has_value());
                EXPECT_EQ(read, property);
            }
        }
    }
}

TEST(ShaderPropertyForms, SavedTreeNamesEveryEntry) {
    ShaderResourceDefinition definition{
        ImmutableString("properties"),
        resource_kind::PropertyGroup{{
            {ImmutableString("weights"), pk::FloatArray{{1.0f, 2.0f, 3.0f}, 16}},
            {ImmutableString("tint"), pk::Color{255, 0, 128, 7}},
        }},
        0};
    kv::Visitor writer;
    ASSERT_TRUE(definition.visit("Item0", writer).has_value());
    const std::string text = saved_text(writer);
    EXPECT_NE(text.find("Item0[Name<str:\"properties\">Binding<u64:0>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Kind[Id<u32:1>]"), std::string::npos) << text;
    EXPECT_NE(text.find("0[Length<u32:2>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Kind[Id<u32:1>MaxLen<u64:16>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Value[Length<u32:3>Item0<f32:1>Item1<f32:2>Item2<f32:3>]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Kind[Id<u32:19>R<u8:255>G<u8:0>B<u8:128>A<u8:7>]"), std::string::npos) << text;

    ShaderResourceDefinition texture{
        ImmutableString("diffuseTexture"),
        resource_kind::Texture{SamplerKind::SamplerCube, SamplerFallback::Volume}, 0};
    kv::Visitor texture_writer;
    ASSERT_TRUE(texture.visit("Item1", texture_writer).has_value());
    const std::string texture_text = saved_text(texture_writer);
    EXPECT_NE(texture_text.find("Kind[Id<u32:3>]"), std::string::npos) << texture_text;
    EXPECT_NE(texture_text.find("Fallback[Id<u32:3>]"), std::string::npos) << texture_text;

    for (const bool text_form : {false, true}) {
        ShaderResourceDefinition read;
        ASSERT_TRUE(read_back(writer, text_form, read, "Item0").has_value());
        EXPECT_EQ(read, definition);
        ASSERT_TRUE(read_back(texture_writer, text_form, read, "Item1").has_value());
        EXPECT_EQ(read, texture);
    }

    // An empty group and a texture may share binding 0.
    ShaderResourceDefinition empty{ImmutableString("kelvane_lightData"), resource_kind::PropertyGroup{}, 0};
    kv::Visitor empty_writer;
    ASSERT_TRUE(empty.visit("Item2", empty_writer).has_value());
    EXPECT_NE(saved_text(empty_writer).find("0[Length<u32:0>]"), std::string::npos);
    ShaderResourceDefinition read = texture;
    ASSERT_TRUE(read_back(empty_writer, false, read, "Item2").has_value());
    EXPECT_EQ(read, empty);
}

// A hand-made tree: region "R" holding a resource with the given ids.
kv::Visitor resource_tree(std::uint32_t kind_id, std::uint32_t sampler_id, std::uint32_t fallback_id,
                          std::uint32_t property_id) {
    kv::Visitor writer;
    auto root = writer.enter_region("R");
    std::string name = "x";
    (void)kv::visit(name, "Name", writer);
    {
        auto kind = writer.enter_region("Kind");
        (void)kv::visit_field(kind_id, "Id", writer);
        {
            auto sampler = writer.enter_region("Kind");
            (void)kv::visit_field(sampler_id, "Id", writer);
        }
        {
            auto fallback = writer.enter_region("Fallback");
            (void)kv::visit_field(fallback_id, "Id", writer);
        }
        auto group = writer.enter_region("0");
        std::uint32_t length = 1;
        (void)kv::visit_field(length, "Length", writer);
        auto item = writer.enter_region("Item0");
        (void)kv::visit(name, "Name", writer);
        auto property = writer.enter_region("Kind");
        (void)kv::visit_field(property_id, "Id", writer);
        float value = 2.0f;
        (void)kv::visit_field(value, "Value", writer);
    }
    std::uint64_t binding = 5;
    (void)kv::visit_field(binding, "Binding", writer);
    return writer;
}

TEST(ShaderPropertyForms, UnknownIdsFailWithTheTypesName) {
    const struct {
        std::uint32_t kind, sampler, fallback, property;
        const char* error;
    } cases[] = {
        {2, 1, 0, 0, "Unknown ID for type `ShaderResourceKind`: `2`"},
        {0, 8, 0, 0, "Unknown ID for type `SamplerKind`: `8`"},
        {0, 1, 4, 0, "Unknown ID for type `SamplerFallback`: `4`"},
        {1, 0, 0, 20, "Unknown ID for type `ShaderPropertyKind`: `20`"},
    };
    for (const auto& c : cases) {
        kv::Visitor writer = resource_tree(c.kind, c.sampler, c.fallback, c.property);
        ShaderResourceDefinition read;
        auto result = read_back(writer, true, read, "R");
        ASSERT_FALSE(result.has_value()) << c.error;
        EXPECT_EQ(result.error().debug(), std::string("User(\"") + c.error + "\")");
    }

    kv::Visitor volume = resource_tree(0, 6, 3, 0);
    ShaderResourceDefinition read;
    ASSERT_TRUE(read_back(volume, false, read, "R").has_value());
    EXPECT_EQ(read.kind,
              ShaderResourceKind(resource_kind::Texture{SamplerKind::USampler3D, SamplerFallback::Volume}));
    EXPECT_EQ(read.binding, 5u);

    kv::Visitor group = resource_tree(1, 0, 0, 0);
    ASSERT_TRUE(read_back(group, false, read, "R").has_value());
    EXPECT_EQ(read.kind,
              ShaderResourceKind(resource_kind::PropertyGroup{{{ImmutableString("x"), pk::Float{2.0f}}}}));
}

}  // namespace
}  // namespace kelvane_graphics::gpu_program
