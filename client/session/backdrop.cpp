#include "client/session/backdrop.hpp"

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/session/ghost.hpp"
#include "client/session/scene_build.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"

namespace client::session {

namespace {

constexpr std::string_view LOG = "velarkin_client::session";

std::string map_path(const CampaignMap& map) {
    return fmt::format("data/maps/{}/map.glb", map.folder);
}

bool on_disk(const std::string& path) {
    const std::optional<std::filesystem::path> found = track_files().on_disk(path);
    std::error_code error;
    return found && std::filesystem::is_regular_file(*found, error);
}

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<std::size_t> backdrop_candidates() {
    std::vector<std::size_t> found;
    const std::vector<CampaignMap>& maps = campaign_maps();
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (on_disk(map_path(maps[i]))) found.push_back(i);
    return found;
}

void drive_backdrop_record(velarkin_client::Game& game) {
    if (!game.session || !game.session->track) return;
    Session& s = *game.session;
    std::optional<PendingGhost> pending = std::exchange(game.pending_ghost, std::nullopt);
    if (!pending) return;
    const game::track::Track& track = *s.track;
    auto replay = game::race::Replay::try_from_bytes(pending->bytes);
    if (!replay) {
        common::log::error(LOG, "the record of track {} {}", track.name, replay.error().message);
        backdrop_without_record(game);
        return;
    }
    // A replay names the track by its drive hash, which a change of the
    // map's looks leaves alone.
    if (replay->track_hash != track.drive_hash) {
        common::log::error(LOG, "the record of track {} was driven on another build of the track",
                           track.name);
        backdrop_without_record(game);
        return;
    }
    common::log::info(LOG, "the menu drives the record of track {}: {} by {}", track.name,
                      game::race::format_time(pending->time), pending->driver.name);
    s.backdrop_driver = std::move(pending->driver);
    s.backdrop_inputs = std::move(replay->inputs);
    s.backdrop_run.reset();
    s.backdrop_end_tick.reset();
    s.backdrop_unrecorded = false;
}

void backdrop_without_record(velarkin_client::Game& game) {
    if (!game.session) return;
    Session& s = *game.session;
    if (!s.track) {
        s.backdrop_unrecorded = true;
        return;
    }
    std::optional<game::race::Replay> author = shipped_recording(s, 4);
    if (!author) {
        s.backdrop_unrecorded = true;
        return;
    }
    if (author->track_hash != s.track->drive_hash) {
        common::log::warn(
            LOG,
            "the author's recording of track {} is of another build of it, so the menu shows the "
            "track alone",
            s.track->name);
        s.backdrop_unrecorded = true;
        return;
    }
    common::log::info(LOG, "the menu drives the author's recording of track {}", s.track->name);
    s.backdrop_driver.reset();
    s.backdrop_inputs = std::move(author->inputs);
    s.backdrop_run.reset();
    s.backdrop_end_tick.reset();
    s.backdrop_unrecorded = false;
}

}  // namespace client::session

namespace velarkin_client {

void Game::start_backdrop(const kelvane_resource::ResourceManager& manager) {
    const std::vector<session::CampaignMap>& maps = session::campaign_maps();
    std::size_t pick = menu.selected_campaign();
    if (!backdrop_drawn && !scenario) {
        backdrop_drawn = true;
        const std::vector<std::size_t> candidates = session::backdrop_candidates();
        if (!candidates.empty()) {
            const std::uint64_t z = session::splitmix64(backdrop_rng);
            pick = candidates[static_cast<std::size_t>(z % candidates.size())];
            common::log::info(session::LOG_BACKDROP,
                              "the menu's backdrop is a random pick of the {} downloaded campaign tracks: {}",
                              candidates.size(), maps.at(pick).name);
        }
    }
    // A campaign list shorter than the menu's (a test's own list) shows no backdrop.
    if (pick >= maps.size()) return;
    const session::CampaignMap& m = maps[pick];
    // A track found missing once waits for its download, which opens it
    // when it lands; until then every menu step would ask the disk again.
    if (backdrop_seen.contains(m.id)) {
        left_track = false;
        return;
    }
    const std::string path = fmt::format("data/maps/{}/map.glb", m.folder);
    std::error_code error;
    const std::optional<std::filesystem::path> found = session::track_files().on_disk(path);
    if (found && std::filesystem::is_regular_file(*found, error)) {
        session::Session made(std::nullopt, hooks.monotonic());
        made.server_name = "Menu";
        made.track_path = path;
        made.track_title = m.name;
        made.backdrop = true;
        made.board_track = m.id;
        made.pending_model = session::scene_build().begin(manager, path);
        session = std::move(made);
        return;
    }
    backdrop_seen.insert(m.id);
    if (!track_fetch) {
        common::log::info(session::LOG_BACKDROP,
                          "the menu's backdrop, campaign track {}, is not downloaded yet: downloading it",
                          m.id);
        start_track_fetch(m.id, path);
        backdrop_track = m.id;
    }
    left_track = false;
}

}  // namespace velarkin_client
