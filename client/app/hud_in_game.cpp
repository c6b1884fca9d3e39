// The HUD's side of the game: its facts gathered from the game's records
// once per update step (the session, the room, the menus, the input and the
// tuning), handed to the HUD's own update (hud/hud_records.hpp), and what it
// showed handed to the scenario.
#include "client/app/hud_in_game.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/play_input.hpp"
#include "client/hud/from_menu.hpp"
#include "client/hud/hud_facts.hpp"
#include "client/input/desktop_clipboard.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/input/menu/tab_view.hpp"
#include "client/input/session_links.hpp"
#include "client/net/network_client.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/spectate/spectate.hpp"
#include "common/shown_text.hpp"
#include "game/wire/player_name.hpp"
#include "game/wire/version.hpp"

namespace client::app {

namespace hud_update_detail {

// Watching the room is the race session's.
namespace spectate = ::client::session::spectate;
using client::settings::Action;

// What the HUD's facts are gathered from: the game's records, and the two
// things only the menus and the input know how to answer.
struct HudSources : HudReads {
    bool watched;  // a scenario reads what the HUD shows
    bool finish_menu_up;
    std::function<hud::MenuLook()> menu_look;
};

// The camera as the hint reads it: none before the track's rig exists.
hud::CameraHint camera_hint(const session::TrackDrawing& drawing) {
    if (!drawing.aerial_view) return hud::CameraHint::None;
    if (drawing.aerial_view->view == session::camera::VIEW_FREE) return hud::CameraHint::Free;
    if (drawing.aerial_view->view == session::camera::VIEW_AERIAL) return hud::CameraHint::Aerial;
    return hud::CameraHint::Car;
}

// The spectator's line: whom the session follows and the keys to change.
common::OwnText spectate_text(const HudSources& in, const hud::HudRecords& hud,
                              std::optional<game::wire::PlayerId> own) {
    const session::RoomSide& room = *in.session.room;
    const std::vector<spectate::Followable> drivers =
        hud.standings ? spectate::followable(hud.standings->rows, own) : std::vector<spectate::Followable>{};
    const spectate::Followable* watched = nullptr;
    if (room.watched)
        for (const spectate::Followable& d : drivers)
            if (d.id == *room.watched) watched = &d;
    // The watched driver's name came from the room: cut, it keeps the line
    // on one row inside the window.
    std::optional<spectate::Followable> shown;
    if (watched) {
        shown = *watched;
        shown->name = common::ShownText::cut(shown->name.view(), client::hud::WATCHED_NAME_LETTERS);
    }
    const auto hint = [&](Action action) -> common::OwnText {
        return common::ShownText::cut(in.settings.hint_label(action, in.inputs.window.input_device));
    };
    return spectate::spectate_line(
        common::ShownText::cut(room.status.value_or("")), shown ? &*shown : nullptr,
        {hint(Action::ShiftUp), hint(Action::ShiftDown), hint(Action::FreeCamera), hint(Action::Menu)});
}

// The room as the lines read it: the player's part in its race, its link,
// its chat, the circuit of the day and the spectator's line.
hud::RoomFacts room_facts(const HudSources& in, const hud::HudRecords& hud) {
    const session::RoomSide& side = *in.session.room;
    hud::RoomFacts room;
    const game::wire::messages::RoomState* state = side.room_state ? &side.room_state->first : nullptr;
    room.spectating = side.status.has_value();
    room.room_race = session::room_race_live(side);
    room.room_results = state != nullptr && state->phase == game::wire::messages::RoomPhase::Results;
    room.start_armed = state == nullptr || side.my_race == state->race;
    room.online = side.net.has_value();
    room.mode = static_cast<std::uint8_t>(in.room_link.mode);
    room.state = state;
    room.state_note = side.room_note;
    // The state's stamp is a reading of the shared clock: its age is too, so
    // that a countdown runs down at the clock's start and rate.
    room.state_age_ms = side.room_state ? side.room_state->second.until(game::race::clock::reading()) : 0;
    room.chat = &in.room_link.room.chat;
    if (side.room_track_kind == 1 && !in.room_link.room.notes.empty()) {
        room.circuit = &in.room_link.room.notes;
        room.circuit_current =
            std::filesystem::path(in.session.identity->track_path).parent_path().filename().string();
    }
    // The session keeps driver ids wider than the wire's.
    if (side.own_id) room.own = game::wire::PlayerId{static_cast<std::uint32_t>(*side.own_id)};
    if (room.spectating) room.spectate = spectate_text(in, hud, room.own);
    return room;
}

// The debug overlay's figures: the frame's and the link's.
void debug_facts(const HudSources& in, hud::RaceFacts& race) {
    const session::RoomSide& room = *in.session.room;
    const session::OwnRun& own = *in.own;
    const session::ThisRun& this_run = *in.session.this_run;
    const PerfCounters& p = in.perf;
    race.debug_frame = {p.frame_ms,   p.fps,           p.worst_shown_ms, p.hitches_shown,
                        p.physics_ms, p.physics_ticks, p.draw_ms,        p.gpu_ms,
                        p.ui_ms,      p.plugin_ms,     p.draws,          p.load};
    race.debug_net.tick = in.session.run->ticks;
    race.debug_net.run = own.number;
    race.debug_net.acked_lag =
        this_run.inputs.size() > this_run.acked_inputs ? this_run.inputs.size() - this_run.acked_inputs : 0;
    race.debug_net.players = room.players.size();
    if (room.net) {
        race.debug_net.ping_ms = room.net->ping_ms();
        race.debug_net.bytes_in = room.net->bytes_received;
        race.debug_net.bytes_out = room.net->bytes_sent;
    }
}

hud::RaceFacts race_facts(const HudSources& in, const hud::HudRecords& hud) {
    const session::SessionView& s = in.session;
    const session::Notices& notices = *in.notices;
    hud::RaceFacts race;
    race.run = s.run;
    race.shown = in.shown;
    race.track = s.track.get();
    race.run_number = in.own->number;
    race.tach = tach_range(in.tuning.car_params, in.shown_car);
    race.steer_lock = in.inputs.input.steer_lock;
    race.throttle_cap = in.inputs.input.throttle_cap;
    race.verification_failed = s.room->verification_failed;
    race.medals = s.identity->medals;
    race.personal_best = s.identity->personal_best;
    race.waiting_on_finish = s.room->waiting_on_finish();
    if (in.session_records.watch_replay) {
        race.watching = true;
        race.assists = in.session_records.watch_replay->assists;
    }
    // The watched driver's name is the site's, the title the track files': cut here.
    if (const auto& label = s.identity->watch_label)
        race.watch_label = std::pair{common::OwnText(common::ShownText::cut(label->first)), label->second};
    race.track_title = s.identity->track_title;
    race.camera = camera_hint(*s.drawing);
    race.next_track = client::input::offers_next_track(s, in.session_records.campaign);
    if (notices.until > in.now) {
        race.notice = notices.text;
        race.notice_color = notices.color;
    }
    if (in.room_link.room.notice_until > in.now) race.server_notice = in.room_link.room.notice;
    if (s.this_run->split_until > in.now) race.split = notices.split_text;
    race.split_sign = notices.split_sign;
    race.chat_override = s.this_run->chat_shown;
    // What the player types shows as its cut, as every chat line does.
    if (const auto& draft = in.inputs.window.chat_draft) race.chat_draft = common::ShownText::cut(*draft);
    std::tie(race.physics_changed, race.sound_changed) =
        in.tuning.overrides.changed_counts(in.tuning.car_params, in.sound_tune);
    race.tuned = in.own->tuned;
    if (in.finish_menu_up && in.menus.finish_menu)
        race.finish_page = client::hud::menu_look(in.menus.finish_menu->look(
            in.inputs.window.input_device == client::settings::InputKind::gamepad));
    race.leaderboard_held = in.inputs.pad_keep.leaderboard_held;
    race.tab_pick = in.menus.tab_view.pick;
    race.tab_page = in.menus.tab_view.page;
    race.tab_rows_per_page =
        client::input::menu::tab_view::rows_per_page(in.inputs.window.screen_size, in.settings.hud_scale);
    race.debug_overlay = in.inputs.pad_keep.debug_overlay;
    if (race.debug_overlay) debug_facts(in, race);
    race.room = room_facts(in, hud);
    return race;
}

// The HUD's facts for this update. The menu's page and the race are
// gathered only when the HUD shows them: looking at a page settles it.
hud::HudFacts hud_facts(const HudSources& in, const hud::HudRecords& hud) {
    hud::HudFacts facts;
    facts.now = in.now;
    facts.window = in.inputs.window.screen_size;
    facts.settings = &in.settings;
    facts.device = in.inputs.window.input_device;
    facts.watched = in.watched;
    facts.loading_cover = in.settle_frames;
    switch (in.state) {
        case GameState::Handshaking:
        case GameState::Loading:
            facts.screen = hud::HudScreen::Loading;
            break;
        case GameState::MainMenu:
            facts.screen = hud::HudScreen::Menu;
            break;
        case GameState::Playing:
            facts.screen = hud::HudScreen::Playing;
            break;
    }
    if (hud.covered(facts.screen == hud::HudScreen::Menu, facts.loading_cover)) return facts;
    if (facts.screen == hud::HudScreen::Menu) {
        hud::MenuFacts& menu = facts.menu.emplace();
        menu.look = in.menu_look;
        menu.curtain = in.session.track == nullptr;
        // The name is the website's: the footer shows its cut copy, as long as a room's names.
        menu.status = common::OwnText::format(
            "{} | version {}",
            common::ShownText::cut(in.settings.player_name, game::wire::max_player_name_length),
            common::ShownText::cut(game::wire::build_id()));
        menu.page = static_cast<std::uint8_t>(in.menus.menu.screen);
        menu.page_name = client::menu::screen_name(in.menus.menu.screen);
    }
    if (facts.screen == hud::HudScreen::Playing && in.session.run) facts.race = race_facts(in, hud);
    return facts;
}

// What the scenario reads of what the HUD showed.
void hand_to_scenario(std::optional<scenario::ScenarioRunner>& scenario, hud::HudSeen seen) {
    if (!scenario) return;
    if (seen.menu_drawn) {
        scenario->facts.main_menu_text = std::move(*seen.menu_drawn);
        scenario->facts.back_on_menu = true;
        if (scenario->facts.walk_done) scenario->menu_drawn_after_walk = true;
    }
    if (seen.room_line) {
        scenario->facts.room.room_line(*seen.room_line);
        if (scenario->facts.walk_done) scenario->room_line_after_walk = true;
    }
}

}  // namespace hud_update_detail

hud::TachRange tach_range(const game::sim::car::CarParams& params, const session::CarNodes* car) {
    hud::TachRange range{.max_rpm = static_cast<float>(params.engine.limiter_rpm.to_f64()), .guide = {}};
    if (!car) return range;
    // The model's guide lists a shift point for every forward gear but the
    // top one, and where each gear's lamps start counting (none in first).
    const car::car_mesh::CarNodes& model = car->mesh;
    hud::ShiftGuide guide{.shift = model.shift_points, .early = model.lamp_starts};
    guide.shift.resize(std::max(guide.shift.size(), guide.early.size()), 0.0f);
    range.guide = std::move(guide);
    return range;
}

HudReads hud_reads(GameState state, double now, session::SessionSeen session, HudSessionParts parts,
                   const session::SessionRecords& session_records, const net::RoomLink& room_link,
                   menu::MenuRecords& menus, const input::InputRecords& inputs,
                   const settings::GameSettings& settings, settings::tune_panel::TuningRecords& tuning,
                   const audio::GameAudio& sound, const FrameRecords& frame,
                   const account::AccountRecords& account_records, const ClientConfig& config) {
    const session::SessionView seen = session.view();
    const session::BackdropSide* backdrop = parts.get<session::BackdropSide>();
    const session::OwnRun* own = parts.get<session::OwnRun>();
    return {.state = state,
            .now = now,
            .session = seen,
            .own = own,
            .notices = parts.get<session::Notices>(),
            .shown = backdrop ? session::shown_run(seen.run, *backdrop) : nullptr,
            .shown_car = backdrop ? session::shown_car(seen.run, *backdrop, *own) : nullptr,
            .session_records = session_records,
            .room_link = room_link,
            .menus = menus,
            .inputs = inputs,
            .settings = settings,
            .tuning = tuning,
            .sound_tune = sound.sound_tune,
            .perf = frame.perf,
            .settle_frames = frame.settle_frames,
            .account_records = account_records,
            .config = config};
}

void build_hud(hud::HudRecords& hud_records, input::WindowInput& window_input, float hud_scale,
               kelvane_impl::engine::PluginContext& context) {
    glm::vec2 size = window_input.screen_size;
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) {
        const auto inner = window->inner_size();
        size = {float(inner.width), float(inner.height)};
    }
    window_input.screen_size = size;
    if (hud_records.built(context.user_interfaces)) return;
    hud_records.build(context.user_interfaces, size, hud_scale, client::input::desktop_clipboard());
}

void update_hud(hud::HudRecords& hud_records, std::optional<scenario::ScenarioRunner>& scenario,
                FrameRecords& frame, const HudReads& reads, kelvane_impl::engine::PluginContext& context) {
    // Each update while loading counts as one frame of the loading screen,
    // so that the load goes ahead after the frames it asks for.
    if (reads.state == GameState::Loading && frame.loading_frames < 255) ++frame.loading_frames;
    kelvane_ui::UserInterface* ui = hud_records.built_ui(context.user_interfaces);
    if (ui == nullptr) return;
    update_hud(hud_records, scenario, reads, *ui);
}

void update_hud(hud::HudRecords& hud_records, std::optional<scenario::ScenarioRunner>& scenario,
                const HudReads& r, kelvane_ui::UserInterface& ui) {
    using namespace hud_update_detail;
    if (!hud_records.hud) return;
    const HudSources sources{
        r, scenario.has_value(),
        client::input::menu::finish_menu_up(r.menus, r.session, r.inputs, r.state == GameState::Playing,
                                            r.tuning.shown()),
        [&r] {
            return client::hud::menu_look(r.menus.menu.look(client::input::menu::menu_env(
                r.menus, r.settings, r.inputs, r.session, r.session_records, r.account_records, r.room_link,
                menu_facts(r.state, r.config, r.settings))));
        }};
    hand_to_scenario(scenario, hud_records.update(hud_facts(sources, hud_records), ui));
}

}  // namespace client::app
