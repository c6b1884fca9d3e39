#pragma once
// The lines that frame a run (award, medal table, notices, hints, chat,
// tuning, effects) and the placement figures that move with them, as pure
// functions of plain values: the HUD update gathers the game's state into
// these records each step and puts the results into the lines.

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/hud/chat_line.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/race_texts.hpp"
#include "game/race/phase.hpp"
#include "game/race/race_time.hpp"
#include "game/sim/effects/effect_kind.hpp"

namespace client::hud {

using game::race::RaceTime;

// ---- the award after a finish ----

// What the records service said of the player's finished run.
struct FinishResult {
    std::uint32_t run_number = 0;
    std::optional<std::uint64_t> world_place;
    std::uint8_t medal = 0;  // 0 none, 1 bronze, 2 silver, 3 gold, 4 author
    bool personal_best = false;
};

// The award banner (kind 1 author, 2 gold, 3 silver, 4 bronze, 5 world
// record, 0 none) and the line under it.
struct AwardShown {
    common::OwnText banner;
    std::uint8_t kind = 0;
    Colored line;

    friend bool operator==(const AwardShown&, const AwardShown&) = default;
};

// The banner and line a finish result earns.
AwardShown award_for(const FinishResult& result);

// The award preview the F9 key starts: one of the five headlines for 4 s.
struct AwardPreview {
    std::uint8_t index = 0;  // 0 world record, 1 author, 2 gold, 3 silver, 4 bronze
    double started_at = 0.0;
};
inline constexpr std::uint8_t AWARD_PREVIEWS = 5;  // the headlines a preview can show

// Everything the award of one step depends on.
struct AwardInputs {
    std::optional<FinishResult> result;
    std::uint32_t run_number = 0;  // the own run's current number
    bool finished = false;         // the own run has finished
    std::optional<double> award_clock;
    std::optional<AwardPreview> preview;
    bool room_race = false;  // in a room whose race is on
    double now = 0.0;
};
struct AwardStep {
    std::optional<AwardShown> award;
    bool preview_over = false;  // the preview's 4 s have passed: clear it
    bool clock_ran_out = false;
};
AwardStep award_step(const AwardInputs& in);

// ---- the countdown banner ----
struct CountdownInputs {
    game::race::Phase phase = game::race::Phase::Countdown;
    std::uint64_t ticks = 0;
    std::uint64_t racing_ticks = 0;
    float wait_seconds = 0.0f;
    bool online = false;
    bool solo_rules = false;
    bool suppressed = false;  // spectating, or a room race the start is not armed for
    bool clock_ran_out = false;
    bool award_has_banner = false;
    bool held_time = false;
};
common::OwnText countdown_text(const CountdownInputs& in);

// ---- the medal table ----

// The name whole when it has at most `most` characters, else its first
// most − 1 and "…".
common::OwnText truncate_name(const common::OwnText& name, std::size_t most);

// A row of the site's board: the name its cut.
struct BoardRow {
    common::ShownText name;
    std::string flag;  // the driver's badge, empty for none
    RaceTime time;
};
struct MedalTable {
    Colored labels;  // "medals"
    Colored values;  // "medal_times"
};
// author, gold, silver, bronze
MedalTable medal_table(std::span<const BoardRow> board, const std::array<RaceTime, 4>& medals,
                       std::optional<RaceTime> personal_best);

// ---- notices, hints, chat and tuning ----

// "Off the map: {} to respawn", or "… to drive again" once finished.
common::OwnText off_map_notice(bool finished, const common::OwnText& respawn_key,
                               const common::OwnText& restart_key);
common::OwnText shift_hint_notice(const common::OwnText& up_key, const common::OwnText& down_key);

// The chat line lately shown: the lines under 12 s old, or while the input
// is open the newest lines with the typed text under them; never more rows
// than the chat has on screen, the newest whole lines kept, so that its top
// row is always a line's first, with its sender. The chat stands in a region
// of its own at the left, twelve rows of its 22-unit face (26.4 units a row)
// tall, over the hint's row above the bottom edge, so twelve rows fit
// whatever the window and HUD scale.
inline constexpr std::size_t CHAT_ROWS = 12;
inline constexpr std::size_t OPEN_CHAT_LINES = CHAT_ROWS - 1;
// A chat row holds at most this many letters: forty-eight of the widest
// letters of the chat's face reach about 1,000 of the HUD's 1,280 units
// across, and a longer line goes on in the next row.
inline constexpr std::size_t CHAT_ROW_LETTERS = 48;
// The notice line holds at most this many letters a row: fifty-six of the
// widest letters of its 22-unit face reach about 1,190 of the HUD's 1,280
// units across, so a notice of any length goes on in rows under itself
// instead of off both edges.
inline constexpr std::size_t CENTRED_ROW_LETTERS = 56;
// The spectate line names the watched driver with at most this many
// characters, which keeps its first row, in the widest letters, inside the
// window.
inline constexpr std::size_t WATCHED_NAME_LETTERS = 24;
// The text's lines, each wider than `letters` broken into rows at its spaces
// (a longer word at the row's width); a line that fits is kept as it stands.
std::vector<common::OwnText> text_rows(const common::OwnText& text, std::size_t letters);
// The same rows, joined with line breaks.
common::OwnText broken_text(const common::OwnText& text, std::size_t letters);
// `rows` rows at most (the typed line one of them); each line broken into
// rows by `rows_of` (at CHAT_ROW_LETTERS letters without one). A line taller
// than the rows left shows its first rows, the last ending in "…".
using ChatRows = std::function<std::vector<common::OwnText>(const common::OwnText&)>;
common::OwnText chat_text(const std::deque<ChatLine>& lines, double now,
                          const std::optional<common::OwnText>& typed, std::size_t rows = CHAT_ROWS,
                          const ChatRows& rows_of = {});
// Whether chat shows without the input open: the session's override when
// set, else the setting ("off", "always", else hidden while the own run is
// running and not spectating).
bool chat_visible(bool session, std::optional<bool> override_shown, std::string_view setting, bool spectating,
                  bool own_run, bool running);

// The "map" line at the top right: the track's title, and while a replay is
// watched "{}   watching {} {}" with the watched driver's name and time. The
// title (a track file's) and the name (a site's) are cut so that the line,
// in the widest letters, ends inside the window's left edge and clear of
// nothing it would otherwise cover.
inline constexpr std::size_t MAP_TITLE_LETTERS = 28;
inline constexpr std::size_t MAP_DRIVER_LETTERS = 20;
common::OwnText map_line(const common::OwnText& title,
                         const std::optional<std::pair<common::OwnText, RaceTime>>& watched);

common::OwnText tuning_line(std::uint32_t physics, std::uint32_t sound, bool tuned_run, bool panel_open,
                            const common::OwnText& panel_key);

// The hint line under the car after a finish, in the chase camera.
struct HintKeys {
    common::OwnText restart;
    common::OwnText menu;
    common::OwnText next_track;
};
common::OwnText finish_hint(bool finished, bool watching, bool held_time, bool results_race, bool next_track,
                        const HintKeys& keys);

// ---- effects ----
common::OwnText effect_label(game::sim::EffectKind kind);
Color effect_colour(game::sim::EffectKind kind);
common::OwnText effects_line(std::span<const game::sim::EffectKind> active);

// ---- placement figures ----

// A tyre of the car diagram: green at no slip, amber at 0.5, red from 1;
// pale and see-through off the ground.
Color tyre_colour(float slip, bool on_ground);

// A meter row's fade: e grows over 0.28 s from its start, d over 0.4 s from
// its end; the row is drawn at opacity (1 − d²) × e.
struct MeterFade {
    float appear = 0.0f;
    float vanish = 0.0f;
    float opacity = 0.0f;
};
MeterFade meter_fade(double now, double start, std::optional<double> ending_at);

// The tachometer's dial, at scale 1: its centre above the window's bottom
// edge and the reach of its ring of lamps (radius and half a lamp).
inline constexpr float TACH_CENTRE_ABOVE_BOTTOM = 96.0f;
inline constexpr float TACH_LAMP_RADIUS = 62.0f;
inline constexpr float TACH_LAMP_SIZE = 9.0f;
inline constexpr float TACH_REACH = TACH_LAMP_RADIUS + TACH_LAMP_SIZE / 2.0f;
// The chat's region above the bottom edge, at scale 1: its twelve rows
// end 4 units over the hint's row (170 above the bottom), which is clear
// of the tachometer's ring.
inline constexpr float CHAT_ROW_HEIGHT = 26.4f;
inline constexpr float CHAT_BOTTOM_ABOVE_BOTTOM = 170.0f + 4.0f;
inline constexpr float CHAT_TOP_ABOVE_BOTTOM =
    CHAT_BOTTOM_ABOVE_BOTTOM + static_cast<float>(CHAT_ROWS) * CHAT_ROW_HEIGHT;
static_assert(std::ranges::find_if(LINES, [](const LineSpec& l) { return l.name == "chat"; })->y ==
                  -CHAT_TOP_ABOVE_BOTTOM,
              "the chat's line stands at the top of its region");
// The height the notice line takes, at scale 1.
inline constexpr float NOTICE_ROOM = 28.0f;

// The y anchors, at scale 1, of the lines that move with the award and the
// effects: n effects active, m meter rows held, the window h pixels high.
// In a window too low for the notice to clear the tachometer's ring, the
// notice goes under the ring instead of across it and the speed.
// The hint after a finish stands 170 above the bottom edge (the layout's
// code for it), clear of the ring beside it in a wide window; in the same
// low window it would cross the ring's top and the medal table's last rows,
// and goes under the ring too.
struct MovingAnchors {
    float award = 0.0f;
    float award_line = 0.0f;
    float notice = 0.0f;
    float tuning = 0.0f;
    float finish = 0.0f;
    float hint = -170.0f;
    bool low = false;  // the window too low for the lines above the ring to clear it
};
MovingAnchors moving_anchors(float window_height, float s, bool award_shown, std::size_t effects,
                             std::size_t meter_rows);

}  // namespace client::hud
