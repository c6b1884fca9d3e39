#pragma once
// The HUD as the game keeps it: the HUD itself, the interface it is built
// in, and its two hooks, `build` when a graphics context exists and
// `update` once per update step, which fills and places every line for the
// app state from the facts the game gathers (hud/hud_facts.hpp) and from the
// records here that the HUD's neighbours write: the finish result with its award clock
// (the records service fills the world place), the award preview of F9,
// the held time, the top times of the track, the room's standings behind
// the scoreboard, the circuit of the day, the line the announcer is
// speaking, and the client's flags for solo rules, spectating, the
// manual-shifting hint, the tuning panel, the replay's assists panel and
// the loading cover. They sit on `Game::hud_records`; their defaults are
// what a plain solo run shows.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hud/hud.hpp"
#include "client/hud/hud_facts.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/side_lines.hpp"
#include "client/hud/update.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/player_id.hpp"
#include "kelvane-impl/engine/user_interface_handle.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_impl::engine {
class UserInterfaceContainer;
}

namespace client::hud {

// The circuit of the day the session plays: its tracks in order, the one
// on now, and the tier votes the room knows.
struct CircuitRecord {
    std::vector<common::ShownText> tracks;
    std::optional<std::string> current;
    std::optional<std::map<std::string, client::hud::TierVotes>> votes;
};

struct HudRecords {
    std::optional<client::hud::Hud> hud;  // none until the first graphics context
    std::optional<client::hud::FinishResult> finish;
    std::optional<double> award_clock;  // s of `Game::now`
    std::optional<client::hud::AwardPreview> preview;
    std::uint8_t next_preview = 0;  // the headline the next F9 previews
    std::optional<game::race::RaceTime> held_time;
    std::vector<client::hud::BoardRow> board;  // best first
    bool solo_rules = false;
    bool spectating = false;
    bool room_race = false;       // in a room whose race is on
    bool room_results = false;    // the room shows its results
    bool start_armed = true;      // the start follows the room's current race
    std::uint8_t shift_hint = 0;  // 1 while the manual-shifting hint is due
    bool tune_panel_open = false;
    bool assists_detailed = false;  // the replay's assists panel shows everything
    // The room's standings, what the scoreboard and the spectator's line read.
    std::optional<game::wire::messages::Standings> standings;
    std::optional<CircuitRecord> circuit;
    // The line the announcer is speaking, as the HUD shows it.
    std::optional<client::hud::VoiceShown> voice;
    // The finish menu's page while it is up, as it looks with the input in
    // use; none while no finish menu shows.
    std::optional<client::hud::MenuLook> finish_page;
    // The menu's backdrop loads after the player's own track was left: set
    // by leaving it, cleared when play or the backdrop begins or when no
    // backdrop loads.
    bool backdrop_loading = false;
    // The menu page the log last said was shown.
    std::optional<std::uint8_t> menu_page_logged;
    bool ghost_tag_shown = false;                  // the ghost's name tag showed in the last drawn frame
    kelvane_impl::engine::UserInterfaceHandle ui;  // the interface the HUD is built in

    // Whether the HUD is built in an interface that is still there: a later
    // graphics context (after a suspend and resume) keeps the HUD, its
    // interface and its fonts, and the next update lays it out at the new
    // size.
    bool built(const kelvane_impl::engine::UserInterfaceContainer& interfaces) const;
    // F9 in play: the next headline of the preview's five (the world record,
    // then the author, gold, silver and bronze medals, and round again)
    // shows for its 4 s from `now`; a press while one shows starts the next.
    void start_preview(double now) {
        preview = client::hud::AwardPreview{next_preview, now};
        next_preview = static_cast<std::uint8_t>((next_preview + 1) % client::hud::AWARD_PREVIEWS);
    }
    // The tune panel closed, as leaving a track closes it: its line goes.
    void tune_panel_closed() { tune_panel_open = false; }
    // Builds the HUD in a new user interface of the window's size, at the
    // player's HUD scale preference, the clipboard the interface copies to.
    void build(kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 window, float preference,
               std::unique_ptr<kelvane_ui::Clipboard> clipboard);
    // The interface the HUD is built in; none before it is built or once
    // that interface is gone.
    kelvane_ui::UserInterface* built_ui(kelvane_impl::engine::UserInterfaceContainer& interfaces) const;
    // Whether the loading text covers everything: over the first frames of
    // play (`loading_cover`, the drawn frames still to settle after play
    // began), and over the menu while its backdrop track loads.
    bool covered(bool menu, std::uint8_t loading_cover) const;
    // Fills and places the lines for this step on the interface the HUD was
    // built in; nothing before the HUD is built. Answers what a watcher reads
    // of what the HUD showed.
    HudSeen update(const HudFacts& facts, kelvane_ui::UserInterface& on);
    // The tachometer filled again at the end of a drawn frame, in a window
    // of `screen` pixels, from the shown car as the frame's ticks left it:
    // its speed figure, its gear and its lamps (lit to the engine's speed
    // over `range` and in its zones, in the settings' unit and
    // colours), laid out at once. The update step fills them before the
    // frame drives its ticks, so they would show the car one drawn frame
    // behind the digits on its tail (at 6 frames a second, 10 km/h behind
    // under full acceleration) and a gear change a frame late. Nothing
    // while the tachometer is hidden; a frame that changes none of them
    // sends nothing.
    void show_frame_tach(kelvane_ui::UserInterface& on, glm::vec2 screen, const game::sim::car::CarState& car,
                         const TachRange& range, const client::settings::GameSettings& settings);
};

// What a spectator does not see of the own car and run: the tachometer
// hidden, the effect meters dropped (their rows hidden when next placed)
// and every line the table marks emptied (`LineSpec::spectating`), the
// timer and the split kept while the own finish is awaited. The last of a
// spectating update's fills.
void empty_for_spectator(Hud& h, kelvane_ui::UserInterface& ui, bool awaiting_finish);

}  // namespace client::hud
