#pragma once
// What the client object asks of the HUD that is still a stand-in: the
// player's screenshots, read back from the renderer and handed to their
// saver. Building the HUD and its per-step update are in update.hpp.
//
// And the records the HUD update reads that no other part of the client
// keeps yet: the finish result with its award clock (the records service
// fills the world place), the award preview of F9, the held time, the top
// times of the track, and the client's flags for solo rules, spectating,
// the manual-shifting hint, the camera, the tuning panel and the loading
// cover. They sit on
// `Game::hud_records`; until their owners write them they keep these
// defaults, under which the HUD shows what a plain solo run shows.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/hud/run_lines.hpp"
#include "client/hud/update.hpp"

namespace velarkin_client {

class Game;

namespace hud {

// A player's screenshot read back from the renderer, handed to its saver.
void screenshot_hand_off(Game& game);
void interval_screenshot(Game& game);

enum class CameraState : std::uint8_t { Chase = 0, Idle = 1, Free = 2 };

struct HudRecords {
    std::optional<client::hud::FinishResult> finish;
    std::optional<double> award_clock;  // s of `Game::now`
    std::optional<client::hud::AwardPreview> preview;
    std::optional<game::race::RaceTime> held_time;
    std::vector<client::hud::BoardRow> board;  // best first
    bool solo_rules = false;
    bool spectating = false;
    bool room_race = false;       // in a room whose race is on
    bool room_results = false;    // the room shows its results
    bool start_armed = true;      // the start follows the room's current race
    std::uint8_t shift_hint = 0;  // 1 while the manual-shifting hint is due
    std::optional<CameraState> camera = CameraState::Chase;
    bool tune_panel_open = false;
    std::uint8_t loading_cover = 0;     // frames of play still drawn under the loading text
    bool backdrop_loading = false;      // the menu's backdrop track is loading
    std::uint32_t physics_changed = 0;  // physics knobs off their stock value
    // The menu page the log last said was shown (the HUD's own record).
    std::optional<std::uint8_t> menu_page_logged;
};

}  // namespace hud
}  // namespace velarkin_client
