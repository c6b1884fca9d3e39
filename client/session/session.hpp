#pragma once
// The play state of one track: everything that exists only while the player
// is on a track, solo, in a room, or behind the menu as the backdrop. `Game`
// holds at most one in `session`; it is made empty, filled while the track
// loads, and dropped whole when the player leaves or another track starts.
//
// A plain record: the behaviour is in `Game`'s session operations. Scene
// nodes that the car records name are taken out of the scene by `Game::leave`,
// never by dropping the record. What one component keeps of the session is
// that component's record (`notices`, `countdown`, `board`, `effects`).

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

#include "client/net/account_ticket.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/board.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/camera_mode.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/content_links.hpp"
#include "client/session/countdown.hpp"
#include "client/session/effects.hpp"
#include "client/session/map_load.hpp"
#include "client/session/notices.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/shown_cars/shown_cars.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/shown_text.hpp"
#include "game/pilot/line.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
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

// The previous drawn pose of a car: body position and rotation.
struct Pose {
    std::array<double, 3> position{};
    std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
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
    std::string server_name;
    std::string track_path;
    std::string track_title;
    std::vector<std::string> players;
    std::optional<kelvane_impl::resource::model::ModelResource> pending_model;
    std::optional<std::pair<game::wire::messages::RoomState, std::uint64_t>> room_state;
    common::ShownText room_note;  // the room state's line for its drivers, as shown
    std::optional<std::string> status;
    std::optional<PlayerId> watched;
    std::shared_ptr<const game::track::Track> track;
    std::optional<scene::MapNodes> map_nodes;
    std::optional<MapExtras> map_extras;  // kept and dropped with `map_nodes`
    // The track's drawn surfaces as the load left them, against every frame's.
    std::optional<scene::surface_look::DrawnWatch> drawn;
    std::optional<CarLook> car_look;
    std::optional<game::race::RunState> run;
    std::vector<game::wire::WireInput> run_inputs;                // one per tick of the player's run
    std::vector<game::wire::messages::StateHash> pending_hashes;  // taken since the last batch
    std::optional<CarNodes> car_nodes;
    Effects effects;  // the car's wheel effects, the water rings, the track's effects and air
    std::map<PlayerId, RemotePlayer> remotes;
    Notices notices;
    Countdown countdown;
    Board board;
    std::vector<game::sim::bodies::BodyPose> body_poses;  // the loose bodies at the last tick's start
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
    std::optional<std::string> board_track;
    std::optional<std::pair<std::string, RaceTime>> watch_label;
    std::optional<camera::AerialView> aerial_view;  // the camera rig, made at each track load

    // ---- plain values ----
    std::optional<std::size_t> campaign_index;
    std::array<std::uint8_t, 32> track_hash{};  // the drive hash the session plays
    bool awaiting_download = false;
    std::optional<std::array<RaceTime, 4>> medals;  // author, gold, silver, bronze
    std::optional<RaceTime> personal_best;
    bool backdrop = false;
    bool backdrop_unrecorded = false;   // the backdrop shows its track without a car
    bool backdrop_ghost_asked = false;  // the record run of the backdrop's track was asked for
    bool pretty_mode = false;

    std::optional<PlayerId> own_id;
    std::uint32_t room_number = 0;
    std::uint32_t room_track_kind = 0;
    std::optional<std::uint32_t> my_race;
    std::uint32_t run_number = 0;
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

    std::optional<RaceTime> ghost_time;
    std::uint8_t ghost_source = GHOST_NONE;
    std::uint8_t race_against_medal = NO_MEDAL;
    bool ghost_always = false;
    std::optional<std::uint64_t> backdrop_end_tick;
    std::optional<RaceTime> race_closed_at;
    std::optional<double> finished_at;
    std::optional<std::uint32_t> saved_run;
    bool tuned = false;
    Pose car_pose;
    Pose ghost_pose;  // the ghost car at the start of the last tick
    // The ghost car as this frame drew it, and its opacity; none while not drawn.
    std::optional<std::pair<car::car_mesh::CarPose, float>> ghost_drawn;
    // The car the camera followed this frame as it was drawn: the player's,
    // the watched driver's or the backdrop's; none while no run is shown.
    std::optional<camera::Focus> followed;
    Pose backdrop_pose;  // the backdrop car likewise

    // A room run's start hold from the grid, while it lasts: frames too slow
    // for `now` to keep real time are made up on it, so that the run still
    // starts at the room's green light.
    std::optional<spectate::RoomHold> room_hold;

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

}  // namespace client::session
