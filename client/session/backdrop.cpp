#include "client/session/backdrop.hpp"

#include <fmt/format.h>

#include "client/account/account_records.hpp"
#include "client/session/ghost.hpp"
#include "client/session/scene_build.hpp"
#include "client/session/session.hpp"
#include "common/line_limiter.hpp"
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

std::vector<std::size_t> backdrop_candidates(const std::vector<CampaignMap>& campaign) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < campaign.size(); ++i)
        if (on_disk(map_path(campaign[i]))) found.push_back(i);
    return found;
}

std::optional<std::size_t> draw_backdrop(std::uint64_t& rng, const std::vector<CampaignMap>& campaign) {
    const std::vector<std::size_t> candidates = backdrop_candidates(campaign);
    if (candidates.empty()) return std::nullopt;
    const std::uint64_t z = splitmix64(rng);
    const std::size_t pick = candidates[static_cast<std::size_t>(z % candidates.size())];
    common::log::info(LOG_BACKDROP,
                      "the menu's backdrop is a random pick of the {} downloaded campaign tracks: {}",
                      candidates.size(), campaign.at(pick).name);
    return pick;
}

std::string backdrop_map_path(const CampaignMap& map) {
    return map_path(map);
}

std::optional<Session> backdrop_session(const CampaignMap& map,
                                        const kelvane_resource::ResourceManager& manager,
                                        std::chrono::steady_clock::time_point started) {
    const std::string path = map_path(map);
    if (!on_disk(path)) return std::nullopt;
    Session made(std::nullopt, started);
    made.identity.server_name = "Menu";
    made.identity.track_path = path;
    made.identity.track_title = common::ShownText::cut(map.name);
    made.backdrop.on = true;
    made.identity.board_track = map.id;
    made.identity.pending_model = scene_build().begin(manager, path);
    return made;
}

void drive_backdrop_record(Session& s, std::optional<PendingGhost>& pending_ghost,
                           const std::vector<CampaignMap>& campaign) {
    if (!s.track) return;
    std::optional<PendingGhost> pending = std::exchange(pending_ghost, std::nullopt);
    if (!pending) return;
    const game::track::Track& track = *s.track;
    auto replay = game::race::Replay::try_from_bytes(pending->bytes);
    if (!replay) {
        common::log::error(LOG, "the record of track {} {}", common::log::outside_text(track.name),
                           replay.error().message);
        backdrop_without_record(s, campaign);
        return;
    }
    // A replay names the track by its drive hash, which a change of the
    // map's looks leaves alone.
    if (replay->track_hash != track.drive_hash) {
        common::log::error(LOG, "the record of track {} was driven on another build of the track",
                           common::log::outside_text(track.name));
        backdrop_without_record(s, campaign);
        return;
    }
    common::log::info(LOG, "the menu drives the record of track {}: {} by {}",
                      common::log::outside_text(track.name), game::race::format_time(pending->time),
                      common::log::outside_text(pending->driver.name));
    s.backdrop.driver = std::move(pending->driver);
    s.backdrop.inputs = std::move(replay->inputs);
    s.backdrop.run.reset();
    s.backdrop.end_tick.reset();
    s.backdrop.unrecorded = false;
}

void backdrop_without_record(Session& s, const std::vector<CampaignMap>& campaign) {
    if (!s.track) {
        s.backdrop.unrecorded = true;
        return;
    }
    std::optional<game::race::Replay> author = shipped_recording(s, 4, campaign);
    if (!author) {
        s.backdrop.unrecorded = true;
        return;
    }
    if (author->track_hash != s.track->drive_hash) {
        common::log::warn(
            LOG,
            "the author's recording of track {} is of another build of it, so the menu shows the "
            "track alone",
            common::log::outside_text(s.track->name));
        s.backdrop.unrecorded = true;
        return;
    }
    common::log::info(LOG, "the menu drives the author's recording of track {}",
                      common::log::outside_text(s.track->name));
    s.backdrop.driver.reset();
    s.backdrop.inputs = std::move(author->inputs);
    s.backdrop.run.reset();
    s.backdrop.end_tick.reset();
    s.backdrop.unrecorded = false;
}

void ask_backdrop_ghost(std::optional<Session>& session, client::account::AccountRecords& account_records) {
    if (!session) return;
    BackdropSide& backdrop = session->backdrop;
    if (backdrop.on && !backdrop.ghost_asked && session->identity.board_track)
        backdrop.ghost_asked = account_records.ask_backdrop_ghost(*session->identity.board_track);
}

}  // namespace client::session
