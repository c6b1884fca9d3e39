// The HUD fed from the game's records once per update step: which lines
// the app state shows, filled from the session, the room, the menu and the
// input, then placed by the HUD's own layout (hud/update.hpp).
#include "client/app/hud_in_game.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/audio/tune/sound_knobs.hpp"
#include "client/hud/from_menu.hpp"
#include "client/hud/meters.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/side_lines.hpp"
#include "client/hud/texts.hpp"
#include "client/hud/update.hpp"
#include "client/hud/utf8.hpp"
#include "client/input/desktop_clipboard.hpp"
#include "client/input/menu/tab_view.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/tab_screen/tab_screen.hpp"
#include "client/net/network_client.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/version.hpp"

namespace client::app {

namespace hud_update_detail {

using client::hud::Hud;
using client::hud::HudRecords;
using client::hud::LogoMode;
using client::hud::place_lines;
using client::hud::RaceFigures;
using client::hud::show_menu_page;
using client::hud::TyreReading;
// Watching the room is the race session's.
namespace spectate = ::client::session::spectate;

using client::hud::Placement;
using client::hud::UserInterface;
namespace sent = client::hud::sent;

constexpr float RADIANS_TO_RPM = 9.549296585513721f;

kelvane_ui::UserInterface* hud_ui(Game& game, kelvane_impl::engine::PluginContext& context) {
    kelvane_impl::engine::EngineUserInterface* engine_ui = context.user_interfaces.at(game.hud_records.ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

void show_curtain(Hud& h, UserInterface& ui, bool shown) {
    h.put(ui, h.blackout, sent::Visible{shown});
}

void loading_text(Game& game, Hud& h, UserInterface& ui) {
    static constexpr std::array<std::string_view, 1> keep{"loading_map"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    show_curtain(h, ui, true);
    h.set(ui, "loading_map", client::hud::loading_dots(static_cast<float>(std::fmod(game.now, 1.4))));
}

constexpr std::string_view HUD_LOG = "velarkin_client::hud";

void menu_page(Game& game, Hud& h, UserInterface& ui) {
    const client::hud::MenuLook look = client::hud::menu_look(game.menus.menu.look(game.menu_env()));
    // A scenario judges the menu the player sees: the page the line draws
    // now, which the UI took from an earlier update, not the page being
    // sent, which is drawn only once the UI next updates.
    if (game.scenario) {
        std::string seen = h.shown(ui, "menu");
        if (!seen.empty()) {
            game.scenario->facts.main_menu_text = std::move(seen);
            game.scenario->facts.back_on_menu = true;
            if (game.scenario->facts.walk_done) game.scenario->menu_drawn_after_walk = true;
        }
    }
    show_menu_page(h, ui, look, game.inputs.window.screen_size,
                   !game.session || game.session->track == nullptr,
                   fmt::format("{} | version {}", game.settings.player_name, game::wire::build_id()));
    // Once per page, when the line holds it (the UI takes texts on its next
    // update), what the card shows: a watcher outside the process (a run
    // under a test, a player's log) sees the menu is up.
    const auto page = static_cast<std::uint8_t>(game.menus.menu.screen);
    if (game.hud_records.menu_page_logged == page ||
        !common::log::enabled(HUD_LOG, common::log::Level::debug))
        return;
    std::string shown = h.drawn(ui, "menu");
    if (shown.empty() || shown != look.text) return;
    game.hud_records.menu_page_logged = page;
    std::size_t rows = 1;
    for (char& c : shown) {
        if (c != '\n') continue;
        c = '|';
        ++rows;
    }
    common::log::debug(HUD_LOG, "menu shows the {} page, {} rows: {}",
                       client::menu::screen_name(game.menus.menu.screen), rows, shown);
}

std::string timer_text(const game::race::RunState& run, const std::optional<game::race::RaceTime>& held) {
    using game::race::Phase;
    if (run.phase != Phase::Countdown && held) return client::hud::format_running(held->units);
    switch (run.phase) {
        case Phase::Countdown:
            return client::hud::format_running(0);
        case Phase::Racing:
            return client::hud::format_running(game::race::RaceTime::from_ticks(run.racing_ticks).units);
        case Phase::Finished:
            if (!run.finish_time) common::panic("a finished run has its finish time");
            return game::race::format_time(*run.finish_time);
    }
    return {};
}

std::string hint_of(const Game& game, client::settings::Action action) {
    return game.settings.hint_label(action, game.inputs.window.input_device);
}

bool pad_in_use(const Game& game) {
    return game.inputs.window.input_device != client::settings::InputKind::keyboard;
}

// The camera as the hint reads it: none before the track's rig exists.
std::optional<std::uint32_t> camera_view(const session::Session& s) {
    if (!s.aerial_view) return std::nullopt;
    return s.aerial_view->view;
}

template <typename Range>
std::vector<client::hud::ColorRange> hud_ranges(const Range& ranges) {
    std::vector<client::hud::ColorRange> out;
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
std::optional<std::string> framing_lines(Game& game, Hud& h, UserInterface& ui, RaceFigures& figures) {
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    HudRecords& records = game.hud_records;
    const bool finished = run.phase == game::race::Phase::Finished;

    client::hud::AwardInputs award_in;
    award_in.result = records.finish;
    award_in.run_number = s.run_number;
    award_in.finished = finished;
    award_in.award_clock = records.award_clock;
    award_in.preview = records.preview;
    award_in.room_race = records.room_race;
    award_in.now = game.now;
    const client::hud::AwardStep award = client::hud::award_step(award_in);
    if (award.preview_over) records.preview.reset();

    client::hud::CountdownInputs count_in;
    count_in.phase = run.phase;
    count_in.ticks = run.ticks;
    count_in.racing_ticks = run.racing_ticks;
    count_in.online = s.net.has_value();
    count_in.solo_rules = records.solo_rules;
    count_in.suppressed = records.spectating || (records.room_race && !records.start_armed);
    count_in.clock_ran_out = award.clock_ran_out;
    count_in.award_has_banner = award.award && !award.award->banner.empty();
    count_in.held_time = records.held_time.has_value();
    const float now = static_cast<float>(game.now);
    client::hud::VoiceTexts voiced =
        client::hud::voice_texts(client::hud::countdown_text(count_in), records.voice);
    h.set_banner("countdown", voiced.countdown, 0, now);
    h.set_banner("award", award.award ? award.award->banner : "", award.award ? award.award->kind : 0, now);
    if (award.award)
        h.set_colored(ui, "award_line", award.award->line.text, award.award->line.colors);
    else
        h.set(ui, "award_line", "");
    figures.award_shown = award.award.has_value();

    if (s.verification_failed) {
        static constexpr std::string_view unchecked =
            "The server could not check this run, so it won't count.";
        const std::array<client::hud::ColorRange, 1> red{
            {{0, static_cast<std::uint32_t>(unchecked.size()), {255, 70, 60, 255}}}};
        h.set_colored(ui, "status", unchecked, red);
    } else {
        h.set(ui, "status", "");
    }

    // The finish table: the finish menu's page in columns on its card.
    if (records.finish_page) {
        h.set(ui, "finish", records.finish_page->text);
        h.set_look(ui, "finish", *records.finish_page);
        h.set_finish_columns(records.finish_page->text);
    } else {
        h.set(ui, "finish", "");
        // The layers of a page gone are emptied once.
        const client::hud::Styled& block = h.styled.at("finish");
        if (std::ranges::any_of(block.sent_layers, [](const auto& l) { return l && !l->empty(); }))
            h.set_look(ui, "finish", {});
        h.set_finish_columns("");
    }

    if (s.medals) {
        const client::hud::MedalTable table =
            client::hud::medal_table(records.board, *s.medals, s.personal_best);
        h.set_colored(ui, "medals", table.labels.text, table.labels.colors);
        h.set_colored(ui, "medal_times", table.values.text, table.values.colors);
    } else {
        h.set(ui, "medals", "");
        h.set(ui, "medal_times", "");
    }
    return std::move(voiced.notice);
}

// Chat, the notice, the hint, the map and the tuning line.
void talking_lines(Game& game, Hud& h, UserInterface& ui, const std::optional<std::string>& voice_notice) {
    using client::settings::Action;
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    const HudRecords& records = game.hud_records;
    const bool finished = run.phase == game::race::Phase::Finished;
    const bool running = run.phase == game::race::Phase::Racing;

    const bool chat_open = game.inputs.window.chat_draft.has_value();
    const bool chat_shown = client::hud::chat_visible(true, s.chat_shown, game.settings.chat_shown,
                                                      records.spectating, true, running);
    h.set(ui, "chat",
          chat_open || chat_shown
              ? client::hud::chat_text(game.room_link.room.chat, game.now, game.inputs.window.chat_draft)
              : "");

    const bool results_race = records.room_results && records.room_race;
    const bool watching = game.session_records.watch_replay.has_value();
    const bool driving_own_car =
        game.state == GameState::Playing && !watching && !records.solo_rules && !records.spectating;
    if (!records.held_time && !results_race && s.track && run.held_off_the_map(*s.track)) {
        h.set(ui, "notice",
              client::hud::off_map_notice(finished, hint_of(game, Action::Respawn),
                                          hint_of(game, Action::Restart)));
    } else if (voice_notice) {
        // The announcer's words name drivers, whose names the room sent.
        h.set(ui, "notice", client::hud::broken_text(*voice_notice, client::hud::CENTRED_ROW_LETTERS));
    } else if (records.shift_hint == 1 && driving_own_car) {
        const std::string text =
            client::hud::shift_hint_notice(hint_of(game, Action::ShiftUp), hint_of(game, Action::ShiftDown));
        const std::array<client::hud::ColorRange, 1> lime{
            {{0, static_cast<std::uint32_t>(text.size()), {156, 242, 58, 255}}}};
        h.set_colored(ui, "notice", text, lime);
    } else if (s.notice_until > game.now) {
        // A notice can carry a server's or a site's words: it goes on in
        // rows under itself rather than off both edges.
        const std::string notice = client::hud::broken_text(s.notice, client::hud::CENTRED_ROW_LETTERS);
        if (s.notice_color) {
            const auto& c = *s.notice_color;
            const std::array<client::hud::ColorRange, 1> colour{
                {{0,
                  static_cast<std::uint32_t>(client::hud::count_characters(notice)),
                  {c[0], c[1], c[2], c[3]}}}};
            h.set_colored(ui, "notice", notice, colour);
        } else {
            h.set(ui, "notice", notice);
        }
    } else {
        h.set(ui, "notice", "");
    }

    std::string hint;
    const std::optional<std::uint32_t> view = camera_view(s);
    // Named exactly when the key would take the player there.
    const bool next_track = client::input::offers_next_track(game.session);
    if (view == client::session::camera::VIEW_FREE) {
        hint = client::hud::free_camera_hint(
            pad_in_use(game), {hint_of(game, Action::Throttle), hint_of(game, Action::SteerLeft),
                               hint_of(game, Action::Brake), hint_of(game, Action::SteerRight),
                               hint_of(game, Action::ShiftDown), hint_of(game, Action::ShiftUp),
                               hint_of(game, Action::FreeCameraFast), hint_of(game, Action::FreeCamera)});
    } else if (view == client::session::camera::VIEW_AERIAL) {
        const std::string prefix =
            finished ? client::hud::finished_prefix(next_track, watching, hint_of(game, Action::NextTrack),
                                                    hint_of(game, Action::Restart))
                     : std::string();
        hint = client::hud::idle_camera_hint(finished, prefix, hint_of(game, Action::FreeCamera));
    } else if (view) {
        hint = client::hud::finish_hint(
            finished, watching, records.held_time.has_value(), results_race, next_track,
            {hint_of(game, Action::Restart), hint_of(game, Action::Menu), hint_of(game, Action::NextTrack)});
    }
    // A finish table with a page says what the hint would.
    if (records.finish_page && !records.finish_page->text.empty()) hint.clear();
    h.set(ui, "hint", hint);

    // The track's title, and whose run a watched replay shows.
    h.set(ui, "map", client::hud::map_line(s.track_title, watching ? s.watch_label : std::nullopt));

    const auto [physics, sound] =
        game.tuning.overrides.changed_counts(game.tuning.car_params, game.sound.sound_tune);
    h.set(ui, "tuning",
          client::hud::tuning_line(physics, sound, s.tuned, records.tune_panel_open,
                                   game.settings.key_label(Action::TunePanel)));
}

// The spectator's line: whom the session follows and the keys to change.
void spectate_line(Game& game, Hud& h, UserInterface& ui, std::optional<game::wire::PlayerId> own) {
    using client::settings::Action;
    const session::Session& s = *game.session;
    const HudRecords& records = game.hud_records;
    if (!records.spectating) {
        h.set(ui, "spectate", "");
        return;
    }
    const std::vector<spectate::Followable> drivers = records.standings
                                                          ? spectate::followable(records.standings->rows, own)
                                                          : std::vector<spectate::Followable>{};
    const spectate::Followable* watched = nullptr;
    if (s.watched)
        for (const spectate::Followable& d : drivers)
            if (d.id == *s.watched) watched = &d;
    // The watched driver's name came from the room: cut, it keeps the line
    // on one row inside the window.
    std::optional<spectate::Followable> shown;
    if (watched) {
        shown = *watched;
        shown->name = client::hud::truncate_name(shown->name, client::hud::WATCHED_NAME_LETTERS);
    }
    h.set(ui, "spectate",
          spectate::spectate_line(s.status.value_or(""), shown ? &*shown : nullptr,
                                  {hint_of(game, Action::ShiftUp), hint_of(game, Action::ShiftDown),
                                   hint_of(game, Action::FreeCamera), hint_of(game, Action::Menu)}));
}

// The scoreboard: in a room's results, or while its key is held.
void scoreboard(Game& game, Hud& h, UserInterface& ui, std::optional<game::wire::PlayerId> own) {
    using client::settings::Action;
    const session::Session& s = *game.session;
    HudRecords& records = game.hud_records;
    const bool tab_shown =
        records.standings && s.net && (records.room_results || game.inputs.pad_keep.leaderboard_held);
    if (tab_shown) {
        const float k = client::hud::hud_scale(game.inputs.window.screen_size, game.settings.hud_scale);
        const std::string hint =
            client::hud::tab_hint(pad_in_use(game), pad_in_use(game) ? hint_of(game, Action::Mute)
                                                                     : game.settings.key_label(Action::Mute));
        client::menu::tab_screen::TabInput in{.picked = game.menus.tab_view.pick,
                                              .me = own,
                                              .standings = *records.standings,
                                              .hint = hint,
                                              .page = game.menus.tab_view.page,
                                              .rows_per_page = client::input::menu::tab_view::rows_per_page(
                                                  game.inputs.window.screen_size.y, game.settings.hud_scale)};
        const client::menu::tab_screen::TabScreen tab = client::menu::tab_screen::render(in);
        h.set_colored(ui, "tab", tab.text, hud_ranges(tab.ranges));
        const client::hud::TabSize size =
            client::hud::tab_size(tab.text, game.inputs.window.screen_size.x, k);
        // Font sizes bypass the HUD's change cache: sent only when they change.
        if (records.tab_size_sent != size.size) {
            h.set_size(ui, size.size);
            records.tab_size_sent = size.size;
        }
    } else {
        h.set(ui, "tab", "");
    }
    h.put(ui, h.dim, client::hud::sent::Visible{tab_shown});
}

// A room that runs the circuit of the day shows it, marking the track on
// now. Updated in place: a steady frame reuses the record's strings, and
// what else the record holds (the tier votes) stays.
void circuit_line(Game& game, Hud& h, UserInterface& ui, RaceFigures& figures) {
    const session::Session& s = *game.session;
    HudRecords& records = game.hud_records;
    if (s.room_track_kind == 1 && !game.room_link.room.notes.empty()) {
        if (!records.circuit) records.circuit.emplace();
        records.circuit->tracks = game.room_link.room.notes;
        records.circuit->current = std::filesystem::path(s.track_path).parent_path().filename().string();
    } else {
        records.circuit.reset();
    }
    if (!records.circuit) {
        h.set(ui, "circuit", "");
        return;
    }
    const game::wire::messages::RoomState* room = s.room_state ? &s.room_state->first : nullptr;
    const std::uint64_t wall = client::net::wall_ms();
    const std::uint64_t since = s.room_state && wall > s.room_state->second ? wall - s.room_state->second : 0;
    const std::string heading = client::menu::tab_screen::room_line(
        static_cast<std::uint8_t>(game.room_link.mode), room, since, s.track_title);
    if (game.scenario) game.scenario->facts.room.room_line(heading);
    const client::hud::Colored block =
        client::hud::circuit_block(records.circuit->tracks, records.circuit->current, heading,
                                   records.circuit->votes ? &*records.circuit->votes : nullptr);
    h.set_colored(ui, "circuit", block.text, block.colors);
    figures.circuit = true;
}

// The debug overlay's car: the shown run's car and its wheels.
client::hud::DebugCar debug_car(const game::sim::car::CarState& car) {
    const auto f = [](game::sim::Fixed v) { return static_cast<float>(v.to_f64()); };
    client::hud::DebugCar c;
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

// The debug overlay: the frame's figures, the link's and the car's.
void debug_overlay(Game& game, Hud& h, UserInterface& ui) {
    if (!game.inputs.pad_keep.debug_overlay) {
        h.set(ui, "debug", "");
        return;
    }
    const session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    const app::PerfCounters& p = game.frame_records.perf;
    const client::hud::DebugFrame frame{p.frame_ms,   p.fps,           p.worst_shown_ms, p.hitches_shown,
                                        p.physics_ms, p.physics_ticks, p.draw_ms,        p.gpu_ms,
                                        p.ui_ms,      p.plugin_ms,     p.draws,          p.load};
    client::hud::DebugNet net;
    net.tick = run.ticks;
    net.run = s.run_number;
    net.acked_lag = s.run_inputs.size() > s.acked_inputs ? s.run_inputs.size() - s.acked_inputs : 0;
    net.players = s.players.size();
    if (s.net) {
        net.ping_ms = s.net->ping_ms();
        net.bytes_in = s.net->bytes_received;
        net.bytes_out = s.net->bytes_sent;
    }
    const game::race::RunState& shown = s.backdrop_run ? *s.backdrop_run : run;
    h.set(ui, "debug", client::hud::debug_text(frame, net, debug_car(shown.car)));
}

// The spectator's line, the scoreboard, the replay's assists, the circuit
// of the day and the debug overlay.
void side_lines(Game& game, Hud& h, UserInterface& ui, RaceFigures& figures) {
    using client::settings::Action;
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    HudRecords& records = game.hud_records;
    // The session keeps driver ids wider than the wire's.
    const std::optional<game::wire::PlayerId> own =
        s.own_id ? std::optional(game::wire::PlayerId{static_cast<std::uint32_t>(*s.own_id)}) : std::nullopt;

    spectate_line(game, h, ui, own);
    scoreboard(game, h, ui, own);
    if (game.session_records.watch_replay)
        h.set(ui, "assists",
              client::hud::assists_text(game.session_records.watch_replay->assists, run.ticks,
                                        records.assists_detailed, game.settings.speed_unit == "mph",
                                        hint_of(game, Action::AssistsPanel)));
    else
        h.set(ui, "assists", "");
    circuit_line(game, h, ui, figures);
    debug_overlay(game, h, ui);
}

// While the session follows another driver the own car's lines go; the
// timer and split stay while the own finish is awaited.
void spectating_rule(Game& game, Hud& h, UserInterface& ui, RaceFigures& figures) {
    const bool waiting = game.session->waiting_on_finish();
    h.set_tach(ui, std::nullopt);
    static constexpr auto emptied = std::to_array<client::hud::LineName>(
        {"rpm", "timer", "checkpoints", "split", "effects", "effects_detail", "award_line", "notice", "hint",
         "finish", "medals", "medal_times"});
    for (const client::hud::LineName name : emptied) {
        if (waiting && (std::string_view(name) == "timer" || std::string_view(name) == "split")) continue;
        h.set(ui, name, "");
    }
    figures.effects = 0;
    figures.award_shown = false;
    figures.tyres.reset();
    if (!waiting) {
        h.set_banner("countdown", "", 0, static_cast<float>(game.now));
        h.set_banner("award", "", 0, static_cast<float>(game.now));
    }
}

// What the lines read of the room and of the player's part in it, taken
// from the session afresh each update: the room's race on (a racing room on
// its grid, in its race or showing its results), the room showing its
// results, whether the player's start is the one of the room's current
// race, and watching the room (any status the room puts over the run).
void room_records(Game& game) {
    const session::Session& s = *game.session;
    HudRecords& records = game.hud_records;
    const game::wire::messages::RoomState* room = s.room_state ? &s.room_state->first : nullptr;
    records.spectating = s.status.has_value();
    records.room_race = session::room_race_live(s);
    records.room_results = room != nullptr && room->phase == game::wire::messages::RoomPhase::Results;
    records.start_armed = room == nullptr || s.my_race == room->race;
}

void race_lines(Game& game, Hud& h, UserInterface& ui, RaceFigures& figures) {
    session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    // The car on show is the backdrop's when one drives behind the menu.
    const game::race::RunState& shown = s.backdrop_run ? *s.backdrop_run : run;
    const game::sim::car::CarState& car = shown.car;

    const client::hud::SpeedText speed = client::hud::speed_text(
        static_cast<float>(std::fabs(car.forward_speed().to_f64())), game.settings.speed_unit);
    const float rpm = static_cast<float>(car.engine.omega.to_f64()) * RADIANS_TO_RPM;
    const float max_rpm = static_cast<float>(game.tuning.car_params.engine.limiter_rpm.to_f64());
    const std::array<client::hud::Color, 24> lamps =
        client::hud::tach_lamps(rpm, max_rpm, car.drivetrain.gear, std::nullopt, game.settings.tach_colors);
    h.set_tach(ui, client::hud::Tach{{lamps.begin(), lamps.end()},
                                     client::hud::gear_text(car.drivetrain.gear),
                                     speed.speed,
                                     speed.unit});

    std::array<client::hud::WheelGround, 4> wheels{};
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
    const client::hud::Colored rpm_line = client::hud::rpm_line(
        client::hud::surface_text(wheels), game.inputs.input.steer_lock, game.inputs.input.throttle_cap);
    h.set_colored(ui, "rpm", rpm_line.text, rpm_line.colors);

    h.set(ui, "timer", timer_text(run, game.hud_records.held_time));

    if (s.track && !s.track->checkpoints.empty()) {
        const auto taken = std::ranges::count(run.passed, true);
        const std::string text = fmt::format("Checkpoint {}/{}", taken, s.track->checkpoints.size());
        const std::array<client::hud::ColorRange, 1> colour{
            {{0, static_cast<std::uint32_t>(text.size()), {238, 238, 238, 255}}}};
        h.set_colored(ui, "checkpoints", text, colour);
    } else {
        h.set(ui, "checkpoints", "");
    }

    if (s.split_until > game.now) {
        // The split's sign as a byte: 1 slower (red), 255 (-1) faster
        // (green), 0 and 2 plain.
        const auto kind = static_cast<std::uint8_t>(s.split_sign);
        const auto chars = static_cast<std::uint32_t>(client::hud::count_characters(s.split_text));
        if (kind == 1 || kind >= 3) {
            const client::hud::Color c =
                kind == 1 ? client::hud::Color{255, 70, 60, 255} : client::hud::Color{156, 242, 58, 255};
            const std::array<client::hud::ColorRange, 1> colour{{{0, chars, c}}};
            h.set_colored(ui, "split", s.split_text, colour);
        } else {
            h.set(ui, "split", s.split_text);
        }
    } else {
        h.set(ui, "split", "");
    }

    const std::vector<game::sim::EffectKind> active = shown.effects.active();
    h.set(ui, "effects", client::hud::effects_line(active));
    h.set(ui, "effects_detail", client::hud::meters::effects_detail(shown.effects, active));
    const std::vector<client::hud::EffectMeter> meters = client::hud::meters::effect_meters(shown.effects);
    h.set_effect_meters(active.size(), meters, game.now);
    figures.effects = active.size();
    figures.meter_rows = h.meters_held.size();

    const std::optional<std::string> voice_notice = framing_lines(game, h, ui, figures);
    talking_lines(game, h, ui, voice_notice);
    side_lines(game, h, ui, figures);
    if (game.hud_records.spectating) spectating_rule(game, h, ui, figures);
}

}  // namespace hud_update_detail

using hud_update_detail::Hud;
using hud_update_detail::LogoMode;
using hud_update_detail::place_lines;
using hud_update_detail::RaceFigures;

void build_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    glm::vec2 size = game.inputs.window.screen_size;
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) {
        const auto inner = window->inner_size();
        size = {float(inner.width), float(inner.height)};
    }
    game.inputs.window.screen_size = size;
    // A later graphics context (after a suspend and resume) keeps the HUD,
    // its interface and its fonts; the next update lays it out at the new
    // size.
    if (game.hud_records.hud && context.user_interfaces.is_valid_handle(game.hud_records.ui)) return;
    game.hud_records.hud.reset();
    context.user_interfaces.remove(game.hud_records.ui);
    game.hud_records.ui = context.user_interfaces.add(kelvane_ui::UserInterface(size));
    kelvane_ui::UserInterface& ui = context.user_interfaces.at(game.hud_records.ui)->ui;
    ui.set_clipboard(client::input::desktop_clipboard());
    const float s = client::hud::hud_scale(size, game.settings.hud_scale);
    game.hud_records.hud.emplace(
        Hud::with_fonts(ui, client::hud::load_fonts(), client::hud::HeadlineAssets::load(), s));
}

void update_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    // Each update while loading counts as one frame of the loading screen,
    // so that the load goes ahead after the frames it asks for.
    if (game.state == GameState::Loading && game.frame_records.loading_frames < 255)
        ++game.frame_records.loading_frames;
    kelvane_ui::UserInterface* ui = hud_update_detail::hud_ui(game, context);
    if (ui == nullptr) return;
    update_hud(game, *ui);
}

void update_hud(Game& game, kelvane_ui::UserInterface& ui) {
    using namespace hud_update_detail;
    if (!game.hud_records.hud) return;
    Hud& h = *game.hud_records.hud;
    // A resized window or a changed preference takes effect here, before
    // anything is placed at the old scale.
    const float scale = client::hud::hud_scale(game.inputs.window.screen_size, game.settings.hud_scale);
    if (scale != h.scale) h.set_scale(ui, scale);
    LogoMode logo = LogoMode::None;
    RaceFigures figures;
    // The loading cover stays over the first frames of play, and the menu
    // waits behind it while its backdrop track loads.
    const bool covered = game.hud_records.loading_cover != 0 ||
                         (game.state == GameState::MainMenu && game.hud_records.backdrop_loading);
    if (covered) {
        loading_text(game, h, ui);
        place_lines(h, ui, game.inputs.window.screen_size, LogoMode::Loading, figures);
        return;
    }
    switch (game.state) {
        case GameState::Handshaking:
        case GameState::Loading:
            loading_text(game, h, ui);
            logo = LogoMode::Loading;
            break;
        case GameState::MainMenu:
            menu_page(game, h, ui);
            logo = LogoMode::Menu;
            break;
        case GameState::Playing:
            game.hud_records.menu_page_logged.reset();
            h.set(ui, "menu", "");
            h.set(ui, "loading_map", "");
            show_curtain(h, ui, false);
            // Before the run exists nothing of the race is touched or placed.
            if (!game.session || !game.session->run) return;
            // The finish table shows while the finish menu takes keys.
            game.hud_records.finish_page.reset();
            if (game.finish_menu_up()) game.show_finish_menu();
            room_records(game);
            race_lines(game, h, ui, figures);
            break;
    }
    place_lines(h, ui, game.inputs.window.screen_size, logo, figures);
}

}  // namespace client::app
