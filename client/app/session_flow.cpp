// The session component (session/session_flow.hpp) as the game runs it: the
// command line's choices and a running scenario's ears gathered for its
// hooks, and each `Game` duty of the session's way the ordered list of the
// session's hook and what only the game does beside it (the app state, the
// frame's records, the controls held, the tuning panel).
#include <array>
#include <utility>

#include <fmt/format.h>

#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/tick_duties.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/input/play_duties.hpp"
#include "client/input/session_links.hpp"
#include "client/net/votes.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/leave_duties.hpp"
#include "client/session/session_flow.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/step_rows.hpp"

namespace client::app {

session::FlowOptions flow_options(const ClientConfig& c) {
    return {.car = c.car,
            .ghost = c.ghost,
            .host_map = c.host_map,
            .pretty_mode = c.pretty_mode,
            .idle_camera = c.idle_camera,
            .follow_capture = c.follow_capture.value_or(true),
            .clouds = c.clouds.value_or(true),
            .clock_rate = static_cast<double>(c.clock_rate.value_or(1))};
}

session::FlowHooks flow_hooks(client::audio::GameAudio& sound,
                              std::optional<client::scenario::ScenarioRunner>& scenario, const double& now) {
    session::FlowHooks hooks;
    hooks.run_started = [&sound, &scenario, &now] {
        sound.run_started();
        if (scenario) scenario->facts.voice.run_started(static_cast<float>(now));
    };
    if (!scenario) return hooks;
    client::scenario::ScenarioFacts& facts = scenario->facts;
    hooks.loaded = [&facts](const session::TrackIdentity& identity, const session::TrackDrawing& drawing) {
        std::vector<std::string>& played = facts.maps_played;
        if (played.empty() || played.back() != identity.track_title.text())
            played.push_back(identity.track_title.text());
        if (drawing.drawn) facts.surfaces.loaded(drawing.map_nodes->applied, drawing.drawn->at_load);
    };
    hooks.music_picked = [&facts](std::optional<std::string> picked) {
        facts.music.picks.push_back(std::move(picked));
    };
    hooks.counts_down = [&facts] { facts.voice.counts_down(); };
    // The first record ghost raced is kept: the campaign's track the
    // scenario starts on, not the next track's, whose record replaced it.
    hooks.record_ghost_raced = [&facts](const std::string& board_track, const std::string& raced) {
        if (!facts.record_ghost)
            facts.record_ghost.emplace(client::scenario::campaign_folder(board_track), raced);
    };
    return hooks;
}

kelvane_impl::scene::Scene* game_scene(const std::optional<kelvane_impl::scene::SceneHandle>& scene,
                                       kelvane_impl::scene::SceneContainer& scenes) {
    if (!scene || !scenes.is_valid_handle(*scene)) return nullptr;
    return &scenes[*scene];
}

void start_solo(const SoloStart& r, const kelvane_resource::ResourceManager& manager, std::size_t campaign_index) {
    session::start_solo(r.get<SessionSlot>(), r.get<session::SessionRecords>(), r.get<session::TrackArrival>(),
                        r.get<client::account::AccountRecords>().account, manager, campaign_index,
                        r.get<GameHooks>().monotonic(), r.get<GameSettings>().race_against);
    r.get<GameState>() = GameState::Loading;
}

bool next_track(const NextTracking& r) {
    const SessionSlot& session = r.get<SessionSlot>();
    const session::SessionRecords& records = r.get<session::SessionRecords>();
    if (!client::input::offers_next_track(client::session::view_of(session), records.campaign)) return false;
    const std::optional<std::uint32_t> next =
        client::content::campaign::next_in_cup(*session->identity.catalogue_index(records.campaign));
    if (!next) return false;
    r.get<Asked>().ask(asks::NextTrack{*next});
    return true;
}

void enter_room_track(const RoomTrack& r, const kelvane_resource::ResourceManager& manager, std::string path,
                      const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given) {
    const std::optional<std::string> refused = session::enter_room_track(
        r.get<SessionSlot>(), r.get<session::SessionRecords>(), r.get<session::TrackArrival>(),
        r.get<client::account::AccountRecords>().account, manager, flow_options(r.get<ClientConfig>()),
        r.get<GameSettings>().race_against, std::move(path), drive_hash, seconds_given);
    GameState& state = r.get<GameState>();
    if (!refused) {
        state = GameState::Loading;
        return;
    }
    state = GameState::MainMenu;
    FrameRecords& frame = r.get<FrameRecords>();
    frame.left_track = true;
    frame.loading_frames = 0;
    r.get<client::menu::MenuRecords>().menu_notice = "The room asked for a track this game will not open.";
    ScenarioSlot& scenario = r.get<ScenarioSlot>();
    if (scenario && scenario->track_refused(*refused)) exit_process(r.get<GameHooks>(), 1);
}

namespace {

// A map that came from outside and cannot be played: back to the menu, the
// log and the screen both saying why. A scenario has nothing left to judge.
void refuse_track(const std::string& path, Asked& asked, const std::string& cause) {
    common::log::error("velarkin_client::session", "track {}: {}", path, cause);
    asked.ask(asks::Leave{});
    // The path is the player's or a room's, the cause names what the files held: their cuts.
    asked.ask(asks::MenuNotice{common::OwnText::format("Couldn't load the track {}: {}",
                                                       common::ShownText::cut(path), common::cut_lines(cause))});
    asked.ask(asks::TrackRefused{fmt::format("track {}: {}", path, cause)});
}

}  // namespace

bool model_in(const session::TrackIdentity& identity) {
    return identity.pending_model && !identity.pending_model->untyped.is_loading();
}

std::optional<session::Loaded> finish_loading(const LoadFinish& r, kelvane_impl::scene::SceneContainer& scenes,
                                              Now now) {
    SessionSlot& session = r.get<SessionSlot>();
    if (!session) common::panic("session");
    // Nothing to finish while a download is awaited or the model still loads.
    if (!model_in(session->identity)) return std::nullopt;
    // The scene (the loading frames were counted afresh just before).
    kelvane_impl::scene::Scene* target = game_scene(r.get<SceneSlot>(), scenes);
    if (target == nullptr) common::panic("The handle must be valid!");
    const ClientConfig& config = r.get<ClientConfig>();
    client::settings::tune_panel::TuningRecords& tuning = r.get<client::settings::tune_panel::TuningRecords>();
    return session::finish_loading(
        *session, *target, r.get<session::SessionRecords>(), r.get<session::TrackArrival>(),
        r.get<client::net::RoomLink>(), r.get<client::account::AccountRecords>().account,
        {flow_options(config), r.get<GameSettings>(), tuning.car_params, r.get<client::menu::MenuRecords>().progress,
         r.get<session::camera::CameraRecords>().camera_mode == session::CameraMode::Orbit, now.s},
        flow_hooks(r.get<client::audio::GameAudio>(), r.get<ScenarioSlot>(), now.s));
}

void ask_after_loading(const session::Loaded& loaded, const LoadAsking& r) {
    Asked& asked = r.get<Asked>();
    switch (loaded.kind) {
        case session::Loaded::Kind::waits:
            return;
        case session::Loaded::Kind::refused:
            return refuse_track(r.get<SessionSlot>()->identity.track_path, asked, loaded.text);
        case session::Loaded::Kind::leaves:
            asked.ask(asks::Leave{});
            asked.ask(asks::MenuNotice{common::cut_lines(loaded.text)});
            return;
        case session::Loaded::Kind::built:
            // Play, unless a racing line is still being learned.
            asked.ask(asks::Begin{});
            return;
    }
}

void begin_playing(const Beginning& r, Now now) {
    SessionSlot& session = r.get<SessionSlot>();
    if (!session) common::panic("session");
    session::Session& s = *session;
    if (!s.track) common::panic("the track was just loaded");
    client::app::play_begins(r.get<FrameRecords>(), s.backdrop.on, now.s);
    client::hud::HudRecords& hud_records = r.get<client::hud::HudRecords>();
    hud_records.backdrop_loading = false;
    r.get<GameState>() = s.backdrop.on ? GameState::MainMenu : GameState::Playing;
    scenario::load_walk_recording(walker(r));
    start_run(r, now);
    session::SessionRecords& records = r.get<session::SessionRecords>();
    if (s.backdrop.on) return session::begin_backdrop(s, records, now.s);
    const GameSettings& settings = r.get<GameSettings>();
    client::audio::GameAudio& sound = r.get<client::audio::GameAudio>();
    session::begin_playing(s, records, sound,
                           {flow_options(r.get<ClientConfig>()),
                            settings,
                            {r.get<client::settings::tune_panel::TuningRecords>().car_params, settings.show_ghost},
                            r.get<client::account::AccountRecords>().account.token.has_value(),
                            now.s},
                           flow_hooks(sound, r.get<ScenarioSlot>(), now.s));
    if (s.room.net) follow_room(r, hud_records.standings, now);
}

void start_run(const RunStart& r, Now now) {
    SessionSlot& session = r.get<SessionSlot>();
    if (!session) common::panic("session");
    client::app::start_run_over(*session, r.get<client::settings::tune_panel::TuningRecords>(), r.get<GameSettings>(),
                                r.get<client::menu::MenuRecords>(), r.get<client::audio::GameAudio>(),
                                r.get<ScenarioSlot>(), now.s);
}

void Game::start_solo(PluginContext& context, std::size_t campaign_index) {
    client::app::start_solo(game_records(*this), context.resource_manager, campaign_index);
}

void Game::next_track(PluginContext& context) {
    client::app::next_track(game_records(*this));
    carry_out(context);
}

void Game::enter_room_track(const kelvane_resource::ResourceManager& manager, std::string path,
                            const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given) {
    client::app::enter_room_track(game_records(*this), manager, std::move(path), drive_hash, seconds_given);
}

void Game::start_run() {
    client::app::start_run(game_records(*this), Now{now});
}

// ---- leaving a track ----

namespace {

// The knobs' file written now, and the open tune panel closed: it belongs
// to the track it was opened over.
void flush_tuning(client::settings::tune_panel::TuningRecords& tuning, const client::audio::GameAudio& sound,
                  client::hud::HudRecords& hud_records) {
    tuning.overrides.flush(tuning.car_params, sound.sound_tune, tuning.car);
    if (tuning.close_on_leaving()) hud_records.tune_panel_closed();
}

void to_main_menu(GameState& state) { state = GameState::MainMenu; }

// Leaving the menu's own backdrop leaves no track of the player's.
void frames_after_leaving(FrameRecords& frame_records, const session::Left& left) {
    client::app::track_left(frame_records, left.own_track);
}

// The menu waits under the loading text for its backdrop after the
// player's own track; leaving the backdrop itself (a start, a refused
// backdrop) holds nothing.
void backdrop_loading(client::hud::HudRecords& hud_records, const session::Left& left) {
    hud_records.backdrop_loading = left.own_track;
}

namespace leave_step {

using common::steps::gate;
using common::steps::row;
using common::steps::rows;

using Tuning = client::settings::tune_panel::TuningRecords;
using Sound = client::audio::GameAudio;
using Hud = client::hud::HudRecords;
using SessionSlot = std::optional<session::Session>;
using Menus = client::menu::MenuRecords;
using Account = client::account::AccountRecords;
using Inputs = client::input::InputRecords;

// Leaving a track's rows in their order: the session's `leave`, then the
// game's side.
constexpr auto LEAVE_ROWS = rows(
    row<&flush_tuning>,
    gate<&session::end_session>,  // hands on `session::Left`
    row<&to_main_menu>,
    row<&frames_after_leaving>,
    row<&backdrop_loading>,
    row<&client::input::let_go>,
    row<&client::net::rank_cups_on_leaving>);

}  // namespace leave_step

}  // namespace

void leave(const Leaving& r, kelvane_impl::scene::SceneContainer& scenes) {
    session::LeaveTarget target{game_scene(r.get<SceneSlot>(), scenes)};
    common::steps::run(leave_step::LEAVE_ROWS, r.with(target));
}

void Game::leave(kelvane_impl::scene::SceneContainer& scenes) {
    client::app::leave(game_records(*this), scenes);
}

}  // namespace client::app
