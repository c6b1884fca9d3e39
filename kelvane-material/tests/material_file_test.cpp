// Material files: the saved form field by field (a golden text, round trips
// of every kind, the reading rules), the loader through the resource manager
// with its errors, conversion to the binary form, atomic saving and mutated
// files.

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/atomic_file.hpp"
#include "common/tests/support/mutation.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-material/loader.hpp"
#include "kelvane-material/tests/support.hpp"

namespace kelvane_material {
namespace {

namespace kv = kelvane_core::visitor;
namespace mp = material_property;
using kelvane_core::task::block_on;
using kelvane_resource::ResourceKind;
using kelvane_resource::UntypedResource;
using testing::embedded_shader;

constexpr std::string_view shader_uuid_text = "0b6b1f0e-6a3d-4d57-9f1e-5b2f3c4d5e6f";

// A shader known by UUID only: saved as a reference, not embedded.
shader::ShaderResource external_shader() {
    return shader::ShaderResource(
        UntypedResource::new_unloaded(*Uuid::parse(shader_uuid_text), ResourceKind::External));
}

std::string text_of(Material& material) {
    kv::Visitor writer;
    EXPECT_TRUE(material.visit("Material", writer).has_value());
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string{};
}

class MaterialFile : public testing::ManagerTest {
protected:
    // Reads the material from the bytes of a visitor document, with the
    // manager on the blackboard.
    kv::VisitResult read_into(Material& material, const std::vector<std::uint8_t>& bytes) {
        auto reader = kv::Visitor::load_from_memory(bytes);
        if (!reader) return kv::fail(std::move(reader.error()));
        reader->blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager()));
        return material.visit("Material", *reader);
    }
    kv::VisitResult read_text(Material& material, const std::string& text) {
        return read_into(material, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // The loader's result for a file holding `text`.
    kelvane_resource::WaitResult load(const std::string& name, std::optional<std::string> text) {
        if (text) write(std::filesystem::path("data") / name, *text);
        if (!registered_) {
            registered_ = true;
            auto state = manager().state();
            state->add_loader(std::make_shared<MaterialLoader>(manager()));
            register_constructors(*state->constructors()->safe_lock());
        }
        const auto resource = manager().request_untyped(std::filesystem::path("data") / name);
        return block_on(resource.wait());
    }

    bool registered_ = false;
};

TEST_F(MaterialFile, SavedTextMatchesTheGoldenFile) {
    Material material = Material::from_shader(external_shader());
    material.set_property("diffuseColor", Color{255, 128, 0, 255});
    const std::string text = text_of(material);

    const std::string path = std::string(VELARKIN_SOURCE_DIR) + "/kelvane-material/tests/golden/material.txt";
    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") write(path, text);
    EXPECT_EQ(text, read(path));

    Material read_back = Material::from_shader(embedded_shader());
    ASSERT_TRUE(read_text(read_back, text).has_value());
    EXPECT_EQ(read_back.resource_bindings, material.resource_bindings);
    EXPECT_EQ(read_back.shader.untyped.resource_uuid().to_string(), shader_uuid_text);
}

TEST_F(MaterialFile, EveryKindRoundTripsInBothForms) {
    Material material = Material::from_shader(external_shader());
    material.set_property("flag", true);
    material.set_property("tint", Color{255, 0, 128, 7});
    material.set_property("colors",
                          std::vector<glm::vec4>{glm::vec4(1.0f, 2.0f, 3.0f, 4.0f), glm::vec4(-1.0f)});
    material.set_property("f", 0.25f);
    material.set_property("fs", std::vector<float>{1.0f, 2.0f});
    material.set_property("i", std::int32_t{-5});
    material.set_property("is", std::vector<std::int32_t>{1, -1});
    material.set_property("u", std::uint32_t{7});
    material.set_property("us", std::vector<std::uint32_t>{8u});
    material.set_property("v2", glm::vec2(1.0f, 2.0f));
    material.set_property("v2s", std::vector<glm::vec2>{glm::vec2(3.0f)});
    material.set_property("v3", glm::vec3(1.0f, 2.0f, 3.0f));
    material.set_property("v3s", std::vector<glm::vec3>{glm::vec3(4.0f)});
    material.set_property("v4", glm::vec4(0.5f));
    material.set_property("m2", glm::mat2(1.0f, 2.0f, 3.0f, 4.0f));
    material.set_property("m2s", std::vector<glm::mat2>{glm::mat2(2.0f)});
    material.set_property("m3", glm::mat3(3.0f));
    material.set_property("m3s", std::vector<glm::mat3>{glm::mat3(1.0f)});
    material.set_property("m4", glm::mat4(4.0f));
    material.set_property("m4s", std::vector<glm::mat4>{glm::mat4(1.0f), glm::mat4(2.0f)});
    material.bind("emptyTexture", std::optional<TextureResource>{});

    const std::string text = text_of(material);
    EXPECT_NE(text.find("Id<u32:18>0<bool:true>"), std::string::npos) << text;
    EXPECT_NE(text.find("Id<u32:19>]"), std::string::npos) << text;
    EXPECT_NE(text.find("0[R<u8:255>G<u8:0>B<u8:128>A<u8:7>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Id<u32:11>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Value[IsSome<u8:0>]"), std::string::npos) << text;

    kv::Visitor writer;
    ASSERT_TRUE(material.visit("Material", writer).has_value());
    const auto binary = writer.save_binary_to_memory();
    ASSERT_TRUE(binary.has_value());
    for (const auto& bytes : {std::vector<std::uint8_t>(text.begin(), text.end()), *binary}) {
        Material read_back = Material::from_shader(embedded_shader());
        read_back.set_property("stale", 1.0f);
        ASSERT_TRUE(read_into(read_back, bytes).has_value());
        EXPECT_EQ(read_back.resource_bindings, material.resource_bindings);
    }

    // No bindings at all.
    Material bare = Material::from_shader(external_shader());
    const std::string bare_text = text_of(bare);
    EXPECT_NE(bare_text.find("ResourceBindings[Count<u32:0>]"), std::string::npos) << bare_text;
    Material bare_back = Material::from_shader(embedded_shader());
    bare_back.set_property("stale", 1.0f);
    ASSERT_TRUE(read_text(bare_back, bare_text).has_value());
    EXPECT_TRUE(bare_back.resource_bindings.empty());
}

// A hand-made document: the material's region with the given bindings.
std::string document(std::string_view bindings) {
    return "QMVT:0;\n__ROOT__[]\n{\n\tMaterial[]\n\t{\n\t\tShader[Uuid<uuid:" +
           std::string(shader_uuid_text) + ">]{}\n" + std::string(bindings) + "\t}\n}\n";
}

std::string group_binding(std::string_view key, std::string_view property_key,
                          std::string_view property_value) {
    return "\t\t\tItem[Key<str:\"" + std::string(key) +
           "\">]\n\t\t\t{\n\t\t\t\tValue[Id<u32:1>]\n\t\t\t\t{\n\t\t\t\t\t0[]\n" +
           "\t\t\t\t\t{\n\t\t\t\t\t\tProperties[Count<u32:1>]\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\tItem0[Key<str:"
           "\"" +
           std::string(property_key) + "\">]\n\t\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\tValue[" +
           std::string(property_value) +
           "]{}\n\t\t\t\t\t\t\t}\n\t\t\t\t\t\t}\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n";
}

std::string numbered(std::string item, int index) {
    item.replace(item.find("Item["), 5, "Item" + std::to_string(index) + "[");
    return item;
}

TEST_F(MaterialFile, ReadingRules) {
    // The written text is the reference for the hand-made one.
    Material sample = Material::from_shader(external_shader());
    sample.set_property("x", 1.0f);
    EXPECT_EQ(text_of(sample),
              document("\t\tResourceBindings[Count<u32:1>]\n\t\t{\n" +
                       numbered(group_binding("properties", "x", "Id<u32:0>0<f32:1>"), 0) + "\t\t}\n"));

    // A repeated key keeps the later entry.
    const std::string repeated =
        document("\t\tResourceBindings[Count<u32:2>]\n\t\t{\n" +
                 numbered(group_binding("properties", "x", "Id<u32:0>0<f32:1>"), 0) +
                 numbered(group_binding("properties", "y", "Id<u32:2>0<i32:5>"), 1) + "\t\t}\n");
    Material read = Material::from_shader(embedded_shader());
    ASSERT_TRUE(read_text(read, repeated).has_value());
    ASSERT_EQ(read.resource_bindings.size(), 1u);
    const MaterialPropertyGroup& group = *read.binding_ref("properties")->as_property_group();
    EXPECT_EQ(group.property_ref("x"), nullptr);
    EXPECT_EQ(*group.property_ref("y"), MaterialProperty(std::int32_t{5}));

    const struct {
        const char* property;
        const char* error;
    } unknown[] = {
        {"Id<u32:20>0<f32:1>", "User(\"Unknown ID for type `MaterialProperty`: `20`\")"},
        {"Id<u32:0>0<i32:1>", "FieldTypeDoesNotMatch"},
    };
    for (const auto& c : unknown) {
        Material failed = Material::from_shader(embedded_shader());
        auto result = read_text(
            failed, document("\t\tResourceBindings[Count<u32:1>]\n\t\t{\n" +
                             numbered(group_binding("properties", "x", c.property), 0) + "\t\t}\n"));
        ASSERT_FALSE(result.has_value()) << c.property;
        EXPECT_TRUE(result.error().debug().starts_with(c.error)) << result.error().debug();
    }
}

TEST_F(MaterialFile, LoaderErrorsAndSuccess) {
    std::string binding_two =
        document("\t\tResourceBindings[Count<u32:1>]\n\t\t{\n" +
                 numbered(group_binding("properties", "x", "Id<u32:0>0<f32:1>"), 0) + "\t\t}\n");
    binding_two.replace(binding_two.find("Value[Id<u32:1>]"), 16, "Value[Id<u32:2>]");
    auto failed = load("two.material", binding_two);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(
        failed.error().display(),
        "Failed to visit data source. Reason: User(\"Unknown ID for type `MaterialResourceBinding`: `2`\")");

    auto missing = load("missing.material", std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().display().starts_with("Failed to visit data source. Reason: FileLoadError("))
        << missing.error().display();

    auto garbage = load("garbage.material", "not a document");
    ASSERT_FALSE(garbage.has_value());
    EXPECT_TRUE(garbage.error().display().starts_with("Failed to visit data source. Reason: "));

    Material material = Material::from_shader(external_shader());
    material.set_property("glow", 2.0f);
    auto loaded = load("good.material", text_of(material));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    const MaterialResource resource(*loaded);
    EXPECT_EQ(*resource.data_ref()->binding_ref("properties")->as_property_group()->property_ref("glow"),
              MaterialProperty(2.0f));
}

TEST_F(MaterialFile, LoaderAnswersAndConversion) {
    MaterialLoader loader(manager());
    EXPECT_EQ(loader.extensions(), std::vector<std::string>{"material"});
    for (const char* yes : {"material", "MATERIAL", "Material"}) {
        EXPECT_TRUE(loader.supports_extension(yes)) << yes;
        EXPECT_TRUE(loader.is_native_extension(yes)) << yes;
    }
    for (const char* no : {"materials", "mat", ""}) {
        EXPECT_FALSE(loader.supports_extension(no)) << no;
        EXPECT_FALSE(loader.is_native_extension(no)) << no;
    }
    EXPECT_EQ(loader.data_type_uuid().to_string(), "0e54fe44-0c58-4108-a681-d6eefc88c234");
    EXPECT_EQ(block_on(loader.try_load_import_settings("data/a.material", manager().state()->resource_io())),
              nullptr);
    EXPECT_EQ(loader.default_import_options(), nullptr);

    Material material = Material::from_shader(external_shader());
    material.set_property("glow", 2.0f);
    const std::string text = text_of(material);
    write("data/a.material", text);
    write("data/.material", text);
    write("data/plain", text);
    const auto io = manager().state()->resource_io();
    ASSERT_TRUE(block_on(loader.convert("data/a.material", "data/a.bin", io)).has_value());
    const std::string binary = read("data/a.bin");
    EXPECT_TRUE(binary.starts_with("QMWR"));
    Material from_binary = Material::from_shader(embedded_shader());
    ASSERT_TRUE(read_into(from_binary, std::vector<std::uint8_t>(binary.begin(), binary.end())).has_value());
    EXPECT_EQ(from_binary.resource_bindings, material.resource_bindings);

    write("data/b.material", binary);
    ASSERT_TRUE(block_on(loader.convert("data/b.material", "data/b.bin", io)).has_value());
    EXPECT_EQ(read("data/b.bin"), binary);
    for (const char* source : {"data/.material", "data/plain"}) {
        ASSERT_TRUE(block_on(loader.convert(source, "data/copy", io)).has_value()) << source;
        EXPECT_EQ(read("data/copy"), text) << source;
    }
}

TEST_F(MaterialFile, SaveWritesTheTextAtomically) {
    Material material = Material::from_shader(external_shader());
    material.set_property("glow", 2.0f);
    ASSERT_TRUE(material.save("data/saved.material").has_value());
    EXPECT_EQ(read("data/saved.material"), text_of(material));

    Material other = Material::from_shader(external_shader());
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    const auto result = other.save("data/saved.material");
    common::set_atomic_write_fault(nullptr);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(read("data/saved.material"), text_of(material));
}

TEST_F(MaterialFile, MutatedFilesNeverCrash) {
    {
        auto state = manager().state();
        register_constructors(*state->constructors()->safe_lock());
    }
    Material material = Material::from_shader(embedded_shader("Embedded"));
    material.set_property("tint", Color{1, 2, 3, 4});
    material.set_property("colors", std::vector<glm::vec4>{glm::vec4(1.0f)});
    material.bind("diffuseTexture", std::optional<TextureResource>{});
    std::vector<common::testing::Bytes> seeds;
    const std::string text = text_of(material);
    seeds.emplace_back(text.begin(), text.end());
    kv::Visitor writer;
    ASSERT_TRUE(material.visit("Material", writer).has_value());
    seeds.push_back(*writer.save_binary_to_memory());

    common::testing::FuzzOptions options;
    options.tokens = {
        "QMVT", "QMWR", "Id<u32:", "Count<u32:", "Length<u32:", "IsSome<u8:1>", "[", "]", "{", "}"};
    common::testing::fuzz_reader(
        "material file", seeds, 600, 4409,
        [&](const common::testing::Bytes& input) {
            Material read = Material::from_shader(embedded_shader());
            return read_into(read, input).has_value();
        },
        options);
}

}  // namespace
}  // namespace kelvane_material
