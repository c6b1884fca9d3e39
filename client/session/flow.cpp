// The session's way through a track: solo practice started, the loaded map
// built into track, scene and cars, play begun with its countdown, runs
// started, and leaving back to the menu.
#include <expected>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/cups.hpp"
#include "client/content/map_title.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/net/votes.hpp"
#include "client/scenario/hooks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/ghost.hpp"
#include "client/session/scene_build.hpp"
#include "client/session/session.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/track/sha256.hpp"

namespace velarkin_client {

namespace {

constexpr std::string_view SESSION_LOG = "velarkin_client::session";

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::uint8_t medal_named(std::string_view text) {
    if (text == "gold") return 3;
    if (text == "author") return 4;
    if (text == "silver") return 2;
    if (text == "bronze") return 1;
    return session::NO_MEDAL;
}

// The medal times of a track: the campaign's own for its tracks, else the
// medals.json beside the map.
std::optional<std::array<game::race::RaceTime, 4>> medals_of(const session::Session& s,
                                                             const std::filesystem::path& path) {
    std::optional<client::Medals> medals;
    if (s.board_track) {
        if (const auto index = client::campaign::index_of_id(*s.board_track))
            medals = client::campaign::maps().at(*index).medals();
    } else {
        medals = client::Medals::load(path);
    }
    if (!medals) return std::nullopt;
    return std::array{medals->author, medals->gold, medals->silver, medals->bronze};
}

// The kept best of this build of the track, when the player drove it.
std::optional<game::race::RaceTime> personal_best_of(const game::track::Track& track,
                                                     const std::string& player) {
    const auto kept =
        client::records::load_personal_best(client::content::config_dir(), track.name, track.drive_hash);
    if (!kept || kept->driver != player) return std::nullopt;
    return kept->finish;
}

bool game_has_pending_record(const Game& game) {
    return game.pending_ghost.has_value();
}

}  // namespace

void Game::start_solo(PluginContext& context, std::size_t campaign_index) {
    const auto& maps = session::campaign_maps();
    if (campaign_index >= maps.size())
        common::panic(fmt::format("campaign index {} out of {} tracks", campaign_index, maps.size()));
    const session::CampaignMap& m = maps[campaign_index];
    const std::string path = fmt::format("data/maps/{}/map.glb", m.folder);

    if (!session::track_files().on_disk(path)) {
        start_track_fetch(m.id, path);
        solo_after_fetch = campaign_index;
        state = GameState::Loading;
        common::log::info(SESSION_LOG, "track {} is not here yet: downloading it", m.id);
        return;
    }

    session::Session made(std::nullopt, hooks.monotonic());
    made.server_name = "Solo";
    made.track_path = path;
    made.track_title = m.name;
    made.campaign_index = campaign_index;
    made.board_track = m.id;
    made.race_against = settings.race_against;
    const std::optional<std::uint64_t> place = std::exchange(solo_ghost_place, std::nullopt);
    const std::uint8_t medal = std::exchange(solo_ghost_medal, session::NO_MEDAL);
    // A medal's run to watch is the recording shipped beside the track.
    if (const std::uint8_t watched = std::exchange(watch_medal, session::NO_MEDAL);
        watched != session::NO_MEDAL && !watch_replay)
        watch_replay = session::shipped_recording(made, watched);
    if (place) {
        made.ghost_always = true;
        if (account.signed_in())
            account.ghost_calls.emplace_back(
                m.id, account.get(fmt::format("/api/game/ghost?track={}&place={}",
                                              client::https::form_encode(m.id), *place)));
    } else if (medal == session::NO_MEDAL) {
        made.race_against_medal = medal_named(made.race_against);
        if (made.race_against_medal == session::NO_MEDAL) account.load_ghost(m.id);
    } else {
        made.ghost_always = true;
        made.race_against_medal = medal;
    }
    made.pending_model = session::scene_build().begin(context.resource_manager, path);
    session = std::move(made);
    state = GameState::Loading;
    common::log::info(SESSION_LOG, "solo practice on {} {}", m.id, m.name);
}

void Game::next_track(PluginContext& context) {
    if (!client::input::offers_next_track(session)) return;
    const std::optional<std::uint32_t> next =
        client::campaign::next_in_cup(static_cast<std::uint32_t>(*session->campaign_index));
    if (!next) return;
    if (!scene || !context.scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    leave(context.scenes);
    start_solo(context, *next);
}

void Game::start_track_fetch(std::string_view id, const std::filesystem::path& path) {
    // A new download replaces the one before, whose store then stops.
    track_fetch.reset();
    const std::optional<std::string_view> records =
        account.records_base.empty() ? std::nullopt : std::optional<std::string_view>(account.records_base);
    track_fetch = session::track_files().fetch(account.site_base, records, id, path);
}

namespace {

// A room names its track by a path; only a map under data/maps/ is opened,
// so that a room cannot make the game read any other file.
bool room_path_taken(std::string_view path, const std::optional<std::filesystem::path>& own_map) {
    if (own_map && path == own_map->string()) return true;
    constexpr std::string_view under = "data/maps/";
    if (!path.starts_with(under)) return false;
    std::string_view rest = path.substr(under.size());
    while (true) {
        const std::size_t cut = rest.find('/');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty() || part == "." || part == "..") return false;
        if (cut == std::string_view::npos) return true;
        rest = rest.substr(cut + 1);
    }
}

// The campaign entry of a path data/maps/campaign/{id}/{file}.
std::optional<std::size_t> campaign_index_of(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    if (folder.parent_path().filename() != "campaign") return std::nullopt;
    const auto& maps = session::campaign_maps();
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i].id == folder.filename().string()) return i;
    return std::nullopt;
}

}  // namespace

void Game::enter_room_track(const kelvane_resource::ResourceManager& manager, std::string path,
                            const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given) {
    if (!session) common::panic("a room's track has a session to load into");
    if (!room_path_taken(path, config.host_map)) {
        common::log::error(SESSION_LOG,
                           "the room's track path {} is refused: a room track lies under data/maps", path);
        // Nothing of a room's session is in the scene before its track loads.
        session.reset();
        state = GameState::MainMenu;
        left_track = true;
        loading_frames = 0;
        menu_notice = "The room asked for a track this game will not open.";
        client::scenario::track_refused(
            *this,
            fmt::format("the room's track path {} is refused: a room track lies under data/maps", path));
        return;
    }
    session::Session& s = *session;
    s.track_path = path;
    const std::filesystem::path map(path);
    s.campaign_index = campaign_index_of(map);
    if (!s.campaign_index) {
        // A title the track's files cannot give is no reason to refuse the
        // track: the player sees its folder's name instead.
        common::Result<std::string> title = ::client::map_title::map_title(map);
        if (title) {
            s.track_title = std::move(*title);
        } else {
            common::log::error(SESSION_LOG, "{}", title.error().message);
            s.track_title = map.parent_path().filename().string();
        }
    }
    s.track_hash = drive_hash;
    s.room_track_kind = seconds_given ? 1 : 0;
    state = GameState::Loading;
    if (s.campaign_index) {
        const session::CampaignMap& m = session::campaign_maps().at(*s.campaign_index);
        s.track_title = m.name;
        s.board_track = m.id;
        s.race_against = settings.race_against;
        s.race_against_medal = medal_named(s.race_against);
        if (s.race_against_medal == session::NO_MEDAL) account.load_ghost(m.id);
        if (!session::track_files().on_disk(path)) {
            common::log::info(SESSION_LOG, "the room's track {} is not here yet: downloading it", m.id);
            s.awaiting_download = true;
            start_track_fetch(m.id, path);
            return;
        }
    }
    s.pending_model.reset();
    s.pending_model = session::scene_build().begin(manager, path);
}

// A map that came from outside and cannot be played: back to the menu, the
// log and the screen both saying why. A scenario has nothing left to judge.
void Game::refuse_track(kelvane_impl::scene::SceneContainer& scenes, const std::string& cause) {
    const std::string path = session ? session->track_path : std::string();
    common::log::error(SESSION_LOG, "track {}: {}", path, cause);
    leave(scenes);
    menu_notice = fmt::format("Couldn't load the track {}: {}", path, cause);
    client::scenario::track_refused(*this, fmt::format("track {}: {}", path, cause));
}

namespace {

// Why a model's load failed, in the loader's own words.
std::string load_failure(const kelvane_impl::resource::model::ModelResource& model) {
    const auto header = model.untyped.lock();
    if (const auto* failed = std::get_if<kelvane_resource::ResourceState::LoadError>(&header->state.value()))
        return fmt::format("its model did not load: {}", failed->error.display());
    return "its model did not load";
}

// 4: the map file, read again for the simulation from where the track
// files keep it.
std::optional<std::vector<std::uint8_t>> map_bytes(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> found = session::track_files().on_disk(path);
    return found ? read_whole(*found) : std::nullopt;
}

// 5: the track's name, its folder's; none for a path without a named folder.
std::optional<std::string> track_folder(const std::filesystem::path& path) {
    std::string folder = path.parent_path().filename().string();
    if (!path.has_filename() || folder.empty() || folder == "." || folder == "..") return std::nullopt;
    return folder;
}

// The simulation's track with its identities.
struct BuiltTrack {
    game::track::Track track;
    game::track::DriveHash drive;
    game::track::Sha256Digest sha;
};

// 6: the track gathered, hashed and built; a refusal gives its cause.
std::expected<BuiltTrack, std::string> build_track(const std::vector<std::uint8_t>& bytes,
                                                   const std::string& folder, std::string_view source) {
    auto gathered = game::track::Track::gather(bytes, folder, source);
    if (!gathered) return std::unexpected(gathered.error().message);
    const game::track::DriveHash drive = game::track::DriveHasher::of(*gathered);
    const game::track::Sha256Digest sha = game::track::sha256(bytes);
    auto built = game::track::Track::build(std::move(*gathered), sha, drive, folder, source);
    if (!built) return std::unexpected(built.error().message);
    return BuiltTrack{std::move(*built), drive, sha};
}

// 7: the build against the one the room drives. Solo, this build is the
// one; a campaign track of another build is fetched once, then given up
// with a notice; any other track of another build is refused with its
// cause. Gives whether the load goes on.
std::expected<bool, std::string> room_drives(Game& game, kelvane_impl::scene::SceneContainer& scenes,
                                             const game::track::DriveHash& drive, const std::string& folder) {
    session::Session& s = *game.session;
    if (!s.net) {
        s.track_hash = drive;
        return true;
    }
    if (s.track_hash == drive) return true;
    if (!s.campaign_index)
        return std::unexpected(fmt::format(
            "local copy of track '{}' differs from the server's (hash mismatch). Re-export the track.",
            folder));
    const session::CampaignMap& m = session::campaign_maps().at(*s.campaign_index);
    if (!game.noted_tracks.contains(m.id)) {
        game.noted_tracks.insert(m.id);
        common::log::warn(
            SESSION_LOG, "track {} here is not the build the room drives: downloading the current one", m.id);
        s.awaiting_download = true;
        const std::filesystem::path path = s.track_path;
        game.start_track_fetch(m.id, path);
        return false;
    }
    common::log::error(SESSION_LOG, "the room drives a build of track {} that the website does not have",
                       m.id);
    game.leave(scenes);
    game.menu_notice = fmt::format("Couldn't get the room's version of {}. Try again later.", m.name);
    return false;
}

// A replay of another track, or of another build of this one, would
// drive this track's checkpoints with inputs recorded elsewhere: it is
// dropped, and a load that was only to watch it ends. Gives whether the
// load goes on.
bool keep_watched_replay(Game& game, kelvane_impl::scene::SceneContainer& scenes,
                         const game::track::DriveHash& drive, const std::string& folder) {
    session::Session& s = *game.session;
    if (!game.watch_replay || s.backdrop || game.watch_replay->track_hash == drive) return true;
    common::log::error(
        SESSION_LOG,
        "a replay of track '{}' is of another build of it or of another track than '{}': it is dropped",
        game.watch_replay->track, folder);
    game.watch_replay.reset();
    if (!s.watch_label) return true;
    s.watch_label.reset();
    game.leave(scenes);
    game.menu_notice = "This replay is from an older version of the track, so it can't be played.";
    game.state = GameState::MainMenu;
    return false;
}

// 13, 15, 16: the car look, the air and the map nodes kept, with the
// surfaces drawn at the load for a running scenario's check.
void keep_scene(Game& game, kelvane_impl::scene::Scene& target, client::MapNodes nodes,
                const std::vector<std::uint8_t>& bytes, const std::string& folder) {
    session::Session& s = *game.session;
    s.car_look = session::CarLook::make(target, nodes.sun.node, nodes.probes);
    session::load_air(target, s.air, bytes, folder, *s.car_look);
    s.map_nodes = std::move(nodes);
    s.drawn = client::surface_look::DrawnWatch::of(
        client::surface_look::count_drawn(target.graph, s.map_nodes->root));
}

// 26: the fly-over's route and the rig that flies it, afresh for this track.
void make_aerial_view(Game& game, const std::filesystem::path& path) {
    session::Session& s = *game.session;
    const auto strands = client::env_probes::route_strands(path);
    const bool idle = game.config.idle_camera.value_or(game.settings.idle_camera) &&
                      game.camera_mode != session::CameraMode::Orbit && !s.backdrop;
    s.aerial_view = session::camera::make_aerial_view(
        session::camera::route_points(
            *s.track, strands ? std::span(*strands) : std::span<const client::env_probes::Strand>()),
        static_cast<float>(game.now), idle);
}

// 17: the racing line kept beside a room's map; none where it does not read.
void read_racing_line(session::Session& s, const std::filesystem::path& path) {
    s.racing_line.reset();
    if (!s.net || !path.has_parent_path()) return;
    const std::filesystem::path line_path = path.parent_path() / "racing_line.json";
    const auto line_bytes = read_whole(line_path);
    if (!line_bytes) return;
    auto line = game::pilot::Line::from_bytes(*line_bytes, line_path.string());
    if (line)
        s.racing_line = std::move(*line);
    else
        common::log::warn(SESSION_LOG, "the racing line {} does not read: {}", line_path.string(),
                          line.error().message);
}

// 20–22: the medal times, the personal best and, for a campaign track,
// the records service's word on this copy.
void read_times(Game& game, const std::filesystem::path& path, const game::track::Sha256Digest& sha) {
    session::Session& s = *game.session;
    s.medals = medals_of(s, path);
    if (!s.backdrop) {
        s.personal_best = personal_best_of(*s.track, game.settings.player_name);
        s.race_against = game.settings.race_against;
    }
    if (!s.campaign_index || !s.board_track) return;
    // The records service says whether this copy is the official one; a
    // signed-in player's campaign best is the one their progress holds.
    // Signed out there is no progress, and the best kept on this computer
    // stays the one shown.
    const std::string& id = *s.board_track;
    if (game.account.signed_in()) game.account.check_track(id, client::sha_hex(sha));
    if (!s.backdrop) {
        if (game.account.signed_in()) s.personal_best = game.progress.best(id);
        if (!s.net) game.account.load_board(id);
    }
}

// 27, 14: the local car in the player's look, hidden behind a status, and
// its wheel effects.
void build_local_car(Game& game, kelvane_impl::scene::Scene& target) {
    session::Session& s = *game.session;
    const std::uint32_t color = session::marker_color(s.own_id ? static_cast<std::uint32_t>(*s.own_id) : 0u);
    game.local_appearance = session::CarAppearance{
        color, game.settings.player_name, {}, game.account.race_flag(), game.settings.car_style()};
    if (s.car_nodes) s.car_nodes->remove(target.graph);
    s.car_nodes = session::CarNodes::build(target, game.car_params, *game.local_appearance, *s.car_look,
                                           "local_car", false);
    if (s.status) s.car_nodes->mesh.set_visible(target.graph, false);
    if (s.wheel_effects) s.wheel_effects->remove(target);
    s.wheel_effects = client::wheel_effects::WheelEffects::new_in(
        target, {s.map_nodes->sun.direction, glm::vec3(1.0f)},
        static_cast<std::uint32_t>(session::mesh_appearance(*game.local_appearance).tread));
}

// 12: a running scenario hears of the map played and the surfaces drawn.
void tell_scenario(Game& game) {
    session::Session& s = *game.session;
    if (!game.scenario || s.backdrop) return;
    std::vector<std::string>& played = game.scenario->facts.maps_played;
    if (played.empty() || played.back() != s.track_title) played.push_back(s.track_title);
    if (s.drawn) game.scenario->facts.surfaces.loaded(s.map_nodes->applied, s.drawn->at_load);
}

}  // namespace

void Game::finish_loading(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session) common::panic("session");
    // Nothing to finish while a download is awaited or the model still loads.
    if (!session->pending_model) return;
    if (session->pending_model->untyped.is_loading()) return;

    // 1–3: the loading frames counted afresh, the scene, the pending model.
    loading_frames = 0;
    if (!scene || !scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    kelvane_impl::scene::Scene& target = scenes[*scene];
    session::Session& s = *session;
    const kelvane_impl::resource::model::ModelResource model = *std::exchange(s.pending_model, std::nullopt);

    // 4, 5: the map file and the track's name.
    const std::filesystem::path path = s.track_path;
    const std::optional<std::vector<std::uint8_t>> bytes = map_bytes(path);
    if (!bytes) return refuse_track(scenes, "the file cannot be read");
    if (!model.untyped.is_ok()) return refuse_track(scenes, load_failure(model));
    const std::optional<std::string> named = track_folder(path);
    if (!named) return refuse_track(scenes, "its path has no parent folder to name it");
    const std::string& folder = *named;

    // 6, 7: the simulation's track, checked against the room's.
    auto built = build_track(*bytes, folder, s.track_path);
    if (!built) return refuse_track(scenes, built.error());
    const auto goes_on = room_drives(*this, scenes, built->drive, folder);
    if (!goes_on) return refuse_track(scenes, goes_on.error());
    if (!*goes_on) return;

    // 24, kept ahead of the scene: a watched replay of another build.
    if (!keep_watched_replay(*this, scenes, built->drive, folder)) return;

    // 8, 9: the track's scene.
    s.pretty_mode = config.pretty_mode.value_or(settings.pretty_mode);
    auto nodes = session::scene_build().finish(target, model, built->track, path, folder, *bytes,
                                               s.pretty_mode, config.follow_capture.value_or(true),
                                               config.clouds.value_or(true), settings.speed_unit == "mph");
    if (!nodes) return refuse_track(scenes, nodes.error().message);
    keep_scene(*this, target, std::move(*nodes), *bytes, folder);

    // 18, 26: the shared track and its aerial view.
    s.track = std::make_shared<const game::track::Track>(std::move(built->track));
    make_aerial_view(*this, path);

    // 17, 20–22: the racing line and the times.
    read_racing_line(s, path);
    read_times(*this, path, built->sha);

    // 27, 28: the local car and the own best's ghost.
    build_local_car(*this, target);
    session::drive_own_best(*this);

    // 12, 19, 29: the scenario told, then play, unless a racing line is
    // still being learned.
    tell_scenario(*this);
    if (scenario::hold_for_line(*this)) return;
    begin_playing();
}

void Game::begin_playing() {
    if (!session) common::panic("session");
    session::Session& s = *session;
    if (!s.track) common::panic("the track was just loaded");
    if (!s.backdrop || left_track) {
        settle_frames = 2;
        play_began_at = now;
    }
    state = s.backdrop ? GameState::MainMenu : GameState::Playing;
    left_track = false;
    preload_pending = true;
    scenario::load_walk_recording(*this);
    start_run();
    if (s.backdrop) {
        // Behind the menu the camera circles the track from the first frame,
        // already risen, and the recording drives only in that view.
        if (s.aerial_view) {
            s.aerial_view->view = session::camera::VIEW_AERIAL;
            s.aerial_view->started_at = static_cast<float>(now) - 3.0f;
            s.aerial_view->start_angle = 0.0f;
            s.aerial_view->blend_from.reset();
        }
        // A record run that came while the track loaded drives at once;
        // else the author's recording until one comes.
        if (game_has_pending_record(*this)) session::drive_backdrop_record(s, pending_ghost);
        if (!s.backdrop_inputs) session::backdrop_without_record(s);
        return;
    }
    common::log::info(SESSION_LOG, "playing on '{}'", s.track->name);
    std::optional<std::string> picked = music.begin_playing();
    if (scenario) scenario->facts.music.picks.push_back(std::move(picked));
    session::report_track_loaded(s);
    greeting_pending = false;
    if (!s.watch_label && !watch_replay) {
        const double rate = static_cast<double>(config.clock_rate.value_or(1));
        if (!s.net) {
            s.countdown_until = now + 1.8 / rate;
        } else if (s.room_state && session::counts_down_in_room(s.room_state->first.phase)) {
            s.countdown_until = now + 2.8 / rate;
            s.room_countdown = true;
        }
    }
    s.counting_down = s.countdown_until > 0.0;
    if (scenario && s.counting_down) scenario->facts.voice.counts_down();
    if (s.play_notice) {
        s.notice = std::move(s.play_notice->first);
        s.notice_until = now + s.play_notice->second;
        s.notice_color.reset();
        s.play_notice.reset();
    }
    session::drive_shipped_ghost(*this);
    if (pending_ghost) session::drive_record_ghost(*this);
    if (s.net) session::spectate::follow_room(*this, hud_records.standings);
}

void Game::start_run() {
    const bool tuned = !(car_params == stock_params);
    if (!session) common::panic("session");
    session::Session& s = *session;
    // The room re-drives the run that ends here only from what it holds.
    session::flush_run(s);
    s.tuned = tuned;
    if (!s.track) common::panic("track");
    if (s.run_number == std::numeric_limits<std::uint32_t>::max()) common::panic("run number overflow");
    s.run_number += 1;
    s.run = game::race::RunState::at_start(car_params, *s.track);
    if (s.wheel_effects) s.wheel_effects->world.reset();
    s.run_inputs.clear();
    s.pending_hashes.clear();
    s.acked_inputs = s.first_unsent = s.own_progress = 0;
    s.resend_at = 0;
    s.split_until = s.countdown_until = 0.0;
    s.room_hold.reset();
    s.countdown_shown = 0;
    s.saved_run.reset();
    s.finished_at.reset();
    finish_menu.reset();
    s.backdrop_inputs.reset();
    s.backdrop_run.reset();
    s.backdrop_end_tick.reset();
    s.grid_preview.reset();
    s.race_closed_at.reset();
    s.chat_shown.reset();
    s.counting_down = s.room_countdown = false;
    // A ghost races only solo; a room's run never has one.
    s.ghost.reset();
    if ((s.ghost_always || settings.show_ghost) && (!s.net || s.backdrop))
        s.ghost = session::GhostRun::start(s, car_params, *s.track, s.run->ticks);
    // A fresh run hushes the voice; the menu's backdrop runs leave the greeting be.
    if (!s.backdrop) client::app::voice_run_started(*this);
    if (scenario && !s.backdrop) scenario->facts.voice.run_started(static_cast<float>(now));
    common::log::info(SESSION_LOG, "run {} from the start", s.run_number);
}

void Game::leave(kelvane_impl::scene::SceneContainer& scenes) {
    tuning.flush(car_params, sound_tune, config.car);
    client::app::close_tune_panel_on_leaving(*this);
    // Lines waiting for a moment to be said belong to the track left.
    voice.held.clear();
    const bool own_track = session && !session->backdrop;
    if (own_track) {
        // A campaign track goes back to its own cup, to pick the next one.
        if (session->campaign_index) {
            open_cup_of_track(*session->campaign_index);
        } else {
            menu.screen = ::client::menu::Screen::Root;
        }
        account.load_ratings();
        // The room hears of it at once rather than by the player's silence.
        if (session->net) session->net->send({game::wire::messages::ClientMessage::Leave{}});
    }
    if (session) {
        if (scene && scenes.is_valid_handle(*scene)) {
            kelvane_impl::scene::Scene& target = scenes[*scene];
            session::Session& s = *session;
            for (auto* car : {&s.car_nodes, &s.ghost_car, &s.backdrop_car})
                if (*car) (*car)->remove(target.graph);
            if (s.wheel_effects) s.wheel_effects->remove(target);
            if (s.air) session::remove_air(target, *s.air);
            for (auto& [id, remote] : s.remotes) {
                if (remote.car) remote.car->remove(target.graph);
                if (remote.effects) remote.effects->remove(target);
            }
            if (s.map_nodes) client::map_render::remove_map_nodes(target.graph, *s.map_nodes);
            auto& options = target.rendering_options.get_value_mut_silent();
            options.fog_density = 0.0f;
            options.fog_air_rate = 0.0f;
            options.dof_strength = 0.0f;
            options.clear_color = kelvane_core::color::Color::opaque(0, 0, 0);
            target.rendering_options.mark_modified();
        }
    }
    session.reset();
    // A download asked for the track left stops here: a track landing after
    // the player went back to the menu starts nothing.
    track_fetch.reset();
    solo_after_fetch.reset();
    // A map being read again is still reported, but starts no solo run.
    if (track_reload) track_reload->solo.reset();
    state = GameState::MainMenu;
    // Nothing of play stays held into the menu, and the next track's first
    // frame measures no gap from this one's last.
    frame_driver.tick_anchor.reset();
    frame_driver.gap_from.reset();
    input.held.clear();
    input.pressed.clear();
    input.analog_active = false;
    input.look = glm::vec2{0.0f};
    input.drag = glm::vec2{0.0f};
    // Leaving the menu's own backdrop leaves no track of the player's.
    if (own_track) left_track = true;
    loading_frames = 0;
    // Likes that came in on the track rank the cups now.
    if (account_records.cups_to_rank) client::net::rank_cups(account_records, votes, menu);
}

void Game::apply_race_against(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session || session->ghost_always || session->backdrop) return;
    session::Session& s = *session;
    if (s.race_against == settings.race_against) return;
    common::log::info(SESSION_LOG, "race against {} from the next start (was {})", settings.race_against,
                      common::debug_quoted(s.race_against));
    s.race_against = settings.race_against;
    s.race_against_medal = medal_named(s.race_against);
    s.ghost_source = session::GHOST_NONE;
    s.ghost_name.reset();
    s.ghost_time.reset();
    s.ghost_splits.reset();
    s.best_inputs.reset();
    s.ghost.reset();
    drop_ghost_car(scenes);
    if (s.board_track && s.race_against_medal == session::NO_MEDAL) account.load_ghost(*s.board_track);
    session::drive_own_best(*this);
    session::drive_shipped_ghost(*this);
}

void Game::drop_ghost_car(kelvane_impl::scene::SceneContainer& scenes) {
    if (!session || !session->ghost_car) return;
    if (!scene || !scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    session->ghost_car->remove(scenes[*scene].graph);
    session->ghost_car.reset();
}

}  // namespace velarkin_client
