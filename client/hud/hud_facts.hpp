#pragma once
// What the HUD reads of the folders above it for one update, as plain
// values: the app state, the window and the input in use, and while a run
// is on the lines' values taken from the session, the room, the menus, the
// input and the tuning. The game gathers them afresh each update
// (app/hud_in_game.hpp); `HudRecords::update` fills and places the lines
// from them and from the HUD's own records. A new line that needs a value
// the HUD does not have yet takes a field here.
//
// Pointers point into the game's records for the update they were gathered
// for and are not kept.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "client/hud/chat_line.hpp"
#include "client/hud/menu_look.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/side_lines.hpp"
#include "client/settings/game_settings.hpp"
#include "game/race/race_time.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/player_id.hpp"

namespace client::hud {

// What the app state shows: the loading text (handshaking or loading), the
// main menu's page, or the race.
enum class HudScreen : std::uint8_t { Loading, Menu, Playing };

// The camera as the hint reads it: none before the track's rig exists.
enum class CameraHint : std::uint8_t { None, Car, Aerial, Free };

// The main menu's page and its status line.
struct MenuFacts {
    // The page as it looks now; asked only while the HUD shows it, since
    // looking settles the page's width.
    std::function<MenuLook()> look;
    bool curtain = false;  // no track is shown behind the menu
    common::OwnText status;
    std::uint8_t page = 0;       // the screen, as the log's once-per-page mark
    std::string_view page_name;  // the screen's name, for the log
};

// The room as the race lines read it.
struct RoomFacts {
    bool spectating = false;    // the room puts a status over the run
    bool room_race = false;     // a racing room on its grid, in its race or its results
    bool room_results = false;  // the room shows its results
    bool start_armed = true;    // the player's start is the room's current race
    bool online = false;        // the session has a link to a room
    std::uint8_t mode = 0;      // the room link's mode
    const game::wire::messages::RoomState* state = nullptr;
    common::ShownText state_note;    // the room state's line for its drivers
    std::uint64_t state_age_ms = 0;  // since the room state came
    const std::deque<ChatLine>* chat = nullptr;
    // The circuit of the day, when the room runs one: its tracks and the
    // folder of the track on now.
    const std::vector<common::ShownText>* circuit = nullptr;
    std::string circuit_current;
    // The spectator's line, while spectating.
    common::OwnText spectate;
    std::optional<game::wire::PlayerId> own;
};

// The race of the session as its lines read it.
struct RaceFacts {
    const game::race::RunState* run = nullptr;    // the player's run
    const game::race::RunState* shown = nullptr;  // the car on show: the backdrop's when one drives
    const game::track::Track* track = nullptr;
    std::uint32_t run_number = 0;
    TachRange tach;  // the shown car's engine and shift guide
    float steer_lock = 1.0f;
    float throttle_cap = 1.0f;
    bool verification_failed = false;
    std::optional<std::array<game::race::RaceTime, 4>> medals;
    std::optional<game::race::RaceTime> personal_best;
    bool waiting_on_finish = false;
    // A watched replay: its assists and whose run it is.
    bool watching = false;
    std::span<const game::race::AssistChange> assists;
    // The watched driver's name is the site's, the title the track files':
    // each reaches the HUD as its cut.
    std::optional<std::pair<common::OwnText, game::race::RaceTime>> watch_label;
    common::OwnText track_title;
    CameraHint camera = CameraHint::None;
    bool next_track = false;  // the key would take the player to the next track
    // The notice while it is due, in its colour when it has one.
    std::optional<common::OwnText> notice;
    std::optional<std::array<std::uint8_t, 4>> notice_color;
    // The room server's own notice while it is due.
    std::optional<common::ShownText> server_notice;
    // The split while it is due, its sign 1 slower, −1 faster, else plain.
    std::optional<common::OwnText> split;
    std::int8_t split_sign = 2;
    std::optional<bool> chat_override;  // the session's own say on showing chat
    std::optional<common::OwnText> chat_draft;
    std::uint32_t physics_changed = 0;
    std::uint32_t sound_changed = 0;
    bool tuned = false;
    // The finish menu's page while it is up, as it looks with the input in use.
    std::optional<MenuLook> finish_page;
    bool leaderboard_held = false;
    std::optional<std::size_t> tab_pick;
    std::size_t tab_page = 0;
    std::size_t tab_rows_per_page = 0;
    bool debug_overlay = false;
    DebugFrame debug_frame;
    DebugNet debug_net;
    RoomFacts room;
};

struct HudFacts {
    HudScreen screen = HudScreen::Loading;
    double now = 0.0;  // s
    glm::vec2 window{0.0f};
    const client::settings::GameSettings* settings = nullptr;
    client::settings::InputKind device = client::settings::InputKind::keyboard;
    // A scenario reads what the menu line draws and the room's line.
    bool watched = false;
    // The drawn frames still to settle after play began: while any is left
    // the loading text covers everything.
    std::uint8_t loading_cover = 0;
    std::optional<MenuFacts> menu;  // while the main menu's page shows
    std::optional<RaceFacts> race;  // while a run is on and shown
};

// What the HUD saw in an update that a watcher reads: the menu page the
// line draws, and the room's line over the circuit of the day.
struct HudSeen {
    std::optional<std::string> menu_drawn;
    std::optional<std::string> room_line;
};

}  // namespace client::hud
