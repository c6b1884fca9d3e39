#include "client/session/frame/remote_cars.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/audio/mix.hpp"
#include "client/audio/output.hpp"
#include "client/audio/params.hpp"
#include "client/car/car_mesh/ghost_remote.hpp"
#include "client/net/room.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/car_gauges.hpp"
#include "common/panic.hpp"

namespace client::session::frame {

namespace {

// A correction eases the car over this long.
constexpr double CORRECTION_S = 0.12;

double seconds_between(remote::Instant from, remote::Instant to) {
    return std::chrono::duration<double>(to - from).count();
}

glm::vec3 vec_of(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

// The run a remote car shows (its prediction while there is one), where it
// was at a recorded instant, and where its car stood before its last tick.
struct ShownRun {
    const game::race::RunState* run = nullptr;
    double recorded = 0.0;  // ticks
    remote::Instant at{};
    const remote::TickStart* start = nullptr;
};

ShownRun shown_run(const remote::RemoteRun& r) {
    if (r.predicted)
        return {&*r.predicted, static_cast<double>(r.predicted_position), r.predicted_anchor,
                &r.predicted_previous};
    return {&r.run, r.position, r.anchor, &r.previous};
}

Pose pose_of(const remote::TickStart& start) {
    return {{start.position.x.to_f64(), start.position.y.to_f64(), start.position.z.to_f64()},
            {start.orientation.x.to_f64(), start.orientation.y.to_f64(), start.orientation.z.to_f64(),
             start.orientation.w.to_f64()}};
}

// The hue a remote car's body takes when its style leaves the colour open,
// as the session's looks keep colours (0xAABBGGRR).
std::uint32_t hue_word(game::wire::PlayerId id) {
    const car::car_mesh::Color c = car::car_mesh::remote_hue(id);
    return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.b) << 16) | 0xFF000000u;
}

// The room's relay makes a remote player with its run; the car is built the
// first frame it is drawn, in the look the room lists for its driver. A
// driver the room has not listed yet waits for the listing.
void keep_car(const Session& s, kelvane_impl::scene::Scene& scene, const CarLooks& looks, PlayerId id,
              RemotePlayer& player) {
    if (player.car) return;
    if (!s.drawing.car_look) return;
    const game::wire::PlayerId driver{static_cast<std::uint32_t>(id)};
    const game::wire::messages::PlayerInfo* info = looks.room.player(driver);
    if (!info) return;
    CarNodes car{car::car_mesh::build_remote_car(scene, looks.params, *s.drawing.car_look, driver,
                                                 info->style, info->name, info->flag),
                 {},
                 CarAppearance{hue_word(driver), info->name, {}, info->flag, info->style},
                 false};
    car.root = car.mesh.root;
    player.car = std::move(car);
    player.fade.reset();
}

// Its own dust, smoke and marks, once the car is shown on a loaded track.
void keep_effects(const Session& s, kelvane_impl::scene::Scene& scene, const CarLooks& looks,
                  RemotePlayer& player) {
    if (player.effects || !s.drawing.map_nodes || !s.drawing.car_look || !looks.own) return;
    // The player's tread style marks every car's tracks.
    const auto tread = static_cast<std::uint32_t>(mesh_appearance(*looks.own).tread);
    player.effects = effects::wheel_effects::WheelEffects::new_in(
        scene, {s.drawing.map_nodes->sun.direction, glm::vec3(1.0f)}, tread);
}

}  // namespace

float remote_fade(float distance) {
    if (distance <= 3.25f) return 0.35f * std::clamp((distance - 1.25f) * 0.5f, 0.0f, 1.0f);
    return std::min(1.0f, (distance - 3.25f) * 0.65f / 16.75f + 0.35f);
}

bool fade_due(std::optional<float> last, float next) {
    if (!last) return true;
    return std::abs(next - *last) > 0.01f || ((*last >= 1.0f) != (next >= 1.0f));
}

float remote_share(double recorded, double seconds_since, std::uint32_t rate, std::uint64_t run_ticks) {
    const double tick_s = 0.005 / static_cast<double>(rate == 0 ? 1 : rate);
    const double drawn = std::max(recorded + seconds_since / tick_s, 0.0);
    return static_cast<float>(std::clamp(drawn - static_cast<double>(run_ticks), 0.0, 1.0));
}

std::optional<float> correction_share(double seconds_since) {
    const double e = seconds_since / CORRECTION_S;
    if (e >= 1.0) return std::nullopt;
    const float f = static_cast<float>(std::max(e, 0.0));
    return f * f * (3.0f - 2.0f * f);
}

std::optional<std::uint64_t> remote_lead(const Session& s, const game::wire::messages::Standings* standings,
                                         bool watching_replay, std::uint32_t rate, PlayerId id) {
    if (!s.room.net || s.backdrop.on || watching_replay || !room_race_live(s.room)) return std::nullopt;
    std::uint32_t theirs = 0;
    if (standings)
        for (const auto& row : standings->rows)
            if (row.player.value == id) theirs = row.ping_ms;
    return remote::prediction_lead(s.room.net->ping_ms(), theirs, rate);
}

remote::LeadOf remote_lead_of(const Session& s, const game::wire::messages::Standings* standings,
                              bool watching_replay, std::uint32_t rate) {
    return [&s, standings, watching_replay, rate](PlayerId id) {
        return remote_lead(s, standings, watching_replay, rate, id);
    };
}

void place_remote_cars(Session& s, kelvane_impl::scene::Scene& scene, const CarLooks& looks,
                       std::uint32_t rate, glm::vec3 player_at, remote::Instant now,
                       const car::car_mesh::FrameView& view) {
    for (auto& [id, player] : s.room.remotes) {
        if (!player.run) continue;
        remote::RemoteRun& r = *player.run;
        const ShownRun shown = shown_run(r);
        const game::race::RunState& run = *shown.run;

        // Between the shown run's last two ticks, as far as network time has gone.
        const float g = remote_share(shown.recorded, seconds_between(shown.at, now), rate, run.ticks);
        const car::car_mesh::CarPose state = car::car_mesh::car_pose(run.car, looks.params);
        car::car_mesh::CarPose drawn =
            blend_pose(tick_start_pose(pose_of(*shown.start), state.wheels), state, g);

        // A rebuilt prediction moves the car: it eases over from where it was drawn.
        if (r.rebuilt_at) {
            if (const std::optional<float> share = correction_share(seconds_between(*r.rebuilt_at, now))) {
                drawn.position = (1.0f - *share) * r.rebuilt_pose.position + *share * drawn.position;
                drawn.orientation = glm::slerp(r.rebuilt_pose.orientation, drawn.orientation, *share);
            } else {
                r.rebuilt_at.reset();
            }
        }
        r.drawn = remote::DrawnPose{drawn.position, drawn.orientation};
        player.drawn = camera::Focus{drawn.position, drawn.orientation, vec_of(run.car.velocity)};

        keep_car(s, scene, looks, id, player);
        if (!player.car || !scene.graph.is_valid_handle(player.car->root)) continue;
        car::car_mesh::CarNodes& nodes = player.car->mesh;
        nodes.apply(scene.graph, drawn, run.car, g, view);
        show_gauges(scene.graph, nodes, run, looks.speed_unit, view.look_clock, false);

        // Clear beside the player's car, so that neither hides the other.
        const float fade = remote_fade(glm::length(drawn.position - player_at));
        if (fade_due(player.fade, fade)) {
            player.fade = fade;
            nodes.set_fade(scene.graph, fade);
        }
        keep_effects(s, scene, looks, player);
    }
}

std::optional<camera::Focus> spectated(const Session& s) {
    if (!s.room.watched) return std::nullopt;
    const auto found = s.room.remotes.find(*s.room.watched);
    if (found == s.room.remotes.end() || !found->second.run || !found->second.drawn) return std::nullopt;
    return found->second.drawn;
}

EngineVoices engine_voices(const Session& s, glm::vec3 listener) {
    EngineVoices voices{};
    for (const auto& [id, player] : s.room.remotes) {
        if (!player.run || !player.drawn) continue;
        const float gain = client::audio::nearness(glm::length(player.drawn->position - listener));
        if (!(gain > 0.0f)) continue;
        const game::race::RunState& run = player.run->predicted ? *player.run->predicted : player.run->run;
        const EngineVoice heard{
            static_cast<float>(run.car.engine.omega.to_f64() * client::audio::rpm_per_rad_s), gain};
        // Kept loudest first; a quieter one than the three heard is left out.
        for (std::size_t slot = 0; slot < voices.size(); ++slot) {
            if (!(heard.gain > voices[slot].gain)) continue;
            std::move_backward(voices.begin() + static_cast<std::ptrdiff_t>(slot), voices.end() - 1,
                               voices.end());
            voices[slot] = heard;
            break;
        }
    }
    return voices;
}

void sound_remote_engines(client::audio::AudioOutput* audio, const Session& s, glm::vec3 listener) {
    if (!audio) return;
    const EngineVoices voices = engine_voices(s, listener);
    audio->write_params([&](client::audio::AudioParams& heard) {
        for (std::size_t slot = 0; slot < voices.size(); ++slot) {
            heard.remote_rpm[slot] = voices[slot].rpm;
            heard.remote_near[slot] = voices[slot].gain;
        }
    });
}

bool restyle_due(const Session& s, PlayerId driver, const game::wire::messages::PlayerInfo* info) {
    if (!info) return false;
    const auto found = s.room.remotes.find(driver);
    if (found == s.room.remotes.end()) return false;
    const std::optional<CarNodes>& car = found->second.car;
    return car && car->appearance.car_style != info->style;
}

void drop_remote_car(Session& s, PlayerId driver, kelvane_impl::scene::graph::Graph& graph) {
    const auto found = s.room.remotes.find(driver);
    if (found == s.room.remotes.end() || !found->second.car) return;
    RemotePlayer& player = found->second;
    player.car->remove(graph);
    player.car.reset();
    player.fade.reset();
}

}  // namespace client::session::frame
