#pragma once
// The website and the records service a campaign scenario signs in to, on
// plain http over loopback: the account "scenario" with no progress yet, the
// campaign tracks given served as the records service describes them (the
// committed test_loop's map, racing line and recordings, or a road made here
// with the pilot's drives of it, each map packed as the website serves one),
// the record ghost of "recordholder" on each (the author's drive), and every
// run the game sends checked and recorded with its own finish time and its
// place on the track's board; the progress follows the runs; the tracks' boards are as
// `SiteBoard` says. The website also serves the
// songs and the ambience's recordings the build made.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/testing/site_stand_in.hpp"
#include "client/tests/scenarios/runs/run_support.hpp"
#include "common/tests/support/child_process.hpp"
#include "game/tests/support/road_builder.hpp"

namespace scenario_runs {

struct ServedTrack {
    std::string id;                                          // "0001"
    std::string folder;                                      // "campaign/0001"
    std::vector<std::pair<std::string, std::string>> files;  // the store's six, map.glb last

    // The committed test_loop as campaign track `id` of `folder`.
    static ServedTrack of_test_loop(std::string id, std::string folder);
    // Campaign track `id` of `folder` made here from a road: its map, the
    // racing line along its centreline, and the pilot's author drive with
    // the gold, silver and bronze drives learned from it (a medal the pilot
    // cannot drive slowly enough takes the recording of the one before).
    static ServedTrack of_road(std::string id, std::string folder, const game::tests::RoadSpec& road);
    const std::string& file(const std::string& name) const;
    // The records service's description: names, SHA-256 and sizes.
    std::string description() const;
    // A personal best of this computer's on the track: the recording
    // `medal` driven by the player, as the records folder keeps it (its path
    // under the settings folder, and its bytes).
    std::pair<std::string, std::string> own_best(const std::string& medal) const;
};

// What the records service's board route serves for every track: nothing
// (no such route; the service still places runs on a board it keeps, whose
// one run is faster than any the scenarios drive, 1 s), an empty board, or a
// board whose one run is slower than any the scenarios drive (10 minutes).
// A run is placed on that board: second behind the hidden run, first on the
// others.
enum class SiteBoard : std::uint8_t { None, Empty, Beaten };

class CampaignSite {
public:
    explicit CampaignSite(std::vector<ServedTrack> tracks, SiteBoard board = SiteBoard::None);

    client::testing::SiteStandIn& stand_in() { return site_; }
    const ServedTrack& track() const { return tracks_.front(); }
    // Serves every file of `folder` at "{prefix}/{name}" on the website.
    void serve_files(const std::filesystem::path& folder, const std::string& prefix);

    // The game's options that point it at this site.
    std::vector<std::string> options();
    // The signed-in account's token file, written into the settings folder.
    static void sign_in(const std::filesystem::path& settings);
    // The game as a fresh download plays `played` against this site: in a
    // game folder of the run's own under `results` (the run's folder),
    // signed in.
    common::testing::ChildRun game_run(const Played& played, const std::filesystem::path& results);

private:
    // The driver's best on each track id, as the records service keeps it.
    struct Bests {
        std::mutex lock;
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> by_track;  // best, finishes
    };

    std::vector<ServedTrack> tracks_;
    std::shared_ptr<Bests> bests_ = std::make_shared<Bests>();
    // Last, so it stops before what its answerers read goes.
    client::testing::SiteStandIn site_;
};

}  // namespace scenario_runs
