#include "client/account/saved_bests.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client/account/account.hpp"
#include "client/content/campaign.hpp"
#include "client/content/files.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/track.hpp"

namespace client::account {

namespace saved_bests_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";

using game::race::Replay;

// The drive hash of the map the game would load for this group; none when
// the file cannot be read (silently: a track not on this computer has
// nothing to check against) or does not read as a track (logged).
std::optional<game::track::DriveHash> drive_hash_on_disk(const SavedBestGroup& group) {
    const std::filesystem::path at = client::content::track_files::on_disk(group.map_path);
    const auto bytes = client::content::read_bytes(at, game::track::max_map_file_size);
    if (!bytes) return std::nullopt;
    const auto gathered = game::track::Track::gather(*bytes, group.track, at.string());
    if (!gathered) {
        common::log::warn(
            LOG, "the saved bests of track {} are not offered: its map {} does not read as a track: {}",
            group.track, at.string(), gathered.error().message);
        return std::nullopt;
    }
    return game::track::DriveHasher::of(*gathered);
}

// The fastest of the group's replays driven on this build; the first of
// equal times.
const Replay* fastest_on(const SavedBestGroup& group, const game::track::DriveHash& drive) {
    const Replay* best = nullptr;
    for (const Replay& r : group.replays) {
        if (r.track_hash != drive || !r.finish) continue;
        if (!best || *r.finish < *best->finish) best = &r;
    }
    return best;
}

}  // namespace saved_bests_detail

std::vector<SavedBestGroup> faster_than_account(std::vector<game::race::Replay> saved,
                                                const client::content::Progress& account,
                                                std::string_view car) {
    std::vector<SavedBestGroup> groups;
    for (game::race::Replay& replay : saved) {
        const std::optional<std::uint32_t> index = client::content::campaign::index_of_id(replay.track);
        if (!index || replay.car != car || !replay.finish) continue;
        const std::optional<game::race::RaceTime> best = account.best(replay.track);
        if (best && !(*replay.finish < *best)) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const SavedBestGroup& g) { return g.track == replay.track; });
        if (group == groups.end()) {
            const client::content::CampaignMap& entry = client::content::campaign::maps()[*index];
            groups.push_back({replay.track, fmt::format("data/maps/{}/map.glb", entry.folder), {}});
            group = std::prev(groups.end());
        }
        group->replays.push_back(std::move(replay));
    }
    return groups;
}

SavedBests check_saved_bests(std::vector<SavedBestGroup> groups,
                             const std::filesystem::path& settings_folder) {
    using namespace saved_bests_detail;
    SavedBests offered;
    for (const SavedBestGroup& group : groups) {
        const std::optional<game::track::DriveHash> drive = drive_hash_on_disk(group);
        if (!drive) continue;
        // Replays of another build of the track are passed over.
        const Replay* best = fastest_on(group, *drive);
        if (!best) continue;
        std::vector<std::uint8_t> bytes = best->to_bytes();
        if (client::content::records::was_refused(settings_folder, bytes)) continue;
        offered.push_back({group.track, std::move(bytes)});
    }
    return offered;
}

void scan_saved_bests(std::optional<SavedBestsReceiver>& answer, const std::filesystem::path& settings_folder,
                      const client::content::Progress& progress, std::string_view car) {
    using namespace saved_bests_detail;
    const std::filesystem::path folder = settings_folder;
    std::vector<SavedBestGroup> groups =
        faster_than_account(client::content::records::saved_bests(folder), progress, car);
    if (groups.empty()) return;
    common::log::info(saved_bests_detail::LOG,
                      "{} campaign tracks have a personal best on this computer faster than the account's",
                      groups.size());
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<SavedBests>();
    // One list per scan; an earlier scan's answer is no longer wanted.
    answer.reset();
    answer.emplace(std::move(receiver));
    try {
        std::thread([groups = std::move(groups), sender = std::move(sender), folder]() mutable {
            common::set_thread_name("saved-bests");
            (void)sender.send(check_saved_bests(std::move(groups), folder));
        }).detach();
    } catch (const std::system_error& e) {
        common::panic(fmt::format("spawn the saved bests thread: {}", e.what()));
    }
}

void take_saved_bests(std::optional<SavedBestsReceiver>& answer, Account& account, double now) {
    if (!answer) return;
    std::optional<SavedBests> list = answer->try_recv();
    if (!list) return;
    answer.reset();
    common::log::info(saved_bests_detail::LOG, "sending {} personal bests from this computer to be checked",
                      list->size());
    // The queue passes over a best while a faster run of its track is still
    // being checked, and says so.
    for (SavedBest& best : *list) account.submit_saved_best(best.track, std::move(best.replay), now);
}

}  // namespace client::account
