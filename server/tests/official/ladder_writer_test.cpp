// The ladder writer: the loop hands it the ladders' files and never waits on
// the disk; bursts coalesce; another build's times land in that build's
// file; a stop waits for what is pending. And where ladders live.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "server/ladder/ladder.hpp"
#include "server/ladder/writer.hpp"
#include "server/tests/support/log_lines.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using game::race::RaceTime;
using server::ladder::Ladder;
using TrackHash = game::wire::messages::TrackHash;
using namespace std::chrono_literals;

TrackHash build_hash(std::uint8_t first) {
    TrackHash hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + 3 * i);
    return hash;
}

// The times a ladder file holds; none when it does not parse.
std::optional<std::map<std::string, RaceTime>> times_in(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = server::ladder::parse_ladder(text.str(), file.string());
    if (!parsed.ladder) return std::nullopt;
    return parsed.ladder->best;
}

// Every ladder file opened while it lives, with the thread that opened it.
struct FileOpens {
    FileOpens() {
        server::ladder::set_file_watch([this](const std::filesystem::path& file) {
            std::lock_guard guard(lock);
            opens.emplace_back(file, std::this_thread::get_id());
        });
    }
    ~FileOpens() { server::ladder::set_file_watch(nullptr); }
    std::size_t of(const std::filesystem::path& file) const {
        std::lock_guard guard(lock);
        return static_cast<std::size_t>(
            std::count_if(opens.begin(), opens.end(), [&](const auto& open) { return open.first == file; }));
    }
    std::size_t on(std::thread::id thread) const {
        std::lock_guard guard(lock);
        return static_cast<std::size_t>(std::count_if(
            opens.begin(), opens.end(), [&](const auto& open) { return open.second == thread; }));
    }

    mutable std::mutex lock;
    std::vector<std::pair<std::filesystem::path, std::thread::id>> opens;
};

std::string driver_name(int i) {
    return fmt::format("Driver{:03}", i);
}

TEST(LadderWriter, TwoHundredFinishesInOneTurnMakeAtMostTwoWritesOfTheWholeLadder) {
    server::testing::SessionFixture f;
    auto& s = f.session;
    const auto file = Ladder::file(s.ladder_track, s.track_hash).value();
    std::filesystem::remove(file);
    s.ladder = Ladder{};
    FileOpens opens;

    for (int i = 0; i < 200; ++i)
        s.record_time(s.ladder_track, s.track_hash, driver_name(i), RaceTime{600000u + i});
    s.save_ladder();                                      // the turn's end
    EXPECT_EQ(opens.on(std::this_thread::get_id()), 0u);  // the loop's thread opened nothing
    EXPECT_TRUE(s.ladder_writer.finish(10s).empty());

    EXPECT_GE(opens.of(file), 1u);
    EXPECT_LE(opens.of(file), 2u);
    const auto times = times_in(file);
    ASSERT_TRUE(times.has_value());
    ASSERT_EQ(times->size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(times->at(driver_name(i)), RaceTime{600000u + i});
}

// The same burst as drivers make it: 200 claims judged in one turn, each
// through the rooms and onto the ladder.
TEST(LadderWriter, TwoHundredClaimsJudgedInOneTurnOpenNoFileOnTheLoopAndWriteTheLadderOnceOrTwice) {
    using server::testing::ClientMessage;
    server::testing::SessionFixture f;
    auto& s = f.session;
    const auto file = Ladder::file(s.ladder_track, s.track_hash).value();
    std::filesystem::remove(file);
    // A time far faster than any claim: none of them is re-driven.
    s.ladder = Ladder{};
    s.ladder.record("Seed", RaceTime{100});
    std::vector<std::unique_ptr<server::testing::TestDriver>> drivers;
    for (int i = 0; i < 200; ++i) {
        drivers.push_back(std::make_unique<server::testing::TestDriver>());
        f.join_playing(*drivers.back(), driver_name(i), f.t0);
    }
    server::testing::LogCapture log;
    FileOpens opens;

    const auto finish_tick = [](int i) { return static_cast<std::uint32_t>(1000 + i); };
    const auto time_of = [&](int i) {
        return RaceTime{std::uint64_t{finish_tick(i)} * RaceTime::units_per_tick};
    };
    for (int i = 0; i < 200; ++i) {
        auto& driver = *drivers[static_cast<std::size_t>(i)];
        const std::uint32_t inputs = finish_tick(i) + 240;  // the countdown's ticks come first
        for (std::uint32_t first = 0; first < inputs; first += 64) {
            ClientMessage::Inputs message;
            message.run = 1;
            message.first_tick = first;
            for (std::uint32_t t = first; t < std::min(inputs, first + 64); ++t)
                message.frames.push_back(server::testing::input_at(t));
            f.deliver(driver, ClientMessage{message}, f.t0);
        }
        s.clients.at(driver.address()).run->started_ms = 0;  // long enough ago for any time
        f.deliver(driver, ClientMessage{ClientMessage::Finished{1, finish_tick(i), time_of(i), {}, 0}}, f.t0);
    }
    s.save_ladder();  // the turn's end
    EXPECT_EQ(log.count(", taken on trust"), 200u);
    EXPECT_EQ(opens.on(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(s.ladder_writer.finish(10s).empty());

    EXPECT_GE(opens.of(file), 1u);
    EXPECT_LE(opens.of(file), 2u);
    const auto times = times_in(file);
    ASSERT_TRUE(times.has_value());
    ASSERT_EQ(times->size(), 201u);
    EXPECT_EQ(times->at("Seed"), RaceTime{100});
    for (int i = 0; i < 200; ++i) EXPECT_EQ(times->at(driver_name(i)), time_of(i));
    std::filesystem::remove(file);
}

TEST(LadderWriter, ATimeForAnotherBuildLandsInItsFileAndTheLoopOpensNone) {
    server::testing::SessionFixture f;
    auto& s = f.session;
    const std::string other = "other_track";
    const TrackHash other_hash = build_hash(0x51);
    const auto other_file = Ladder::path(other, other_hash).value();
    Ladder kept;
    kept.record("Ana", RaceTime{500000});
    kept.record("Bea", RaceTime{510000});
    kept.save(other, other_hash);
    const auto own_before = s.ladder.best;
    FileOpens opens;

    s.record_time(other, other_hash, "Bea", RaceTime{505000});   // faster: replaces
    s.record_time(other, other_hash, "Ana", RaceTime{500001});   // slower: kept out
    s.record_time(other, other_hash, "Cleo", RaceTime{520000});  // new
    EXPECT_EQ(opens.on(std::this_thread::get_id()), 0u);
    EXPECT_EQ(s.ladder.best, own_before);  // the ladder in memory is another build's
    EXPECT_TRUE(s.ladder_writer.finish(10s).empty());

    EXPECT_GE(opens.of(other_file), 2u);  // read, then written, by the writer
    const auto times = times_in(other_file);
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(*times, (std::map<std::string, RaceTime>{
                          {"Ana", RaceTime{500000}}, {"Bea", RaceTime{505000}}, {"Cleo", RaceTime{520000}}}));
    std::filesystem::remove(other_file);
}

TEST(LadderWriter, ALadderLoadedForANewTrackKeepsTheTimesRecordedMeanwhile) {
    server::testing::SessionFixture f;
    auto& s = f.session;
    const std::string next = "next_track";
    const TrackHash next_hash = build_hash(0x71);
    const auto next_file = Ladder::path(next, next_hash).value();
    Ladder on_disk;
    on_disk.record("Ana", RaceTime{400000});
    on_disk.record("Bea", RaceTime{410000});
    on_disk.save(next, next_hash);
    // A time for that build still with the writer is read with the file.
    s.record_time(next, next_hash, "Dan", RaceTime{430000});

    s.switch_ladder(next, next_hash);
    EXPECT_EQ(s.track_hash, next_hash);
    s.record_time(next, next_hash, "Bea", RaceTime{405000});  // before the file arrives
    s.record_time(next, next_hash, "Cleo", RaceTime{420000});
    // The file is read on the writer's thread: its work is the progress.
    ASSERT_TRUE(server::testing::step_until([&] { return !s.ladder_loading.has_value(); },
                                            [&] { s.take_loaded_ladder(); }));
    const std::map<std::string, RaceTime> expected{{"Ana", RaceTime{400000}},
                                                   {"Bea", RaceTime{405000}},
                                                   {"Cleo", RaceTime{420000}},
                                                   {"Dan", RaceTime{430000}}};
    EXPECT_EQ(s.ladder.best, expected);
    s.save_ladder();
    EXPECT_TRUE(s.ladder_writer.finish(10s).empty());
    EXPECT_EQ(times_in(next_file), expected);
    std::filesystem::remove(next_file);
}

TEST(LadderWriter, AFailedWriteIsLoggedOnceAndTheNextChangeWritesTheWholeLadder) {
    const std::string track = "writer_track";
    const TrackHash hash = build_hash(0x91);
    const auto file = Ladder::path(track, hash).value();
    std::filesystem::remove(file);
    std::atomic<bool> failing{true};
    common::set_atomic_write_fault(
        [&](common::AtomicWriteStep step) { return failing && step == common::AtomicWriteStep::sync; });
    server::testing::LogCapture log;
    const std::string failed = "cannot write ladder " + file.string() + ": ";
    const std::string lost = "ladder " + file.string() + " could not be written before the server stopped";
    {
        server::ladder::Writer writer;
        Ladder ladder;
        ladder.record("Ana", RaceTime{300000});
        writer.write(file, server::ladder::ladder_text(ladder));
        // A stop reports the file whose latest times are not on disk.
        server::ladder::Writer stopping;
        stopping.write(file, server::ladder::ladder_text(ladder));
        EXPECT_EQ(stopping.finish(10s), std::vector<std::filesystem::path>{file});
        EXPECT_EQ(log.count(lost), 1u);

        // Once the first writer's failure is logged, the folder is writable
        // again and the next change writes every time.
        ASSERT_TRUE(log.wait_for(failed));
        server::testing::step_until([&] { return log.count(failed) >= 2; }, [] {});
        failing = false;
        ladder.record("Bea", RaceTime{310000});
        writer.write(file, server::ladder::ladder_text(ladder));
        EXPECT_TRUE(writer.finish(10s).empty());
    }
    common::set_atomic_write_fault(nullptr);
    EXPECT_EQ(log.count(failed), 2u);  // one for each failed write
    EXPECT_EQ(log.count(lost), 1u);
    EXPECT_EQ(times_in(file),
              (std::map<std::string, RaceTime>{{"Ana", RaceTime{300000}}, {"Bea", RaceTime{310000}}}));
    std::filesystem::remove(file);
}

// HOME and RACING_CONFIG_DIR as a case sets them, put back afterwards.
struct Environment {
    Environment() {
        for (const char* name : {"HOME", "RACING_CONFIG_DIR"}) {
            if (const char* value = std::getenv(name)) saved[name] = value;
        }
    }
    ~Environment() {
        for (const char* name : {"HOME", "RACING_CONFIG_DIR"}) {
            if (auto found = saved.find(name); found != saved.end()) {
                ::setenv(name, found->second.c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    std::map<std::string, std::string> saved;
};

TEST(LadderFolder, TheBaseIsTheConfigFolderOrRacingInTheHomeAndAnEarlierBuildsLadderIsRead) {
    const Environment environment;
    const auto root = std::filesystem::temp_directory_path() / fmt::format("velarkin-base-{}", ::getpid());
    const std::filesystem::path home = root / "home";
    const std::filesystem::path config = root / "config";
    const std::string track = "base_track";
    const TrackHash hash = build_hash(0x33);
    const std::string name =
        "base_track_333639"
        "3c3f42.json";
    const auto seed = [&](const std::filesystem::path& folder, RaceTime time) {
        std::filesystem::create_directories(folder);
        Ladder ladder;
        ladder.record("Ana", time);
        std::ofstream(folder / name) << server::ladder::ladder_text(ladder);
    };
    struct Case {
        std::string what;
        bool config_set;
        std::function<void()> lay_out;
        RaceTime read;                // Ana's time as loaded
        std::filesystem::path saved;  // where the save goes
    };
    const Case cases[] = {
        {"RACING_CONFIG_DIR set", true,
         [&] {
             seed(config / "ladder", RaceTime{100});
             seed(home / ".racing" / "ladder", RaceTime{200});
         },
         RaceTime{100}, config / "ladder" / name},
        {"unset, with ~/.racing", false,
         [&] {
             seed(home / ".racing" / "ladder", RaceTime{200});
             seed(home / ".velarkin" / "ladder", RaceTime{300});
         },
         RaceTime{200}, home / ".racing" / "ladder" / name},
        {"unset, with only ~/.velarkin", false, [&] { seed(home / ".velarkin" / "ladder", RaceTime{300}); },
         RaceTime{300}, home / ".racing" / "ladder" / name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root);
        c.lay_out();
        ::setenv("HOME", home.c_str(), 1);
        if (c.config_set) {
            ::setenv("RACING_CONFIG_DIR", config.c_str(), 1);
        } else {
            ::unsetenv("RACING_CONFIG_DIR");
        }
        EXPECT_EQ(Ladder::file(track, hash).value(), c.saved);
        server::testing::LogLines log;
        Ladder ladder = Ladder::load(track, hash);
        EXPECT_EQ(ladder.best.at("Ana"), c.read);
        EXPECT_TRUE(ladder.record("Bea", RaceTime{50}));
        ladder.save(track, hash);
        EXPECT_EQ(times_in(c.saved),
                  (std::map<std::string, RaceTime>{{"Ana", c.read}, {"Bea", RaceTime{50}}}));
    }
    std::filesystem::remove_all(root);
}

}  // namespace
