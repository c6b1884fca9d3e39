// What a new engine's resource manager holds: built-ins by id, data makers
// by type UUID, loaders in their fixed order.

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "kelvane-impl/engine/resource_loaders.hpp"
#include "kelvane-material/shader/loader.hpp"
#include "kelvane-ui/widget/constructors.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using kelvane_resource::Uuid;

Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

struct RegistrationFixture : ::testing::Test {
    std::shared_ptr<kelvane_core::task::TaskPool> pool = std::make_shared<kelvane_core::task::TaskPool>(1);
    kelvane_resource::ResourceManager manager{pool, std::make_shared<kelvane_resource::FsResourceIo>()};
    std::shared_ptr<script::SerializationContext> serialization =
        std::make_shared<script::SerializationContext>();
    std::shared_ptr<kelvane_ui::WidgetConstructorContainer> widgets = kelvane_ui::make_widget_constructors();
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_types =
        std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>();

    void register_all() { initialize_resource_manager_loaders(manager, serialization, widgets, dyn_types); }
    // Some loaders hold the manager: letting them go ends its worker thread.
    ~RegistrationFixture() override {
        *manager.state()->loaders()->safe_lock() = kelvane_resource::ResourceLoadersContainer();
    }
};

TEST_F(RegistrationFixture, BuiltInsAreFoundByTheirIds) {
    register_all();
    const std::vector<std::string_view> ids = {
        "Default Shader", "2D Shader", "Particle System Shader", "Sprite Shader", "Terrain Shader",
        "Two Sides Shader", "Tile Shader", "Widget Shader", "GltfShader", "GltfFoliageShader",
        "Skybox Front Face", "Skybox Back Face", "Skybox Top Face", "Skybox Bottom Face", "Skybox Left Face",
        "Skybox Right Face", "./built_in_font.ttf", "./built_in_bold.ttf", "./built_in_italic.ttf",
        "./bold_italic.ttf", "Default Texture", "Pure Color Texture", "Default Style", "Light Style",
        "Default Material", "2D Material", "Sprite Material", "Terrain Material", "Two Sides Material",
        "Particle SystemMaterial", "Widget Material", "Cube Surface", "Quad Surface", "Cylinder Surface",
        "Sphere Surface", "Cone Surface", "Torus Surface",
        // the glTF shader for materials drawn from both sides
        "GltfDoubleSidedShader"};
    auto state = manager.state();
    EXPECT_EQ(state->built_in_resources.size(), ids.size());
    for (std::string_view id : ids) EXPECT_NE(state->built_in_resources.find(std::string(id)), nullptr) << id;
    EXPECT_EQ(state->built_in_resources.find("Particle System Material"), nullptr);
}

TEST_F(RegistrationFixture, DataMakersAnswerTheirTypeUuids) {
    register_all();
    const std::vector<Uuid> types = {
        uuid("02c23a44-55fa-411a-bc39-eb7a5eadf15c"),  // texture
        uuid("f1346417-b726-492a-b80f-c02096c6c019"),  // shader
        uuid("44cd768f-b4ca-4804-a98c-0adf85577ada"),  // model
        uuid("f28b949f-28a2-4b68-9089-59c234f58b6b"),  // curve
        uuid("f6a077b7-c8ff-4473-a95b-0289441ea9d8"),  // sound buffer
        uuid("c92a0fa3-0ed3-49a9-be44-8f06271c6be2"),  // impulse-response sphere
        uuid("0e54fe44-0c58-4108-a681-d6eefc88c234"),  // material
        uuid("692fec79-103a-483c-bb0b-9fc3a349cb48"),  // font
        uuid("0d065c93-ef9c-4dd2-9fe7-e2b33c1a21b6"),  // user interface
        uuid("8a23a414-e66d-4e12-9628-92c6ab49c2f0"),  // surface data
        uuid("7b7e057b-a41e-4150-ab3b-0ae99f4024f0"),  // tile set
        uuid("23ed39da-cb01-4181-a058-94dc77ecb4b2"),  // tile map brush
        uuid("a8e4b6b4-c1bd-4ed9-a753-0d5a3dfe1729"),  // tile map data
        uuid("118da556-a444-4bd9-bd88-12d78d26107f"),  // custom tile collider
        uuid("38a63b49-d765-4c01-8fb5-202cc43d607e"),  // style
    };
    auto state = manager.state();
    auto constructors = state->constructors()->safe_lock();
    EXPECT_EQ(constructors->len(), types.size());
    for (const Uuid& type : types) {
        auto made = constructors->try_create(type);
        ASSERT_NE(made, nullptr) << type.to_string();
        EXPECT_EQ(made->type_uuid(), type);
    }
}

TEST_F(RegistrationFixture, LoadersInOrderWithLowerCaseExtensionsNeverTwice) {
    register_all();
    struct Row {
        Uuid type;
        std::vector<std::string> extensions;
    };
    const std::vector<Row> rows = {
        {uuid("44cd768f-b4ca-4804-a98c-0adf85577ada"), {"gltf", "glb"}},
        {uuid("44cd768f-b4ca-4804-a98c-0adf85577ada"), {"vzs", "fbx"}},
        {uuid("02c23a44-55fa-411a-bc39-eb7a5eadf15c"),
         {"jpg", "jpeg", "tga", "gif", "bmp", "png", "tiff", "tif", "dds"}},
        {uuid("f6a077b7-c8ff-4473-a95b-0289441ea9d8"), {"wav", "ogg"}},
        {uuid("f1346417-b726-492a-b80f-c02096c6c019"), {"shader"}},
        {uuid("f28b949f-28a2-4b68-9089-59c234f58b6b"), {"curve", "crv"}},
        {uuid("c92a0fa3-0ed3-49a9-be44-8f06271c6be2"), {"hrir"}},
        {uuid("0e54fe44-0c58-4108-a681-d6eefc88c234"), {"material"}},
        {uuid("692fec79-103a-483c-bb0b-9fc3a349cb48"), {"ttf", "otf"}},
        {uuid("0d065c93-ef9c-4dd2-9fe7-e2b33c1a21b6"), {"ui"}},
        {uuid("8a23a414-e66d-4e12-9628-92c6ab49c2f0"), {"surface"}},
        {uuid("7b7e057b-a41e-4150-ab3b-0ae99f4024f0"), {"tileset"}},
        {uuid("23ed39da-cb01-4181-a058-94dc77ecb4b2"), {"tile_map_brush"}},
        {uuid("38a63b49-d765-4c01-8fb5-202cc43d607e"), {"style"}},
    };
    auto state = manager.state();
    auto loaders = state->loaders()->safe_lock();
    ASSERT_EQ(loaders->loaders().size(), rows.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& loader = *loaders->loaders()[i];
        EXPECT_EQ(loader.data_type_uuid(), rows[i].type) << i;
        EXPECT_EQ(loader.extensions(), rows[i].extensions) << i;
        for (const std::string& extension : loader.extensions()) {
            EXPECT_TRUE(std::ranges::none_of(extension, [](unsigned char c) { return std::isupper(c); }));
            EXPECT_TRUE(seen.insert(extension).second) << extension;
        }
    }
}

TEST_F(RegistrationFixture, SecondLoaderOfATypeTakesTheFirstOnesPlace) {
    register_all();
    auto state = manager.state();
    auto loaders = state->loaders()->safe_lock();
    const std::size_t count = loaders->loaders().size();
    auto newer = std::make_shared<kelvane_material::shader::ShaderLoader>();
    loaders->set(newer);

    EXPECT_EQ(loaders->loaders().size(), count);
    EXPECT_EQ(loaders->loaders()[4], newer);
    EXPECT_EQ(loaders->find("shader"), newer);
}

TEST_F(RegistrationFixture, RegisteringTwiceStopsAtTheFirstDataMaker) {
    register_all();
    EXPECT_DEATH(register_all(), "assertion failed: previous.is_none\\(\\)");
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
