#pragma once
// The update step's sound as the game meets it: the facts `GameAudio`'s
// hooks read of the records above the audio folder, gathered once before
// the first of them, and what the hooks answer passed on to the HUD's
// records, the session's countdown and the scenario's notes.
//
//   const audio::SoundFacts heard = sound_facts(state, now, session::view_of(session), ...);
//   note_music(scenario, heard, frame_records, dt, sound.update(heard, dt));
//   note_greeting(scenario, now, sound.greet(heard));
//   put_countdown(&session->countdown, sound.announce(heard, now_ms));
//   pass_on(hud_records, scenario, heard, settings, dt, sound.step_held_mixes(heard, dt));

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/app/game_fwd.hpp"
#include "client/audio/game_audio.hpp"
#include "client/menu/neighbour_status.hpp"
#include "client/session/session_view.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace game::track {
struct Track;
}
namespace client::session {
struct Countdown;
struct TrackIdentity;
struct Board;
struct RoomSide;
}  // namespace client::session
namespace client::session::camera {
struct CameraRecords;
}
namespace client::settings {
struct GameSettings;
}
namespace client::input {
struct WindowInput;
}
namespace client::scenario {
struct ScenarioRunner;
}
namespace client::hud {
struct HudRecords;
}

namespace client::app {

enum class GameState : std::uint8_t;
struct FrameRecords;
struct ClientConfig;

// The camera as the last drawn frame left it.
audio::ambience::Listener listener_of(const session::camera::CameraRecords& cameras);

// The running track as the session shows it in the game's scene: nothing
// without a session, its map nodes or the scene.
audio::ambience::TrackScene track_scene(const session::SessionView& session,
                                        const kelvane_impl::scene::SceneContainer& scenes,
                                        const std::optional<kelvane_impl::scene::SceneHandle>& scene);

// What the step's sound reads of the game, gathered before its first duty;
// `track` is `track_scene`'s.
audio::SoundFacts sound_facts(GameState state, double now, const session::SessionView& session,
                              const FrameRecords& frame, const session::camera::CameraRecords& cameras,
                              const settings::GameSettings& settings, const input::WindowInput& window,
                              const ClientConfig& config, bool scenario,
                              const ::client::menu::neighbours::AccountStatus& account,
                              audio::ambience::TrackScene track);

// A held music block under a scenario: what it played, and how the drive shaped it.
void note_music(std::optional<scenario::ScenarioRunner>& scenario, const audio::SoundFacts& heard,
                const FrameRecords& frame, float dt, const std::optional<audio::HeldMusic>& held);

// The greeting said, under a scenario.
void note_greeting(std::optional<scenario::ScenarioRunner>& scenario, double now,
                   const std::optional<audio::voice::Greeting>& said);

// The session's countdown (none without a session) as the announcer left it.
void put_countdown(session::Countdown* session_countdown,
                   const std::optional<audio::announcer::Countdown>& countdown);

// The line heard now to the HUD; the held voice and ambience mixes' step
// under a scenario.
void pass_on(hud::HudRecords& hud, std::optional<scenario::ScenarioRunner>& scenario,
             const audio::SoundFacts& heard, const settings::GameSettings& settings, float dt,
             audio::HeldStep&& held);

// What the finish line's list is made from, for a run finished in `time`:
// the track's medals and personal best before the run, the session's board
// (held only once one was taken), and the HUD's standings for a race mode.
audio::announcer::FinishFacts finish_facts(game::race::RaceTime time, const session::TrackIdentity& identity,
                                           const session::Board& board, const hud::HudRecords& hud);

// The session's records the finish line's lines are said from.
struct CrossedLine {
    const game::race::RunState& run;
    const session::TrackIdentity& identity;
    const session::Board& board;
    const session::RoomSide& room;
};
// The player's run crossed the line: the finish facts gathered from the
// session and the HUD's standings for `sound.crossed_line`, and
// the lines said noted under a scenario. Call before the run is offered to
// the records, so the personal best is still the one before it.
void voice_crossed_line(audio::GameAudio& sound, const CrossedLine& crossed, const hud::HudRecords& hud,
                        std::string_view player_name, std::optional<scenario::ScenarioRunner>& scenario,
                        double now);

}  // namespace client::app
