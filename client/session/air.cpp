#include "client/session/air.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/scene/env_probes.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/map_render.hpp"
#include "common/log.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::session {

namespace {

namespace ks = kelvane_impl::scene;

// A float count as a whole number of specks: negative gives 0, beyond the
// range the largest count.
std::uint64_t whole_count(float value) {
    if (!(value > 0.0f)) return 0;
    const float rounded = std::round(value);
    if (rounded >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

glm::vec3 vec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

}  // namespace

std::optional<AirSizing> size_air(const game::scenery::Air& air) {
    // Written so that a setting that is not a number also means clear air.
    if (!(air.density > 0.0f) || !(air.size > 0.0f) || !(air.opacity > 0.0f) || !(air.range > 0.0f))
        return std::nullopt;
    AirSizing sizing;
    // The cube holds about 2600 specks at this density; a thin air would
    // need a vast one, so the map's range caps it.
    const float full = 0.5f * std::cbrt(2'600'000.0f / air.density);
    const float capped = std::isnan(air.range) ? full : std::min(full, air.range);
    sizing.radius = std::max(1.0f, capped);
    const float side = 2.0f * sizing.radius;
    sizing.count = std::clamp<std::uint64_t>(whole_count(side * side * side * air.density / 1000.0f), 1,
                                             most_air_specks);
    const float theta = air.wind_angle * 0.017453292f;
    // Specks only ever fall: a negative fall lifts nothing.
    sizing.drift = {air.wind * std::sin(theta), -std::max(air.fall, 0.0f), air.wind * std::cos(theta)};
    return sizing;
}

std::string air_line(const game::scenery::Air& air, const AirSizing& sizing) {
    const std::string settings = fmt::format(
        "density {}, size {}, color [{}, {}, {}], opacity {}, glow {}, fall {}, wind {}, wind_angle {}, "
        "swirl {}, streak {}, range {}",
        air.density, air.size, air.color[0], air.color[1], air.color[2], air.opacity, air.glow, air.fall,
        air.wind, air.wind_angle, air.swirl, air.streak, air.range);
    return fmt::format("air: {} ({}), {} specks of {:.0f} mm out to {:.0f} m",
                       air.preset.empty() ? std::string("unnamed") : air.preset, settings, sizing.count,
                       air.size * 1000.0f, sizing.radius);
}

AirRecord air_record(const game::scenery::Air& air, const AirSizing& sizing) {
    AirRecord record;
    record.preset = air.preset;
    record.settings = air;
    record.settings.preset.clear();
    record.count = sizing.count;
    record.radius = sizing.radius;
    record.drift = sizing.drift;
    return record;
}

std::optional<AirRecord> make_air(ks::Scene& scene, const game::scenery::Air& air,
                                  const car::car_mesh::CarLook& look,
                                  kelvane_material::MaterialResource material) {
    const std::optional<AirSizing> sizing = size_air(air);
    if (!sizing) return std::nullopt;
    AirRecord record = air_record(air, *sizing);
    const auto& options = *scene.rendering_options;
    const glm::vec3 ambient{scene::ambient_light(options.ambient_lighting_color.r),
                            scene::ambient_light(options.ambient_lighting_color.g),
                            scene::ambient_light(options.ambient_lighting_color.b)};
    const scene::FogProperties fog = scene::FogProperties::of(options);
    {
        auto guard = material.untyped.lock();
        if (auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data())
                                           : nullptr) {
            m->set_property("sunDirection", vec(look.sun_direction));
            m->set_property("sunColor", vec(look.sun_color));
            m->set_property("ambientColor", ambient);
            fog.set_on(*m);
            m->set_property("glow", air.glow);
        }
    }
    record.material = material;
    // The specks live around the eye, far from the node's own box: the node
    // is never culled by it.
    record.node =
        ks::particle_system::ParticleSystemBuilder(
            ks::base::BaseBuilder().with_name("air").with_frustum_culling(false).with_cast_shadows(false))
            .with_material(record.material)
            .with_emitters({})
            .with_acceleration(glm::vec3(0.0f))
            .with_visible_distance(1'000'000.0f)
            .with_playing(false)
            .with_coordinate_system(ks::particle_system::CoordinateSystem::Local)
            .build(scene.graph);
    scene::env_probes::keep_out_of_captures(scene.graph, record.node);
    common::log::info(air_log, "{}", air_line(air, *sizing));
    return record;
}

std::optional<AirRecord> make_air(ks::Scene& scene, const game::scenery::Air& air,
                                  const car::car_mesh::CarLook& look) {
    if (!size_air(air)) return std::nullopt;
    return make_air(scene, air, look, scene::map_render::shader_material(air_shader_name));
}

void remove_air(ks::Scene& scene, const AirRecord& air) {
    if (scene.graph.is_valid_handle(air.node)) scene.graph.remove_node(air.node);
}

void load_air(ks::Scene& scene, std::optional<AirRecord>& air, std::span<const std::uint8_t> map,
              std::string_view name, const car::car_mesh::CarLook& look) {
    if (air) remove_air(scene, *air);
    air.reset();
    const auto read = game::scenery::air_from_gltf(map, name);
    if (read) air = make_air(scene, *read, look);
}

}  // namespace client::session
