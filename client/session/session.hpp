#pragma once
// The play state of one track: everything that exists only while the player
// is on a track, solo, in a room, or behind the menu as the backdrop. `Game`
// holds at most one in `session`; it is made empty, filled while the track
// loads, and dropped whole when the player leaves or another track starts.
//
// A plain record: the behaviour is in `Game`'s session operations. Scene
// nodes that the car records name are taken out of the scene by `Game::leave`,
// never by dropping the record.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/effects/wheel_effects/nodes.hpp"
#include "client/net/account_ticket.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/air.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/camera_mode.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/content_links.hpp"
#include "client/session/frame/grid_preview.hpp"
#include "client/session/frame/tick_effects.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/map_load.hpp"
#include "client/session/own_run.hpp"
#include "client/session/pose.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/shown_cars/shown_cars.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/session/track_drawing.hpp"
#include "client/session/track_identity.hpp"
#include "common/shown_text.hpp"
#include "game/pilot/line.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/board_row.hpp"
#include "game/wire/messages/car_progress.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/messages/state_hash.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/resource/model/model.hpp"

namespace client::session {

using PlayerId = std::uint64_t;
using RaceTime = game::race::RaceTime;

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

struct Session;

// The recording raced beside the player's run: a run of its own, stepped
// with the recorded inputs at its own tick, idle once they have ended.
struct GhostRun {
    game::race::RunState run;
    std::optional<RaceTime> finish;
    std::vector<game::wire::WireInput> inputs;
    std::optional<std::string> name;
    std::uint8_t source = 3;

    // The session's recording to race, brought up to `tick` of a run just
    // started; none when the session has nothing to race.
    static std::optional<GhostRun> start(const Session& session, const game::sim::car::CarParams& params,
                                         const game::track::Track& track, std::uint64_t tick);
};

// Where the raced recording comes from.
inline constexpr std::uint8_t GHOST_OWN_BEST = 0;
inline constexpr std::uint8_t GHOST_RECORD = 1;
inline constexpr std::uint8_t GHOST_SHIPPED = 2;
inline constexpr std::uint8_t GHOST_NONE = 3;

// What the ghost's nodes were built to wear: the ghost's kind (its
// recording's source) and the driver whose look it is.
struct GhostWorn {
    std::uint8_t kind = GHOST_NONE;
    std::optional<KeptDriver> driver;
};

// A medal choice: 1 bronze, 2 silver, 3 gold, 4 author; 5 for none.
inline constexpr std::uint8_t NO_MEDAL = 5;

struct Session {
    // ---- released first, in this order ----
    std::optional<client::net::NetworkClient> net;  // none solo and for the backdrop
    // Which track is played, what is known of it (released in parts below).
    TrackIdentity identity;
    std::vector<std::string> players;
    std::optional<std::pair<game::wire::messages::RoomState, std::uint64_t>> room_state;
    common::ShownText room_note;  // the room state's line for its drivers, as shown
    std::optional<std::string> status;
    std::optional<PlayerId> watched;
    std::shared_ptr<const game::track::Track> track;
    TrackDrawing drawing;          // the track's nodes, looks and camera
    std::optional<AirRecord> air;  // the track's air specks; none when its air is clear
    std::optional<game::race::RunState> run;
    OwnRun own;  // what goes with `run`: its inputs, the car's nodes and poses
    // The player's car's dust, smoke and marks; its nodes leave with the car's.
    std::optional<effects::wheel_effects::WheelEffects> wheel_effects;
    effects::wheel_effects::Carriers carriers;  // the movers' poses at the drawn frame
    std::map<PlayerId, RemotePlayer> remotes;
    std::string notice;
    std::string split_text;
    std::optional<frame::GridPreview> grid_preview;  // the engine revved while the run waits at the start
    std::optional<std::vector<game::wire::WireInput>> best_inputs;  // of the recording raced
    std::optional<std::vector<std::optional<RaceTime>>> ghost_splits;
    std::string race_against;
    std::optional<GhostRun> ghost;
    std::optional<CarNodes> ghost_car;
    std::optional<KeptDriver> ghost_driver;  // the record holder whose look the ghost wears
    std::optional<GhostWorn> ghost_worn;     // none until the ghost's nodes were first built
    std::optional<std::string> ghost_name;
    std::optional<std::vector<game::wire::WireInput>> backdrop_inputs;
    std::optional<game::race::RunState> backdrop_run;
    std::optional<CarNodes> backdrop_car;
    std::optional<KeptDriver> backdrop_driver;   // the record holder whose look the backdrop car wears
    std::optional<CarAppearance> backdrop_look;  // the look the backdrop car's nodes were built with

    // ---- plain values ----
    bool backdrop = false;
    bool backdrop_unrecorded = false;   // the backdrop shows its track without a car
    bool backdrop_ghost_asked = false;  // the record run of the backdrop's track was asked for

    std::optional<PlayerId> own_id;
    std::uint32_t room_number = 0;
    std::uint32_t room_track_kind = 0;
    std::optional<std::uint32_t> my_race;
    std::uint32_t acked_inputs = 0;
    std::uint32_t first_unsent = 0;
    std::uint64_t resend_at = 0;
    std::uint32_t own_progress = 0;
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
    // progress, the player's last finish there and best verified time, and
    // the room's board of times for the session's track.
    std::map<std::uint32_t, game::wire::messages::CarProgress> car_progress;  // by player id
    std::optional<game::wire::messages::server::Finished> own_finish;
    std::optional<RaceTime> own_best_confirmed;
    std::vector<std::pair<std::string, RaceTime>> board_rows;  // driver and time, in the board's order
    bool board_taken = false;

    std::optional<RaceTime> ghost_time;
    std::uint8_t ghost_source = GHOST_NONE;
    std::uint8_t race_against_medal = NO_MEDAL;
    bool ghost_always = false;
    std::optional<std::uint64_t> backdrop_end_tick;
    Pose ghost_pose;  // the ghost car at the start of the last tick
    // The ghost car as this frame drew it, and its opacity; none while not drawn.
    std::optional<std::pair<car::car_mesh::CarPose, float>> ghost_drawn;
    Pose backdrop_pose;  // the backdrop car likewise

    double notice_until = 0.0;
    std::optional<std::array<std::uint8_t, 4>> notice_color;
    // A notice given before the track is there to show it over, and its
    // seconds: it shows once play begins.
    std::optional<std::pair<std::string, double>> play_notice;
    std::int8_t split_sign = 2;
    double split_until = 0.0;
    double countdown_until = 0.0;
    bool counting_down = false;
    // A room run's start hold from the grid, while it lasts: frames too slow
    // for `now` to keep real time are made up on it, so that the run still
    // starts at the room's green light.
    std::optional<spectate::RoomHold> room_hold;
    // The player's wheels against the water, and the rings this frame's
    // ticks made for the water to draw (emptied as each frame begins).
    frame::WaterWatch water_watch;
    std::vector<frame::WaterRing> water_rings;
    frame::TrackEffects track_effects;  // the ticks' bumper hits and the pieces' sound watchers
    bool room_countdown = false;
    std::uint64_t countdown_shown = 0;
    std::optional<bool> chat_shown;

    Session() = default;
    explicit Session(std::optional<client::net::NetworkClient> link,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now())
        : net(std::move(link)), created_at(now) {}
    Session(Session&&) = default;
    Session& operator=(Session&&) = default;
    // Releases what it owns in the order it was declared, not in reverse.
    ~Session();

    // The one status under which the player's run goes on.
    bool waiting_on_finish() const;

    // The connection was moved to room `room` of the same server: nothing
    // of the old room's racing stays. Its remote cars leave `scene` (none
    // before the game scene is made, when no car can have been built), and
    // its room state, race, progress and shown cars are forgotten, so that
    // the new room's are taken afresh.
    void move_to_room(std::uint32_t room, kelvane_impl::scene::Scene* scene);
};

// None for a name that is not one of the five.
std::optional<CameraMode> camera_mode_named(std::string_view name);

// A bright colour of a hue picked by mixing `x`, 0xAABBGGRR: saturation
// 0.75, value 0.9.
std::uint32_t hue_color(std::uint32_t x);

// The colour of a driver known only by name: the hue its name's hash picks.
std::uint32_t name_hue(std::string_view name);

// The local car's marker colour for a room id, 0xAABBGGRR.
std::uint32_t marker_color(std::uint32_t id);

// The look of a kept driver's car: its style (the stock one when it has
// none) in the colour its name hashes to.
CarAppearance kept_appearance(const KeptDriver& driver);

// The room phases whose run starts with the room's longer countdown.
bool counts_down_in_room(game::wire::messages::RoomPhase phase);

// Takes a board of times: kept (driver and time, in order) only when it is
// the board of the session's track, named byte for byte; dropped otherwise.
void take_board(Session& session, std::string_view track, std::vector<game::wire::messages::BoardRow> rows);

}  // namespace client::session
