#include "kelvane-material/builtin.hpp"

#include <fmt/format.h>
#include <array>

#include "common/panic.hpp"
#include "kelvane-material/loader.hpp"
#include "kelvane-material/shader/loader.hpp"
#include "kelvane-material/shader/standard/texts.hpp"

namespace kelvane_material {

using kelvane_resource::DataSource;
using kelvane_resource::ResourceHeader;
using kelvane_resource::ResourceKind;
using kelvane_resource::ResourceState;
using kelvane_resource::UntypedResource;

namespace {

Uuid fixed_uuid(std::string_view text) {
    return *Uuid::parse(text);
}

// A resource that holds its data from the start under a fixed UUID, as
// though it had been loaded from a file.
UntypedResource built_in_resource(std::string_view uuid,
                                  std::unique_ptr<kelvane_resource::ResourceData> data) {
    return UntypedResource(
        ResourceHeader{fixed_uuid(uuid), ResourceKind::External, ResourceState::ok(std::move(data))});
}

shader::BuiltInShader make_shader(std::string_view id, std::string_view uuid, std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    auto made = shader::Shader::from_string_bytes(bytes);
    if (!made)
        common::panic(fmt::format("The built-in shader {} does not read: {}", id, made.error().display()));
    return shader::BuiltInShader{
        std::filesystem::path(std::string(id)),
        DataSource{std::string_view("shader"), bytes},
        shader::ShaderResource(built_in_resource(uuid, std::make_unique<shader::Shader>(std::move(*made)))),
    };
}

BuiltInMaterial make_material(std::string_view id, std::string_view uuid,
                              const shader::BuiltInShader& shader) {
    return BuiltInMaterial{
        std::filesystem::path(std::string(id)),
        std::nullopt,
        MaterialResource(
            built_in_resource(uuid, std::make_unique<Material>(Material::from_shader(shader.resource)))),
    };
}

}  // namespace

namespace shader {

const BuiltInShader& standard() {
    static const BuiltInShader built =
        make_shader("Default Shader", "87195f6e-cba4-4c27-9f89-d0bf726db965", standard_texts::standard());
    return built;
}
const BuiltInShader& standard_2d() {
    static const BuiltInShader built =
        make_shader("2D Shader", "55fa05b0-3c25-4e46-bae7-65f093185b75", standard_texts::standard_2d());
    return built;
}
const BuiltInShader& standard_sprite() {
    static const BuiltInShader built = make_shader("Sprite Shader", "a135826a-4c1b-46d5-ba1f-0c9a226aa52c",
                                                   standard_texts::standard_sprite());
    return built;
}
const BuiltInShader& standard_widget() {
    static const BuiltInShader built =
        make_shader("Widget Shader", "f5908aa4-e187-42a8-95d2-dc6577f6def4", standard_texts::widget());
    return built;
}
const BuiltInShader& standard_terrain() {
    static const BuiltInShader built =
        make_shader("Terrain Shader", "4911aafe-9bb1-4115-a958-25b57b87b51e", standard_texts::terrain());
    return built;
}
const BuiltInShader& standard_twosides() {
    static const BuiltInShader built = make_shader("Two Sides Shader", "f7979409-5185-4e1c-a644-d53cea64af8f",
                                                   standard_texts::standard_two_sides());
    return built;
}
const BuiltInShader& standard_particle_system() {
    static const BuiltInShader built =
        make_shader("Particle System Shader", "eb474445-6a25-4481-bca9-f919699c300f",
                    standard_texts::standard_particle_system());
    return built;
}
const BuiltInShader& standard_tile() {
    static const BuiltInShader built =
        make_shader("Tile Shader", "5f29dd3a-ea99-480c-bb02-d2c6420843b1", standard_texts::tile());
    return built;
}

void register_built_in_shaders(kelvane_resource::BuiltInResourcesContainer& container) {
    for (const BuiltInShader* built :
         {&standard(), &standard_2d(), &standard_particle_system(), &standard_sprite(), &standard_terrain(),
          &standard_twosides(), &standard_tile(), &standard_widget()}) {
        container.add(*built);
    }
}

}  // namespace shader

const BuiltInMaterial& standard() {
    static const BuiltInMaterial built =
        make_material("Default Material", "fac37721-d1b8-422e-ae0c-83196ecd0a26", shader::standard());
    return built;
}
const BuiltInMaterial& standard_2d() {
    static const BuiltInMaterial built =
        make_material("2D Material", "fe78a0d0-d059-4156-bc63-c3d2e36ad4b6", shader::standard_2d());
    return built;
}
const BuiltInMaterial& standard_sprite() {
    static const BuiltInMaterial built =
        make_material("Sprite Material", "3e331786-baae-412b-9d99-7370174bca43", shader::standard_sprite());
    return built;
}
const BuiltInMaterial& standard_widget() {
    static const BuiltInMaterial built =
        make_material("Widget Material", "e5d61a6f-5c94-4137-b303-1ae29cfff6e7", shader::standard_widget());
    return built;
}
const BuiltInMaterial& standard_terrain() {
    static const BuiltInMaterial built =
        make_material("Terrain Material", "0e407e22-41ad-4763-9adb-9d2e86351ece", shader::standard_terrain());
    return built;
}
const BuiltInMaterial& standard_twosides() {
    static const BuiltInMaterial built = make_material(
        "Two Sides Material", "24115321-7766-495c-bc3a-75db2f73d26d", shader::standard_twosides());
    return built;
}
const BuiltInMaterial& standard_particle_system() {
    static const BuiltInMaterial built =
        make_material("Particle SystemMaterial", "5bebe6e5-4aeb-496f-88f6-abe2b1ac798b",
                      shader::standard_particle_system());
    return built;
}

void register_built_in_materials(kelvane_resource::BuiltInResourcesContainer& container) {
    for (const BuiltInMaterial* built :
         {&standard(), &standard_2d(), &standard_sprite(), &standard_terrain(), &standard_twosides(),
          &standard_particle_system(), &standard_widget()}) {
        container.add(*built);
    }
}

void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<shader::Shader>();
    constructors.add<Material>();
}

void register_materials(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<shader::ShaderLoader>());
    state->add_loader(std::make_shared<MaterialLoader>(manager));
    register_constructors(*state->constructors()->safe_lock());
    shader::register_built_in_shaders(state->built_in_resources);
    register_built_in_materials(state->built_in_resources);
}

}  // namespace kelvane_material
