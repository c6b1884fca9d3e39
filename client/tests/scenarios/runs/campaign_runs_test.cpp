// The campaign scenarios played by the game as a fresh download plays them:
// a game folder of the run's own holding no track, signed in by a written
// account.json to the site stand-in on loopback, which serves campaign track
// 0001 and records the runs. The run must end by itself with status 0 and its
// verdict lines in order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "client/tests/scenarios/runs/campaign_site.hpp"
#include "client/tests/scenarios/runs/run_support.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/road_builder.hpp"

namespace scenario_runs {
namespace {

struct CampaignPlayed {
    Played played;
    // Files under the game folder before the game starts: a track of this
    // computer's own.
    std::vector<std::pair<std::string, std::string>> before = {};
    // Files under the settings folder: an own best.
    std::vector<std::pair<std::string, std::string>> settings = {};
    // The results folder's name, when it is not the scenario's.
    std::string folder = {};
};

// Plays a campaign scenario in a game folder of its own against `site`;
// returns the run's output.
std::string play_campaign(CampaignSite& site, const CampaignPlayed& c) {
    const fs::path results = fresh_results(c.folder.empty() ? c.played.name : c.folder);
    common::testing::ChildRun run = site.game_run(c.played, results);
    const fs::path game = run.folder;
    for (const auto& [rel, bytes] : c.before) {
        fs::create_directories((game / rel).parent_path());
        std::ofstream(game / rel, std::ios::binary) << bytes;
    }
    for (const auto& [rel, bytes] : c.settings) {
        fs::create_directories((results / "settings" / rel).parent_path());
        std::ofstream(results / "settings" / rel, std::ios::binary) << bytes;
    }
    const common::testing::ChildEnd end = common::testing::run_child(run);
    check_end(c.played, run, end);
    // The game folder is the run's own: gone once judged.
    std::error_code ignored;
    fs::remove_all(game, ignored);
    return end.output;
}

// A text as a pattern that matches it alone.
std::string regex_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

TEST_F(ScenarioRun, FreshInstall) {
    CampaignSite site({ServedTrack::of_test_loop("0001", "campaign/0001")});
    Played played{
        "fresh_install",
        {},
        {"--clock-rate", TICKS_CLOCK_RATE},
        passing("fresh_install",
                {R"(FetchesTrack: signed in as Some\("scenario"\), downloaded \["campaign/0001"\], .*)",
                 "NoDivergence: .*"})};
    played.start = StartSettings::fresh;  // a first start: no settings file yet
    const std::string output = play_campaign(site, {played});
    // Every file of the track came from the website, the map packed.
    EXPECT_EQ(site.stand_in().website().count("GET", "/game/data/maps/campaign/0001/map.glb.zst"), 1u);
    EXPECT_GE(site.stand_in().records().count("POST", "/api/game/run"), 1u) << output;
}

// This computer holds a build of 0001 the records service does not: the
// game fetches the service's build once and drives that, with no warning,
// and the run is recorded. In pretty mode the road draws with its detail.
TEST_F(ScenarioRun, TrackRefetch) {
    CampaignSite site({ServedTrack::of_test_loop("0001", "campaign/0001")});
    const auto local = client::track_store_tests::TrackBuild::of(0, "-built-here");
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& [name, bytes] : local.files)
        before.emplace_back(local.rel(name), client::track_store_tests::text_of(bytes));
    play_campaign(site,
                  {{"track_refetch",
                    {},
                    {"--clock-rate", TICKS_CLOCK_RATE, "--pretty-mode", "on"},
                    passing("track_refetch",
                            {R"(RefetchesTrack: downloaded again \["campaign/0001"\], warnings \[\], .*)",
                             "SurfaceDetail: .*", "NoDivergence: .*"})},
                   before});
    EXPECT_EQ(site.stand_in().website().count("GET", "/game/data/maps/campaign/0001/map.glb.zst"), 1u);
}

// This computer holds an own best of 0001 and the records service holds the
// record of "recordholder": the own ghost, then the record's, then the own
// again drive beside the car, switched on the pause menu.
TEST_F(ScenarioRun, GhostSwitch) {
    CampaignSite site({ServedTrack::of_test_loop("0001", "campaign/0001")});
    play_campaign(
        site,
        {{"ghost_switch",
          {},
          {"--clock-rate", TICKS_CLOCK_RATE},
          passing(
              "ghost_switch",
              {R"re(GhostsRaced: wanted \[Own, Kept\(Some\("recordholder"\)\), Own\], raced \[\("own", None\), \("kept", Some\("recordholder"\)\), \("own", None\)\], .*)re",
               "NoDivergence: .*"})},
         {},
         {site.track().own_best("gold.replay")}});
}

// A campaign track as the campaign run drives it: an oval of `straight`
// and `radius` metres, with no checkpoint (as the first tracks have none),
// in the hills by day, a world the ambience has layers of its own for.
game::tests::RoadSpec campaign_road(double straight, double radius) {
    game::tests::RoadSpec road = game::tests::oval_road();
    road.centre = game::tests::oval_centre(straight, radius, 2.0);
    road.gates.clear();
    road.finish = road.centre.size() - 2;
    road.scene_extras = R"({"world": "hills", "world_ground": "land", "time_of_day": "day"})";
    return road;
}

// From the menu, campaign track 0001 against the record's ghost to a medal,
// the finish menu's next track, back to the menu, which shows the time; the
// music, the ambience and the announcer as the mixes the game steps itself
// under --no-sound would have played them. At the pace of play. The two
// tracks are roads made here with the pilot's drives; the songs and the
// ambience's recordings are the build's (target scenario_site).
//
// Its verdicts look at no picture, so the game starts as a player on a slow
// machine plays, with the low graphics tier's settings in its settings
// folder (no shadows, a frame cap of 60).
//
// Its race keeps the client's clock, on which the announcer and the key
// script are judged, so its verdict is the same at any frame rate; but that
// clock keeps real time only where the game draws 30 frames a second (four
// 1/120 s update steps a frame at most), so a slow machine only makes it
// longer: 94 s beside the rounds room at load 25, 144 s on two busy cores.
//
// The site's board of each track is `board`: the world record is called at
// the line only when the game holds the track's board and the run beats its
// best or finds it empty; the records service places the run on the same
// board, first there, so the record stands. Where no board is served the
// service's own holds a faster run: the run is second, in its top five.
// The results go to `folder`.
void campaign_solo(SiteBoard board, const std::string& folder) {
    const auto& maps = client::content::campaign::maps();
    const auto next = client::content::campaign::next_in_cup(0);
    ASSERT_TRUE(next.has_value()) << "the campaign's first track has a track after it in its cup";
    CampaignSite site({ServedTrack::of_road(maps[0].id, maps[0].folder, campaign_road(120.0, 40.0)),
                       ServedTrack::of_road(maps[*next].id, maps[*next].folder, campaign_road(90.0, 30.0))},
                      board);
    const std::string maps_played =
        R"(maps played \[")" + regex_text(maps[0].name) + R"(", ")" + regex_text(maps[*next].name) + R"("\])";
    const std::string voice =
        board == SiteBoard::None
            ? R"(Voice: (?!.*WorldRecord).*)"
            : R"(Voice: .*, Finish [0-9.]+, [A-Za-z]+Medal [0-9.]+, WorldRecord [0-9.]+.*)";
    Played played{"campaign_solo",
                  {},
                  {},
                  passing("campaign_solo",
                          {"CampaignFlow: .*, " + maps_played + ", .*",
                           R"(GhostNamed: names \{(("|"\S+ )recordholder"(, )?)+\} .*)",
                           "ReplayReproduces: .*", "Music: .*", "Ambience: .*", voice, "NoDivergence: .*"})};
    played.start = StartSettings::low_tier;
    play_campaign(site, {.played = played, .folder = folder});
}

TEST_F(ScenarioRun, CampaignSolo) {
    campaign_solo(SiteBoard::Beaten, "campaign_solo");
}

// The same run where the board never loads, and where it is empty: run by
// hand (label scenario_by_hand), beside the one CI plays.
TEST_F(ScenarioRun, CampaignSoloNoBoard) {
    campaign_solo(SiteBoard::None, "campaign_solo_no_board");
}

TEST_F(ScenarioRun, CampaignSoloEmptyBoard) {
    campaign_solo(SiteBoard::Empty, "campaign_solo_empty_board");
}

}  // namespace
}  // namespace scenario_runs
