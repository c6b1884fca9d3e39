// The session's way through a track as the game runs it: solo practice
// started, a room's track entered, the loaded map built into track, scene
// and cars, play begun with its countdown, runs started, and leaving back to
// the menu. Each is the ordered list of the session's steps
// (session/flow.hpp), with what they answer carried out here: downloads,
// the menu's notices, the account's calls, the sound and the scenario.
#include <expected>
#include <utility>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/ghosts_in_game.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/scenario_hooks.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/https/https.hpp"
#include "client/net/votes.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/flow.hpp"
#include "client/session/ghost.hpp"
#include "client/session/scene_build.hpp"
#include "client/session/upload.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace {

constexpr std::string_view SESSION_LOG = "velarkin_client::session";
constexpr double NO_RECORDING_NOTICE_S = 8.0;  // s

// The build against the one the room drives, carried out: solo this build
// is the one; a campaign track of another build is fetched once, then given
// up with a notice; any other track of another build is refused with its
// cause. Gives whether the load goes on.
std::expected<bool, std::string> room_drives(Game& game, kelvane_impl::scene::SceneContainer& scenes,
                                             const game::track::DriveHash& drive, const std::string& folder) {
    session::Session& s = *game.session;
    const bool fetched_before =
        s.campaign_index &&
        game.room_link.noted_tracks.contains(game.session_records.campaign.at(*s.campaign_index).id);
    switch (session::room_build(s, drive, fetched_before, game.session_records.campaign)) {
        case session::RoomBuild::drives:
            return true;
        case session::RoomBuild::differs:
            return std::unexpected(session::differs_from_room(folder));
        case session::RoomBuild::fetch: {
            const session::CampaignMap& m = game.session_records.campaign.at(*s.campaign_index);
            game.room_link.noted_tracks.insert(m.id);
            const std::filesystem::path path = s.track_path;
            game.start_track_fetch(m.id, path);
            return false;
        }
        case session::RoomBuild::unavailable: {
            const session::CampaignMap& m = game.session_records.campaign.at(*s.campaign_index);
            game.leave(scenes);
            game.menus.menu_notice =
                fmt::format("Couldn't get the room's version of {}. Try again later.", m.name);
            return false;
        }
    }
    common::panic("a room build is one of four");
}

// A replay of another track, or of another build of this one, would
// drive this track's checkpoints with inputs recorded elsewhere: it is
// dropped, and a load that was only to watch it ends. Gives whether the
// load goes on.
bool keep_watched_replay(Game& game, kelvane_impl::scene::SceneContainer& scenes,
                         const game::track::DriveHash& drive, const std::string& folder) {
    session::Session& s = *game.session;
    if (!game.session_records.watch_replay || s.backdrop ||
        game.session_records.watch_replay->track_hash == drive)
        return true;
    common::log::error(
        SESSION_LOG,
        "a replay of track '{}' is of another build of it or of another track than '{}': it is dropped",
        common::log::outside_text(game.session_records.watch_replay->track), folder);
    game.session_records.watch_replay.reset();
    if (!s.watch_label) return true;
    s.watch_label.reset();
    game.leave(scenes);
    game.menus.menu_notice = "This replay is from an older version of the track, so it can't be played.";
    game.state = GameState::MainMenu;
    return false;
}

// Whether the fly-over idles into the track: the option or the setting, not
// in the orbit camera nor behind the menu.
bool aerial_idles(const Game& game) {
    return game.config.idle_camera.value_or(game.settings.idle_camera) &&
           game.cameras.camera_mode != session::CameraMode::Orbit && !game.session->backdrop;
}

// The local car in the player's look, and its wheel effects.
void build_local_car(Game& game, kelvane_impl::scene::Scene& target) {
    session::Session& s = *game.session;
    game.session_records.local_appearance = session::local_appearance(
        s, game.settings.player_name, game.account_records.account.race_flag(), game.settings.car_style());
    session::build_local_car(s, target, game.tuning.car_params, *game.session_records.local_appearance);
}

// A running scenario hears of the map played and the surfaces drawn.
void tell_scenario(Game& game) {
    session::Session& s = *game.session;
    if (!game.scenario || s.backdrop) return;
    std::vector<std::string>& played = game.scenario->facts.maps_played;
    if (played.empty() || played.back() != s.track_title) played.push_back(s.track_title);
    if (s.drawn) game.scenario->facts.surfaces.loaded(s.map_nodes->applied, s.drawn->at_load);
}

// The ghost a solo start races, asked of the records service where it must be.
void ask_solo_ghost(Game& game, session::SoloGhostCall call, const session::CampaignMap& m,
                    std::optional<std::uint64_t> place) {
    if (call == session::SoloGhostCall::board_place && game.account_records.account.signed_in())
        game.account_records.account.ghost_calls.emplace_back(
            m.id, game.account_records.account.get(fmt::format("/api/game/ghost?track={}&place={}",
                                                               client::https::form_encode(m.id), *place)));
    else if (call == session::SoloGhostCall::record)
        game.account_records.account.load_ghost(m.id);
}

// The recording of `medal` to watch, labelled; without one the player's own
// run starts, saying why.
void watch_medal_recording(Game& game, session::Session& made, std::uint8_t medal) {
    std::optional<game::race::Replay> recording =
        session::shipped_recording(made, medal, game.session_records.campaign);
    if (!recording) {
        made.play_notice = {session::medal_unavailable(medal), NO_RECORDING_NOTICE_S};
        return;
    }
    game.session_records.watch_label = session::medal_watch_label(medal, *recording);
    game.session_records.watch_replay = std::move(*recording);
}

// Behind the menu: the view risen, and a record run that came while the
// track loaded drives at once; else the author's recording until one comes.
void begin_backdrop(Game& game) {
    session::Session& s = *game.session;
    session::rise_backdrop_view(s, game.now);
    if (game.session_records.pending_ghost)
        session::drive_backdrop_record(s, game.session_records.pending_ghost, game.session_records.campaign);
    if (!s.backdrop_inputs) session::backdrop_without_record(s, game.session_records.campaign);
}

}  // namespace

void Game::start_solo(PluginContext& context, std::size_t campaign_index) {
    const auto& maps = session_records.campaign;
    if (campaign_index >= maps.size())
        common::panic(fmt::format("campaign index {} out of {} tracks", campaign_index, maps.size()));
    const session::CampaignMap& m = maps[campaign_index];
    const std::string path = fmt::format("data/maps/{}/map.glb", m.folder);

    if (!session::track_files().on_disk(path)) {
        start_track_fetch(m.id, path);
        session_records.solo.solo_after_fetch = campaign_index;
        state = GameState::Loading;
        common::log::info(SESSION_LOG, "track {} is not here yet: downloading it", m.id);
        return;
    }

    session::Session made =
        session::solo_session(m, campaign_index, path, hooks.monotonic(), settings.race_against);
    const std::optional<std::uint64_t> place =
        std::exchange(session_records.solo.solo_ghost_place, std::nullopt);
    const std::uint8_t medal = std::exchange(session_records.solo.solo_ghost_medal, session::NO_MEDAL);
    // A medal's run to watch is the recording shipped beside the track, and
    // a board place's run the replay the records service sent. Either is
    // labelled as watched from here on, so nothing of it counts as the
    // player's own run.
    if (const std::uint8_t watched = std::exchange(session_records.solo.watch_medal, session::NO_MEDAL);
        watched != session::NO_MEDAL && !session_records.watch_replay)
        watch_medal_recording(*this, made, watched);
    if (session_records.watch_replay && session_records.watch_label)
        made.watch_label = std::exchange(session_records.watch_label, std::nullopt);
    ask_solo_ghost(*this, session::choose_solo_ghost(made, place, medal), m, place);
    made.pending_model = session::scene_build().begin(context.resource_manager, path);
    session = std::move(made);
    state = GameState::Loading;
    common::log::info(SESSION_LOG, "solo practice on {} {}", m.id, m.name);
}

void Game::next_track(PluginContext& context) {
    if (!client::input::offers_next_track(session)) return;
    const std::optional<std::uint32_t> next =
        client::content::campaign::next_in_cup(static_cast<std::uint32_t>(*session->campaign_index));
    if (!next) return;
    if (!scene || !context.scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    leave(context.scenes);
    start_solo(context, *next);
}

void Game::start_track_fetch(std::string_view id, const std::filesystem::path& path) {
    // A new download replaces the one before, whose store then stops.
    arrival.track_fetch.reset();
    const std::optional<std::string_view> records =
        account_records.account.records_base.empty()
            ? std::nullopt
            : std::optional<std::string_view>(account_records.account.records_base);
    arrival.track_fetch = session::track_files().fetch(account_records.account.site_base, records, id, path);
}

void Game::enter_room_track(const kelvane_resource::ResourceManager& manager, std::string path,
                            const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given) {
    if (!session) common::panic("a room's track has a session to load into");
    if (!session::room_path_taken(path, config.host_map)) {
        common::log::error(SESSION_LOG,
                           "the room's track path {} is refused: a room track lies under data/maps", path);
        // Nothing of a room's session is in the scene before its track loads.
        session.reset();
        state = GameState::MainMenu;
        frame_records.left_track = true;
        frame_records.loading_frames = 0;
        menus.menu_notice = "The room asked for a track this game will not open.";
        scenario_hooks::track_refused(
            *this,
            fmt::format("the room's track path {} is refused: a room track lies under data/maps", path));
        return;
    }
    session::Session& s = *session;
    session::take_room_track(s, std::move(path), drive_hash, seconds_given, session_records.campaign);
    state = GameState::Loading;
    if (s.campaign_index) {
        const session::CampaignMap& m =
            session::take_campaign_track(s, settings.race_against, session_records.campaign);
        if (s.race_against_medal == session::NO_MEDAL) account_records.account.load_ghost(m.id);
        if (!session::track_files().on_disk(s.track_path)) {
            common::log::info(SESSION_LOG, "the room's track {} is not here yet: downloading it", m.id);
            s.awaiting_download = true;
            start_track_fetch(m.id, s.track_path);
            return;
        }
    }
    s.pending_model.reset();
    s.pending_model = session::scene_build().begin(manager, s.track_path);
}

// A map that came from outside and cannot be played: back to the menu, the
// log and the screen both saying why. A scenario has nothing left to judge.
void Game::refuse_track(kelvane_impl::scene::SceneContainer& scenes, const std::string& cause) {
    const std::string path = session ? session->track_path : std::string();
    common::log::error(SESSION_LOG, "track {}: {}", path, cause);
    leave(scenes);
    menus.menu_notice = fmt::format("Couldn't load the track {}: {}", path, cause);
    scenario_hooks::track_refused(*this, fmt::format("track {}: {}", path, cause));
}

void Game::finish_loading(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session) common::panic("session");
    // Nothing to finish while a download is awaited or the model still loads.
    if (!session->pending_model) return;
    if (session->pending_model->untyped.is_loading()) return;

    // 1–3: the loading frames counted afresh, the scene, the pending model.
    frame_records.loading_frames = 0;
    if (!scene || !scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    kelvane_impl::scene::Scene& target = scenes[*scene];
    session::Session& s = *session;
    const kelvane_impl::resource::model::ModelResource model = *std::exchange(s.pending_model, std::nullopt);

    // 4, 5: the map file and the track's name.
    const std::filesystem::path path = s.track_path;
    const std::optional<std::vector<std::uint8_t>> bytes = session::map_bytes(path);
    if (!bytes) return refuse_track(scenes, "the file cannot be read");
    if (!model.untyped.is_ok()) return refuse_track(scenes, session::load_failure(model));
    const std::optional<std::string> named = session::track_folder(path);
    if (!named) return refuse_track(scenes, "its path has no parent folder to name it");
    const std::string& folder = *named;

    // 6, 7: the simulation's track, checked against the room's.
    auto built = session::build_track(*bytes, folder, s.track_path);
    if (!built) return refuse_track(scenes, built.error());
    const auto goes_on = room_drives(*this, scenes, built->drive, folder);
    if (!goes_on) return refuse_track(scenes, goes_on.error());
    if (!*goes_on) return;

    // 24, kept ahead of the scene: a watched replay of another build.
    if (!keep_watched_replay(*this, scenes, built->drive, folder)) return;

    // 8, 9: the track's scene.
    s.pretty_mode = config.pretty_mode.value_or(settings.pretty_mode);
    auto loaded = session::scene_build().finish(target, model, built->track, path, folder, *bytes,
                                                s.pretty_mode, config.follow_capture.value_or(true),
                                                config.clouds.value_or(true), settings.speed_unit == "mph");
    if (!loaded) return refuse_track(scenes, loaded.error().message);
    // 13, 15, 16: the car look, the air and the map nodes.
    session::keep_scene(s, target, std::move(*loaded), *bytes, folder);

    // 18, 26: the shared track and its aerial view.
    s.track = std::make_shared<const game::track::Track>(std::move(built->track));
    session::make_aerial_view(s, path, aerial_idles(*this), static_cast<float>(now));

    // 17, 20–22: the racing line and the times.
    session::read_racing_line(s, path);
    session::read_times(s, path, built->sha, {settings.player_name, settings.race_against},
                        account_records.account, menus.progress);

    // 27, 14, 28: the local car, its wheel effects and the own best's ghost.
    build_local_car(*this, target);
    client::app::drive_own_best(*this);

    // 12, 19, 29: the scenario told, then play, unless a racing line is
    // still being learned.
    tell_scenario(*this);
    if (scenario_hooks::hold_for_line(*this)) return;
    begin_playing();
}

void Game::begin_playing() {
    if (!session) common::panic("session");
    session::Session& s = *session;
    if (!s.track) common::panic("the track was just loaded");
    client::app::play_begins(frame_records, s.backdrop, now);
    state = s.backdrop ? GameState::MainMenu : GameState::Playing;
    scenario::load_walk_recording(client::app::walker(*this));
    start_run();
    if (s.backdrop) return begin_backdrop(*this);
    common::log::info(SESSION_LOG, "playing on '{}'", common::log::outside_text(s.track->name));
    std::optional<std::string> picked = sound.music.begin_playing();
    if (scenario) scenario->facts.music.picks.push_back(std::move(picked));
    session::report_track_loaded(s);
    sound.voice.greeting_pending = false;
    session::begin_countdown(s, now, static_cast<double>(config.clock_rate.value_or(1)),
                             session_records.watch_replay.has_value());
    if (scenario && s.counting_down) scenario->facts.voice.counts_down();
    session::show_play_notice(s, now);
    client::app::drive_shipped_ghost(*this);
    if (session_records.pending_ghost) client::app::drive_record_ghost(*this);
    if (s.net) client::app::follow_room(*this, hud_records.standings);
}

void Game::start_run() {
    const bool tuned = !(tuning.car_params == tuning.stock_params);
    if (!session) common::panic("session");
    session::Session& s = *session;
    session::reset_run(s, tuning.car_params, tuned, settings.show_ghost);
    menus.finish_menu.reset();
    // A fresh run hushes the voice; the menu's backdrop runs leave the greeting be.
    if (!s.backdrop) client::app::voice_run_started(*this);
    if (scenario && !s.backdrop) scenario->facts.voice.run_started(static_cast<float>(now));
    common::log::info(SESSION_LOG, "run {} from the start", s.run_number);
}

void Game::leave(kelvane_impl::scene::SceneContainer& scenes) {
    tuning.overrides.flush(tuning.car_params, sound.sound_tune, config.car);
    client::app::close_tune_panel_on_leaving(*this);
    // Lines waiting for a moment to be said belong to the track left.
    sound.voice.held.clear();
    const bool own_track = session && !session->backdrop;
    if (own_track) {
        // A campaign track goes back to its own cup, to pick the next one.
        if (session->campaign_index) {
            open_cup_of_track(*session->campaign_index);
        } else {
            menus.menu.screen = ::client::menu::Screen::Root;
        }
        account_records.account.load_ratings();
        // The room hears of it at once rather than by the player's silence.
        if (session->net) session->net->send({game::wire::messages::ClientMessage::Leave{}});
    }
    if (session && scene && scenes.is_valid_handle(*scene))
        session::clear_from_scene(*session, scenes[*scene]);
    // A run picked to watch ends with its session; a --replay stays to be
    // watched on the next track.
    if (session && session->watch_label) session_records.watch_replay.reset();
    session.reset();
    // A download asked for the track left stops here: a track landing after
    // the player went back to the menu starts nothing.
    arrival.track_fetch.reset();
    session_records.solo.solo_after_fetch.reset();
    // A map being read again is still reported, but starts no solo run.
    if (arrival.track_reload) arrival.track_reload->solo.reset();
    state = GameState::MainMenu;
    // Nothing of play stays held into the menu; leaving the menu's own
    // backdrop leaves no track of the player's.
    client::app::track_left(frame_records, own_track);
    inputs.input.held.clear();
    inputs.input.pressed.clear();
    inputs.input.analog_active = false;
    inputs.input.look = glm::vec2{0.0f};
    inputs.input.drag = glm::vec2{0.0f};
    // Likes that came in on the track rank the cups now.
    if (account_records.cups_to_rank) client::net::rank_cups(account_records, menus.votes, menus.menu);
}

void Game::apply_race_against(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session || session->ghost_always || session->backdrop) return;
    session::Session& s = *session;
    if (s.race_against == settings.race_against) return;
    session::change_race_against(s, settings.race_against);
    drop_ghost_car(scenes);
    if (s.board_track && s.race_against_medal == session::NO_MEDAL)
        account_records.account.load_ghost(*s.board_track);
    client::app::drive_own_best(*this);
    client::app::drive_shipped_ghost(*this);
}

void Game::drop_ghost_car(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session || !session->ghost_car) return;
    if (!scene || !scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    session->ghost_car->remove(scenes[*scene].graph);
    session->ghost_car.reset();
}

}  // namespace client::app
