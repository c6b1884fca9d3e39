#pragma once
// The play state of one track: everything that exists only while the player
// is on a track, solo, in a room, or behind the menu as the backdrop. `Game`
// holds at most one in `session`; it is made empty, filled while the track
// loads, and dropped whole when the player leaves or another track starts.
//
// A plain record: the behaviour is in `Game`'s session operations. Scene
// nodes that the car records name are taken out of the scene by `Game::leave`,
// never by dropping the record. What one component keeps of the session is
// that component's record (`notices`, `board`, `effects`); what is the one
// run's alone is `this_run`, made anew at each run's start.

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
#include "client/session/backdrop_side.hpp"
#include "client/session/board.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/camera_mode.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/content_links.hpp"
#include "client/session/effects.hpp"
#include "client/session/frame/grid_preview.hpp"
#include "client/session/frame/tick_effects.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/ghosts.hpp"
#include "client/session/map_load.hpp"
#include "client/session/notices.hpp"
#include "client/session/own_run.hpp"
#include "client/session/pose.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/room_side.hpp"
#include "client/session/shown_cars/shown_cars.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/session/this_run.hpp"
#include "client/session/track_drawing.hpp"
#include "client/session/track_identity.hpp"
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

using RaceTime = game::race::RaceTime;

struct Session {
    // ---- released first, in this order ----
    RoomSide room;  // the room link first of all, then its other records where they stood
    // Which track is played, what is known of it (released in parts below).
    TrackIdentity identity;
    std::shared_ptr<const game::track::Track> track;
    TrackDrawing drawing;  // the track's nodes, looks and camera
    std::optional<game::race::RunState> run;
    OwnRun own;       // what goes with `run`: its inputs, the car's nodes and poses
    Effects effects;  // the car's wheel effects, the water rings, the track's effects and air
    Notices notices;
    ThisRun this_run;  // the run from the start line: its inputs, countdown, end
    Board board;
    // The recording raced, its run and its car; and the menu backdrop's
    // drive, when the session is the one behind the menu.
    Ghosts ghosts;
    BackdropSide backdrop;

    Session() = default;
    explicit Session(std::optional<client::net::NetworkClient> link,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        room.net = std::move(link);
        room.created_at = now;
    }
    Session(Session&&) = default;
    Session& operator=(Session&&) = default;
    // Releases what it owns in the order it was declared, not in reverse.
    ~Session();
};

// The run whose car the HUD shows: the backdrop's drive while it has one,
// else the player's; none before the player's run starts.
const game::race::RunState* shown_run(const Session& session);
// The same of the player's run `run` (none before it starts) and the backdrop's drive.
const game::race::RunState* shown_run(const game::race::RunState* run, const BackdropSide& backdrop);
// The built model of that run's car; none while it is not built.
const CarNodes* shown_car(const Session& session);
const CarNodes* shown_car(const game::race::RunState* run, const BackdropSide& backdrop, const OwnRun& own);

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
