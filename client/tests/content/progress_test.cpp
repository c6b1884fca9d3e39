#include "client/content/progress.hpp"

#include <gtest/gtest.h>

namespace client::content {
namespace {

using game::race::RaceTime;

const CampaignMap& track(std::string_view id) {
    return content::campaign::maps()[*content::campaign::index_of_id(id)];
}

TEST(Progress, AnEmptyProgressHasNothing) {
    const Progress progress;
    for (const CampaignMap& map : content::campaign::maps()) {
        EXPECT_EQ(progress.medal(map), no_medal);
        EXPECT_FALSE(progress.best(map.id));
    }
    EXPECT_EQ(progress.count(), MedalTally{});
}

TEST(Progress, TheKeptBestEarnsTheMedalItReaches) {
    struct Case {
        std::uint64_t best;
        Medal medal;
    };
    const Case cases[] = {{1, author_medal},      {292930, author_medal}, {292931, gold_medal},
                          {309870, gold_medal},   {309871, silver_medal}, {343290, silver_medal},
                          {343291, bronze_medal}, {393590, bronze_medal}, {393591, no_medal}};
    for (const Case& c : cases) {
        Progress progress;
        progress.record("0001", RaceTime{c.best});
        EXPECT_EQ(progress.medal(track("0001")), c.medal) << c.best;
    }
}

TEST(Progress, RecordingCountsEveryFinishAndKeepsTheBest) {
    Progress progress;
    EXPECT_TRUE(progress.record("0001", RaceTime{300000}));
    EXPECT_EQ(progress.tracks().at("0001"), (TrackProgress{RaceTime{300000}, 1}));
    EXPECT_FALSE(progress.record("0001", RaceTime{300000}));
    EXPECT_EQ(progress.tracks().at("0001"), (TrackProgress{RaceTime{300000}, 2}));
    EXPECT_TRUE(progress.record("0001", RaceTime{299999}));
    EXPECT_EQ(progress.tracks().at("0001"), (TrackProgress{RaceTime{299999}, 3}));
    EXPECT_EQ(progress.best("0001"), RaceTime{299999});
}

TEST(Progress, AReportedCountAtTheTopStaysThere) {
    const ProgressRow rows[] = {{"0001", RaceTime{300000}, 4294967295u}};
    Progress progress = Progress::from_rows(rows);
    EXPECT_FALSE(progress.record("0001", RaceTime{300001}));
    EXPECT_EQ(progress.tracks().at("0001").finishes, 4294967295u);
}

TEST(Progress, TheServiceRowsOfOtherTracksAreDropped) {
    const ProgressRow rows[] = {{"0001", RaceTime{292930}, 3},
                                {"0007", RaceTime{1}, 1},
                                {"night_loop", RaceTime{1}, 1},
                                {"0002", RaceTime{999999999}, 1},
                                {"0003", RaceTime{1}, 2}};
    const Progress progress = Progress::from_rows(rows);
    EXPECT_EQ(progress.tracks().size(), 3u);
    EXPECT_FALSE(progress.best("0007"));
    EXPECT_FALSE(progress.best("night_loop"));
    EXPECT_EQ(progress.best("0003"), RaceTime{1});
    // 0001 author, 0003 author, 0002 none.
    EXPECT_EQ(progress.count(), (MedalTally{2, 2, 0, 0, 0}));
}

TEST(Progress, TheTallyCountsEachTrackUnderItsBestMedal) {
    Progress progress;
    progress.record("0001", RaceTime{292930});
    progress.record("0004", track("0004").medals().bronze);
    progress.record("0005", track("0005").medals().gold);
    progress.record("0006", RaceTime{track("0006").medals().bronze.units + 1});
    EXPECT_EQ(progress.count(), (MedalTally{3, 1, 1, 0, 1}));
}

}  // namespace
}  // namespace client::content
