#include "client/car/car_mesh/car_look.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/linear_light.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-texture/texture.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::car::car_mesh {

namespace {

glm::vec3 look_vec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

float linear_of(std::uint8_t c) {
    return scene::linear_light(c);
}

kelvane_material::shader::ShaderResource load_car_shader() {
    const std::filesystem::path path = car_shader_path;
    if (!path.has_parent_path()) common::panic("the car shader lives in a folder");
    auto definition = kelvane_material::shader::from_str(scene::assets::read_shader(path));
    if (!definition)
        common::panic(
            fmt::format("car shader {} failed to parse: {}", path.string(), definition.error().to_string()));
    return kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
}

CarLook CarLook::make(const kelvane_impl::scene::Scene& scene, kelvane_impl::scene::graph::NodeHandle sun,
                      std::shared_ptr<scene::env_probes::EnvProbes> probes) {
    if (!probes) common::panic("the car look needs the track's probes");
    CarLook look;
    look.shader = load_car_shader();
    const auto* node = scene.graph.try_get(sun);
    if (node == nullptr) common::panic("the track's sun is a node of the track's scene");
    const auto* light = node->cast<kelvane_impl::scene::light::directional::DirectionalLight>();
    if (light == nullptr)
        common::panic(
            fmt::format("the track's sun '{}' is not a directional light", node->base().name().text()));
    // The sun is a top-level node, so its own rotation is its rotation in the world.
    const glm::quat rotation = *node->base().local_transform().local_rotation();
    const glm::vec3 axis = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    look.sun_direction = {axis.x, axis.y, axis.z};
    const Color color = *light->base_light.color;
    const float intensity = *light->base_light.intensity;
    look.sun_color = {linear_of(color.r) * intensity, linear_of(color.g) * intensity,
                      linear_of(color.b) * intensity};
    look.probes = std::move(probes);
    return look;
}

kelvane_material::Material CarLook::material(std::uint8_t surface_kind, Color color, float roughness,
                                             float coat) const {
    auto material = kelvane_material::Material::from_shader(shader);
    material.set_property("surfaceKind", static_cast<std::uint32_t>(surface_kind));
    material.set_property("diffuseColor", color);
    material.set_property("roughness", roughness);
    material.set_property("coat", coat);
    material.set_property("sunDirection", look_vec(sun_direction));
    material.set_property("sunColor", look_vec(sun_color));
    // No capture yet (a track without probes): the shader's black fallback.
    if (probes && !probes->captures.empty()) {
        material.bind("envMap", kelvane_material::MaterialResourceBinding(probes->captures.front()));
        material.bind("envMapNext", kelvane_material::MaterialResourceBinding(probes->captures.front()));
    }
    return material;
}

kelvane_material::Material CarLook::rim(std::uint8_t surface_kind, Color accent, Color rim_color,
                                        float rim_radius, std::uint8_t rim_style) const {
    auto made = surface_kind == 1 ? material(1, rim_color, 0.38f, 0.0f) : material(6, rim_color, 0.35f, 0.5f);
    made.set_property("accentColor", accent);
    made.set_property("rimRadius", rim_radius);
    made.set_property("rimStyle", static_cast<std::uint32_t>(rim_style));
    return made;
}

MaterialResource make_emissive_material(Color color, std::array<float, 3> strength) {
    auto material = kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    material.set_property("diffuseColor", color);
    material.set_property("emissionStrength", look_vec(strength));
    auto white = kelvane_texture::Texture::from_bytes(
        kelvane_texture::TextureKind(kelvane_texture::texture_kind::Rectangle{1, 1}),
        kelvane_texture::TexturePixelKind::RGBA8, {0xFF, 0xFF, 0xFF, 0xFF});
    if (!white) common::panic("a one pixel white texture is four bytes");
    auto texture = kelvane_texture::texture_resource::TextureResource::new_embedded(
        std::make_unique<kelvane_texture::Texture>(std::move(*white)));
    material.bind("emissionTexture", kelvane_material::MaterialResourceBinding(texture));
    return embed(std::move(material));
}

MaterialResource embed(kelvane_material::Material material) {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(std::move(material)));
}

}  // namespace client::car::car_mesh
