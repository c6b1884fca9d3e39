#include "client/audio/ambience/game_ambience.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "client/app/game.hpp"
#include "client/app/mix_levels.hpp"
#include "client/audio/ambience/surroundings.hpp"
#include "client/scenario/audio_facts.hpp"

namespace client::audio::ambience {

namespace {

float eased(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// The source key of a row as the scenario's notes name it: "life/gull".
std::string heard_name(const tables::SourceRow& row) {
    std::string name = row.source;
    std::replace(name.begin(), name.end(), ':', '/');
    return name;
}

}  // namespace

TrackScene track_scene(const velarkin_client::Game& game, const kelvane_impl::scene::SceneContainer& scenes) {
    const auto& session = game.session;
    if (!session || !session->map_nodes || !game.scene) return {};
    return {.nodes = &*session->map_nodes,
            .graph = &scenes[*game.scene].graph,
            .track = session->track.get(),
            .run = session->run ? &*session->run : nullptr};
}

Listener listener_of(const velarkin_client::Game& game) {
    const auto& chase = game.chase_camera;
    return {{chase.eye.x, chase.eye.y, chase.eye.z}, {chase.heading.x, chase.heading.y, chase.heading.z}};
}

float stadium_nearness(const std::array<float, 3>& camera,
                       const std::optional<client::StadiumOutline>& stadium, const SoundTune& tune) {
    if (!stadium) return 0.0f;
    const float open = std::max(tune.ambience_stadium_open_m, 1.0f);
    const float dx = std::max({stadium->min_x - camera[0], 0.0f, camera[0] - stadium->max_x});
    const float dz = std::max({stadium->min_z - camera[2], 0.0f, camera[2] - stadium->max_z});
    const float outside = std::sqrt(dx * dx + dz * dz);
    const float above = camera[1] - (stadium->top + tune.ambience_stadium_top_m);
    const float rim = std::clamp((outside - tune.ambience_stadium_rim_m) / open, 0.0f, 1.0f);
    const float high = std::clamp(above / open, 0.0f, 1.0f);
    return (1.0f - eased(rim)) * (1.0f - eased(high));
}

void hear_ambience(velarkin_client::Game& game, const kelvane_impl::scene::SceneContainer& scenes, float dt) {
    auto& amb = game.ambience;
    const AmbienceLink* link = nullptr;
    if (game.audio_output)
        link = &game.audio_output->ambience_link();
    else if (amb.own)
        link = &amb.own->first;
    if (link) link->release_spent();

    const Listener listener = listener_of(game);
    const Surroundings around = surroundings(track_scene(game, scenes), listener);
    const auto cues = hear(amb.state, around, listener, link, game.sound_tune);
    // The stadium's nearness reaches the audio output with the step's other
    // levels; the held mix takes the same value.
    const auto gains = client::app::mix_gains(client::app::gain_facts(game));
    const auto hand_off = client::app::hand_off_of(game, gains);
    const float stadium = hand_off.stadium_nearness;
    if (game.audio_output) {
        const auto& shared = game.audio_output->params();
        const std::lock_guard lock(shared->mutex);
        shared->params.ambience_scene = cues;
        return;
    }

    std::optional<scenario::AmbienceBlock> block;
    if (amb.own) {
        AmbienceMix& mix = amb.own->second;
        mix.duck = game.voice.own && game.voice.own->second.ducking() ? 1.0f : 0.0f;
        mix.begin_block(cues, game.sound_tune, hand_off.ambience_level, stadium);
        const std::uint32_t n = client::app::held_frames(dt);
        double energy = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Frame f = mix.frame();
            energy += (static_cast<double>(f.left) * f.left + static_cast<double>(f.right) * f.right) / 2.0;
        }
        block = scenario::AmbienceBlock{.energy = energy,
                                        .frames = n,
                                        .ducking = mix.duck_env(),
                                        .shut_in = mix.stadium(),
                                        .bed = std::nullopt,
                                        .sources = {}};
        if (amb.state.sent) block->bed = scenario::AmbienceBed{*amb.state.sent, amb.state.bed_rows};
        for (const auto& cue : cues)
            if (cue.row != 0xFFFF)
                block->sources.push_back({heard_name(amb.state.tables->sources[cue.row]), cue.gain});
    }
    if (game.scenario) {
        const bool voice_busy = game.voice.own && game.voice.own->second.ducking();
        scenario::note_ambience(game.scenario->facts.ambience,
                                {.dt = dt,
                                 .playing = game.state == velarkin_client::GameState::Playing,
                                 .voice_busy = voice_busy,
                                 .in_stadium = stadium > 0.5f,
                                 .engine = {game.settings.master_volume, game.settings.engine_volume},
                                 .block = std::move(block)});
    }
}

}  // namespace client::audio::ambience
