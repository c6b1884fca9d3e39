#include "client/session/flow.hpp"

#include <limits>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/cups.hpp"
#include "client/content/map_title.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/ghost.hpp"
#include "client/session/upload.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/whole_file.hpp"
#include "game/pilot/line.hpp"
#include "game/track/room_track_path.hpp"

namespace client::session {

namespace {

constexpr std::string_view SESSION_LOG = "velarkin_client::session";

// The medal times of a track: the campaign's own for its tracks, else the
// medals.json beside the map.
std::optional<std::array<game::race::RaceTime, 4>> medals_of(const Session& s,
                                                             const std::filesystem::path& path) {
    std::optional<client::content::Medals> medals;
    if (s.identity.board_track) {
        if (const auto index = client::content::campaign::index_of_id(*s.identity.board_track))
            medals = client::content::campaign::maps().at(*index).medals();
    } else {
        medals = client::content::Medals::load(path);
    }
    if (!medals) return std::nullopt;
    return std::array{medals->author, medals->gold, medals->silver, medals->bronze};
}

// The kept best of this build of the track, when the player drove it.
std::optional<game::race::RaceTime> personal_best_of(const game::track::Track& track,
                                                     std::string_view player) {
    const auto kept = client::content::records::load_personal_best(client::content::config_dir(), track.name,
                                                                   track.drive_hash);
    if (!kept || kept->driver != player) return std::nullopt;
    return kept->finish;
}

// The campaign entry of a path data/maps/campaign/{id}/{file}.
std::optional<std::size_t> campaign_index_of(const std::filesystem::path& path,
                                             const std::vector<CampaignMap>& campaign) {
    const std::filesystem::path folder = path.parent_path();
    if (folder.parent_path().filename() != "campaign") return std::nullopt;
    for (std::size_t i = 0; i < campaign.size(); ++i)
        if (campaign[i].id == folder.filename().string()) return i;
    return std::nullopt;
}

}  // namespace

std::uint8_t medal_named(std::string_view text) {
    if (text == "gold") return 3;
    if (text == "author") return 4;
    if (text == "silver") return 2;
    if (text == "bronze") return 1;
    return NO_MEDAL;
}

Session solo_session(const CampaignMap& m, std::size_t campaign_index, std::string path,
                     std::chrono::steady_clock::time_point created, std::string race_against) {
    Session made(std::nullopt, created);
    made.identity.server_name = "Solo";
    made.identity.track_path = std::move(path);
    made.identity.track_title = common::ShownText::cut(m.name);
    made.identity.campaign_index = campaign_index;
    made.identity.board_track = m.id;
    made.ghosts.race_against = std::move(race_against);
    return made;
}

SoloGhostCall choose_solo_ghost(Ghosts& ghosts, std::optional<std::uint64_t> place, std::uint8_t medal) {
    if (place) {
        ghosts.always = true;
        return SoloGhostCall::board_place;
    }
    if (medal == NO_MEDAL) {
        ghosts.race_against_medal = medal_named(ghosts.race_against);
        return ghosts.race_against_medal == NO_MEDAL ? SoloGhostCall::record : SoloGhostCall::none;
    }
    ghosts.always = true;
    ghosts.race_against_medal = medal;
    return SoloGhostCall::none;
}

bool room_path_taken(std::string_view path, const std::optional<std::filesystem::path>& own_map) {
    if (own_map && path == own_map->string()) return true;
    return game::track::room_track_path(path);
}

void take_room_track(Session& s, std::string path, const std::array<std::uint8_t, 32>& drive_hash,
                     bool seconds_given, const std::vector<CampaignMap>& campaign) {
    s.identity.track_path = std::move(path);
    const std::filesystem::path map(s.identity.track_path);
    s.identity.campaign_index = campaign_index_of(map, campaign);
    if (!s.identity.campaign_index) {
        // A title the track's files cannot give is no reason to refuse the
        // track: the player sees its folder's name instead.
        common::Result<std::string> title = ::client::content::map_title(map);
        if (title) {
            s.identity.track_title = common::ShownText::cut(*title);
        } else {
            common::log::error(SESSION_LOG, "{}", title.error().message);
            s.identity.track_title = common::ShownText::cut(map.parent_path().filename().string());
        }
    }
    s.identity.track_hash = drive_hash;
    s.room.room_track_kind = seconds_given ? 1 : 0;
}

const CampaignMap& take_campaign_track(Session& s, std::string race_against,
                                       const std::vector<CampaignMap>& campaign) {
    const CampaignMap& m = campaign.at(*s.identity.campaign_index);
    s.identity.track_title = common::ShownText::cut(m.name);
    s.identity.board_track = m.id;
    s.ghosts.race_against = std::move(race_against);
    s.ghosts.race_against_medal = medal_named(s.ghosts.race_against);
    return m;
}

std::string load_failure(const kelvane_impl::resource::model::ModelResource& model) {
    const auto header = model.untyped.lock();
    if (const auto* failed = std::get_if<kelvane_resource::ResourceState::LoadError>(&header->state.value()))
        return fmt::format("its model did not load: {}", failed->error.display());
    return "its model did not load";
}

common::Result<std::vector<std::uint8_t>> map_bytes(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> found = track_files().on_disk(path);
    if (!found) return common::fail("the file cannot be read");
    return common::read_whole_file(*found, game::track::max_map_file_size);
}

std::optional<std::string> track_folder(const std::filesystem::path& path) {
    std::string folder = path.parent_path().filename().string();
    if (!path.has_filename() || folder.empty() || folder == "." || folder == "..") return std::nullopt;
    return folder;
}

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

RoomBuild room_build(Session& s, const game::track::DriveHash& drive, bool fetched_before,
                     const std::vector<CampaignMap>& campaign) {
    if (!s.room.net) {
        s.identity.track_hash = drive;
        return RoomBuild::drives;
    }
    if (s.identity.track_hash == drive) return RoomBuild::drives;
    if (!s.identity.campaign_index) return RoomBuild::differs;
    const CampaignMap& m = campaign.at(*s.identity.campaign_index);
    if (!fetched_before) {
        common::log::warn(
            SESSION_LOG, "track {} here is not the build the room drives: downloading the current one", m.id);
        s.identity.awaiting_download = true;
        return RoomBuild::fetch;
    }
    common::log::error(SESSION_LOG, "the room drives a build of track {} that the website does not have",
                       m.id);
    return RoomBuild::unavailable;
}

std::string differs_from_room(const std::string& folder) {
    return fmt::format(
        "local copy of track '{}' differs from the server's (hash mismatch). Re-export the track.", folder);
}

void keep_scene(Session& s, kelvane_impl::scene::Scene& target, LoadedMap loaded,
                const std::vector<std::uint8_t>& bytes, const std::string& folder) {
    s.drawing.car_look = CarLook::make(target, loaded.nodes.sun.node, loaded.nodes.probes);
    load_air(target, s.effects.air, bytes, folder, *s.drawing.car_look);
    s.drawing.map_nodes = std::move(loaded.nodes);
    s.drawing.map_extras = std::move(loaded.extras);
    s.drawing.drawn = client::scene::surface_look::DrawnWatch::of(
        client::scene::surface_look::count_drawn(target.graph, s.drawing.map_nodes->root));
}

void make_aerial_view(Session& s, const std::filesystem::path& path, bool idle, float now) {
    const auto strands = client::scene::env_probes::route_strands(path);
    s.drawing.aerial_view = camera::make_aerial_view(
        camera::route_points(
            *s.track, strands ? std::span(*strands) : std::span<const client::scene::env_probes::Strand>()),
        now, idle);
}

void read_racing_line(Session& s, const std::filesystem::path& path) {
    s.room.racing_line.reset();
    if (!s.room.net || !path.has_parent_path()) return;
    const std::filesystem::path line_path = path.parent_path() / "racing_line.json";
    const auto line_bytes = common::read_whole_file(line_path, game::pilot::max_line_file_size);
    if (!line_bytes) return;
    auto line = game::pilot::Line::from_bytes(*line_bytes, line_path.string());
    if (line)
        s.room.racing_line = std::move(*line);
    else
        common::log::warn(SESSION_LOG, "the racing line {} does not read: {}", line_path.string(),
                          line.error().message);
}

void read_times(Session& s, const std::filesystem::path& path, const game::track::Sha256Digest& sha,
                const TimesFacts& facts, client::account::Account& account,
                const client::content::Progress& progress) {
    s.identity.medals = medals_of(s, path);
    if (!s.backdrop.on) {
        s.identity.personal_best = personal_best_of(*s.track, facts.player);
        s.ghosts.race_against = facts.race_against;
    }
    if (!s.identity.campaign_index || !s.identity.board_track) return;
    // The records service says whether this copy is the official one; a
    // signed-in player's campaign best is the one their progress holds.
    // Signed out there is no progress, and the best kept on this computer
    // stays the one shown. Finishes are judged against the progress either way.
    const std::string& id = *s.identity.board_track;
    if (account.signed_in()) account.check_track(id, client::content::sha_hex(sha));
    if (!s.backdrop.on) {
        s.identity.campaign_best = progress.best(id);
        if (account.signed_in()) s.identity.personal_best = progress.best(id);
        if (!s.room.net) account.load_board(id);
    }
}

CarAppearance local_appearance(const Session& s, std::string name, std::string flag,
                               std::optional<game::wire::style::CarStyle> car_style) {
    const std::uint32_t color = marker_color(s.room.own_id ? static_cast<std::uint32_t>(*s.room.own_id) : 0u);
    return CarAppearance{color, std::move(name), {}, std::move(flag), std::move(car_style)};
}

CarNodes local_car_nodes(const Session& s, kelvane_impl::scene::Scene& target,
                         const game::sim::car::CarParams& params, const CarAppearance& appearance) {
    // A run picked to watch is someone else's drive: it is drawn as a ghost,
    // never in the player's look.
    if (s.identity.watch_label)
        return CarNodes::build_ghost(target, params, *s.drawing.car_look, s.identity.watch_label->first,
                                     "local_car");
    return CarNodes::build(target, params, appearance, *s.drawing.car_look, "local_car", false);
}

void build_local_car(Session& s, kelvane_impl::scene::Scene& target, const game::sim::car::CarParams& params,
                     const CarAppearance& appearance) {
    if (s.own.car) s.own.car->remove(target.graph);
    s.own.car = local_car_nodes(s, target, params, appearance);
    if (s.room.status) s.own.car->mesh.set_visible(target.graph, false);
    if (s.effects.wheel) s.effects.wheel->remove(target);
    s.effects.wheel = client::effects::wheel_effects::WheelEffects::new_in(
        target, {s.drawing.map_nodes->sun.direction, glm::vec3(1.0f)},
        static_cast<std::uint32_t>(mesh_appearance(appearance).tread));
}

void rise_backdrop_view(Session& s, double now) {
    if (!s.drawing.aerial_view) return;
    s.drawing.aerial_view->view = camera::VIEW_AERIAL;
    s.drawing.aerial_view->started_at = static_cast<float>(now) - 3.0f;
    s.drawing.aerial_view->start_angle = 0.0f;
    s.drawing.aerial_view->blend_from.reset();
}

void begin_countdown(Session& s, double now, double rate, bool watching) {
    if (!s.identity.watch_label && !watching) {
        if (!s.room.net) {
            s.this_run.countdown.until = now + 1.8 / rate;
        } else if (s.room.room_state && counts_down_in_room(s.room.room_state->first.phase)) {
            s.this_run.countdown.until = now + 2.8 / rate;
            s.this_run.countdown.in_room = true;
        }
    }
    s.this_run.countdown.running = s.this_run.countdown.until > 0.0;
}

void reset_run(Session& s, const game::sim::car::CarParams& params, bool tuned, bool show_ghost) {
    // The room re-drives the run that ends here only from what it holds.
    flush_run(s);
    s.own.tuned = tuned;
    if (!s.track) common::panic("track");
    if (s.own.number == std::numeric_limits<std::uint32_t>::max()) common::panic("run number overflow");
    s.own.number += 1;
    s.run = game::race::RunState::at_start(params, *s.track);
    if (s.effects.wheel) s.effects.wheel->world.reset();
    // What was the run before's alone goes with it: every record of the
    // one run starts afresh.
    s.this_run = ThisRun{};
    s.backdrop.inputs.reset();
    s.backdrop.run.reset();
    s.backdrop.end_tick.reset();
    // A ghost races only solo; a room's run never has one.
    s.ghosts.run.reset();
    if ((s.ghosts.always || show_ghost) && (!s.room.net || s.backdrop.on))
        s.ghosts.run = GhostRun::start(s.ghosts, params, *s.track, s.run->ticks);
}

void clear_from_scene(Session& s, kelvane_impl::scene::Scene& target) {
    for (auto* car : {&s.own.car, &s.ghosts.car, &s.backdrop.car})
        if (*car) (*car)->remove(target.graph);
    if (s.effects.wheel) s.effects.wheel->remove(target);
    if (s.effects.air) remove_air(target, *s.effects.air);
    for (auto& [id, remote] : s.room.remotes) {
        if (remote.car) remote.car->remove(target.graph);
        if (remote.effects) remote.effects->remove(target);
    }
    if (s.drawing.map_nodes) client::scene::map_render::remove_map_nodes(target.graph, *s.drawing.map_nodes);
    auto& options = target.rendering_options.get_value_mut_silent();
    options.fog_density = 0.0f;
    options.fog_air_rate = 0.0f;
    options.dof_strength = 0.0f;
    options.clear_color = kelvane_core::color::Color::opaque(0, 0, 0);
    target.rendering_options.mark_modified();
}

void change_race_against(Ghosts& ghosts, std::string race_against) {
    common::log::info(SESSION_LOG, "race against {} from the next start (was {})", race_against,
                      common::debug_quoted(ghosts.race_against));
    ghosts.race_against = std::move(race_against);
    ghosts.race_against_medal = medal_named(ghosts.race_against);
    ghosts.source = GHOST_NONE;
    ghosts.name.reset();
    ghosts.time.reset();
    ghosts.splits.reset();
    ghosts.best_inputs.reset();
    ghosts.run.reset();
}

}  // namespace client::session
