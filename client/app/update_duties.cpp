// The update step's duties that stay in app/, each over the records it is
// handed (update_duties.hpp).
#include "client/app/update_duties.hpp"

#include <variant>

#include <fmt/format.h>

#include "client/app/auto_graphics.hpp"
#include "client/app/display_upkeep.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/scenario_mirror_box.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/track_arrival.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/input/session_links.hpp"
#include "client/net/settings_sync.hpp"
#include "client/scenario/menu_walks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/room_join.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/session_view.hpp"
#include "client/session/shown_cars/follow_cars.hpp"
#include "common/shown_text.hpp"
#include "game/race/clock.hpp"
#include "kelvane-impl/engine/loop_controller.hpp"

namespace client::app {

namespace {

// Whether the engine's loop was asked to end (the window closed, Quit chosen):
// its last pass opens no backdrop and downloads no track.
bool loop_ending(const kelvane_impl::engine::LoopController& loop) {
    if (const kelvane_impl::engine::ActiveLoop* active = loop.active_loop()) return active->exiting();
    const auto* headless = std::get_if<kelvane_impl::engine::LoopController::Headless>(&loop.value);
    return headless != nullptr && headless->running != nullptr && !*headless->running;
}

// Whether the menu's backdrop track is being loaded: the scene's model is
// asked for and play has not begun on it.
bool backdrop_loads(OfSession<client::session::BackdropSide> backdrop,
                    OfSession<client::session::TrackIdentity> identity) {
    return backdrop && backdrop->on && identity->pending_model.has_value();
}

}  // namespace

void hand_off_shots(Screenshots& shots, kelvane_impl::engine::PluginContext& context,
                    OfSession<client::session::Notices> notices, Now now) {
    shots.save(context.graphics_context, notices.get(), now.s);
}

void interval_shots(Screenshots& shots, kelvane_impl::engine::GraphicsContext& graphics,
                    const SceneSlot& scene, const ClientConfig& config, Now now) {
    shots.interval(graphics, scene, config.debug_output_dir, config.screenshot_interval, now.s);
}

kelvane_impl::engine::GraphicsContext* graphics_ready(const FrameRecords& frame,
                                                      kelvane_impl::engine::PluginContext& context) {
    return frame.graphics_ready ? &context.graphics_context : nullptr;
}

void upkeep_display(kelvane_impl::engine::GraphicsContext& graphics, client::settings::GameSettings& settings,
                    const ClientConfig& config, client::input::InputRecords& inputs,
                    client::hud::HudRecords& hud_records, client::settings::SettingsSaving& saving,
                    GameState state, client::session::SessionSeen session,
                    const client::menu::MenuRecords& menus,
                    const client::session::SessionRecords& session_records, Now now, StepLength dt) {
    const DisplayFacts facts{.playing = state == GameState::Playing,
                             .session = session.view(),
                             .finish_menu = menus.finish_menu.has_value(),
                             .watch_replay = session_records.watch_replay.has_value(),
                             .now = now.s,
                             .dt = dt.s};
    display_upkeep(graphics, settings, config, inputs.window, hud_records, saving, facts);
}

void redraw(kelvane_impl::engine::GraphicsContext& graphics) {
    if (kelvane_impl::engine::Window* window = graphics.window()) window->request_redraw();
}

std::optional<client::audio::SoundFacts> hear(
    GameState state, Now now, client::session::SessionSeen session, const FrameRecords& frame,
    const client::session::camera::CameraRecords& cameras, const client::settings::GameSettings& settings,
    const client::input::InputRecords& inputs, const ClientConfig& config, const ScenarioSlot& scenario,
    const client::menu::MenuRecords& menus, kelvane_impl::engine::PluginContext& context,
    const SceneSlot& scene) {
    const client::session::SessionView view = session.view();
    return sound_facts(state, now.s, view, frame, cameras, settings, inputs.window, config,
                       scenario.has_value(), menus.account_status, track_scene(view, context.scenes, scene));
}

void play_music(client::audio::GameAudio& sound, ScenarioSlot& scenario,
                const client::audio::SoundFacts& heard, const FrameRecords& frame, StepLength dt) {
    note_music(scenario, heard, frame, dt.s, sound.update(heard, dt.s));
}

void greet(client::audio::GameAudio& sound, ScenarioSlot& scenario, const client::audio::SoundFacts& heard,
           Now now) {
    note_greeting(scenario, now.s, sound.greet(heard));
}

void announce(client::audio::GameAudio& sound, OfSession<client::session::Countdown> countdown,
              const client::audio::SoundFacts& heard) {
    put_countdown(countdown.get(), sound.announce(heard, game::race::clock::current().now_ms()));
}

void held_mixes(client::audio::GameAudio& sound, client::hud::HudRecords& hud_records, ScenarioSlot& scenario,
                const client::audio::SoundFacts& heard, const client::settings::GameSettings& settings,
                StepLength dt) {
    pass_on(hud_records, scenario, heard, settings, dt.s, sound.step_held_mixes(heard, dt.s));
}

void run_time(Now now, client::settings::SettingsSaving& saving, GameState state,
              OfSession<client::session::BackdropSide> backdrop, StepLength dt) {
    advance_now(now.s, saving, state, backdrop.get(), dt.s);
}

void write_perf_lines(FrameRecords& frame, const ClientConfig& config, GameState state,
                      client::session::SessionSeen session, const GameHooks& hooks,
                      kelvane_impl::engine::PluginContext& context, StepLength dt) {
    perf_lines(frame.perf, frame.frame_driver, config.gpu_profile,
               {name(state), session.view(), hooks.monotonic}, context, dt.s);
}

void save_when_due(client::settings::SettingsSaving& saving, client::settings::GameSettings& settings,
                   client::account::AccountRecords& account_records, client::net::RoomLink& room_link,
                   OfSession<client::session::RoomSide> room, client::menu::MenuRecords& menus, Now now) {
    if (!saving.due(now.s)) return;
    client::net::save_settings({saving, settings, account_records.account, room_link.room,
                                session_link(room.get()), menus.status_line},
                               now.s);
}

void step_tune_panel(client::settings::tune_panel::TuningRecords& tuning, Now now,
                     client::audio::GameAudio& sound, client::hud::HudRecords& hud_records,
                     kelvane_impl::engine::PluginContext& context) {
    tuning.update(static_cast<float>(now.s), sound.sound_tune, tuning.car,
                  panel_ui(hud_records, context.user_interfaces));
}

void tell_round_trip(OfSession<client::session::RoomSide> room, Now now) {
    if (room) room->report_round_trip(now.s);
}

void rumble_pads(client::input::InputRecords& inputs, StepLength dt, GameState state,
                 const client::settings::GameSettings& settings) {
    inputs.rumble_pads(dt.s, state == GameState::Playing, settings.vibration);
}

void mirror_frames(ScenarioSlot& scenario, kelvane_impl::engine::GraphicsContext& graphics,
                   const SceneSlot& scene, const ClientConfig& config, GameState state,
                   const GameHooks& hooks, StartedAt started_at) {
    if (!scenario || !scene || state != GameState::Playing) return;
    see_mirror_frames(*scenario, graphics, *scene, config.debug_output_dir,
                      client::scenario::timeline_clock(hooks.monotonic(), started_at.at));
}

void hud_seen(ScenarioSlot& scenario, client::hud::HudRecords& hud_records,
              kelvane_impl::engine::PluginContext& context, client::session::SessionSeen session,
              const client::input::InputRecords& inputs, GameState state, Now now) {
    if (!scenario || !hud_records.hud || state != GameState::Playing) return;
    if (const auto* hud_ui = context.user_interfaces.at(hud_records.ui))
        scenario->hud_seen(*hud_records.hud, hud_ui->ui, session.view(), inputs.window.screen_size, now.s);
}

void step_hud(client::hud::HudRecords& hud_records, ScenarioSlot& scenario, FrameRecords& frame,
              kelvane_impl::engine::PluginContext& context, GameState state, Now now,
              client::session::SessionSeen session, HudSessionParts parts,
              const client::session::SessionRecords& session_records, const client::net::RoomLink& room_link,
              client::menu::MenuRecords& menus, const client::input::InputRecords& inputs,
              const client::settings::GameSettings& settings,
              client::settings::tune_panel::TuningRecords& tuning, const client::audio::GameAudio& sound,
              const client::account::AccountRecords& account_records, const ClientConfig& config) {
    update_hud(hud_records, scenario, frame,
               hud_reads(state, now.s, session, parts, session_records, room_link, menus, inputs, settings,
                         tuning, sound, frame, account_records, config),
               context);
}

void open_backdrop(SessionSlot& session, client::session::SessionRecords& session_records,
                   client::session::TrackArrival& arrival, client::account::AccountRecords& account_records,
                   client::menu::MenuRecords& menus, FrameRecords& frame, ScenarioSlot& scenario,
                   const SceneSlot& scene, const GameHooks& hooks,
                   kelvane_impl::engine::PluginContext& context) {
    // The backdrop is drawn in the game scene; before the plug-in has made
    // one there is nothing to open it in.
    if (session || !scene || loop_ending(context.loop_controller)) return;
    if (scenario && scenario->scenario.campaign_track)
        frame.left_track = false;
    else
        start_backdrop(session, session_records, arrival, account_records.account, menus.menu, frame,
                       context.resource_manager, scenario.has_value(), hooks.monotonic());
}

void backdrop_wait(client::hud::HudRecords& hud_records, OfSession<client::session::BackdropSide> backdrop,
                   OfSession<client::session::TrackIdentity> identity) {
    if (!backdrop_loads(backdrop, identity)) hud_records.backdrop_loading = false;
}

void walk_the_room(ScenarioSlot& scenario, client::session::SessionSeen session, GameState state,
                   const ClientConfig& config, client::input::InputRecords& inputs, const GameHooks& hooks) {
    client::scenario::room_walk(
        walker(scenario, session, state == GameState::Playing, config.room_runs, inputs.input),
        hooks.monotonic());
}

// A running scenario's verdict step (`ScenarioRunner::update`), judged on
// the loaded track's run (none while the track loads).
std::optional<Verdict> verdict_reached(ScenarioSlot& scenario, client::session::SessionSeen session,
                                       GameState state, Now now, const GameHooks& hooks,
                                       const ClientConfig& config) {
    if (!scenario) return std::nullopt;
    const client::session::SessionView seen = session.view();
    const bool judged = seen.run != nullptr && seen.track && state != GameState::Loading;
    const std::optional<int> status =
        scenario->update(judged ? seen.run : nullptr, state == GameState::MainMenu, now.s, hooks.monotonic(),
                         config.exit_on_complete);
    if (!status) return std::nullopt;
    return Verdict{*status};
}

std::optional<GiveUp> handshake_timed_out(client::session::RoomSide& room,
                                          const client::net::RoomLink& room_link, const ClientConfig& config,
                                          const client::account::AccountRecords& account_records,
                                          const client::settings::GameSettings& settings,
                                          const GameHooks& hooks, StepLength dt) {
    // The hand holds one reference, so that handing it on allocates nothing.
    struct Reads {
        const client::net::RoomLink& room_link;
        const ClientConfig& config;
        const client::account::AccountRecords& account_records;
        const client::settings::GameSettings& settings;
    } reads{room_link, config, account_records, settings};
    const auto fresh = [&reads] {
        return reads.room_link.connect_message(reads.config.claim_name, reads.config.car,
                                               reads.account_records.account, reads.settings);
    };
    if (!client::session::handshake(room, dt.s, hooks.monotonic(), fresh)) return std::nullopt;
    const std::string server = room_link.server_text(config.server, config.official);
    return GiveUp{.line = fmt::format("no answer from {} after {} s", server, client::net::HANDSHAKE_LIMIT_S),
                  .cause = "handshake timeout",
                  .notice = common::OwnText::format("{} did not answer", common::ShownText::cut(server))};
}

std::optional<GiveUp> silent_while_loading(OfSession<client::session::RoomSide> room, const GameHooks& hooks) {
    if (!room || !room->net) return std::nullopt;
    if (!client::net::went_silent(*room->net, SILENT_LOAD_LIMIT_S, hooks.monotonic()))
        return std::nullopt;
    return GiveUp{
        .line = "server went silent while loading", .cause = "server silent during load", .notice = {}};
}

std::optional<GiveUp> silent_in_play(OfSession<client::session::RoomSide> room, const GameHooks& hooks) {
    if (!room || !room->net ||
        !client::net::went_silent(*room->net, client::net::SILENT_PLAY_LIMIT_S, hooks.monotonic()))
        return std::nullopt;
    return GiveUp{
        .line = "lost the server (10 s without a packet)",
        .cause = "server timed out",
        .notice = common::OwnText("Lost the connection to the room. Check your internet and try again.")};
}

std::optional<TexturesReady> backdrop_ready(OfSession<client::session::BackdropSide> backdrop,
                                            OfSession<client::session::TrackIdentity> identity,
                                            TextureRecords& textures, const ScenarioSlot& scenario,
                                            const ClientConfig& config,
                                            const client::settings::GameSettings& settings) {
    if (!backdrop || !backdrop->on || !track_textures_ready(textures, scenario, config, settings, *identity))
        return std::nullopt;
    return TexturesReady{};
}

std::optional<TexturesReady> track_ready(OfSession<client::session::TrackIdentity> identity,
                                         const FrameRecords& frame, TextureRecords& textures,
                                         const ScenarioSlot& scenario, const ClientConfig& config,
                                         const client::settings::GameSettings& settings) {
    if (!identity || frame.loading_frames < 2 ||
        !track_textures_ready(textures, scenario, config, settings, *identity))
        return std::nullopt;
    return TexturesReady{};
}

std::optional<LineArrived> racing_line_arrived(ScenarioSlot& scenario, client::session::SessionSeen session) {
    if (!scenario || !scenario->line_arrived(session.view())) return std::nullopt;
    return LineArrived{};
}

client::session::RoomSide* handshake_session(OfSession<client::session::RoomSide> room) {
    return room.get();
}

std::optional<StillPlaying> still_playing(GameState state) {
    if (state != GameState::Playing) return std::nullopt;
    return StillPlaying{};
}

void keys_of_play(client::input::InputRecords& inputs, OfSession<client::session::ThisRun> this_run,
                  client::session::SessionSeen session, client::hud::HudRecords& hud_records,
                  client::menu::MenuRecords& menus, const client::net::RoomLink& room_link,
                  client::settings::GameSettings& settings, client::settings::SettingsSaving& saving,
                  Now now) {
    if (inputs.play_keys(this_run.get(), session.view(), hud_records, menus.tab_view, room_link.room.own_id,
                         settings))
        saving.changed(settings, menus.status_line, now.s);
}

void room_menus_pause(ScenarioSlot& scenario, client::session::SessionSeen session,
                      client::input::InputRecords& inputs,
                      const client::session::SessionRecords& session_records,
                      const client::net::RoomLink& room_link, const client::menu::MenuRecords& menus,
                      Now now) {
    if (!scenario || !session) return;
    client::scenario::room_menus_pause(
        *scenario, session.view(), inputs.input,
        {session_records.campaign, static_cast<std::uint8_t>(room_link.mode), menus.votes, now.s});
}

void car_look(ScenarioSlot& scenario, SessionSlot& session, const SceneSlot& scene,
              client::settings::GameSettings& settings, client::account::AccountRecords& account_records,
              client::session::SessionRecords& session_records,
              client::settings::tune_panel::TuningRecords& tuning, Screenshots& shots,
              const ClientConfig& config, const GameHooks& hooks, StartedAt started_at,
              kelvane_impl::engine::PluginContext& context) {
    if (!scenario || !session || !scene) return;
    // The hands hold one reference each, so that handing them on allocates nothing.
    struct Hands {
        SessionSlot& session;
        const SceneSlot& scene;
        const client::settings::GameSettings& settings;
        const client::account::AccountRecords& account_records;
        client::session::SessionRecords& session_records;
        const client::settings::tune_panel::TuningRecords& tuning;
        Screenshots& shots;
        const ClientConfig& config;
        kelvane_impl::engine::PluginContext& context;
    } hands{session, scene, settings, account_records, session_records, tuning, shots, config, context};
    scenario->car_look_step(
        settings, session->own, context.scenes[*scene].graph, account_records.account,
        client::scenario::timeline_clock(hooks.monotonic(), started_at.at),
        [&hands] {
            client::session::repaint_local_car(hands.session, hands.session_records, hands.settings,
                                               hands.account_records.account,
                                               hands.context.scenes[*hands.scene], hands.tuning.car_params);
        },
        [&hands](const std::string& name) {
            hands.shots.capture(hands.context.graphics_context, hands.scene, hands.config.debug_output_dir,
                                name);
        });
}

void follow_cars(SessionSlot& session, client::net::RoomLink& room_link, client::hud::HudRecords& hud_records,
                 const client::settings::GameSettings& settings, Now now, const SceneSlot& scene,
                 kelvane_impl::engine::PluginContext& context) {
    client::session::shown_cars::follow_game_cars(session, room_link.room, hud_records.standings,
                                                  settings.cars_shown, now.s, context.scenes, scene);
}

}  // namespace client::app
