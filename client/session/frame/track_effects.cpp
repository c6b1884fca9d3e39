#include "client/session/frame/track_effects.hpp"

#include "client/session/frame/frame_materials.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <glm/geometric.hpp>

#include "client/audio/mix.hpp"
#include "client/audio/output.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/life/swarms.hpp"
#include "client/session/session.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session::frame {

namespace {

namespace ks = kelvane_impl::scene;
using settings::look_tune::LookTune;

// The share of the span from `from` to `full` that `value` has passed; a
// span under `least` counts as `least`.
float share(float value, float from, float full, float least) {
    const float s = (value - from) / std::max(full - from, least);
    return std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
}

constexpr float pi = 3.1415927f;

glm::quat turn_y(float radians) {
    return glm::angleAxis(radians, glm::vec3(0.0f, 1.0f, 0.0f));
}
glm::quat turn_x(float radians) {
    return glm::angleAxis(radians, glm::vec3(1.0f, 0.0f, 0.0f));
}
glm::quat turn_z(float radians) {
    return glm::angleAxis(radians, glm::vec3(0.0f, 0.0f, 1.0f));
}

// The turns of the pairs every shiny material and water takes.
template <class F>
void each_material(std::span<const kelvane_material::MaterialResource> list, F&& change) {
    for (const kelvane_material::MaterialResource& material : list) with_material(material, change);
}

void place(ks::graph::Graph& graph, ks::graph::NodeHandle node, glm::vec3 position) {
    graph[node].base_mut().local_transform_mut().set_local_position(position);
}

}  // namespace

float heard_gain(float distance) {
    if (distance <= 8.0f) return 1.0f;
    const float x = std::clamp(1.0f - (distance - 8.0f) / 82.0f, 0.0f, 1.0f);
    return std::isnan(x) ? 0.0f : std::pow(x, 1.5f);
}

Heard heard(glm::vec3 point, glm::vec3 listener, glm::vec3 right) {
    const glm::vec3 offset = point - listener;
    const float d = glm::length(offset);
    Heard out{heard_gain(d), 0.0f};
    if (d > 1e-6f && glm::length(right) > 1e-6f)
        out.pan = std::clamp(glm::dot(right, offset) / d, -1.0f, 1.0f);
    return out;
}

float pop_strength(float closing, const client::audio::SoundTune& tune) {
    return share(closing, tune.bumper_quiet_ms, tune.bumper_full_ms, 0.1f);
}

float ball_strength(float speed, const client::audio::SoundTune& tune) {
    return share(speed, tune.ball_hit_from, tune.ball_hit_full, 0.1f);
}

float cannon_gain(float distance, const client::audio::SoundTune& tune) {
    const float g = 1.0f - share(distance, tune.cannon_near_m, tune.cannon_earshot_m, 1.0f);
    return std::pow(g, tune.cannon_falloff);
}

Kick kick_of(float elapsed_ms, const LookTune& look) {
    const float e = std::max(elapsed_ms, 0.0f);
    const float snap = look.bumper_kick_snap_ms;
    Kick out;
    if (e < snap) {
        out.kick = e / std::max(snap, 0.001f);
    } else {
        const float back = 1.0f - std::min((e - snap) / std::max(look.bumper_kick_return_ms, 0.001f), 1.0f);
        out.kick = back * back;
    }
    out.flash = std::exp(-4.6f * e / std::max(look.bumper_flash_fade_ms, 1.0f)) * look.bumper_flash;
    if (out.flash < 0.001f) out.flash = 0.0f;
    return out;
}

std::optional<std::size_t> bumper_at(const effects::bumpers::BumperNodes& bumpers, glm::vec3 point) {
    for (std::size_t i = 0; i < bumpers.drawn.size(); ++i) {
        const effects::bumpers::BumperCut& box = bumpers.drawn[i].zone;
        bool inside = true;
        for (int a = 0; a < 3 && inside; ++a)
            inside = std::abs(glm::dot(point - box.centre, box.axes[a])) <= box.half_extents[a];
        if (inside) return i;
    }
    return std::nullopt;
}

glm::vec3 pop_point(const effects::bumpers::Drawn& bumper, glm::vec3 hit_point) {
    if (const auto* pop = std::get_if<effects::bumpers::PopBumper>(&bumper.shape))
        return pop->base + pop->up * pop->lit_top * 0.5f;
    return hit_point;
}

std::vector<glm::vec3> pop_bumpers(effects::bumpers::BumperNodes& bumpers,
                                   std::span<const game::sim::car::BumperHit> hits, float now) {
    std::vector<glm::vec3> out;
    out.reserve(hits.size());
    for (const game::sim::car::BumperHit& hit : hits) {
        const glm::vec3 point(static_cast<float>(hit.point.x.to_f64()),
                              static_cast<float>(hit.point.y.to_f64()),
                              static_cast<float>(hit.point.z.to_f64()));
        const std::optional<std::size_t> which = bumper_at(bumpers, point);
        if (!which) {
            out.push_back(point);
            continue;
        }
        effects::bumpers::Drawn& bumper = bumpers.drawn[*which];
        bumper.last_hit = now;
        out.push_back(pop_point(bumper, point));
    }
    return out;
}

void kick_bumpers(ks::graph::Graph& graph, effects::bumpers::BumperNodes& bumpers, float now,
                  const LookTune& look) {
    const bool same = look.bumper_glow == bumpers.glow && look.bumper_idle == bumpers.idle;
    bumpers.glow = look.bumper_glow;
    bumpers.idle = look.bumper_idle;
    for (effects::bumpers::Drawn& bumper : bumpers.drawn) {
        Kick k;
        if (bumper.last_hit) k = kick_of(std::max(now - *bumper.last_hit, 0.0f) * 1000.0f, look);
        if (k.kick == 0.0f && k.flash == 0.0f) {
            if (bumper.settled && same) continue;
            bumper.settled = true;
        } else {
            bumper.settled = false;
        }
        if (const auto* rail = std::get_if<effects::bumpers::Rail>(&bumper.shape)) {
            place(graph, rail->pivot, rail->position + rail->facing * k.kick * look.bumper_rail_kick);
        } else if (const auto* pop = std::get_if<effects::bumpers::PopBumper>(&bumper.shape)) {
            const float squeeze = 1.0f - k.kick * look.bumper_kick_squeeze;
            graph[pop->skirt].base_mut().local_transform_mut().set_local_scale({squeeze, 1.0f, squeeze});
            place(graph, pop->cap, {0.0f, pop->lit_top - k.kick * look.bumper_kick_drop, 0.0f});
        }
        for (const kelvane_material::MaterialResource& material : bumper.lit)
            with_material(material, [&](kelvane_material::Material& m) {
                m.set_property("flash", k.flash);
                m.set_property("glow", look.bumper_glow);
                m.set_property("idle", look.bumper_idle);
            });
    }
}

float arrow_radius(float deck_radius, float inset) {
    return std::max(deck_radius - inset, 0.0f);
}

void turn_decks(std::span<const scene::turntable::Deck> decks, const LookTune& look) {
    for (const scene::turntable::Deck& deck : decks)
        with_material(deck.material, [&](kelvane_material::Material& m) {
            m.set_property("arrowRadius", arrow_radius(deck.radius, look.turntable_arrow_in));
            m.set_property("arrowLength", look.turntable_arrow_length);
            m.set_property("arrowWidth", look.turntable_arrow_width);
            m.set_property("arrowHead", look.turntable_arrow_head);
            m.set_property("glow", look.turntable_glow);
        });
}

float fraction(float x) {
    const float f = x - std::floor(x);
    // A tiny negative value would round up to a whole 1.
    return f >= 1.0f ? 0.0f : f;
}

bool blink_shown(const game::scenery::Blink& blink, float t) {
    return blink.on > fraction(blink.phase + t / blink.blink);
}

LifePose line_pose(const game::scenery::Line& line, glm::vec3 place, glm::quat rest, float t) {
    const float h = glm::radians(line.heading);
    const float s = (fraction(line.phase + t / line.period) - 0.5f) * line.travel;
    const float b = fraction(line.phase + t / line.bob_period);
    LifePose out;
    out.position = place + glm::vec3(s * std::cos(h), line.bob * std::sin(two_pi * b), -s * std::sin(h));
    out.rotation = turn_y(std::atan2(-std::cos(h), std::sin(h))) * rest;
    return out;
}

LifePose circle_pose(const game::scenery::Circle& circle, glm::vec3 place, glm::quat rest, float t) {
    const float c = fraction(circle.phase + t / circle.period);
    const float b = fraction(circle.phase + t / circle.bob_period);
    const float a = two_pi * circle.turn * c;
    LifePose out;
    out.position = place + glm::vec3(circle.radius * std::cos(a), circle.bob * std::sin(two_pi * b),
                                     -circle.radius * std::sin(a));
    // The spin is taken in double so that a long-running clock keeps its
    // fraction of a turn.
    double spun = std::fmod(static_cast<double>(circle.spin) * static_cast<double>(t), 360.0);
    if (spun < 0.0) spun += 360.0;
    const glm::quat spin = turn_y(glm::radians(static_cast<float>(spun)));
    if (!circle.facing) {
        out.rotation = spin * rest;
        return out;
    }
    const float heading = std::atan2(circle.turn * std::sin(a), circle.turn * std::cos(a));
    const float pitch = circle.pitch
                            ? std::atan2(std::cos(two_pi * b) * circle.bob * two_pi / circle.bob_period,
                                         circle.radius * two_pi / circle.period)
                            : 0.0f;
    // A turn of exactly 0 has no side to lean to; it leans as a positive one.
    const float bank = glm::radians(circle.turn < 0.0f ? -circle.bank : circle.bank);
    out.rotation = turn_y(heading) * turn_x(pitch) * turn_z(bank) * spin * rest;
    return out;
}

LifePose route_pose(const game::scenery::Route& route, glm::vec3 place, glm::quat rest, float t) {
    std::vector<glm::vec3> points;
    points.reserve(route.points.size());
    for (const auto& p : route.points) points.push_back(place + glm::vec3(p[0], p[2], -p[1]));
    LifePose out;
    out.position = points.empty() ? place : points.back();
    out.rotation = rest;
    float total = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) total += glm::length(points[i] - points[i - 1]);
    const float target = total * fraction(route.phase + t / route.period);
    const auto facing = [&](glm::vec3 d) {
        const float length = glm::length(d);
        const float flat = std::sqrt(d.x * d.x + d.z * d.z);
        return turn_y(std::atan2(-d.x, -d.z)) * turn_x(std::atan2(d.y / length, flat / length)) * rest;
    };
    float walked = 0.0f;
    std::optional<glm::vec3> last;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const glm::vec3 d = points[i] - points[i - 1];
        const float length = glm::length(d);
        if (!(length > 1e-4f)) continue;
        last = d;
        if (walked + length >= target) {
            out.position = points[i - 1] + d * ((target - walked) / length);
            out.rotation = facing(d);
            return out;
        }
        walked += length;
    }
    // Beyond the last segment: at the last point, facing along the last
    // segment that has a way to face.
    if (last) out.rotation = facing(*last);
    return out;
}

LifePose wing_pose(const game::scenery::Wing& wing, glm::vec3 place, glm::quat rest, float t) {
    float wave = 0.0f;
    if (wing.every > 0.0f) {
        const float s = fraction(wing.phase + t / wing.every) * wing.every;
        if (s < wing.burst) wave = std::sin(pi * s / wing.burst) * std::sin(two_pi * s / wing.beat);
    } else {
        wave = std::sin(two_pi * fraction(wing.phase + t / wing.beat));
    }
    return {place, turn_z(glm::radians(wing.flap * wing.wing * wave)) * rest};
}

void place_life(ks::graph::Graph& graph, std::span<const LifeProp> props, float t) {
    for (const LifeProp& prop : props) {
        std::optional<LifePose> pose;
        if (const auto* circle = std::get_if<game::scenery::Circle>(&prop.movement))
            pose = circle_pose(*circle, prop.place, prop.rest, t);
        else if (const auto* line = std::get_if<game::scenery::Line>(&prop.movement))
            pose = line_pose(*line, prop.place, prop.rest, t);
        else if (const auto* route = std::get_if<game::scenery::Route>(&prop.movement))
            pose = route_pose(*route, prop.place, prop.rest, t);
        else if (const auto* wing = std::get_if<game::scenery::Wing>(&prop.movement))
            pose = wing_pose(*wing, prop.place, prop.rest, t);
        auto& base = graph[prop.node].base_mut();
        if (const auto* blink = std::get_if<game::scenery::Blink>(&prop.movement)) {
            const bool shown = blink_shown(*blink, t);
            if (base.visibility() != shown) base.set_visibility(shown);
            continue;
        }
        if (!pose) continue;
        auto& transform = base.local_transform_mut();
        transform.set_local_position(pose->position);
        transform.set_local_rotation(pose->rotation);
    }
}

std::vector<ks::particle_system::Particle> smoke_particles(std::span<const SmokeSource> sources,
                                                           const SmokeDrift& drift, float t) {
    std::vector<ks::particle_system::Particle> out;
    out.reserve(sources.size() * smoke_per_source);
    const float k = (drift.strength / 5.0f + 1.0f) * 0.8f;
    const glm::vec3 side(-drift.way.z, 0.0f, drift.way.x);
    for (const SmokeSource& source : sources) {
        for (std::size_t j = 0; j < smoke_per_source; ++j) {
            const float jf = static_cast<float>(j);
            const float u = fraction(jf / static_cast<float>(smoke_per_source) + source.phase + t / 16.0f);
            const float q = std::clamp(u / 0.08f, 0.0f, 1.0f);
            const float fade_in = (3.0f - 2.0f * q) * q * q;
            const float alpha =
                std::clamp(std::round(std::pow(1.0f - u, 1.3f) * fade_in * 0.7f * 255.0f), 0.0f, 255.0f);
            const float rise = source.rise * std::pow(u, 0.8f);
            const float carried = source.rise * k * u * u;
            const float wobble = std::sin(two_pi * (0.37f * jf + 7.0f * source.phase)) * source.width * 0.3f;
            ks::particle_system::Particle p;
            p.position =
                source.position + glm::vec3(0.0f, rise, 0.0f) + drift.way * carried + side * wobble * u;
            p.velocity = glm::vec3(0.0f);
            p.size = (3.0f * u + 0.7f) * source.width * 0.5f;
            p.size_modifier = 0.0f;
            p.rotation = two_pi * fraction(0.21f * jf + source.phase);
            p.rotation_speed = 0.0f;
            p.color = {source.r, source.g, source.b, static_cast<std::uint8_t>(alpha)};
            p.lifetime = 0.0f;
            p.initial_lifetime = 2.0f;
            p.alive = true;
            out.push_back(p);
        }
    }
    return out;
}

void place_smoke(ks::graph::Graph& graph, const SmokePlumes& smoke, float t) {
    auto* system = graph[smoke.node].cast_mut<ks::particle_system::ParticleSystem>();
    if (system == nullptr) common::panic("the smoke node is a particle system");
    system->replace_particles(smoke_particles(smoke.sources, smoke.drift, t));
}

void bind_water_probes(scene::WaterNodes& water, const ks::SceneMirror& pair) {
    const std::array<kelvane_texture::texture_resource::TextureResource, 2> captures{pair.first, pair.second};
    const bool changed = water.bound_probes != captures;
    water.bound_probes = captures;
    for (const auto& [look, material] : water.materials)
        with_material(material, [&](kelvane_material::Material& m) {
            if (changed) {
                m.bind("envMap", kelvane_material::MaterialResourceBinding(pair.first));
                m.bind("envMapNext", kelvane_material::MaterialResourceBinding(pair.second));
                m.set_property("envCentre", pair.first_centre);
                m.set_property("envCentreNext", pair.second_centre);
            }
            m.set_property("envBlend", pair.blend);
        });
}

void bind_shiny_probes(scene::MapNodes& nodes, const effects::bumpers::BumperNodes& bumpers,
                       const ks::SceneMirror& pair) {
    // The water first: it reflects the captures themselves, so it binds
    // again whenever the pair's textures change.
    if (nodes.water) bind_water_probes(*nodes.water, pair);
    const std::array<glm::vec3, 2> centres{pair.first_centre, pair.second_centre};
    const bool changed = nodes.probe_cache != centres;
    nodes.probe_cache = centres;
    const auto bind = [&](kelvane_material::Material& m) {
        if (changed) {
            m.bind("envMap", kelvane_material::MaterialResourceBinding(pair.first));
            m.bind("envMapNext", kelvane_material::MaterialResourceBinding(pair.second));
            m.set_property("envReady", 1.0f);
        }
        m.set_property("envBlend", pair.blend);
    };
    each_material(nodes.pad_screens, bind);
    for (const scene::BeltScreen& belt : nodes.belt_screens) with_material(belt.material, bind);
    if (nodes.sign_screen) with_material(*nodes.sign_screen, bind);
    for (const effects::bumpers::Drawn& bumper : bumpers.drawn) each_material(bumper.lit, bind);
    for (const scene::turntable::Deck& deck : nodes.decks) with_material(deck.material, bind);
}

bool captures_made(const ks::graph::Graph& graph, const scene::env_probes::EnvProbes& probes) {
    for (const ks::graph::NodeHandle handle : probes.probes) {
        const auto* probe = graph[handle].cast<ks::probe::ReflectionProbe>();
        if (probe == nullptr) common::panic("a probe node is a reflection probe");
        if (!probe->updated) return false;
    }
    return true;
}

void forward_fog(const scene::MapNodes& nodes, const effects::bumpers::BumperNodes& bumpers,
                 std::span<const kelvane_material::MaterialResource> life,
                 const ks::SceneRenderingOptions& options) {
    if (nodes.fog_material) scene::map_render::fog_forward(*nodes.fog_material, options);
    for (const auto& material : life) scene::map_render::fog_forward(material, options);
    for (const effects::bumpers::Drawn& bumper : bumpers.drawn)
        for (const auto& material : bumper.lit) scene::map_render::fog_forward(material, options);
}

void light_screens(const scene::MapNodes& nodes, const ks::SceneRenderingOptions& options,
                   const LookTune& look) {
    const auto light = [&](const kelvane_material::MaterialResource& material) {
        scene::map_render::fog_forward(material, options);
        with_material(material, [&](kelvane_material::Material& m) {
            m.set_property("ledPitch", look.led_pitch);
            m.set_property("ledFill", look.led_fill);
            m.set_property("ledCore", look.led_core);
            m.set_property("coatDepth", look.led_coat_depth);
            m.set_property("coatRoughness", look.led_coat_roughness);
            m.set_property("sheenRoughness", look.led_sheen_roughness);
            m.set_property("sheen", look.led_sheen);
            m.set_property("mirrorStrength", look.led_mirror);
        });
    };
    for (const scene::BeltScreen& belt : nodes.belt_screens) light(belt.material);
    for (const auto& material : nodes.pad_screens) light(material);
    if (nodes.sign_screen) light(*nodes.sign_screen);
    for (const auto& material : nodes.led_screens) light(material);
    for (const scene::turntable::Deck& deck : nodes.decks) light(deck.material);
}

float screen_clock(double now) {
    const double wrapped = std::fmod(now, 3600.0);
    return static_cast<float>(wrapped < 0.0 ? wrapped + 3600.0 : wrapped);
}

void show_clock(const scene::MapNodes& nodes, double now) {
    const float time = screen_clock(now);
    each_material(nodes.clock_materials,
                  [&](kelvane_material::Material& m) { m.set_property("time", time); });
}

void dress_track(Session& s, ks::Scene& scene, const TrackFrame& frame) {
    // The ticks' hits are this frame's whatever is drawn.
    std::vector<game::sim::car::BumperHit> hits = std::move(s.effects.track.hits);
    s.effects.track.hits.clear();
    // The remote cars' steps keep theirs until the frame takes them.
    for (auto& [id, remote] : s.room.remotes) {
        if (!remote.run) continue;
        std::vector<game::sim::car::BumperHit>& theirs = remote.run->bumper_hits;
        hits.insert(hits.end(), theirs.begin(), theirs.end());
        theirs.clear();
    }
    if (!s.drawing.map_nodes || !s.drawing.map_extras || !s.track || !s.run) return;
    scene::MapNodes& nodes = *s.drawing.map_nodes;
    MapExtras& extras = *s.drawing.map_extras;
    ks::graph::Graph& graph = scene.graph;
    const float now = static_cast<float>(frame.now);

    // The listener is the drawn camera.
    glm::vec3 listener = frame.eye;
    glm::vec3 right(0.0f);
    if (graph.is_valid_handle(frame.camera)) {
        const auto& transform = graph[frame.camera].base().local_transform();
        listener = *transform.local_position();
        right = *transform.local_rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    }
    const client::audio::PieceLinks* links = frame.links;
    const client::audio::SoundTune& tune = frame.tune;

    // The pair the scene's step chose around the eye reaches the track's
    // shiny materials once every probe has made its capture.
    if (scene.mirror && nodes.probes && captures_made(graph, *nodes.probes))
        bind_shiny_probes(nodes, extras.bumpers, *scene.mirror);

    // Ambient life runs on its own clock, offset from the scene's.
    const LifeNodes& life = extras.life_nodes;
    const float life_time = life.clock_offset + now;
    place_life(graph, life.props, life_time);
    if (life.smoke) place_smoke(graph, *life.smoke, life_time);
    const std::span<const kelvane_material::MaterialResource> life_materials = life.materials;
    if (extras.swarms) extras.swarms->place(graph, life_time);

    const LookTune look = settings::look_tune::look();
    const ks::SceneRenderingOptions& options = scene.rendering_options.get();
    forward_fog(nodes, extras.bumpers, life_materials, options);
    turn_decks(nodes.decks, look);
    light_screens(nodes, options, look);
    show_clock(nodes, frame.now);

    const std::vector<glm::vec3> pops = pop_bumpers(extras.bumpers, hits, now);
    if (links)
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const Heard h = heard(pops[i], listener, right);
            links->bumpers.play(
                {pop_strength(static_cast<float>(hits[i].closing.to_f64()), tune), h.gain, h.pan});
        }
    kick_bumpers(graph, extras.bumpers, now, settings::look_tune::look());

    // The pieces' sounds come from the run on screen; a new run or a switch
    // between the player's and the recording's starts the watchers afresh.
    const game::race::RunState& shown = s.backdrop.run ? *s.backdrop.run : *s.run;
    const auto tag = static_cast<std::uint8_t>(s.own.number * 2u + (s.backdrop.run ? 1u : 0u));
    TrackEffects& fx = s.effects.track;
    const game::sim::bodies::Pieces& pieces = s.track->pieces;
    for (const glm::vec3& at : fx.shots.fired(pieces, shown.pieces, tag)) {
        if (!links) continue;
        const Heard h = heard(at, listener, right);
        (void)links->booms.send(
            client::audio::boom::Sent::shot(cannon_gain(glm::length(at - listener), tune), h.pan));
    }
    for (const auto& [at, speed] : fx.balls.hits(pieces, shown.pieces, tag)) {
        const float strength = ball_strength(speed, tune);
        if (!links || !(strength > 0.0f)) continue;
        const Heard h = heard(at, listener, right);
        (void)links->booms.send(client::audio::boom::Sent::hit(strength, h.gain, h.pan));
    }
    for (const glm::vec3& at : fx.flicks.flicked(pieces, shown.pieces, tag)) {
        if (!links) continue;
        const Heard h = heard(at, listener, right);
        // The snap is dropped when the mix is gone.
        (void)links->flippers.send(client::audio::flipper::Snap{h.gain, h.pan});
    }

    // The HUD projects what this frame moved.
    graph.update_hierarchical_data_for(graph.root());
}

}  // namespace client::session::frame
