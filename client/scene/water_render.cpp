#include "client/scene/water_render.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/map_render.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene {

namespace ks = kelvane_impl::scene;
using game::scenery::WaterVolumeLook;

float ring_age(float now, float start) {
    const float wrapped = std::fmod(now, WaterRings::wrap);
    float age = std::fmod(wrapped - start, WaterRings::wrap);
    if (age < 0.0f) age += WaterRings::wrap;
    return age >= WaterRings::wrap ? 0.0f : age;
}

void WaterRings::ring(float x, float z, float now, float strength) {
    if (borrowed_) common::panic("already borrowed");
    borrowed_ = true;
    std::erase_if(rings_, [&](const glm::vec4& r) { return ring_age(now, r.z) >= life; });
    if (rings_.size() >= most) rings_.erase(rings_.begin(), rings_.begin() + (rings_.size() - (most - 1)));
    rings_.emplace_back(x, z, std::fmod(now, wrap), strength);
    borrowed_ = false;
}

namespace water_render {

namespace {

std::array<float, 3> centre_of(const game::sim::WaterVolume& v) {
    return {static_cast<float>(v.center.x.to_f64()), static_cast<float>(v.center.y.to_f64()),
            static_cast<float>(v.center.z.to_f64())};
}

template <class F>
void with_material(const kelvane_material::MaterialResource& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return;
    if (auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data())) change(*material);
}

}  // namespace

std::string_view look_name(WaterVolumeLook look) {
    return look == WaterVolumeLook::Pool ? "pool" : "natural";
}

Light light_of(glm::vec3 sun_travel, kelvane_core::color::Color sun, float intensity,
               kelvane_core::color::Color ambient) {
    Light light;
    light.sun_direction = -sun_travel;
    light.sun_color =
        glm::vec3(scene::linear_light(sun.r), scene::linear_light(sun.g), scene::linear_light(sun.b)) *
        intensity;
    light.ambient = glm::vec3(scene::linear_light(ambient.r), scene::linear_light(ambient.g),
                              scene::linear_light(ambient.b));
    return light;
}

std::vector<WaterVolumeLook> looks_of(std::span<const game::sim::WaterVolume> volumes,
                                      std::span<const game::scenery::WaterNode> nodes,
                                      std::string_view track) {
    std::vector<WaterVolumeLook> looks;
    looks.reserve(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::array<float, 3> c = centre_of(volumes[i]);
        const game::scenery::WaterNode* nearest = nullptr;
        float best = 0.0f;
        for (const auto& node : nodes) {
            const float dx = node.position[0] - c[0], dy = node.position[1] - c[1],
                        dz = node.position[2] - c[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (nearest == nullptr || d < best) {
                nearest = &node;
                best = d;
            }
        }
        if (nearest == nullptr || !(best <= node_reach)) {
            common::log::error(
                look_target,
                "{}: the track's water {} at {} has no `{}` node there in the track file, so it "
                "is drawn natural",
                track, i + 1, c, "water_volume");
            looks.push_back(WaterVolumeLook::Natural);
        } else {
            looks.push_back(nearest->look);
        }
    }
    return looks;
}

kelvane_material::shader::ShaderResource load_shader() {
    auto definition = kelvane_material::shader::from_str(assets::read_shader(std::string(shader_path)));
    if (!definition)
        common::panic(
            fmt::format("water shader {} failed to parse: {}", shader_path, definition.error().to_string()));
    return kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
}

std::vector<std::pair<WaterVolumeLook, kelvane_material::MaterialResource>> materials(
    std::span<const WaterVolumeLook> looks, const kelvane_material::shader::ShaderResource& shader,
    const Light& light, const FogProperties& fog) {
    std::vector<std::pair<WaterVolumeLook, kelvane_material::MaterialResource>> out;
    for (const WaterVolumeLook look : {WaterVolumeLook::Natural, WaterVolumeLook::Pool}) {
        if (std::find(looks.begin(), looks.end(), look) == looks.end()) continue;
        auto material = kelvane_material::MaterialResource::new_embedded(
            std::make_unique<kelvane_material::Material>(kelvane_material::Material::from_shader(shader)));
        with_material(material, [&](kelvane_material::Material& m) {
            m.set_property("sunDirection", light.sun_direction);
            m.set_property("sunColor", light.sun_color);
            m.set_property("ambientColor", light.ambient * 3.0f);
            fog.set_on(m);
            m.set_property("captureDistanceScale", 16.0f);
            if (look != WaterVolumeLook::Pool) return;
            m.set_property("waterColor", glm::vec3(0.02f, 0.36f, 0.5f));
            m.set_property("extinction", 0.45f);
            m.set_property("refraction", 1.33f);
            m.set_property("mirrorLod", 4.0f);
            m.set_property("caustic", glm::vec4(0.12f, 0.6f, 3.0f, 0.07f));
            m.set_property("causticColor", glm::vec3(0.27383846f, 0.63828325f, 0.71056664f));
            m.set_property("causticWobble", 0.06f);
            m.set_property("causticDepth", 0.4f);
            m.bind("causticTexture", kelvane_material::MaterialResourceBinding(detail_textures::caustics()));
        });
        out.emplace_back(look, std::move(material));
    }
    return out;
}

Placement placement_of(const game::sim::WaterVolume& v) {
    Placement p;
    const std::array<float, 3> c = centre_of(v);
    p.position = {c[0], c[1], c[2]};
    // The simulation keeps a box's level axes starting after its vertical
    // one; for a marker box standing as it was modelled (its own y up) that
    // puts its z first. The drawing names them in the box's own order, x
    // first. Either order fills the same box.
    const game::sim::Vec3& first = v.axis_b;
    const double theta = std::atan2(-first.z.to_f64(), first.x.to_f64());
    p.rotation = glm::quat(static_cast<float>(std::cos(theta / 2.0)), 0.0f,
                           static_cast<float>(std::sin(theta / 2.0)), 0.0f);
    p.scale = {static_cast<float>(2.0 * v.half_b.to_f64()), static_cast<float>(2.0 * v.half_height.to_f64()),
               static_cast<float>(2.0 * v.half_a.to_f64())};
    return p;
}

std::string describe(std::size_t index, WaterVolumeLook look, const game::sim::WaterVolume& v) {
    const Placement p = placement_of(v);
    const auto surface = static_cast<float>(v.center.y.to_f64() + v.half_height.to_f64());
    return fmt::format("water {}: {} {} at {}, {:.1f} x {:.1f} m, {:.1f} m deep, surface at {:.2f} m",
                       index + 1, look_name(look), v.round ? "round" : "box",
                       std::array{p.position.x, p.position.y, p.position.z}, p.scale.x, p.scale.z, p.scale.y,
                       surface);
}

common::Result<std::optional<WaterNodes>> build(const game::track::Track& track,
                                                std::span<const std::uint8_t> bytes, std::string_view name,
                                                const Light& light, const FogProperties& fog,
                                                ks::graph::Graph& graph, ks::graph::NodeHandle root) {
    const auto& volumes = track.collision.water;
    if (volumes.empty()) return std::optional<WaterNodes>{};
    auto nodes = game::scenery::water_nodes(bytes, name);
    if (!nodes) return std::unexpected(nodes.error());
    const std::vector<WaterVolumeLook> looks = looks_of(volumes, *nodes, name);

    const auto shader = load_shader();
    WaterNodes water;
    water.materials = materials(looks, shader, light, fog);

    auto cube =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            ks::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
    auto round = ks::mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<ks::mesh::surface::SurfaceData>(ks::mesh::surface::SurfaceData::make_cylinder(
            64, 0.5f, glm::translate(glm::mat4(1.0f), {0.0f, -0.5f, 0.0f}))));

    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const auto made = std::find_if(water.materials.begin(), water.materials.end(),
                                       [&](const auto& pair) { return pair.first == looks[i]; });
        if (made == water.materials.end()) common::panic("every look the track has was given a material");
        const Placement p = placement_of(volumes[i]);
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(ks::mesh::surface::SurfaceBuilder(volumes[i].round ? round : cube)
                               .with_material(made->second)
                               .build());
        const auto node = ks::mesh::MeshBuilder(ks::base::BaseBuilder()
                                                    .with_name(fmt::format("water_{}", i + 1))
                                                    .with_visibility(true)
                                                    .with_enabled(true)
                                                    .with_cast_shadows(false)
                                                    .with_local_transform(ks::transform::TransformBuilder()
                                                                              .with_local_position(p.position)
                                                                              .with_local_rotation(p.rotation)
                                                                              .with_local_scale(p.scale)
                                                                              .build()))
                              .with_surfaces(std::move(surfaces))
                              .with_render_path(ks::mesh::RenderPath::Forward)
                              .build(graph);
        graph.link_nodes(node, root);
        common::log::info(log_target, "{}", describe(i, looks[i], volumes[i]));
    }
    return std::optional<WaterNodes>(std::move(water));
}

}  // namespace water_render
}  // namespace client::scene
