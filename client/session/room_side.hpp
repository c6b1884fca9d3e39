#pragma once
// The session's side of a room: the link to the room server, what the room
// told of itself and its drivers, and what the player's run has sent it.
// `Session` holds one in `room`, made with the session: a room session's
// gets the link and the moment it was made, and solo and for the backdrop
// `net` stays none. It goes with its session; the remote cars' scene nodes
// are taken out by `Game::leave` or `move_to_room`, never by dropping the
// record.
//
// What the input and the game send over the link (a chat line, the team
// switch, the round-trip report) and the room's acceptance go through the
// hooks below; the session's own steps (the handshake, the run's inputs)
// write on the link where they are taken.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/effects/wheel_effects/nodes.hpp"
#include "client/net/network_client.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/shown_cars/shown_cars.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/shown_text.hpp"
#include "game/pilot/line.hpp"
#include "game/race/race_time.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/car_progress.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_message.hpp"

namespace kelvane_impl::scene {
class Scene;
}

namespace client::session {

using PlayerId = std::uint64_t;

struct Session;

// A remote driver's car: its run once the first relayed chunk of it
// arrived, its nodes and the look they were built from.
struct RemotePlayer {
    std::string name;
    std::optional<remote::RemoteRun> run;
    std::optional<CarNodes> car;
    std::optional<CarNodes> second_car;  // a second node of the car, when built with one
    std::optional<std::string> style;    // the look the nodes wear
    // The car's dust, smoke and marks, made the first frame it is shown;
    // emptied when the driver starts a new run.
    std::optional<effects::wheel_effects::WheelEffects> effects;
    // Where the car was drawn last and how fast its run went: the camera
    // follows it when the player watches this driver, its engine is heard
    // from there. None before its first drawn frame.
    std::optional<camera::Focus> drawn;
    std::optional<float> fade;  // the fade last written on its nodes
};

// The round-trip time is reported to the room this often, in seconds of
// the client's clock.
inline constexpr double PING_REPORT_S = 3.0;

struct RoomSide {
    std::optional<client::net::NetworkClient> net;  // none solo and for the backdrop
    std::vector<std::string> players;
    std::optional<std::pair<game::wire::messages::RoomState, game::race::GameMs>> room_state;
    common::ShownText room_note;  // the room state's line for its drivers, as shown
    std::optional<std::string> status;
    std::optional<PlayerId> watched;
    std::map<PlayerId, RemotePlayer> remotes;

    std::optional<PlayerId> own_id;
    std::uint32_t room_number = 0;
    std::uint32_t room_track_kind = 0;
    std::optional<std::uint32_t> my_race;
    // The remote cars shown, and the list last sent to the server (none since
    // the session began or the last room move).
    shown_cars::ShownCars shown_ids;
    std::optional<std::vector<std::uint32_t>> shown_sent;
    // The line beside a room's map, which measures each car's way round the
    // track; none solo and where the track ships none.
    std::optional<game::pilot::Line> racing_line;
    double follow_checked_at = -1.0e9;
    std::uint64_t line_hint = 0;
    const game::track::Track* reported_track = nullptr;  // the track the room was told is loaded
    float connect_resend_in = 0.25f;                     // s
    // The `Connect` the room was sent, repeated as it was until the room
    // answers: the name the room has the driver as is this one's, even when
    // a sign-in renames the driver meanwhile.
    std::optional<game::wire::messages::ClientMessage::Connect> connect_sent;
    double last_ping_at = 0.0;
    std::chrono::steady_clock::time_point created_at = std::chrono::steady_clock::now();
    bool verification_failed = false;
    // What the room server told of the room's race: each remote car's
    // progress, the player's last finish there and best verified time.
    std::map<std::uint32_t, game::wire::messages::CarProgress> car_progress;  // by player id
    std::optional<game::wire::messages::server::Finished> own_finish;
    std::optional<game::race::RaceTime> own_best_confirmed;

    // The one status under which the player's run goes on.
    bool waiting_on_finish() const;

    // The room took the player in as driver `id`.
    void take_acceptance(PlayerId id) { own_id = id; }

    // One chat line, sent reliably when a link is open.
    void send_chat(const std::string& text);

    // The player asks the room to put them in the other team, when a link
    // is open.
    void switch_team();

    // Every `PING_REPORT_S` of the client's clock `now` the link's round
    // trip goes to the room; the clock moves on without a link too.
    void report_round_trip(double now);

    // The connection was moved to room `room` of the same server: nothing
    // of the old room's racing stays. Its remote cars leave `scene` (none
    // before the game scene is made, when no car can have been built), and
    // its room state, race, progress and shown cars are forgotten, so that
    // the new room's are taken afresh. (The player's own run's room close
    // belongs to the run and is forgotten by the caller.)
    void move_to_room(std::uint32_t room, kelvane_impl::scene::Scene* scene);
};

// The room side of `session`; none without a session.
const RoomSide* room_of(const std::optional<Session>& session);
RoomSide* room_of(std::optional<Session>& session);

}  // namespace client::session
