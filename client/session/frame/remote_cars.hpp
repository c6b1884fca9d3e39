#pragma once
// The other drivers' cars in a drawn frame. Each remote run is shown where
// network time puts it: between its last two ticks by the share of a tick
// real time has moved past the run's recorded position, eased in over
// 0.12 s after the prediction it shows was rebuilt, and faded as it comes
// close to the player's car. The three loudest of their engines are heard.
//
//   step_remotes(s, params, now, rate, remote_lead_of(s, standings, replay, rate));  // the runs
//   place_remote_cars(s, scene, looks, rate, player_at, now, view);                    // their cars
//   sound_remote_engines(audio, s, listener);                                          // their voices

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/remote/session_remotes.hpp"
#include "client/session/session.hpp"
#include "game/wire/messages/standings.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::session::frame {

// How solid a remote car is drawn `distance` metres from the player's car:
// clear within 1.25 m, 0.35 at 3.25 m, whole from 20 m on.
float remote_fade(float distance);

// Whether a fade is worth writing over the last one: it moved by more than
// 0.01, or it reached whole or left it. The first is always written.
bool fade_due(std::optional<float> last, float next);

// The share of a tick past the shown run's last tick (`run_ticks`) at which
// its car is drawn: the run was at tick `recorded` (ticks) `seconds_since`
// ago (negative for a moment still to come), at the clock's `rate`; clamped
// to 0..1, so a car recorded ahead of its run is drawn on its state.
float remote_share(double recorded, double seconds_since, std::uint32_t rate, std::uint64_t run_ticks);

// How far a rebuilt prediction has eased the drawn car over from where it
// was drawn, `seconds_since` the rebuild (smooth over 0.12 s); none once
// the correction is over.
std::optional<float> correction_share(double seconds_since);

// The lead the frame gives a remote driver's run so that the drawn car is
// its prediction: only while a room race is live (a cup or ranked room on
// the grid, racing or in its results) and the player drives (no replay is
// watched), from the least of this client's round trips and the driver's
// in the room's `standings` (none yet: nothing known of theirs), at the
// clock's `rate`.
std::optional<std::uint64_t> remote_lead(const Session& session,
                                         const game::wire::messages::Standings* standings,
                                         bool watching_replay, std::uint32_t rate, PlayerId id);
// The same for every driver, reading the session and the standings as they
// stand when asked.
remote::LeadOf remote_lead_of(const Session& session, const game::wire::messages::Standings* standings,
                              bool watching_replay, std::uint32_t rate);

// The session's remote cars placed for the frame at the monotonic instant
// `now` of a clock at `rate`: built in the look the room lists for their
// driver, interpolated, eased, faded against the player's drawn position,
// with their gauges and, once shown, their own wheel effects. The drawn pose
// is kept on each remote player for the camera and the engines.
void place_remote_cars(Session& session, kelvane_impl::scene::Scene& scene, const CarLooks& looks,
                       std::uint32_t rate, glm::vec3 player_at, remote::Instant now,
                       const car::car_mesh::FrameView& view);

// The car the camera follows while the player watches a remote driver with
// a drawn car; none otherwise.
std::optional<camera::Focus> spectated(const Session& session);

// A remote engine as the listener hears it.
struct EngineVoice {
    float rpm = 0.0f;
    float gain = 0.0f;  // 0..1
    bool operator==(const EngineVoice&) const = default;
};
using EngineVoices = std::array<EngineVoice, 3>;

// The three loudest remote engines heard from `listener`, loudest first
// (empty slots silent): whole within 8 m, nothing from 90 m on. Only cars
// drawn at least once are heard.
EngineVoices engine_voices(const Session& session, glm::vec3 listener);

// The voices into the shared audio parameters of `audio`; nothing without it.
void sound_remote_engines(client::audio::AudioOutput* audio, const Session& session, glm::vec3 listener);

// Whether a remote driver's car is to be built again in the look the room
// now lists for them (`info`, none when the room does not list the driver):
// not for a car whose nodes are still to be made, which takes the listed
// look when it first shows, nor for one that already wears the style.
bool restyle_due(const Session& session, PlayerId driver, const game::wire::messages::PlayerInfo* info);
// The driver's car nodes leave `graph`, and the next frame builds the car
// anew; the run stays.
void drop_remote_car(Session& session, PlayerId driver, kelvane_impl::scene::graph::Graph& graph);

}  // namespace client::session::frame
