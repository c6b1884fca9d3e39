#include "client/content/records.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "client/content/campaign.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client::content {
namespace {

using content_tests::hash_starting;
using content_tests::LogLines;
using content_tests::read_file;
using content_tests::run_on;
using content_tests::TempFolder;
using content_tests::write_file;
using game::race::RaceTime;
using game::race::Replay;
namespace fs = std::filesystem;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(PersonalBests, AFileIsNamedByTrackAndBuild) {
    TempFolder settings;
    const auto path =
        content::records::record_path(settings.path(), "0002", hash_starting({0xab, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, settings.path() / "records" / "0002_ab0102030405.replay");
    EXPECT_TRUE(fs::is_directory(settings.path() / "records"));

    for (const char* name : {"", ".", "..", "a/b", "/etc"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(content::records::record_path(settings.path(), name, hash_starting({})));
        LogLines log;
        EXPECT_FALSE(
            content::records::offer_personal_best(settings.path(), run_on(name, hash_starting({}), 1000)));
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(content::records::load_personal_best(settings.path(), name, hash_starting({})));
    }
    // Nothing was written outside the records folder, or in it.
    EXPECT_TRUE(fs::is_empty(settings.path() / "records"));
}

TEST(PersonalBests, OnlyAStrictlyFasterFinishReplacesTheKeptOne) {
    TempFolder settings;
    const auto hash = hash_starting({0xab, 1, 2, 3, 4, 5});
    EXPECT_FALSE(content::records::offer_personal_best(settings.path(), run_on("0002", hash, std::nullopt)));
    EXPECT_FALSE(fs::exists(settings.path() / "records"));
    EXPECT_FALSE(content::records::load_personal_best(settings.path(), "0002", hash));

    const Replay first = run_on("0002", hash, 300000);
    EXPECT_TRUE(content::records::offer_personal_best(settings.path(), first));
    EXPECT_EQ(content::records::load_personal_best(settings.path(), "0002", hash), first);

    Replay equal = run_on("0002", hash, 300000);
    equal.driver = "someone else";
    EXPECT_FALSE(content::records::offer_personal_best(settings.path(), equal));
    EXPECT_FALSE(content::records::offer_personal_best(settings.path(), run_on("0002", hash, std::nullopt)));
    EXPECT_EQ(content::records::load_personal_best(settings.path(), "0002", hash), first);

    const Replay faster = run_on("0002", hash, 299999);
    EXPECT_TRUE(content::records::offer_personal_best(settings.path(), faster));
    EXPECT_EQ(content::records::load_personal_best(settings.path(), "0002", hash), faster);

    // Another build of the track keeps its own best beside it.
    const auto rebuilt = hash_starting({0xcd});
    EXPECT_TRUE(content::records::offer_personal_best(settings.path(), run_on("0002", rebuilt, 400000)));
    EXPECT_EQ(content::records::load_personal_best(settings.path(), "0002", hash), faster);
    EXPECT_EQ(std::distance(fs::directory_iterator(settings.path() / "records"), fs::directory_iterator()),
              2);
}

TEST(PersonalBests, AKeptFileThatCannotServeIsMovedAsideNotLost) {
    struct Case {
        const char* what;
        std::string kept;  // the bytes on disk
        std::string why;   // the end of the log line
    };
    const auto hash = hash_starting({0xab, 1, 2, 3, 4, 5});
    const auto whole = run_on("0002", hash, 300000).to_bytes();
    const auto unfinished = run_on("0002", hash, std::nullopt).to_bytes();
    const Case cases[] = {
        {"cut short", text_of(whole).substr(0, whole.size() / 2), ""},
        {"empty", "", ""},
        {"without a finish", text_of(unfinished), "has no finish time"},
    };
    for (const bool by_offer : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", c.what, by_offer ? "offered" : "loaded"));
            TempFolder settings;
            const auto path = *content::records::record_path(settings.path(), "0002", hash);
            write_file(path, c.kept);
            LogLines log;
            const Replay next = run_on("0002", hash, 350000);
            if (by_offer) {
                EXPECT_TRUE(content::records::offer_personal_best(settings.path(), next));
                EXPECT_EQ(content::records::load_personal_best(settings.path(), "0002", hash), next);
            } else {
                EXPECT_FALSE(content::records::load_personal_best(settings.path(), "0002", hash));
                EXPECT_FALSE(fs::exists(path));
            }
            EXPECT_EQ(read_file(path.string() + ".bad"), c.kept);
            ASSERT_FALSE(log.lines().empty());
            const std::string head =
                fmt::format("personal best {} is kept as {}.bad: it ", path.string(), path.string());
            EXPECT_TRUE(log.lines()[0].starts_with(head)) << log.lines()[0];
            EXPECT_TRUE(log.lines()[0].ends_with(c.why)) << log.lines()[0];
        }
    }
}

TEST(PersonalBests, SavedBestsAreTheReplayFilesThatDecode) {
    TempFolder settings;
    const fs::path folder = content::records::records_dir(settings.path());
    const Replay a = run_on("0001", hash_starting({1}), 300000);
    const Replay b = run_on("night_loop", hash_starting({2}), 410000);
    ASSERT_TRUE(content::records::offer_personal_best(settings.path(), a));
    ASSERT_TRUE(content::records::offer_personal_best(settings.path(), b));
    write_file(folder / "refused_runs.txt", std::string(64, 'a') + "\n");
    write_file(folder / ".replay", text_of(a.to_bytes()));
    write_file(folder / "notes.txt", text_of(a.to_bytes()));
    write_file(folder / "copy.replay.old", text_of(a.to_bytes()));
    write_file(folder / "broken.replay", "not a replay");
    fs::create_directories(folder / "folder.replay");  // listed, but no file to read

    LogLines log;
    auto bests = content::records::saved_bests(settings.path());
    std::sort(bests.begin(), bests.end(), [](const Replay& x, const Replay& y) { return x.track < y.track; });
    ASSERT_EQ(bests.size(), 2u);
    EXPECT_EQ(bests[0], a);
    EXPECT_EQ(bests[1], b);
    const auto broken = (folder / "broken.replay").string();
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [&](const std::string& l) {
                                return l.starts_with("personal best " + broken + " is passed over: it ");
                            }),
              1);
    EXPECT_EQ(log.lines().size(), 2u);  // the broken file and the folder
}

TEST(RefusedRuns, AHashIsNotedOnceAndFoundWhateverTheLineEnds) {
    TempFolder settings;
    const auto run = run_on("0001", hash_starting({1}), 300000).to_bytes();
    const auto other = run_on("0001", hash_starting({1}), 300001).to_bytes();
    EXPECT_FALSE(content::records::was_refused(settings.path(), run));

    content::records::note_refused(settings.path(), run);
    content::records::note_refused(settings.path(), run);
    const fs::path file = settings.path() / "records/refused_runs.txt";
    EXPECT_EQ(read_file(file), content::records::replay_hash(run) + "\n");
    EXPECT_TRUE(content::records::was_refused(settings.path(), run));
    EXPECT_FALSE(content::records::was_refused(settings.path(), other));
    content::records::note_refused(settings.path(), other);
    EXPECT_EQ(read_file(file),
              content::records::replay_hash(run) + "\n" + content::records::replay_hash(other) + "\n");

    write_file(file, "\n  " + content::records::replay_hash(other) + " \t\r\nzz\r\n" +
                         content::records::replay_hash(run) + "\r\n");
    EXPECT_TRUE(content::records::was_refused(settings.path(), run));
    EXPECT_TRUE(content::records::was_refused(settings.path(), other));
    write_file(file, content::records::replay_hash(run).substr(1) + "\n");
    EXPECT_FALSE(content::records::was_refused(settings.path(), run));
}

TEST(RefusedRuns, AFileThatCannotBeReadOrWrittenIsLoggedNotFatal) {
    TempFolder settings;
    const auto run = run_on("0001", hash_starting({1}), 300000).to_bytes();
    fs::create_directories(settings.path() / "records/refused_runs.txt");
    LogLines log;
    EXPECT_FALSE(content::records::was_refused(settings.path(), run));
    content::records::note_refused(settings.path(), run);
    const auto file = (settings.path() / "records/refused_runs.txt").string();
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.lines()[0].starts_with("cannot read " + file + ": ")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[2].starts_with("cannot open " + file + ": ")) << log.lines()[2];
}

TEST(Medals, CampaignMedalsAreTheIndexTimesInRaceUnits) {
    const CampaignMap& first = content::campaign::maps()[0];
    EXPECT_EQ(first.medals(),
              (Medals{RaceTime{292930}, RaceTime{309870}, RaceTime{343290}, RaceTime{393590}}));
    CampaignMap huge;
    huge.author_ms = 4294967295u;
    EXPECT_EQ(huge.medals().author, RaceTime{42949672950});
}

TEST(Medals, AMedalsFileGivesItsTimesAndDerivesTheRest) {
    content_tests::TempFolder work;
    content_tests::InFolder in(work.path());
    struct Case {
        const char* text;
        std::optional<Medals> medals;
    };
    const auto m = [](std::uint64_t a, std::uint64_t g, std::uint64_t s, std::uint64_t b) {
        return std::optional<Medals>(Medals{RaceTime{a}, RaceTime{g}, RaceTime{s}, RaceTime{b}});
    };
    const Case cases[] = {
        {R"({"author_ms": 30000, "gold_ms": 31000})", m(300000, 310000, 375000, 450000)},
        {R"({"author_ms": 30000})", m(300000, 330000, 375000, 450000)},
        {R"({"author_ms": 30001, "gold_ms": null, "silver_ms": 40000, "bronze_ms": 50000, "x": [1]})",
         m(300010, 330011, 400000, 500000)},
        {R"( {"gold_ms": 31000} )", std::nullopt},
        {R"({"author_ms": 30000, "author_ms": 30000})", std::nullopt},
        {R"({"author_ms": -1})", std::nullopt},
        {R"({"author_ms": 1.5})", std::nullopt},
        {R"([30000])", std::nullopt},
        {R"({"author_ms": 30000} {})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file("data/maps/rooms/night_loop/medals.json", c.text);
        LogLines log;
        EXPECT_EQ(Medals::load("data/maps/rooms/night_loop/map.glb"), c.medals);
        if (!c.medals) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.lines()[0].starts_with("data/maps/rooms/night_loop/medals.json does not parse: "))
                << log.lines()[0];
        }
    }
    LogLines log;
    EXPECT_FALSE(Medals::load("data/maps/rooms/dawn/map.glb"));
    EXPECT_FALSE(Medals::load("map.glb"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(Medals, AMedalsFileWithATimeNoRaceTimeHoldsIsPassedOver) {
    content_tests::TempFolder work;
    content_tests::InFolder in(work.path());
    struct Case {
        const char* text;
        const char* why;  // none: the file is read, giving `medals`
        std::optional<Medals> medals;
    };
    const auto m = [](std::uint64_t a, std::uint64_t g, std::uint64_t s, std::uint64_t b) {
        return std::optional<Medals>(Medals{RaceTime{a}, RaceTime{g}, RaceTime{s}, RaceTime{b}});
    };
    // The largest millisecond count whose race time fits is 1844674407370955161.
    const Case cases[] = {
        {R"({"author_ms": 1500000000000000000})",
         "its silver medal, derived from an author_ms of 1500000000000000000 ms, overflows a race time",
         {}},
        {R"({"author_ms": 1700000000000000000, "silver_ms": 1, "bronze_ms": 1})",
         "its gold medal, derived from an author_ms of 1700000000000000000 ms, overflows a race time",
         {}},
        {R"({"author_ms": 1300000000000000000, "gold_ms": 1, "silver_ms": 1})",
         "its bronze medal, derived from an author_ms of 1300000000000000000 ms, overflows a race time",
         {}},
        {R"({"author_ms": 1844674407370955162, "gold_ms": 1, "silver_ms": 1, "bronze_ms": 1})",
         "its author_ms of 1844674407370955162 ms overflows a race time",
         {}},
        {R"({"author_ms": 18446744073709551615})",
         "its author_ms of 18446744073709551615 ms overflows a race time",
         {}},
        {R"({"author_ms": 30000, "gold_ms": 18446744073709551615})",
         "its gold_ms of 18446744073709551615 ms overflows a race time",
         {}},
        {R"({"author_ms": 30000, "silver_ms": 1844674407370955162})",
         "its silver_ms of 1844674407370955162 ms overflows a race time",
         {}},
        {R"({"author_ms": 30000, "bronze_ms": 1844674407370955162})",
         "its bronze_ms of 1844674407370955162 ms overflows a race time",
         {}},
        {R"({"author_ms": 1844674407370955161, "gold_ms": 1844674407370955161, "silver_ms": 1, "bronze_ms": 1})",
         nullptr, m(18446744073709551610u, 18446744073709551610u, 10, 10)},
        {R"({"author_ms": 1000000000000000000})", nullptr,
         m(10000000000000000000u, 11000000000000000000u, 12500000000000000000u, 15000000000000000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file("data/maps/rooms/night_loop/medals.json", c.text);
        LogLines log;
        std::optional<Medals> medals;
        EXPECT_EQ(
            common::testing::panic_text([&] { medals = Medals::load("data/maps/rooms/night_loop/map.glb"); }),
            "");
        EXPECT_EQ(medals, c.medals);
        if (c.why) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0],
                      std::string("data/maps/rooms/night_loop/medals.json is passed over: ") + c.why);
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

}  // namespace
}  // namespace client::content
