// The HUD's hooks: building it in its interface, and once per update step
// filling the lines the app state shows from the step's facts and the HUD's
// own records, then placing them by the HUD's layout (hud/update.hpp).
#include "client/hud/hud_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client/hud/from_menu.hpp"
#include "client/hud/meters.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/texts.hpp"
#include "client/hud/update.hpp"
#include "client/hud/utf8.hpp"
#include "client/menu/tab_screen/tab_screen.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::hud {

namespace hud_records_detail {

using client::settings::Action;
using common::OwnText;

constexpr float RADIANS_TO_RPM = 9.549296585513721f;
constexpr std::string_view HUD_LOG = "velarkin_client::hud";

// The tachometer of a car: its speed in the player's unit, its gear, and
// the lamps lit up to its engine's speed.
Tach tach_of(const game::sim::car::CarState& car, const TachRange& range,
             const client::settings::GameSettings& settings) {
    const SpeedText speed =
        speed_text(static_cast<float>(std::fabs(car.forward_speed().to_f64())), settings.speed_unit);
    const float rpm = static_cast<float>(car.engine.omega.to_f64()) * RADIANS_TO_RPM;
    const std::array<Color, 24> lamps =
        tach_lamps(rpm, range.max_rpm, car.drivetrain.gear, range.guide, settings.tach_colors);
    return Tach{{lamps.begin(), lamps.end()}, gear_text(car.drivetrain.gear), speed.speed, speed.unit};
}

void show_curtain(Hud& h, UserInterface& ui, bool shown) {
    h.put(ui, h.blackout, sent::Visible{shown});
}

void loading_text(Hud& h, UserInterface& ui, double now) {
    static constexpr std::array<std::string_view, 1> keep{"loading_map"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    show_curtain(h, ui, true);
    h.set(ui, "loading_map", loading_dots(static_cast<float>(std::fmod(now, 1.4))));
}

void menu_page(HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui, HudSeen& seen) {
    const MenuFacts& menu = *facts.menu;
    const MenuLook look = menu.look();
    // A scenario judges the menu the player sees: the page the line draws
    // now, which the UI took from an earlier update, not the page being
    // sent, which is drawn only once the UI next updates.
    if (facts.watched) {
        std::string drawn = h.shown(ui, "menu");
        if (!drawn.empty()) seen.menu_drawn = std::move(drawn);
    }
    show_menu_page(h, ui, look, facts.window, menu.curtain, menu.status);
    // Once per page, when the line holds it (the UI takes texts on its next
    // update), what the card shows: a watcher outside the process (a run
    // under a test, a player's log) sees the menu is up.
    if (records.menu_page_logged == menu.page || !common::log::enabled(HUD_LOG, common::log::Level::debug))
        return;
    std::string shown = h.drawn(ui, "menu");
    if (shown.empty() || shown != through(look, h.styled.at("menu").window).text) return;
    records.menu_page_logged = menu.page;
    std::size_t rows = 1;
    for (char& c : shown) {
        if (c != '\n') continue;
        c = '|';
        ++rows;
    }
    common::log::debug(HUD_LOG, "menu shows the {} page, {} rows: {}", menu.page_name, rows, shown);
}

OwnText timer_text(const game::race::RunState& run, const std::optional<game::race::RaceTime>& held) {
    using game::race::Phase;
    if (run.phase != Phase::Countdown && held) return format_running(held->units);
    switch (run.phase) {
        case Phase::Countdown:
            return format_running(0);
        case Phase::Racing:
            return format_running(game::race::RaceTime::from_ticks(run.racing_ticks).units);
        case Phase::Finished:
            if (!run.finish_time) common::panic("a finished run has its finish time");
            return OwnText::format("{}", *run.finish_time);
    }
    return {};
}

// A key's name as the settings file words it, through the cut.
OwnText hint_of(const HudFacts& facts, Action action) {
    return common::ShownText::cut(facts.settings->hint_label(action, facts.device));
}

OwnText key_of(const HudFacts& facts, Action action) {
    return common::ShownText::cut(facts.settings->key_label(action));
}

bool pad_in_use(const HudFacts& facts) {
    return facts.device != client::settings::InputKind::keyboard;
}

template <typename Range>
std::vector<ColorRange> hud_ranges(const Range& ranges) {
    std::vector<ColorRange> out;
    out.reserve(ranges.size());
    for (const auto& r : ranges)
        out.push_back({static_cast<std::uint32_t>(r.start),
                       static_cast<std::uint32_t>(r.end),
                       {r.colour.r, r.colour.g, r.colour.b, 255}});
    return out;
}

// The award, the countdown (or the announcer's words), their banners, the
// award line, the status of an unchecked run and the medal table; gives the
// announcer's words for the notice line.
std::optional<OwnText> framing_lines(HudRecords& records, const HudFacts& facts, Hud& h,
                                         UserInterface& ui, RaceFigures& figures) {
    const RaceFacts& race = *facts.race;
    const game::race::RunState& run = *race.run;
    const bool finished = run.phase == game::race::Phase::Finished;

    AwardInputs award_in;
    award_in.result = records.finish;
    award_in.run_number = race.run_number;
    award_in.finished = finished;
    award_in.award_clock = records.award_clock;
    award_in.preview = records.preview;
    award_in.room_race = records.room_race;
    award_in.now = facts.now;
    const AwardStep award = award_step(award_in);
    if (award.preview_over) records.preview.reset();

    CountdownInputs count_in;
    count_in.phase = run.phase;
    count_in.ticks = run.ticks;
    count_in.racing_ticks = run.racing_ticks;
    count_in.online = race.room.online;
    count_in.solo_rules = records.solo_rules;
    count_in.suppressed = records.spectating || (records.room_race && !records.start_armed);
    count_in.clock_ran_out = award.clock_ran_out;
    count_in.award_has_banner = award.award && !award.award->banner.empty();
    count_in.held_time = records.held_time.has_value();
    const float now = static_cast<float>(facts.now);
    VoiceTexts voiced = voice_texts(countdown_text(count_in), records.voice);
    h.set_banner("countdown", voiced.countdown, 0, now);
    h.set_banner("award", award.award ? award.award->banner : OwnText(), award.award ? award.award->kind : 0, now);
    // The award and its line stand between the side columns: a row wider
    // than that room goes on in the next.
    const bool table_shown = race.medals.has_value();
    const bool circuit_shown = race.room.circuit != nullptr;
    if (award.award)
        h.set_colored(ui, "award_line",
                      h.rows_within("award_line", award.award->line.text,
                                    award_line_room(h, ui, facts.window, table_shown, circuit_shown,
                                                    figures.chat)),
                      award.award->line.colors);
    else
        h.set(ui, "award_line", "");
    figures.award_shown = award.award.has_value();

    if (race.verification_failed) {
        // A window too narrow for the sentence on one line at the HUD's size
        // shows it on two.
        const bool narrow = facts.window.x < 800.0f * h.scale;
        const OwnText unchecked = narrow ? OwnText("The server could not check this run,\nso it won't count.")
                                         : OwnText("The server could not check this run, so it won't count.");
        const std::array<ColorRange, 1> red{
            {{0, static_cast<std::uint32_t>(unchecked.size()), {255, 70, 60, 255}}}};
        h.set_colored(ui, "status", unchecked, red);
    } else {
        h.set(ui, "status", "");
    }

    // The finish table: the finish menu's page in columns on its card.
    if (records.finish_page) {
        // Through the window the layout last fitted to its card.
        h.show_page(ui, "finish", *records.finish_page);
        h.set_finish_columns(records.finish_page->text);
    } else {
        h.set(ui, "finish", "");
        // The layers of a page gone are emptied once.
        Styled& block = h.styled.at("finish");
        block.page = {};
        block.window = {};
        block.room = 0;
        if (std::ranges::any_of(block.sent_layers, [](const auto& l) { return l && !l->empty(); }))
            h.set_look(ui, "finish", {});
        h.set_finish_columns("");
    }

    if (race.medals) {
        // Under the circuit of the day the right column has no room for the
        // track's board: the medals and the personal best show alone.
        // Nor while the finish card stands under the table, in a window with
        // no room for the card beside it.
        const bool card_under =
            records.finish_page && !finish_card_fits_beside(h, facts.window, h.finish_columns);
        const std::span<const BoardRow> board = circuit_shown || card_under
                                                    ? std::span<const BoardRow>()
                                                    : std::span<const BoardRow>(records.board);
        const MedalTable table = medal_table(board, *race.medals, race.personal_best);
        h.set_colored(ui, "medals", table.labels.text, table.labels.colors);
        h.set_colored(ui, "medal_times", table.values.text, table.values.colors);
        figures.medals = true;
    } else {
        h.set(ui, "medals", "");
        h.set(ui, "medal_times", "");
    }
    return std::move(voiced.notice);
}

// The notice: off the map, the announcer's words, the manual-shifting
// hint, the session's notice or the room server's while it is due.
// A centred line's text with every row wider than the window's room
// between its side margins broken at its spaces: no row of a notice, a
// hint or the spectator's line runs past the window's edges.
OwnText within_window(const Hud& h, const HudFacts& facts, LineName name, const OwnText& text) {
    return h.rows_within(name, text, facts.window.x - 48.0f * h.scale);
}

// Beside the chat, the notice's rows are broken within the strip between
// the chat's region and as much room on the right, so that a notice that
// comes stands at its own row rather than look for room elsewhere.
void notice_line(const HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui,
                 const std::optional<OwnText>& voice_notice, bool beside_chat) {
    const RaceFacts& race = *facts.race;
    const game::race::RunState& run = *race.run;
    const bool finished = run.phase == game::race::Phase::Finished;
    const bool results_race = records.room_results && records.room_race;
    const bool driving_own_car = !race.watching && !records.solo_rules && !records.spectating;
    const float k = h.scale;
    float room = facts.window.x - 48.0f * k;
    if (beside_chat) room = std::min(room, beside_chat_strip(h, facts.window));
    const auto fitted = [&](const OwnText& text) { return h.rows_within("notice", text, room); };
    struct Told {
        OwnText text;
        std::optional<Color> colour;
    };
    // What the moment says: off the map, the announcer's words or the
    // shifting hint, the first of them that holds. A recording being
    // watched is not the player's car: it is neither respawned nor driven
    // again (Restart watches it again, as the hint says), so off the map it
    // is told nothing.
    std::optional<Told> moment;
    if (!records.held_time && !results_race && !race.watching && race.track &&
        run.held_off_the_map(*race.track)) {
        moment = Told{fitted(off_map_notice(finished, hint_of(facts, Action::Respawn), hint_of(facts, Action::Restart))),
                      std::nullopt};
    } else if (voice_notice) {
        // The announcer's words name drivers, whose names the room sent.
        moment = Told{fitted(broken_text(*voice_notice, CENTRED_ROW_LETTERS)), std::nullopt};
    } else if (records.shift_hint == 1 && driving_own_car) {
        moment = Told{fitted(shift_hint_notice(hint_of(facts, Action::ShiftUp), hint_of(facts, Action::ShiftDown))),
                      Color{156, 242, 58, 255}};
    }
    // And what the player was told for a while: the session's notice (a
    // refused run, a saved time) or the room server's. It is read on the
    // rows under the moment's words rather than hidden by them.
    std::optional<Told> notice;
    if (race.notice) {
        // A notice can carry a server's or a site's words: it goes on in
        // rows under itself rather than off both edges.
        std::optional<Color> colour;
        if (race.notice_color) {
            const auto& c = *race.notice_color;
            colour = Color{c[0], c[1], c[2], c[3]};
        }
        notice = Told{fitted(broken_text(*race.notice, CENTRED_ROW_LETTERS)), colour};
    } else if (race.server_notice) {
        // The room server's own word to its drivers, for the few seconds it gave.
        notice = Told{fitted(broken_text(*race.server_notice, CENTRED_ROW_LETTERS)), std::nullopt};
    }
    OwnText text;
    std::vector<ColorRange> colours;
    for (const std::optional<Told>* told : {&moment, &notice}) {
        if (!*told) continue;
        if (!text.empty()) text = text + "\n";
        const auto from = static_cast<std::uint32_t>(count_characters(text));
        text = text + (*told)->text;
        if ((*told)->colour)
            colours.push_back({from, static_cast<std::uint32_t>(count_characters(text)), *(*told)->colour});
    }
    if (colours.empty())
        h.set(ui, "notice", text);
    else
        h.set_colored(ui, "notice", text, colours);
}

// The camera's help under the car.
void hint_line(const HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui) {
    const RaceFacts& race = *facts.race;
    const bool finished = race.run->phase == game::race::Phase::Finished;
    const bool results_race = records.room_results && records.room_race;
    OwnText hint;
    if (race.camera == CameraHint::Free) {
        hint = free_camera_hint(pad_in_use(facts),
                                {hint_of(facts, Action::Throttle), hint_of(facts, Action::SteerLeft),
                                 hint_of(facts, Action::Brake), hint_of(facts, Action::SteerRight),
                                 hint_of(facts, Action::ShiftDown), hint_of(facts, Action::ShiftUp),
                                 hint_of(facts, Action::FreeCameraFast), hint_of(facts, Action::FreeCamera)});
    } else if (race.camera == CameraHint::Aerial) {
        const OwnText prefix =
            finished ? finished_prefix(race.next_track, race.watching, hint_of(facts, Action::NextTrack),
                                       hint_of(facts, Action::Restart))
                     : OwnText();
        hint = idle_camera_hint(finished, prefix, hint_of(facts, Action::FreeCamera));
    } else if (race.camera == CameraHint::Car) {
        hint =
            finish_hint(finished, race.watching, records.held_time.has_value(), results_race, race.next_track,
                        {hint_of(facts, Action::Restart), hint_of(facts, Action::Menu),
                         hint_of(facts, Action::NextTrack)});
    }
    // A finish table with a page says what the hint would.
    if (records.finish_page && !records.finish_page->text.empty()) hint = {};
    h.set(ui, "hint", within_window(h, facts, "hint", hint));
}

// In a room, or with its talk already heard, the chat's region is kept
// while the chat is set to show (or its input is open): a line that comes
// or goes moves nothing round it.
bool chat_kept(const HudRecords& records, const HudFacts& facts) {
    const RaceFacts& race = *facts.race;
    const bool running = race.run->phase == game::race::Phase::Racing;
    const bool shown =
        chat_visible(true, race.chat_override, facts.settings->chat_shown, records.spectating, true, running);
    const bool heard = race.room.chat != nullptr && !race.room.chat->empty();
    return race.chat_draft.has_value() || (shown && (race.room.online || heard));
}

// Chat, the notice, the hint, the map and the tuning line.
void talking_lines(const HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui,
                   const std::optional<OwnText>& voice_notice, RaceFigures& figures) {
    const RaceFacts& race = *facts.race;
    const bool running = race.run->phase == game::race::Phase::Racing;

    const bool chat_open = race.chat_draft.has_value();
    const bool chat_shown =
        chat_visible(true, race.chat_override, facts.settings->chat_shown, records.spectating, true, running);
    // Its newest lines, each broken into rows at its spaces within the
    // chat's region at the left, as many whole lines as its rows hold.
    const float room = chat_room(h, facts.window);
    // A word wider than the region goes on in the next row at as many of
    // the widest letters as a row holds.
    const float widest = std::max(h.width_in("chat", "W"), 1.0f);
    const std::size_t letters = std::max<std::size_t>(static_cast<std::size_t>(room / widest), 1);
    const ChatRows rows_of = [&h, room, letters](const OwnText& line) {
        const OwnText rows = h.rows_within("chat", line, room);
        std::vector<OwnText> out;
        for (std::size_t at = 0; at <= rows.size();) {
            const std::size_t feed = rows.view().find('\n', at);
            const std::size_t end = feed == std::string_view::npos ? rows.size() : feed;
            const OwnText row = rows.piece(at, end - at);
            if (h.width_in("chat", row.view()) <= room)
                out.push_back(row);
            else
                for (OwnText& part : text_rows(row, letters)) out.push_back(std::move(part));
            at = end + 1;
        }
        return out;
    };
    // Under an award that stands over the talk's region, the rows left
    // under its line.
    const std::size_t rows =
        chat_rows_under_the_award(h, ui, facts.window, race.medals.has_value(), race.room.circuit != nullptr,
                                  figures.chat, award_line_rows(h.drawn(ui, "award_line")));
    const OwnText chat = chat_open || chat_shown
                             ? chat_text(*race.room.chat, facts.now, race.chat_draft, rows, rows_of)
                             : OwnText();
    h.set(ui, "chat", chat);

    notice_line(records, facts, h, ui, voice_notice, !chat.empty());
    hint_line(records, facts, h, ui);

    // The track's title, and whose run a watched replay shows.
    // Its rows broken to the right column's room beside the timer, as the
    // circuit's are: a watched run's line goes on under the title.
    h.set(ui, "map",
          h.rows_within("map", map_line(race.track_title, race.watching ? race.watch_label : std::nullopt),
                        top_right_room(h, facts.window)));

    h.set(ui, "tuning",
          tuning_line(race.physics_changed, race.sound_changed, race.tuned, records.tune_panel_open,
                      key_of(facts, Action::TunePanel)));
}

// The scoreboard: in a room's results, or while its key is held.
void scoreboard(HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui) {
    const RaceFacts& race = *facts.race;
    const bool tab_shown =
        records.standings && race.room.online && (records.room_results || race.leaderboard_held);
    if (tab_shown) {
        const float k = hud_scale(facts.window, facts.settings->hud_scale);
        const OwnText hint =
            tab_hint(pad_in_use(facts), pad_in_use(facts) ? hint_of(facts, Action::Mute) : key_of(facts, Action::Mute));
        client::menu::tab_screen::TabInput in{.picked = race.tab_pick,
                                              .me = race.room.own,
                                              .standings = *records.standings,
                                              .muted = facts.settings->muted,
                                              .hint = hint,
                                              .page = race.tab_page,
                                              .rows_per_page = race.tab_rows_per_page};
        const client::menu::tab_screen::TabScreen tab = client::menu::tab_screen::render(in);
        h.set_colored(ui, "tab", tab.text, hud_ranges(tab.ranges));
        const TabSize size = tab_size(tab.text, facts.window.x, k);
        h.set_size(ui, size.size);
    } else {
        h.set(ui, "tab", "");
    }
    h.put(ui, h.dim, sent::Visible{tab_shown});
}

// How many rows a text's line breaks make.
std::size_t row_count(const OwnText& rows) {
    return static_cast<std::size_t>(std::ranges::count(rows.view(), '\n')) + 1;
}

// The widest row of a block of the circuit's rows.
float widest_row(const Hud& h, const OwnText& rows) {
    float widest = 0.0f;
    const std::string_view all = rows.view();
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        widest = std::max(widest, h.width_in("circuit", all.substr(start, end - start)));
        start = end + 1;
    }
    return widest;
}

// The room line at its widest and tallest in this room, broken to its
// room: each phase it passes through, with the digits of its last race and
// the longest time left it counts, so that no phase, count or digit moves
// the block or the rows under it.
struct RoomLineSize {
    float width = 0.0f;
    std::size_t rows = 0;
};
RoomLineSize widest_room_line(const Hud& h, const RoomFacts& room, const OwnText& title, float room_width) {
    using game::wire::messages::RoomPhase;
    if (room.state == nullptr) return {};
    game::wire::messages::RoomState widest = *room.state;
    widest.race = std::max(widest.races, 1u) - 1;
    widest.phase_left_ms = widest.start_left_ms = widest.slot_left_ms = 3'599'000;  // "59 min 59 s"
    RoomLineSize size;
    for (const RoomPhase phase :
         {RoomPhase::FreeDrive, RoomPhase::Loading, RoomPhase::Grid, RoomPhase::Race, RoomPhase::Results,
          RoomPhase::WaterBreak, RoomPhase::Queue, RoomPhase::Warmup}) {
        widest.phase = phase;
        const OwnText line =
            client::menu::tab_screen::room_line(room.mode, &widest, 0, title, room.state_note);
        const OwnText rows = h.rows_within("circuit", line, room_width);
        size.width = std::max(size.width, widest_row(h, rows));
        size.rows = std::max(size.rows, row_count(rows));
    }
    return size;
}

// A room that runs the circuit of the day shows it, marking the track on
// now. Updated in place: a steady frame reuses the record's strings, and
// what else the record holds (the tier votes) stays.
void circuit_line(HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui, RaceFigures& figures,
                  HudSeen& seen) {
    const RaceFacts& race = *facts.race;
    const RoomFacts& room = race.room;
    if (room.circuit) {
        if (!records.circuit) records.circuit.emplace();
        records.circuit->tracks = *room.circuit;
        records.circuit->current = room.circuit_current;
    } else {
        records.circuit.reset();
    }
    if (!records.circuit) {
        h.set(ui, "circuit", "");
        h.circuit_width = 0.0f;
        return;
    }
    OwnText heading = client::menu::tab_screen::room_line(room.mode, room.state, room.state_age_ms,
                                                          race.track_title, room.state_note);
    // Its rows broken at their spaces to its room beside the timer, each
    // space that breaks one a row's end, so its colours keep their letters;
    // the room line in as many rows as it takes at its tallest, so that the
    // tracks and the medal table under it keep their rows.
    const float room_width = top_right_room(h, facts.window);
    const RoomLineSize widest = widest_room_line(h, room, race.track_title, room_width);
    OwnText shown_heading = heading;
    for (std::size_t rows = row_count(h.rows_within("circuit", heading, room_width)); rows < widest.rows;
         ++rows)
        shown_heading = shown_heading + "\n";
    const Colored block = circuit_block(records.circuit->tracks, records.circuit->current, shown_heading,
                                        records.circuit->votes ? &*records.circuit->votes : nullptr);
    const OwnText rows = h.rows_within("circuit", block.text, room_width);
    h.set_colored(ui, "circuit", rows, block.colors);
    h.circuit_width = std::max(widest.width, widest_row(h, rows));
    figures.circuit = true;
    if (facts.watched) seen.room_line = std::move(heading);
}

// The debug overlay's car: the shown run's car and its wheels.
DebugCar debug_car(const game::sim::car::CarState& car) {
    const auto f = [](game::sim::Fixed v) { return static_cast<float>(v.to_f64()); };
    DebugCar c;
    c.position = {f(car.position.x), f(car.position.y), f(car.position.z)};
    c.velocity = {f(car.velocity.x), f(car.velocity.y), f(car.velocity.z)};
    c.clutch_locked = car.drivetrain.clutch_locked;
    c.torque = f(car.drivetrain.clutch_torque);
    c.shift = f(car.drivetrain.shift_timer);
    c.downforce = f(car.downforce);
    c.impact = f(car.impact.impulse);
    for (std::size_t i = 0; i < c.wheels.size(); ++i) {
        const auto& w = car.wheels[i];
        c.wheels[i] = {static_cast<std::uint8_t>(w.surface),
                       f(w.load),
                       f(w.tire.kappa),
                       f(w.tire.alpha),
                       f(w.slip_utilisation),
                       f(w.fx),
                       f(w.fy),
                       f(w.travel),
                       f(w.omega),
                       w.in_contact};
    }
    return c;
}

// The spectator's line, the scoreboard, the replay's assists, the circuit
// of the day and the debug overlay: the frame's figures, the link's and the
// car's.
void side_lines(HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui, RaceFigures& figures,
                HudSeen& seen) {
    const RaceFacts& race = *facts.race;
    h.set(ui, "spectate", records.spectating ? within_window(h, facts, "spectate", race.room.spectate) : OwnText());
    scoreboard(records, facts, h, ui);
    if (race.watching) {
        const OwnText assists =
            assists_text(race.assists, race.run->ticks, records.assists_detailed,
                         facts.settings->speed_unit == "mph", hint_of(facts, Action::AssistsPanel));
        // Its short forms keep left of the centred lines (the split, the
        // effects), as the circuit keeps right of them: broken into rows
        // within the same room. The detailed table keeps its columns.
        h.set(ui, "assists",
              records.assists_detailed ? assists
                                       : h.rows_within("assists", assists, top_right_room(h, facts.window)));
    } else
        h.set(ui, "assists", "");
    circuit_line(records, facts, h, ui, figures, seen);
    h.set(ui, "debug",
          race.debug_overlay ? debug_text(race.debug_frame, race.debug_net, debug_car(race.shown->car))
                             : OwnText());
}

// While the session follows another driver the own car's lines go, as
// the line table says of each; the timer and split stay while the own
// finish is awaited.
void spectating_rule(const HudFacts& facts, Hud& h, UserInterface& ui, RaceFigures& figures) {
    const bool waiting = facts.race->waiting_on_finish;
    empty_for_spectator(h, ui, waiting);
    figures.effects = 0;
    figures.meter_rows = 0;
    figures.award_shown = false;
    figures.medals = false;
    figures.tyres.reset();
    if (!waiting) {
        h.set_banner("countdown", "", 0, static_cast<float>(facts.now));
        h.set_banner("award", "", 0, static_cast<float>(facts.now));
    }
}

// The tachometer, the surface line and the timer of the car on show.
void car_lines(const HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui,
               RaceFigures& figures) {
    const RaceFacts& race = *facts.race;
    const game::sim::car::CarState& car = race.shown->car;
    h.set_tach(ui, tach_of(car, race.tach, *facts.settings));

    std::array<WheelGround, 4> wheels{};
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const auto& w = car.wheels[i];
        wheels[i] = {w.in_contact, static_cast<std::uint8_t>(w.surface), w.water_depth.to_f64() > 0.0};
    }
    figures.tyres.emplace();
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const auto& w = car.wheels[i];
        (*figures.tyres)[i] = {static_cast<float>(w.slip_utilisation.to_f64()), w.in_contact,
                               static_cast<float>(w.steer_angle.to_f64())};
    }
    const Colored line = rpm_line(surface_text(wheels), race.steer_lock, race.throttle_cap);
    h.set_colored(ui, "rpm", line.text, line.colors);

    h.set(ui, "timer", timer_text(*race.run, records.held_time));
}

// What the lines read of the room and of the player's part in it, taken
// afresh each update: the room's race on, the room showing its results,
// whether the player's start is the one of the room's current race, and
// watching the room.
void room_records(HudRecords& records, const RoomFacts& room) {
    records.spectating = room.spectating;
    records.room_race = room.room_race;
    records.room_results = room.room_results;
    records.start_armed = room.start_armed;
}

void race_lines(HudRecords& records, const HudFacts& facts, Hud& h, UserInterface& ui, RaceFigures& figures,
                HudSeen& seen) {
    const RaceFacts& race = *facts.race;
    const game::race::RunState& run = *race.run;
    const game::race::RunState& shown = *race.shown;
    car_lines(records, facts, h, ui, figures);

    if (race.track && !race.track->checkpoints.empty()) {
        const auto taken = std::ranges::count(run.passed, true);
        const OwnText text = OwnText::format("Checkpoint {}/{}", taken, race.track->checkpoints.size());
        const std::array<ColorRange, 1> colour{
            {{0, static_cast<std::uint32_t>(text.size()), {238, 238, 238, 255}}}};
        h.set_colored(ui, "checkpoints", text, colour);
    } else {
        h.set(ui, "checkpoints", "");
    }

    if (race.split) {
        // The split's sign as a byte: 1 slower (red), 255 (-1) faster
        // (green), 0 and 2 plain.
        const auto kind = static_cast<std::uint8_t>(race.split_sign);
        const auto chars = static_cast<std::uint32_t>(count_characters(*race.split));
        if (kind == 1 || kind >= 3) {
            const Color c = kind == 1 ? Color{255, 70, 60, 255} : Color{156, 242, 58, 255};
            const std::array<ColorRange, 1> colour{{{0, chars, c}}};
            h.set_colored(ui, "split", *race.split, colour);
        } else {
            h.set(ui, "split", *race.split);
        }
    } else {
        h.set(ui, "split", "");
    }

    const std::vector<game::sim::EffectKind> active = shown.effects.active();
    // Where the chat's region reaches up beside the effects' rows, their
    // lines are broken within the strip right of it, as the notice is.
    figures.chat = chat_kept(records, facts);
    const std::vector<EffectMeter> rows = meters::effect_meters(shown.effects);
    h.set_effect_meters(active.size(), rows, facts.now);
    figures.effects = active.size();
    figures.meter_rows = h.meters_held.size();

    const std::optional<OwnText> voice_notice = framing_lines(records, facts, h, ui, figures);
    talking_lines(records, facts, h, ui, voice_notice, figures);
    side_lines(records, facts, h, ui, figures, seen);

    // Beside the room's talk in a window too low for it to end above
    // them, within the strip right of its region, as the notice is; else
    // centred between the circuit of the day's block and as much room on
    // the left.
    float strip = figures.chat ? effects_strip(h, facts.window, active.size()) : 0.0f;
    if (strip <= 0.0f && h.circuit_width > 0.0f) {
        const float k = h.scale;
        strip = std::max(facts.window.x - 2.0f * (24.0f * k + h.circuit_width + 12.0f * k),
                         0.25f * facts.window.x);
    }
    const auto within_strip = [&](LineName name, const OwnText& text) {
        return strip > 0.0f ? h.rows_within(name, text, strip) : text;
    };
    h.set(ui, "effects", within_strip("effects", effects_line(active)));
    h.set(ui, "effects_detail",
          within_strip("effects_detail", meters::effects_detail(shown.effects, active)));
    if (records.spectating) spectating_rule(facts, h, ui, figures);
}

}  // namespace hud_records_detail

void empty_for_spectator(Hud& h, UserInterface& ui, bool awaiting_finish) {
    h.set_tach(ui, std::nullopt);
    // The own car's effect meters go with its effect lines: the placing
    // that follows hides every row no meter holds, its texts cleared.
    h.meters_held.clear();
    for (const LineSpec& line : LINES) {
        const bool emptied = line.spectating == Spectating::Emptied ||
                             (line.spectating == Spectating::EmptiedUnlessAwaitingFinish && !awaiting_finish);
        if (emptied) h.set(ui, LineName{line.name}, "");
    }
}

bool HudRecords::built(const kelvane_impl::engine::UserInterfaceContainer& interfaces) const {
    return hud && interfaces.is_valid_handle(ui);
}

void HudRecords::build(kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 window,
                       float preference, std::unique_ptr<kelvane_ui::Clipboard> clipboard) {
    hud.reset();
    interfaces.remove(ui);
    ui = interfaces.add(kelvane_ui::UserInterface(window));
    kelvane_ui::UserInterface& built_in = interfaces.at(ui)->ui;
    built_in.set_clipboard(std::move(clipboard));
    const float s = hud_scale(window, preference);
    hud.emplace(Hud::with_fonts(built_in, load_fonts(), HeadlineAssets::load(), s));
}

kelvane_ui::UserInterface* HudRecords::built_ui(
    kelvane_impl::engine::UserInterfaceContainer& interfaces) const {
    kelvane_impl::engine::EngineUserInterface* engine_ui = interfaces.at(ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

void HudRecords::show_frame_tach(kelvane_ui::UserInterface& on, glm::vec2 screen,
                                 const game::sim::car::CarState& car, const TachRange& range,
                                 const client::settings::GameSettings& settings) {
    using namespace hud_records_detail;
    if (!hud || !hud->tach_colors) return;
    Hud& h = *hud;
    const std::uint64_t before = h.messages_sent();
    h.set_tach(on, tach_of(car, range, settings));
    if (h.messages_sent() == before && h.lamps_placed && h.lamps_placed->colours == *h.tach_colors) return;
    // The new texts laid out, then the lamps coloured and the gear centred
    // on the dial by the sizes they take, and that laid out in turn.
    on.update(screen, 0.0f);
    const std::uint64_t texts = h.messages_sent();
    place_dial(h, on, screen);
    if (h.messages_sent() != texts) on.update(screen, 0.0f);
}

bool HudRecords::covered(bool menu, std::uint8_t loading_cover) const {
    return loading_cover != 0 || (menu && backdrop_loading);
}

HudSeen HudRecords::update(const HudFacts& facts, kelvane_ui::UserInterface& on) {
    using namespace hud_records_detail;
    HudSeen seen;
    if (!hud) return seen;
    Hud& h = *hud;
    // A resized window or a changed preference takes effect here, before
    // anything is placed at the old scale; the menu screens have a scale of
    // their own in small windows.
    const bool menu_screen = covered(facts.screen == HudScreen::Menu, facts.loading_cover) || facts.screen != HudScreen::Playing;
    const float scale = menu_screen ? menu_scale(facts.window, facts.settings->hud_scale)
                                    : hud_scale(facts.window, facts.settings->hud_scale);
    if (scale != h.scale) h.set_scale(on, scale);
    // The menu screens keep their smallest lines readable in small windows;
    // the race's lines have the HUD's full scale there already.
    h.set_text_floor(on, menu_screen ? menu_text_floor(facts.window) : 0.0f);
    LogoMode logo = LogoMode::None;
    RaceFigures figures;
    // The loading cover stays over the first frames of play, and the menu
    // waits behind it while its backdrop track loads.
    if (covered(facts.screen == HudScreen::Menu, facts.loading_cover)) {
        loading_text(h, on, facts.now);
        place_lines(h, on, facts.window, LogoMode::Loading, figures);
        return seen;
    }
    switch (facts.screen) {
        case HudScreen::Loading:
            loading_text(h, on, facts.now);
            logo = LogoMode::Loading;
            break;
        case HudScreen::Menu:
            menu_page(*this, facts, h, on, seen);
            logo = LogoMode::Menu;
            break;
        case HudScreen::Playing:
            menu_page_logged.reset();
            h.set(on, "menu", "");
            h.set(on, "loading_map", "");
            show_curtain(h, on, false);
            // Before the run exists nothing of the race is touched or placed.
            if (!facts.race) return seen;
            // The finish table shows while the finish menu takes keys.
            finish_page = facts.race->finish_page;
            room_records(*this, facts.race->room);
            race_lines(*this, facts, h, on, figures, seen);
            break;
    }
    place_lines(h, on, facts.window, logo, figures);
    return seen;
}

}  // namespace client::hud
