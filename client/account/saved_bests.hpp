#pragma once
// The personal bests kept on this computer that beat the account's. The
// first campaign progress of a signed-in session starts one scan: the
// records folder's replays of campaign tracks, driven with this client's car
// and faster than the account's best (or on a track the account holds no
// time on), grouped by track. A short-lived "saved-bests" thread reads each
// group's map, gathers it and takes its drive hash: of the replays driven on
// the build lying on disk the fastest is chosen, unless the records service
// refused those very bytes before. A later pump queues what came back as
// saved-best submissions.
//
//   account::scan_saved_bests(records.saved_bests, folder, progress, car);  // once per sign-in
//   account::take_saved_bests(records.saved_bests, account, now);  // first in every account pump
//
// Nothing here ends the program over a bad file: an unlistable records
// folder, an unreadable or undecodable replay and a map that does not read
// as a track are logged and passed over.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/content/progress.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::account {

struct Account;

// One campaign track's saved replays, to be checked against its map.
struct SavedBestGroup {
    std::string track;               // the campaign key
    std::filesystem::path map_path;  // "data/maps/{folder}/map.glb"
    std::vector<game::race::Replay> replays;
};

// A replay to offer the records service, as its file bytes.
struct SavedBest {
    std::string track;
    std::vector<std::uint8_t> replay;

    bool operator==(const SavedBest&) const = default;
};

using SavedBests = std::vector<SavedBest>;
using SavedBestsReceiver = kelvane_core::sync::Receiver<SavedBests>;

// The saved replays worth checking, grouped by track in the order tracks
// first appear: a campaign track's, driven with `car`, with a finish faster
// than the progress holds for the track or on a track it holds nothing of.
std::vector<SavedBestGroup> faster_than_account(std::vector<game::race::Replay> saved,
                                                const client::content::Progress& account,
                                                std::string_view car);

// The thread's work: per group the fastest replay driven on the map found on
// disk, first in the group on a tie, unless `settings_folder`'s refused-runs
// file lists it. Gives one entry at most per group, in group order.
SavedBests check_saved_bests(std::vector<SavedBestGroup> groups,
                             const std::filesystem::path& settings_folder);

// The scan of the records folder in `settings_folder` against the account's
// `progress` for `car`, and the thread when anything was found; `answer`
// then waits for what it finds, an earlier scan's answer dropped.
void scan_saved_bests(std::optional<SavedBestsReceiver>& answer, const std::filesystem::path& settings_folder,
                      const client::content::Progress& progress, std::string_view car);

// The thread's answer, once it waits: queued as saved-best submissions of
// `account` at `now` (s of the app's running time).
void take_saved_bests(std::optional<SavedBestsReceiver>& answer, Account& account, double now);

}  // namespace client::account
