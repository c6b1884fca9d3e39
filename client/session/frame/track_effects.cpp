#include "client/session/frame/track_effects.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <glm/geometric.hpp>

#include "client/app/game.hpp"
#include "client/audio/mix.hpp"
#include "client/audio/output.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session::frame {

namespace {

namespace ks = kelvane_impl::scene;
using settings::look_tune::LookTune;

constexpr float two_pi = 6.2831855f;

// A material that has not loaded (or holds no material) is passed over this
// frame.
template <class F>
void with_material(const kelvane_material::MaterialResource& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return;
    auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data());
    if (material == nullptr) return;
    change(*material);
}

// The share of the span from `from` to `full` that `value` has passed; a
// span under `least` counts as `least`.
float share(float value, float from, float full, float least) {
    const float s = (value - from) / std::max(full - from, least);
    return std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
}

glm::quat turn_y(float radians) {
    return glm::angleAxis(radians, glm::vec3(0.0f, 1.0f, 0.0f));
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

float pop_strength(float closing, const ::audio::SoundTune& tune) {
    return share(closing, tune.bumper_quiet_ms, tune.bumper_full_ms, 0.1f);
}

float ball_strength(float speed, const ::audio::SoundTune& tune) {
    return share(speed, tune.ball_hit_from, tune.ball_hit_full, 0.1f);
}

float cannon_gain(float distance, const ::audio::SoundTune& tune) {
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

std::optional<std::size_t> bumper_at(const bumpers::BumperNodes& bumpers, glm::vec3 point) {
    for (std::size_t i = 0; i < bumpers.drawn.size(); ++i) {
        const bumpers::BumperCut& box = bumpers.drawn[i].zone;
        bool inside = true;
        for (int a = 0; a < 3 && inside; ++a)
            inside = std::abs(glm::dot(point - box.centre, box.axes[a])) <= box.half_extents[a];
        if (inside) return i;
    }
    return std::nullopt;
}

glm::vec3 pop_point(const bumpers::Drawn& bumper, glm::vec3 hit_point) {
    if (const auto* pop = std::get_if<bumpers::PopBumper>(&bumper.shape))
        return pop->base + pop->up * pop->lit_top * 0.5f;
    return hit_point;
}

std::vector<glm::vec3> pop_bumpers(bumpers::BumperNodes& bumpers,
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
        bumpers::Drawn& bumper = bumpers.drawn[*which];
        bumper.last_hit = now;
        out.push_back(pop_point(bumper, point));
    }
    return out;
}

void kick_bumpers(ks::graph::Graph& graph, bumpers::BumperNodes& bumpers, float now, const LookTune& look) {
    const bool same = look.bumper_glow == bumpers.glow && look.bumper_idle == bumpers.idle;
    bumpers.glow = look.bumper_glow;
    bumpers.idle = look.bumper_idle;
    for (bumpers::Drawn& bumper : bumpers.drawn) {
        Kick k;
        if (bumper.last_hit) k = kick_of(std::max(now - *bumper.last_hit, 0.0f) * 1000.0f, look);
        if (k.kick == 0.0f && k.flash == 0.0f) {
            if (bumper.settled && same) continue;
            bumper.settled = true;
        } else {
            bumper.settled = false;
        }
        if (const auto* rail = std::get_if<bumpers::Rail>(&bumper.shape)) {
            place(graph, rail->pivot, rail->position + rail->facing * k.kick * look.bumper_rail_kick);
        } else if (const auto* pop = std::get_if<bumpers::PopBumper>(&bumper.shape)) {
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

void turn_decks(std::span<const turntable::Deck> decks, const LookTune& look) {
    for (const turntable::Deck& deck : decks)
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

void dress_track(velarkin_client::Game& game, ks::Scene& scene) {
    if (!game.session) return;
    velarkin_client::session::Session& s = *game.session;
    // The ticks' hits are this frame's whatever is drawn.
    std::vector<game::sim::car::BumperHit> hits = std::move(s.track_effects.hits);
    s.track_effects.hits.clear();
    if (!s.map_nodes || !s.track || !s.run) return;
    MapNodes& nodes = *s.map_nodes;
    ks::graph::Graph& graph = scene.graph;
    const float now = static_cast<float>(game.now);

    // The listener is the drawn camera.
    glm::vec3 listener = game.chase_camera.eye;
    glm::vec3 right(0.0f);
    if (graph.is_valid_handle(game.camera)) {
        const auto& transform = graph[game.camera].base().local_transform();
        listener = *transform.local_position();
        right = *transform.local_rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    }
    const ::audio::PieceLinks* links = game.audio_output ? &game.audio_output->piece_links() : nullptr;
    const ::audio::SoundTune& tune = game.sound_tune;

    turn_decks(nodes.decks, settings::look_tune::look());

    const std::vector<glm::vec3> pops = pop_bumpers(nodes.bumpers, hits, now);
    if (links)
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const Heard h = heard(pops[i], listener, right);
            links->bumpers.play(
                {pop_strength(static_cast<float>(hits[i].closing.to_f64()), tune), h.gain, h.pan});
        }
    kick_bumpers(graph, nodes.bumpers, now, settings::look_tune::look());

    // The pieces' sounds come from the run on screen; a new run or a switch
    // between the player's and the recording's starts the watchers afresh.
    const game::race::RunState& shown = s.backdrop_run ? *s.backdrop_run : *s.run;
    const auto tag = static_cast<std::uint8_t>(s.run_number * 2u + (s.backdrop_run ? 1u : 0u));
    TrackEffects& fx = s.track_effects;
    const game::sim::bodies::Pieces& pieces = s.track->pieces;
    for (const glm::vec3& at : fx.shots.fired(pieces, shown.pieces, tag)) {
        if (!links) continue;
        const Heard h = heard(at, listener, right);
        (void)links->booms.send(
            ::audio::boom::Sent::shot(cannon_gain(glm::length(at - listener), tune), h.pan));
    }
    for (const auto& [at, speed] : fx.balls.hits(pieces, shown.pieces, tag)) {
        const float strength = ball_strength(speed, tune);
        if (!links || !(strength > 0.0f)) continue;
        const Heard h = heard(at, listener, right);
        (void)links->booms.send(::audio::boom::Sent::hit(strength, h.gain, h.pan));
    }
    for (const glm::vec3& at : fx.flicks.flicked(pieces, shown.pieces, tag)) {
        if (!links) continue;
        const Heard h = heard(at, listener, right);
        // The snap is dropped when the mix is gone.
        (void)links->flippers.send(::audio::flipper::Snap{h.gain, h.pan});
    }
}

}  // namespace client::session::frame
