#include "client/effects/piece_tells/piece_tells.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "client/car/rocket_flame/rocket_flame.hpp"
#include "client/effects/piece_tells/tell_motion.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/map_render.hpp"
#include "game/sim/bodies/bat_outline.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/rendering_options.hpp"

namespace client::effects::piece_tells {

namespace piece_tells_detail {

namespace ks = kelvane_impl::scene;
using SurfaceData = ks::mesh::surface::SurfaceData;
using SurfaceResource = ks::mesh::surface::SurfaceResource;
using Material = car::car_mesh::MaterialResource;

float f(game::sim::Fixed x) {
    return static_cast<float>(x.to_f64());
}

glm::vec3 v3(const game::sim::Vec3& v) {
    return {f(v.x), f(v.y), f(v.z)};
}

glm::quat q4(const game::sim::Quat& q) {
    return {f(q.w), f(q.x), f(q.y), f(q.z)};
}

// A hidden mesh node with one surface, casting no shadow, under `parent`.
NodeHandle mesh(Graph& graph, NodeHandle parent, const std::string& name, SurfaceResource data,
                const Material& material) {
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(material).build());
    const NodeHandle node =
        ks::mesh::MeshBuilder(
            ks::base::BaseBuilder().with_name(name).with_visibility(false).with_cast_shadows(false))
            .with_surfaces(std::move(surfaces))
            .build(graph);
    graph.link_nodes(node, parent);
    return node;
}

SurfaceResource embedded(SurfaceData data) {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
}

void set_visible(Graph& graph, NodeHandle node, bool visible) {
    if (auto* n = graph.try_get_mut(node)) n->base_mut().set_visibility(visible);
}

// The unit cube scaled to `size` and moved to `centre`, shown.
NodeHandle box(Graph& graph, NodeHandle parent, const std::string& name, glm::vec3 size, glm::vec3 centre,
               const Material& material) {
    const glm::mat4 place = glm::scale(glm::translate(glm::mat4(1.0f), centre), size);
    const NodeHandle node = mesh(graph, parent, name, embedded(SurfaceData::make_cube(place)), material);
    set_visible(graph, node, true);
    return node;
}

// A ball of diameter 1, hidden.
NodeHandle ball(Graph& graph, NodeHandle parent, const std::string& name, const Material& material) {
    return mesh(graph, parent, name, embedded(SurfaceData::make_sphere(12, 12, 0.5f, glm::mat4(1.0f))),
                material);
}

NodeHandle pivot_node(Graph& graph, NodeHandle parent, const std::string& name, bool visible) {
    const NodeHandle node =
        ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_visibility(visible))
            .build(graph);
    graph.link_nodes(node, parent);
    return node;
}

NodeHandle two_surfaces(Graph& graph, NodeHandle parent, const std::string& name, SurfaceResource a,
                        const Material& ma, SurfaceResource b, const Material& mb, bool visible) {
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(std::move(a)).with_material(ma).build());
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(std::move(b)).with_material(mb).build());
    const NodeHandle node =
        ks::mesh::MeshBuilder(
            ks::base::BaseBuilder().with_name(name).with_visibility(visible).with_cast_shadows(true))
            .with_surfaces(std::move(surfaces))
            .build(graph);
    graph.link_nodes(node, parent);
    return node;
}

bool repeats(const game::sim::features::Features& features, const std::optional<std::size_t>& timer) {
    return timer && *timer < features.timers.size() && features.timers[*timer].every.has_value();
}

// The state of global body `b` in the run, when it holds it.
const game::sim::bodies::BodyState* body_state(const game::sim::bodies::Pieces& pieces,
                                               const game::sim::bodies::PiecesRun& run, std::size_t b) {
    if (b >= pieces.bodies.size()) return nullptr;
    const std::size_t piece = pieces.bodies[b].piece;
    if (piece >= pieces.pieces.size() || piece >= run.pieces.size()) return nullptr;
    const std::size_t first = pieces.pieces[piece].bodies.first;
    const auto& bodies = run.pieces[piece]->bodies;
    return b >= first && b - first < bodies.size() ? &bodies[b - first] : nullptr;
}

TurretTell turret(Graph& graph, NodeHandle parent, std::size_t i, const game::sim::bodies::Pieces& pieces,
                  const game::sim::features::PoolSpec& pool, const std::array<Material, 6>& palette) {
    std::optional<float> radius;
    if (pool.piece < pieces.pieces.size()) {
        const auto& range = pieces.pieces[pool.piece].bodies;
        if (range.first < range.end && range.first < pieces.bodies.size() &&
            pieces.bodies[range.first].shape == game::sim::bodies::BodyShape::Sphere)
            radius = f(pieces.bodies[range.first].dims[0]);
    }
    const TurretSize size = turret_size(radius);
    const float L = f(pool.turret->reach);
    Shell outside, bore;
    outside.band(false, -2.0f, size.breech, L, size.muzzle);
    outside.ring(-2.0f, 0.0f, size.breech, -1.0f);
    outside.ring(L, size.bore, size.muzzle, 1.0f);
    bore.band(true, L - 1.2f, size.bore, L, size.bore);
    bore.ring(L - 1.2f, 0.0f, size.bore, 1.0f);
    TurretTell tell;
    tell.pool = i;
    tell.reach = L;
    tell.barrel = two_surfaces(graph, parent, fmt::format("tell_turret_barrel_{}", i), outside.skin.surface(),
                               palette[1], bore.skin.surface(), palette[4], false);
    tell.yoke = pivot_node(graph, parent, fmt::format("tell_turret_yoke_{}", i), false);
    for (const float side : {1.0f, -1.0f})
        box(graph, tell.yoke, fmt::format("tell_turret_cheek_{}", i), {0.35f, 3.4f, 2.8f},
            {side * size.cheek_x, -1.1f, 0.0f}, palette[5]);
    tell.flash = ball(graph, parent, fmt::format("tell_turret_flash_{}", i), palette[3]);
    return tell;
}

FlipperLamp flipper(Graph& graph, NodeHandle parent, std::size_t i, const game::sim::bodies::BodySpec& bat,
                    const Material& dark) {
    const auto outline = game::sim::bodies::bat_outline(bat.sides, bat.dims[0], bat.dims[1], bat.dims[2]);
    const float r = f(bat.dims[0]);
    const float length = f(bat.dims[2]);
    const float ox = f(outline.origin.x), oz = f(outline.origin.z);
    const float y = f(bat.dims[3]) + 0.01f;
    FlipperLamp lamp;
    lamp.thruster = i;
    lamp.pivot = pivot_node(graph, parent, fmt::format("tell_flipper_{}", i), true);
    const glm::mat4 disc =
        glm::scale(glm::translate(glm::mat4(1.0f), {ox, y, oz}), {1.4f * r, 0.36f, 1.4f * r});
    lamp.lamp = mesh(graph, lamp.pivot, fmt::format("tell_flipper_{}_lamp", i),
                     embedded(SurfaceData::make_sphere(16, 16, 0.5f, disc)), dark);
    set_visible(graph, lamp.lamp, true);
    const Strip strip = flipper_strip(r, oz, length);
    lamp.strip = box(graph, lamp.pivot, fmt::format("tell_flipper_{}_strip", i), {0.3f, 0.04f, strip.length},
                     {ox, y + 0.02f, strip.centre}, dark);
    return lamp;
}

// A tell node moved, turned and scaled, and shown or hidden.
void put(Graph& graph, NodeHandle node, glm::vec3 position, glm::quat rotation, glm::vec3 scale,
         bool visible) {
    auto* n = graph.try_get_mut(node);
    if (n == nullptr) return;
    n->base_mut()
        .local_transform_mut()
        .set_local_position(position)
        .set_local_rotation(rotation)
        .set_local_scale(scale);
    n->base_mut().set_visibility(visible);
}

// Changes a material that has loaded; one that has not is passed over this frame.
template <class F>
void with_loaded(const Material& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return;
    if (auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data())) change(*material);
}

}  // namespace piece_tells_detail

void show_material(Graph& graph, NodeHandle node, const car::car_mesh::MaterialResource& material) {
    auto* n = graph.try_get_mut(node);
    if (n == nullptr) return;
    auto* m = n->cast_mut<kelvane_impl::scene::mesh::Mesh>();
    if (m == nullptr) return;
    for (auto& surface : m->surfaces_mut()) surface.material.set_value_and_mark(material);
}

LaunchPad LaunchPad::build(Graph& graph, NodeHandle parent, std::uint64_t thruster,
                           const game::sim::features::ThrusterSpec& spec, glm::vec3 half,
                           const car::car_mesh::MaterialResource& dark) {
    using namespace piece_tells_detail;
    LaunchPad pad;
    pad.thruster = thruster;
    pad.pivot = pivot_node(graph, parent, fmt::format("tell_pad_{}", thruster), true);
    const PadSteps steps = pad_steps(half.z);
    const float x = half.x - 0.525f;
    for (std::size_t row = 0; row < 2; ++row)
        for (std::size_t k = 0; k < 4; ++k)
            pad.steps[row * 4 + k] =
                box(graph, pad.pivot, fmt::format("tell_pad_{}_step", thruster), {0.35f, 0.1f, steps.length},
                    {row == 0 ? x : -x, half.y + 0.05f, steps.z[k]}, dark);
    const Material grey = glow_material({60, 62, 66}, 0.0f);
    for (std::size_t side = 0; side < 2; ++side) {
        const float at = side == 0 ? x : -x;
        box(graph, pad.pivot, fmt::format("tell_pad_{}_post", thruster), {0.16f, 1.1f, 0.16f},
            {at, half.y + 0.55f, half.z - 0.625f}, grey);
        pad.heads[side] = box(graph, pad.pivot, fmt::format("tell_pad_{}_lamp", thruster),
                              {0.55f, 0.55f, 0.55f}, {at, half.y + 1.375f, half.z - 0.625f}, dark);
    }
    pad.mouths = pad_mouths(half, v3(spec.direction));
    const glm::vec3 n = -pad.mouths.axis;
    const Material inside = glow_material({255, 120, 40}, 3.0f);
    for (std::size_t b = 0; b < 2; ++b) {
        const glm::vec3 mouth = pad.mouths.mouths[b];
        const glm::vec3 origin = mouth + 0.9f * n;
        const auto [side, up] = bell_frame(pad.mouths.axis);
        two_surfaces(graph, pad.pivot, fmt::format("tell_pad_{}_bell_{}", thruster, b),
                     bell(origin, pad.mouths.axis, side, up, 0.0f, 1.0f).surface(), grey,
                     bell(origin, pad.mouths.axis, side, up, 0.03f, -1.0f).surface(), inside, true);
        const float s = (mouth.x > 0.0f ? 1.0f : -1.0f) * (half.x - 0.05f);
        box(graph, pad.pivot, fmt::format("tell_pad_{}_bracket", thruster),
            {std::abs(origin.x - s) + 0.16f, 0.22f, 0.4f}, {(origin.x + s) / 2.0f, origin.y, origin.z}, grey);
    }
    auto flame = kelvane_material::Material::from_shader(car::rocket_flame::flame_shader());
    flame.set_property("exhaust", pad.mouths.axis);
    flame.set_property("mouthRadius", 0.38f);
    pad.flame_material = car::car_mesh::embed(std::move(flame));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(car::rocket_flame::flame_surface(pad.mouths.mouths))
                           .with_material(pad.flame_material)
                           .build());
    pad.flame = ks::mesh::MeshBuilder(ks::base::BaseBuilder()
                                          .with_name(fmt::format("tell_pad_{}_flame", thruster))
                                          .with_visibility(false)
                                          .with_frustum_culling(false)
                                          .with_cast_shadows(false))
                    .with_surfaces(std::move(surfaces))
                    // Added light over what the frame has drawn, as the booster's flame.
                    .with_render_path(ks::mesh::RenderPath::Forward)
                    .build(graph);
    graph.link_nodes(pad.flame, pad.pivot);
    scene::env_probes::keep_out_of_captures(graph, pad.flame);
    return pad;
}

void LaunchPad::light(Graph& graph, std::uint64_t now_lit, LampColour now, const Lamps& lamps) {
    if (colour != LampColour::Dark && now == colour && now_lit == lit) return;
    lit = now_lit;
    colour = now;
    const car::car_mesh::MaterialResource& m = lamps.of(now);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const bool on = now != LampColour::Dark && now_lit > 3 - (k % 4);
        show_material(graph, steps[k], on ? m : lamps.dark);
    }
    for (const NodeHandle head : heads) show_material(graph, head, m);
}

void FlipperLamp::light(Graph& graph, LampColour now, const Lamps& lamps) {
    if (colour == now) return;
    colour = now;
    show_material(graph, lamp, lamps.of(now));
    show_material(graph, strip, lamps.of(now));
}

PieceTells PieceTells::build(Graph& graph, NodeHandle parent, const game::sim::bodies::Pieces& pieces) {
    using namespace piece_tells_detail;
    const auto& features = pieces.features;
    PieceTells tells;
    const std::array<Material, 6> palette = {
        glow_material({255, 170, 60}, 6.0f), glow_material({217, 31, 26}, 0.0f),
        glow_material({255, 140, 40}, 8.0f), glow_material({255, 214, 120}, 14.0f),
        glow_material({28, 24, 22}, 0.0f),   glow_material({245, 196, 30}, 0.0f)};
    for (std::size_t i = 0; i < features.pools.size(); ++i) {
        const auto& pool = features.pools[i];
        if (pool.turret)
            tells.turrets.push_back(turret(graph, parent, i, pieces, pool, palette));
        else if (repeats(features, pool.timer))
            tells.muzzles.push_back({i, ball(graph, parent, fmt::format("tell_muzzle_{}", i), palette[0])});
    }
    tells.lamps = Lamps::make();
    for (std::size_t i = 0; i < features.thrusters.size(); ++i) {
        const auto& thruster = features.thrusters[i];
        const game::sim::bodies::BodySpec* body =
            thruster.body < pieces.bodies.size() ? &pieces.bodies[thruster.body] : nullptr;
        const auto shape = body ? body->shape : game::sim::bodies::BodyShape::Cylinder;
        if (repeats(features, thruster.timer) && shape == game::sim::bodies::BodyShape::Box) {
            tells.pads.push_back(LaunchPad::build(graph, parent, i, thruster,
                                                  {f(body->dims[0]), f(body->dims[1]), f(body->dims[2])},
                                                  tells.lamps.dark));
        } else if (shape == game::sim::bodies::BodyShape::Bat) {
            tells.flipper_lamps.push_back(flipper(graph, parent, i, *body, tells.lamps.dark));
        } else {
            tells.flames.push_back({i, ball(graph, parent, fmt::format("tell_flame_{}", i), palette[2]),
                                    flame_size(f(thruster.force))});
        }
    }
    return tells;
}

void PieceTells::exhausts(const game::sim::bodies::Pieces& pieces, const game::sim::bodies::PiecesRun& run,
                          std::optional<std::uint64_t> tick, std::vector<wheel_effects::Exhaust>& out) {
    using namespace piece_tells_detail;
    if (!tick) return;
    const auto& features = pieces.features;
    const auto& states = *run.features;
    for (const LaunchPad& pad : pads) {
        if (pad.thruster >= features.thrusters.size()) continue;
        const auto* body = body_state(pieces, run, features.thrusters[pad.thruster].body);
        if (body == nullptr) continue;
        const auto stream = pad_stream(pad.thruster, features, states, *tick);
        if (stream) pad_exhausts(pad.mouths, v3(body->position), q4(body->orientation), *stream, out);
    }
    for (TurretTell& turret : turrets) {
        if (turret.pool >= features.pools.size() || turret.pool >= states.pools.size()) continue;
        if (const auto e = turret_exhaust(turret.last_shot, features.pools[turret.pool],
                                          states.pools[turret.pool], turret.reach, *tick))
            out.push_back(*e);
    }
}

void PieceTells::animate(Graph& graph, const game::sim::bodies::Pieces& pieces,
                         const game::sim::bodies::PiecesRun& run, std::optional<std::uint64_t> clock,
                         const kelvane_impl::scene::SceneRenderingOptions* fog) {
    using namespace piece_tells_detail;
    const auto& features = pieces.features;
    const auto& states = *run.features;
    // The barrels follow the aim even through the countdown.
    for (const TurretTell& turret : turrets) {
        if (turret.pool >= features.pools.size() || turret.pool >= states.pools.size()) continue;
        const glm::vec3 at = v3(features.pools[turret.pool].position);
        const glm::vec3 d = unit_or(states.pools[turret.pool].aim, {0.0f, 0.0f, 1.0f});
        put(graph, turret.barrel, at, facing(d), glm::vec3(1.0f), true);
        put(graph, turret.yoke, at, yoke_turn(d), glm::vec3(1.0f), true);
    }
    if (!clock) {
        for (const MuzzleTell& muzzle : muzzles) set_visible(graph, muzzle.node, false);
        for (const TurretTell& turret : turrets) set_visible(graph, turret.flash, false);
        for (const FlameTell& flame : flames) set_visible(graph, flame.node, false);
        for (const LaunchPad& pad : pads) set_visible(graph, pad.flame, false);
        return;
    }
    const std::uint64_t rt = *clock;
    for (const MuzzleTell& muzzle : muzzles) {
        if (muzzle.pool >= features.pools.size()) continue;
        const auto& pool = features.pools[muzzle.pool];
        const float size = muzzle_swell(timer_cycle(pool.timer, features, states, rt));
        put(graph, muzzle.node, v3(pool.position), glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
            glm::vec3(std::max(size, 0.001f) * 1.4f), size > 0.0f);
    }
    for (TurretTell& turret : turrets) {
        if (turret.pool >= features.pools.size() || turret.pool >= states.pools.size()) continue;
        const auto& state = states.pools[turret.pool];
        if (!state.last_shot) {
            set_visible(graph, turret.flash, false);
            continue;
        }
        const std::uint64_t shot = *state.last_shot;
        if (!turret.flash_aim || turret.flash_aim->tick != shot)
            turret.flash_aim = ShotAim{shot, unit_or(state.aim, {0.0f, 0.0f, 1.0f})};
        const float f = flash_strength(rt > shot ? rt - shot : 0);
        const FlashPose pose = flash_pose(v3(features.pools[turret.pool].position),
                                          turret.flash_aim->direction, turret.reach, f);
        put(graph, turret.flash, pose.position, pose.rotation, pose.scale, f > 0.0f);
    }
    for (const FlameTell& flame : flames) {
        if (flame.thruster >= features.thrusters.size()) continue;
        const auto& thruster = features.thrusters[flame.thruster];
        const auto* body = body_state(pieces, run, thruster.body);
        if (body == nullptr || !burning_for(flame.thruster, features, states, rt)) {
            set_visible(graph, flame.node, false);
            continue;
        }
        const glm::quat q = glm::normalize(q4(body->orientation));
        const FlamePose pose =
            flame_pose(q * v3(thruster.point) + v3(body->position), q * v3(thruster.direction), flame.size);
        put(graph, flame.node, pose.position, pose.rotation, pose.scale, true);
    }
    for (const LaunchPad& pad : pads) {
        const std::optional<PadFlame> burn = pad_flame(pad.thruster, features, states, rt);
        set_visible(graph, pad.flame, burn.has_value());
        if (!burn) continue;
        if (fog != nullptr) scene::map_render::fog_forward(pad.flame_material, *fog);
        with_loaded(pad.flame_material, [&](kelvane_material::Material& m) {
            m.set_property("flameLength", burn->length);
            m.set_property("heat", burn->heat);
            m.set_property("time", flame_time(rt));
        });
    }
}

}  // namespace client::effects::piece_tells
