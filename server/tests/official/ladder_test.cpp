// The best-times ladder: its file, what it keeps of a file it cannot read,
// and writes that fail.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "common/atomic_file.hpp"
#include "common/tests/support/odd_files.hpp"
#include "server/ladder/ladder.hpp"
#include "server/tests/support/log_lines.hpp"

namespace {

using game::race::RaceTime;
using server::ladder::Ladder;

game::wire::messages::TrackHash hash_of(std::uint8_t first) {
    game::wire::messages::TrackHash hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + i);
    return hash;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct LadderTest : ::testing::Test {
    void SetUp() override {
        const auto path = Ladder::path(track, hash);
        ASSERT_TRUE(path.has_value()) << path.error().message;
        file = *path;
        std::filesystem::remove(file);
        std::filesystem::remove(aside());
    }
    std::filesystem::path aside() const { return std::filesystem::path(file.string() + ".unreadable"); }

    std::string track = "ladder_track";
    game::wire::messages::TrackHash hash = hash_of(0xa0);
    std::filesystem::path file;
};

TEST_F(LadderTest, ItsFileIsNamedAfterTheBuildAndWrittenPretty) {
    EXPECT_EQ(file.filename(), "ladder_track_a0a1a2a3a4a5.json");
    EXPECT_EQ(file.parent_path().filename(), "ladder");
    EXPECT_NE(Ladder::path(track, hash_of(0xb0)).value(), file);

    Ladder ladder = Ladder::load(track, hash);
    EXPECT_EQ(ladder.drivers(), 0u);
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written until a time improves
    EXPECT_EQ(server::ladder::ladder_text(ladder), "{\n  \"format_version\": 2,\n  \"best\": {}\n}");

    EXPECT_TRUE(ladder.record("ana", RaceTime{600000}));
    EXPECT_TRUE(ladder.record("Bea", RaceTime{612345}));
    ladder.save(track, hash);
    EXPECT_EQ(
        read(file),
        "{\n  \"format_version\": 2,\n  \"best\": {\n    \"Bea\": 612345,\n    \"ana\": 600000\n  }\n}");
    const Ladder again = Ladder::load(track, hash);
    EXPECT_EQ(again.best, ladder.best);
    EXPECT_EQ(again.fastest(), RaceTime{600000});
}

TEST_F(LadderTest, OnlyAStrictlyFasterTimeChangesIt) {
    Ladder ladder;
    EXPECT_TRUE(ladder.record("ana", RaceTime{500}));
    EXPECT_FALSE(ladder.record("ana", RaceTime{500}));
    EXPECT_FALSE(ladder.record("ana", RaceTime{501}));
    EXPECT_TRUE(ladder.record("ana", RaceTime{499}));
    EXPECT_TRUE(ladder.record("Ana", RaceTime{700}));  // names differ by case: two drivers
    EXPECT_EQ(ladder.drivers(), 2u);
}

TEST_F(LadderTest, AFileThatIsNoFormatTwoLadderGoesAside) {
    const std::string unreadable[] = {
        R"({"format_version": 2.0, "best": {}})",
        R"({"format_version": "2", "best": {}})",
        R"([{"format_version": 2, "best": {}}])",
        R"({"best": {"ana": 5000}})",
        R"({"format_version": 1, "best": {}})",
        R"({"format_version": 2, "best": {"ana": -5}})",
        R"({"format_version": 2)",
    };
    for (const std::string& text : unreadable) {
        SCOPED_TRACE(text);
        server::testing::LogLines log;
        write(file, text);
        const Ladder ladder = Ladder::load(track, hash);
        EXPECT_EQ(ladder.drivers(), 0u);
        EXPECT_FALSE(ladder.memory_only);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(read(aside()), text);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, common::log::Level::error);
        EXPECT_NE(log.lines[0].message.find(file.string()), std::string::npos) << log.lines[0].message;
        std::filesystem::remove(aside());
    }
}

TEST_F(LadderTest, WhatIsNoRegularFileIsLeftAloneAtOnceAndTheLadderKeptInMemory) {
    // The operator's ladder file as a pipe nobody writes, a device, a folder
    // or a file larger than any ladder: the server neither waits on it nor
    // reads it without end, and a later save leaves it as it is.
    for (const common::testing::OddFile& odd : common::testing::ODD_FILES) {
        SCOPED_TRACE(odd.name);
        std::filesystem::remove_all(file);
        common::testing::place_odd_file(odd.kind, file);
        server::testing::LogLines log;
        std::optional<Ladder> ladder;
        const auto said = common::testing::said_within(
            [&] {
                ladder = Ladder::load(track, hash);
                return std::string();
            },
            file);
        ASSERT_TRUE(said.in_time) << "still reading after 5 s";
        EXPECT_LT(said.secs, 1.0);
        ASSERT_TRUE(ladder);
        EXPECT_TRUE(ladder->memory_only);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].message.starts_with("cannot read ladder " + file.string() + ": "))
            << log.lines[0].message;
        EXPECT_NE(log.lines[0].message.find(odd.reason), std::string::npos) << log.lines[0].message;
        EXPECT_TRUE(log.lines[0].message.ends_with("; it is kept in memory only")) << log.lines[0].message;
        EXPECT_TRUE(ladder->record("ana", RaceTime{5}));
        ladder->save(track, hash);
        EXPECT_FALSE(std::filesystem::exists(aside()));
        EXPECT_EQ(std::filesystem::symlink_status(file).type(),
                  odd.kind == common::testing::OddKind::pipe     ? std::filesystem::file_type::fifo
                  : odd.kind == common::testing::OddKind::zero   ? std::filesystem::file_type::symlink
                  : odd.kind == common::testing::OddKind::folder ? std::filesystem::file_type::directory
                                                                 : std::filesystem::file_type::regular);
    }
    std::filesystem::remove_all(file);
}

TEST_F(LadderTest, ANewerBuildsFileStaysAndTheLadderIsKeptInMemory) {
    const std::string newer = R"({"format_version": 3, "best": {"ana": 5}})";
    write(file, newer);
    server::testing::LogLines log;
    Ladder ladder = Ladder::load(track, hash);
    EXPECT_TRUE(ladder.memory_only);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find("has format 3, this build reads 2"), std::string::npos);
    EXPECT_TRUE(ladder.record("bea", RaceTime{9}));
    ladder.save(track, hash);
    EXPECT_EQ(read(file), newer);
    EXPECT_EQ(ladder.fastest(), RaceTime{9});
}

TEST_F(LadderTest, AFaultAtEachWriteStepKeepsTheOldFileAndTheTimes) {
    Ladder ladder;
    ladder.record("ana", RaceTime{600000});
    ladder.save(track, hash);
    const std::string old = read(file);
    using Step = common::AtomicWriteStep;
    for (const Step step : {Step::open, Step::write, Step::sync, Step::rename}) {
        server::testing::LogLines log;
        common::set_atomic_write_fault([step](Step at) { return at == step; });
        EXPECT_TRUE(ladder.record("ana", RaceTime{ladder.best["ana"].units - 1}));
        ladder.save(track, hash);
        common::set_atomic_write_fault(nullptr);
        EXPECT_EQ(read(file), old);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].message.starts_with("cannot write ladder " + file.string() + ": "))
            << log.lines[0].message;
    }
    EXPECT_EQ(ladder.best["ana"], RaceTime{599996});
}

TEST_F(LadderTest, ATrackNameThatIsNoFileNameKeepsItsLadderInMemory) {
    EXPECT_FALSE(Ladder::path("../escape", hash).has_value());
    EXPECT_FALSE(Ladder::path("", hash).has_value());
    server::testing::LogLines log;
    EXPECT_TRUE(Ladder::load("a/b", hash).memory_only);
}

}  // namespace
