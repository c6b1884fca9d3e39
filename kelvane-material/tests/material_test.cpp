// Materials as values: binding and setting by name, the "properties" group
// and its guard, plain and deep copies, borrowed views, reflection and
// debug texts.

#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/path.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-material/tests/support.hpp"

namespace kelvane_material {
namespace {

namespace mp = material_property;
using kelvane_core::reflect::Mut;
using kelvane_core::reflect::Ref;
using kelvane_resource::ResourceKind;
using kelvane_resource::UntypedResource;
using testing::embedded_shader;
using testing::panic_text;
using testing::small_texture;

TEST(Material, SettingAColourOnAnEmptyMaterialMakesThePropertiesGroup) {
    Material material = Material::from_shader(embedded_shader());
    material.set_property("diffuseColor", Color{10, 20, 30, 40});
    ASSERT_EQ(material.resource_bindings.size(), 1u);
    const MaterialResourceBinding* binding = material.binding_ref("properties");
    ASSERT_NE(binding, nullptr);
    const MaterialPropertyGroup* group = binding->as_property_group();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->properties.size(), 1u);
    EXPECT_EQ(*group->property_ref("diffuseColor"), MaterialProperty(Color{10, 20, 30, 40}));

    // A later value of another kind replaces the earlier one.
    material.set_property("diffuseColor", 0.5f);
    material.set_property("diffuseColor", std::int32_t{7});
    ASSERT_EQ(group->properties.size(), 1u);
    EXPECT_EQ(*group->property_ref("diffuseColor"), MaterialProperty(mp::Int{{7}}));
}

TEST(Material, EveryPayloadTypeBecomesItsCase) {
    Material material = Material::from_shader(embedded_shader());
    material.set_property("f", 1.5f);
    material.set_property("i", std::int32_t{-2});
    material.set_property("u", std::uint32_t{3});
    material.set_property("b", true);
    material.set_property("v2", glm::vec2(1.0f, 2.0f));
    material.set_property("v3", glm::vec3(1.0f));
    material.set_property("v4", glm::vec4(1.0f));
    material.set_property("m4", glm::mat4(1.0f));
    material.set_property("c", Color{1, 2, 3, 4});
    material.set_property("v4s", std::vector<glm::vec4>{glm::vec4(1.0f), glm::vec4(2.0f)});
    const MaterialPropertyGroup& group = *material.binding_ref("properties")->as_property_group();
    const struct {
        const char* name;
        std::size_t id;
    } cases[] = {{"f", 0},  {"i", 2},   {"u", 4},   {"b", 18}, {"v2", 6},
                 {"v3", 8}, {"v4", 10}, {"m4", 16}, {"c", 19}, {"v4s", 11}};
    for (const auto& c : cases) {
        ASSERT_NE(group.property_ref(c.name), nullptr) << c.name;
        EXPECT_EQ(group.property_ref(c.name)->index(), c.id) << c.name;
    }
}

TEST(Material, ATextureUnderPropertiesReplacesTheGroupAndRefusesValues) {
    Material material = Material::from_shader(embedded_shader());
    material.set_property("diffuseColor", Color{});
    const TextureResource texture = small_texture();
    material.bind("properties", texture);
    ASSERT_NE(material.binding_ref("properties")->as_texture(), nullptr);
    EXPECT_EQ(material.binding_ref("properties")->as_texture()->value, texture);

    kelvane_core::testing::StdoutCapture capture;
    material.set_property("diffuseColor", 1.0f);
    const std::string logged = capture.take();
    EXPECT_EQ(logged, "[ERROR]: There's already a material resource binding with properties!\n");
    ASSERT_NE(material.binding_ref("properties")->as_texture(), nullptr);
    EXPECT_EQ(material.resource_bindings.size(), 1u);

    EXPECT_EQ(panic_text([&] { (void)material.try_get_or_insert_property_group("properties"); }),
              "There's already a material resource binding with properties!");
    // An unbound name gets an empty group.
    EXPECT_TRUE(material.try_get_or_insert_property_group("other").properties.empty());
    EXPECT_NE(material.binding_ref("other")->as_property_group(), nullptr);
}

TEST(Material, LookupsFindByTextAndInternNothing) {
    Material material = Material::from_shader(embedded_shader());
    EXPECT_EQ(material.binding_ref("diffuseTexture"), nullptr);
    material.bind("diffuseTexture", std::optional<TextureResource>{});
    const MaterialResourceBinding* binding = material.binding_ref("diffuseTexture");
    ASSERT_NE(binding, nullptr);
    ASSERT_NE(binding->as_texture(), nullptr);
    EXPECT_FALSE(binding->as_texture()->value.has_value());
    EXPECT_EQ(material.binding_ref(ImmutableString("diffuseTexture")), binding);

    const MaterialPropertyGroup empty;
    const std::size_t interned = kelvane_core::sstorage::interned_count();
    EXPECT_EQ(material.binding_ref("a name no one has interned 5f1c"), nullptr);
    EXPECT_EQ(empty.property_ref("another name no one has interned 77ab"), nullptr);
    EXPECT_EQ(kelvane_core::sstorage::interned_count(), interned);
}

TEST(Material, LookupsAllocateNothing) {
    Material material = Material::from_shader(embedded_shader());
    material.bind("diffuseTexture", std::optional<TextureResource>{});
    material.set_property("diffuseColor", Color{});
    const ImmutableString texture_name("diffuseTexture");
    const ImmutableString group_name("properties");
    const ImmutableString property_name("diffuseColor");
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(material.binding_ref(texture_name), nullptr);
        EXPECT_NE(material.binding_ref(std::string_view("diffuseTexture")), nullptr);
        EXPECT_NE(material.binding_ref(group_name)->as_property_group()->property_ref(property_name),
                  nullptr);
        EXPECT_NE(material.binding_ref(group_name)->as_property_group()->property_ref("diffuseColor"),
                  nullptr);
    }
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
}

TEST(Material, PlainCopiesChangeAloneAndShareShaderAndTextures) {
    Material original = Material::from_shader(embedded_shader());
    const TextureResource texture = small_texture();
    original.bind("diffuseTexture", texture);
    original.set_property("weights", std::vector<float>{1.0f, 2.0f});

    Material copy = original;
    copy.set_property("weights", std::vector<float>{9.0f});
    copy.bind("diffuseTexture", small_texture());
    EXPECT_EQ(*original.binding_ref("properties")->as_property_group()->property_ref("weights"),
              MaterialProperty(std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(original.binding_ref("diffuseTexture")->as_texture()->value, texture);
    EXPECT_EQ(copy.shader, original.shader);

    auto boxed = original.try_clone_box();
    auto* cloned = dynamic_cast<Material*>(boxed.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->resource_bindings, original.resource_bindings);
    EXPECT_EQ(cloned->binding_ref("diffuseTexture")->as_texture()->value, texture);
}

TEST(Material, ViewsPointIntoTheValue) {
    Material material = Material::from_shader(embedded_shader());
    material.set_property("colors", std::vector<glm::vec4>{glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)});
    material.set_property("strength", 0.5f);
    const MaterialPropertyGroup& group = *material.binding_ref("properties")->as_property_group();
    const auto& stored = std::get<mp::Vector4Array>(*group.property_ref("colors")).value;
    const MaterialPropertyRef view = group.property_ref("colors")->as_ref();
    const auto* span = std::get_if<std::span<const glm::vec4>>(&view.value);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->data(), stored.data());
    EXPECT_EQ(span->size(), 1u);
    EXPECT_EQ(view.debug(), "Vector4Array([[1.0, 2.0, 3.0, 4.0]])");
    EXPECT_EQ(group.property_ref("strength")->as_ref().debug(), "Float(0.5)");
    EXPECT_EQ(MaterialProperty(Color{1, 2, 3, 4}).as_ref().debug(),
              "Color(Color { r: 1, g: 2, b: 3, a: 4 })");
}

TEST(Material, ReflectionAndDebugTexts) {
    Material material = Material::from_shader(embedded_shader());
    material.bind("diffuseTexture", std::optional<TextureResource>{});
    EXPECT_EQ(Ref::of(material).type_name(), "kelvane_material::Material");
    EXPECT_EQ(Ref::of(material).assembly_name(), "kelvane-material");
    EXPECT_TRUE(
        Ref::of(material).doc().starts_with(" Material defines a set of resource bindings for a shader."));
    EXPECT_EQ(Ref::of(MaterialProperty{}).type_name(), "kelvane_material::MaterialProperty");
    EXPECT_EQ(Ref::of(MaterialResourceBinding{}).type_name(), "kelvane_material::MaterialResourceBinding");
    EXPECT_EQ(Ref::of(MaterialTextureBinding{}).type_name(), "kelvane_material::MaterialTextureBinding");
    EXPECT_EQ(Ref::of(MaterialPropertyGroup{}).type_name(), "kelvane_material::MaterialPropertyGroup");

    MaterialProperty value = 0.5f;
    bool found_int = true;
    Ref::of(value).field("Int@0", [&](std::optional<Ref> f) { found_int = f.has_value(); });
    EXPECT_FALSE(found_int);
    bool found_float = false;
    Ref::of(value).field("Float@0", [&](std::optional<Ref> f) { found_float = f.has_value(); });
    EXPECT_TRUE(found_float);
    EXPECT_EQ(Ref::of(value).debug_text(), "Float(0.5)");

    bool resolved = false;
    kelvane_core::reflect::resolve_path_mut(
        Mut::of(material), "resource_bindings[diffuseTexture]",
        [&](std::expected<Mut, kelvane_core::reflect::ReflectPathError> entry) {
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->type_name(), "kelvane_material::MaterialResourceBinding");
            resolved = true;
        });
    EXPECT_TRUE(resolved);
    EXPECT_EQ(Ref::of(*material.binding_ref("diffuseTexture")).debug_text(),
              "Texture(MaterialTextureBinding { value: None })");
    EXPECT_TRUE(
        material.debug().starts_with("Material { shader: Resource<kelvane_material::shader::Shader>("))
        << material.debug();
    EXPECT_TRUE(
        material.debug().ends_with(", resource_bindings: {\"diffuseTexture\": Texture(MaterialTextureBinding "
                                   "{ value: None })} }"))
        << material.debug();
}

TEST(Material, DeepCopiesFollowTheSourcesState) {
    using kelvane_core::task::block_on;
    Material made = Material::from_shader(embedded_shader());
    made.set_property("strength", 2.0f);
    const MaterialResource loaded = MaterialResource::new_embedded(std::make_unique<Material>(made));
    const MaterialResource copy = deep_copy(loaded);
    EXPECT_NE(copy.untyped.resource_uuid(), loaded.untyped.resource_uuid());
    EXPECT_EQ(copy.untyped.kind(), ResourceKind::Embedded);
    ASSERT_TRUE(copy.untyped.is_ok());
    copy.data_ref().get_mut().set_property("strength", 3.0f);
    EXPECT_EQ(*loaded.data_ref()->binding_ref("properties")->as_property_group()->property_ref("strength"),
              MaterialProperty(2.0f));
    EXPECT_EQ(copy.data_ref()->shader, loaded.data_ref()->shader);

    const auto error = kelvane_resource::LoadError::text("broken file");
    const MaterialResource failed(UntypedResource::new_load_error("data/a.material", error));
    const MaterialResource failed_copy = deep_copy(failed);
    EXPECT_NE(failed_copy.untyped.resource_uuid(), failed.untyped.resource_uuid());
    {
        auto header = failed_copy.untyped.lock();
        const auto& state = std::get<kelvane_resource::ResourceState::LoadError>(header->state.value());
        EXPECT_EQ(state.path, std::filesystem::path("data/a.material"));
        EXPECT_EQ(state.error.error(), error.error());
    }

    const Uuid uuid = Uuid::new_v4();
    for (const UntypedResource& source : {UntypedResource::new_unloaded(uuid, ResourceKind::External),
                                          UntypedResource::new_pending(uuid, ResourceKind::External)}) {
        const MaterialResource copied = deep_copy(MaterialResource(source));
        EXPECT_EQ(copied.untyped.resource_uuid(), uuid);
        EXPECT_EQ(copied.untyped.kind(), ResourceKind::External);
        EXPECT_TRUE(copied.untyped.lock()->state.is_unloaded());
        // Nothing waits forever on the copy.
        auto waited = block_on(copied.untyped.wait());
        ASSERT_FALSE(waited.has_value());
        EXPECT_EQ(waited.error().display(), "Unloaded resource is not loading");
        const bool unchanged = [&] {
            auto header = source.lock();
            return header->state.is_unloaded() || header->state.is_loading();
        }();
        EXPECT_TRUE(unchanged);
    }
}

}  // namespace
}  // namespace kelvane_material
