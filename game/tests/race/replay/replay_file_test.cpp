// Replay files: the current format round trip and its size, every refusal of
// a bad file with its message, the conversion of the older formats (written
// here by a writer of their own layouts), truncated and mutated files, and
// saving and loading.

#include "game/race/replay/replay.hpp"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "game/tests/race/panic_message.hpp"
#include "game/tests/support/lz4_literals.hpp"
#include "game/tests/support/old_replays.hpp"
#include "game/wire/record.hpp"

namespace {

using game::race::AssistChange;
using game::race::max_replay_file_size;
using game::race::RaceTime;
using game::race::Replay;
using game::race::test_support::panic_message;
using game::tests::file_of;
using game::tests::old_body;
using game::wire::WireInput;
using Bytes = std::vector<std::uint8_t>;

Replay sample_replay() {
    Replay replay;
    replay.build = "0123456789ab";
    replay.track = "test_loop";
    for (std::size_t i = 0; i < replay.track_hash.size(); ++i)
        replay.track_hash[i] = static_cast<std::uint8_t>(3 * i + 1);
    replay.car = "gt_v10";
    replay.driver = "Ilse Varga";
    for (int i = 0; i < 300; ++i) {
        const auto steer = static_cast<std::int16_t>(i * 97 - 14000);
        replay.inputs.push_back(
            WireInput{{static_cast<std::uint8_t>(steer), static_cast<std::uint8_t>(steer >> 8),
                       static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(i % 3 * 100), 0,
                       static_cast<std::uint8_t>(i % 50 == 0 ? 0x08 : 0x00)}});
    }
    replay.finish_tick = 59;
    replay.finish = RaceTime{2937};
    replay.splits = {RaceTime{1210}, std::nullopt, RaceTime{2500}};
    replay.assists = {
        AssistChange{.tick = 0, .throttle_cap = 0.75f, .auto_clutch = true, .speed_steer = 0.25f},
        AssistChange{.tick = 120,
                     .steer_cap = 0.5f,
                     .half_steer_speed = 30.0f,
                     .handbrake_strength = 0.8f,
                     .half_handbrake = 0.4f},
    };
    return replay;
}

// The body a file's LZ4 block holds.
Bytes body_of(const Bytes& file) {
    const std::uint32_t n = file[0] | (file[1] << 8) | (file[2] << 16) | (std::uint32_t{file[3]} << 24);
    Bytes body(n);
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(file.data() + 4),
                                        reinterpret_cast<char*>(body.data()),
                                        static_cast<int>(file.size() - 4), static_cast<int>(n));
    EXPECT_EQ(got, static_cast<int>(n));
    return body;
}

std::string refusal(const Bytes& file) {
    const auto decoded = Replay::try_from_bytes(file);
    return decoded ? "<decoded>" : decoded.error().message;
}

TEST(ReplayFile, RoundTripsAndTheBodyHasTheSizeOfItsFields) {
    const Replay replay = sample_replay();
    const Bytes file = replay.to_bytes();
    const auto decoded = Replay::try_from_bytes(file);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, replay);

    std::size_t splits = 8;
    for (const auto& split : replay.splits) splits += split ? 9 : 1;
    const std::size_t expected = 4 + (8 + replay.build.size()) + (8 + replay.track.size()) + 32 +
                                 (8 + replay.car.size()) + (8 + replay.driver.size()) +
                                 (8 + 7 * replay.inputs.size()) + 5 + 9 + splits +
                                 (8 + 41 * replay.assists.size());
    EXPECT_EQ(body_of(file).size(), expected);

    // An unfinished run without splits or assists: one byte per absent option.
    Replay unfinished = replay;
    unfinished.finish_tick.reset();
    unfinished.finish.reset();
    unfinished.splits.clear();
    unfinished.assists.clear();
    EXPECT_EQ(body_of(unfinished.to_bytes()).size(), expected - 4 - 8 - (splits - 8) - 41 * 2);
    EXPECT_EQ(Replay::try_from_bytes(unfinished.to_bytes()), unfinished);
}

TEST(ReplayFile, ExtraBytesAfterTheBodyAreIgnored) {
    const Replay replay = sample_replay();
    Bytes body = body_of(replay.to_bytes());
    body.insert(body.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(Replay::try_from_bytes(file_of(body)), replay);
}

TEST(ReplayFile, BadFilesAreRefusedWithTheirReason) {
    const Bytes good_body = body_of(sample_replay().to_bytes());
    auto with_version = [&](std::uint32_t version) {
        Bytes body = good_body;
        for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(version >> (8 * i));
        return file_of(body);
    };
    // The option byte of the finish tick sits after the inputs.
    const std::size_t finish_tick_at = 4 + 8 + 12 + 8 + 9 + 32 + 8 + 6 + 8 + 10 + 8 + 7 * 300;
    Bytes bad_option = good_body;
    bad_option[finish_tick_at] = 2;
    Bytes huge_count = good_body;
    for (int i = 0; i < 8; ++i) huge_count[finish_tick_at - 7 * 300 - 8 + i] = 0xff;

    struct Case {
        const char* what;
        Bytes file;
        std::string message;  // whole, or the start of it when it ends in ": "
    };
    const Case cases[] = {
        {"empty", {}, "is 0 bytes, too short to be a replay"},
        {"three bytes", {7, 0, 0}, "is 3 bytes, too short to be a replay"},
        {"format 8", with_version(8), "has format 8, this build reads 7, 6, 5, 4 and 3"},
        {"format 2", with_version(2), "has format 2, this build reads 7, 6, 5, 4 and 3"},
        {"two-byte body", file_of({7, 0}), "has no format version: "},
        {"prefix of 4 GiB", {0xff, 0xff, 0xff, 0xff, 0x10, 0x41}, "is corrupt: "},
        {"prefix beyond the block", {0x20, 0, 0, 0, 0x10, 0x41}, "is corrupt: "},
        {"block not LZ4", {4, 0, 0, 0, 0xf0, 1, 2}, "is corrupt: "},
        {"option byte 2", file_of(bad_option), "does not parse: "},
        {"input count of 2^64 - 1", file_of(huge_count), "does not parse: "},
        {"cut short", file_of(Bytes(good_body.begin(), good_body.end() - 3)), "does not parse: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = refusal(c.file);
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(got.starts_with(c.message)) << got;
            EXPECT_GT(got.size(), c.message.size()) << "the reason is missing";
        } else {
            EXPECT_EQ(got, c.message);
        }
    }
}

// A file whose size prefix claims a huge body: refused before the body is
// allocated, and a block that falls short of its claim costs only what it
// really decodes to.
TEST(ReplayFile, AClaimedBodySizeCostsNothingUntilTheBlockDeliversIt) {
    const auto claiming = [](std::uint32_t claim, std::size_t file_size) {
        Bytes file(file_size, 0);
        for (int i = 0; i < 4; ++i) file[i] = static_cast<std::uint8_t>(claim >> (8 * i));
        return file;
    };
    // One literal run of 80,000 bytes: a well-formed block of its own.
    Bytes literals = claiming(20'000'000, 4);
    const Bytes block = game::tests::lz4_literal_block(80'000, 'x');
    literals.insert(literals.end(), block.begin(), block.end());

    struct Case {
        const char* what;
        Bytes file;
        std::string message;
        std::size_t most_bytes;  // held at once while reading
    };
    const Case cases[] = {
        {"17 MiB claiming 4 GiB", claiming(0xFFFFFFFF, 17 << 20),
         "is corrupt: its size prefix states 4294967295 bytes, more than the 21208576 of the longest run a "
         "replay holds",
         1 << 20},
        {"4 MiB claiming 1e9 bytes", claiming(1'000'000'000, 4 << 20),
         "is corrupt: its size prefix states 1000000000 bytes, more than the 21208576 of the longest run a "
         "replay holds",
         1 << 20},
        {"80 kB of literals claiming 20 MB", literals,
         "is corrupt: its LZ4 block decodes to 80000 bytes, not the 20000000 its size prefix states",
         1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const common::testing::MemoryWatch watch(64 << 20);
        const auto replay = Replay::try_from_bytes(c.file);
        ASSERT_FALSE(replay);
        EXPECT_EQ(replay.error().message, c.message);
        EXPECT_LT(watch.peak(), c.most_bytes);
        EXPECT_FALSE(watch.refused());
    }
}

TEST(ReplayFile, OlderFormatsAreConvertedToTheCurrentOne) {
    const Replay current = sample_replay();
    for (const std::uint32_t version : {3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "format " << version);
        const auto decoded = Replay::try_from_bytes(file_of(old_body(current, {.version = version})));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(decoded->version, 7u);
        Replay expected = current;
        if (version <= 4) {
            // The fourth axis was an on/off flag.
            for (WireInput& input : expected.inputs) input.bytes[5] = input.bytes[5] != 0 ? 255 : 0;
        }
        if (version == 3) expected.assists.clear();
        if (version == 4) {
            for (AssistChange& change : expected.assists) {
                change.handbrake_strength = 1.0f;
                change.half_handbrake = 0.5f;
            }
        }
        EXPECT_EQ(*decoded, expected);
    }

    // Written again, a format 3 file is format 7 with an empty assist list.
    const Bytes again =
        body_of(Replay::from_bytes(file_of(old_body(current, {.version = 3})), "old").to_bytes());
    EXPECT_EQ(Bytes(again.begin(), again.begin() + 4), (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(Bytes(again.end() - 8, again.end()), Bytes(8, 0));
}

TEST(ReplayFile, OldInputsUpgradeTheirFourthAxisFromFlagBitZero) {
    using game::race::WireInputV4;
    EXPECT_EQ(WireInputV4({0x34, 0x12, 10, 20, 30, 0x03}).upgraded(),
              WireInput({0x34, 0x12, 10, 20, 30, 255, 0x02}));
    EXPECT_EQ(WireInputV4({0x34, 0x12, 10, 20, 30, 0x02}).upgraded(),
              WireInput({0x34, 0x12, 10, 20, 30, 0, 0x02}));
}

TEST(ReplayFile, OldAssistChangesAreRefusedForABadSelectorOrBool) {
    const Replay replay = sample_replay();
    for (const std::uint32_t version : {4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "format " << version);
        EXPECT_TRUE(refusal(file_of(old_body(replay, {.version = version, .selector = 3}))) == "<decoded>");
        EXPECT_TRUE(refusal(file_of(old_body(replay, {.version = version, .selector = 4})))
                        .starts_with("does not parse: "));
        EXPECT_TRUE(refusal(file_of(old_body(replay, {.version = version, .bool_byte = 2})))
                        .starts_with("does not parse: "));
    }
}

TEST(ReplayFile, TruncatedAndMutatedFilesAreRefusedOrReadWhole) {
    const Bytes good = sample_replay().to_bytes();
    const Bytes good_body = body_of(good);
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(Replay::try_from_bytes(std::span(good).first(n))) << n << " bytes";
    }
    std::mt19937_64 random(20261216);
    for (int round = 0; round < 1500; ++round) {
        // Mutate the file's bytes half the time and the body's the other half,
        // so the decoder meets both broken blocks and well-packed bad records.
        const bool in_body = round % 2 == 1;
        Bytes bytes = in_body ? good_body : good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % bytes.size();
            bytes[at] = random() % 3 == 0 ? 0xff : static_cast<std::uint8_t>(random());
        }
        const auto decoded = Replay::try_from_bytes(in_body ? file_of(bytes) : bytes);
        if (decoded) {
            // Compared as bytes: a mutated assist setting may be no number.
            const auto again = Replay::try_from_bytes(decoded->to_bytes());
            ASSERT_TRUE(again);
            EXPECT_EQ(again->to_bytes(), decoded->to_bytes());
        }
    }
}

class ReplayFiles : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velarkin-replay-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override {
        common::set_atomic_write_fault(nullptr);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(ReplayFiles, SaveCreatesTheFolderAndLoadReadsItBack) {
    const Replay replay = sample_replay();
    const auto path = folder_ / "runs" / "best" / "test_loop.replay";
    ASSERT_TRUE(replay.save(path));
    EXPECT_EQ(Replay::load(path), replay);

    Replay other = replay;
    other.driver = "Someone Else";
    ASSERT_TRUE(other.save(path));  // replaces the old file
    EXPECT_EQ(Replay::load(path), other);
}

TEST_F(ReplayFiles, FailuresToSaveAreReturnedAndKeepTheOldFile) {
    const Replay replay = sample_replay();
    std::filesystem::create_directories(folder_);
    const auto path = folder_ / "run.replay";
    ASSERT_TRUE(replay.save(path));

    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::write; });
    Replay other = replay;
    other.driver = "Lost";
    const auto failed = other.save(path);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("cannot write replay " + path.string() + ": "))
        << failed.error().message;
    common::set_atomic_write_fault(nullptr);
    EXPECT_EQ(Replay::load(path), replay);

    // A folder that cannot be made: a file stands where it should be.
    const auto blocked = folder_ / "run.replay" / "inner.replay";
    const auto refused = replay.save(blocked);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(
        refused.error().message.starts_with("cannot create " + (folder_ / "run.replay").string() + ": "))
        << refused.error().message;
}

TEST_F(ReplayFiles, CallersThatVouchForAFileStopOnABadOne) {
    EXPECT_EQ(panic_message([] {
                  Replay::from_bytes(Bytes{1, 2, 3}, "ghost.replay");
              }),
              "replay ghost.replay is 3 bytes, too short to be a replay");
    const auto missing = folder_ / "missing.replay";
    EXPECT_TRUE(panic_message([&] {
                    Replay::load(missing);
                }).starts_with("cannot read replay " + missing.string() + ": "));

    std::filesystem::create_directories(folder_);
    // A folder opens like a file and fails at its first read: the same one
    // sentence with the system's reason, never an exception out of the read.
    const auto folder = folder_ / "runs.replay";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(panic_message([&] { Replay::load(folder); }),
              "cannot read replay " + folder.string() + ": Is a directory");

    const auto odd = folder_ / "r\xff.replay";
    const auto written = common::write_file_atomic(odd, std::string_view("xyz"));
    ASSERT_TRUE(written);
    EXPECT_EQ(
        panic_message([&] { Replay::load(odd); }),
        "replay " + (folder_ / "r\xEF\xBF\xBD.replay").string() + " is 3 bytes, too short to be a replay");
}

// What is not a regular file is refused at once, and a file larger than any
// replay before it is held: the same one sentence whether the program stops
// on it or a reader goes on without it.
TEST_F(ReplayFiles, OnlyARegularFileWithinTheLongestRunIsRead) {
    std::filesystem::create_directories(folder_);
    const auto pipe = folder_ / "pipe.replay";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto zero = folder_ / "zero.replay";
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto good = folder_ / "good.replay";
    ASSERT_TRUE(sample_replay().save(good));
    const auto big = folder_ / "big.replay";
    ASSERT_TRUE(common::write_file_atomic(big, std::string_view("")));
    std::filesystem::resize_file(big, max_replay_file_size + 1);
    const std::string device = "it is a character device, not a regular file";
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", device},
        {zero, device},
        {pipe, "it is a named pipe, not a regular file"},
        {good.string() + "/", "Not a directory"},
        // The bound's sentence names the kind of file, "{}" here.
        {big, fmt::format("it holds more than {} bytes, the most a {{}} may hold", max_replay_file_size)},
    };
    for (const Case& c : cases) {
        for (const std::string kind : {"replay", "ghost"}) {
            const std::string said = fmt::format("cannot read {} {}: {}", kind, c.path.string(),
                                                 fmt::format(fmt::runtime(c.reason), kind));
            if (kind == "replay") {
                EXPECT_EQ(panic_message([&] { Replay::load(c.path); }), said);
            }
            const auto refused = Replay::try_load(c.path, kind);
            ASSERT_FALSE(refused.has_value()) << c.path;
            EXPECT_EQ(refused.error().message, said);
        }
    }
    EXPECT_EQ(Replay::load(good), sample_replay());
    const auto again = Replay::try_load(good, "ghost");
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, sample_replay());
    const auto broken = folder_ / "broken.replay";
    ASSERT_TRUE(common::write_file_atomic(broken, std::string_view("xyz")));
    const auto refused = Replay::try_load(broken, "ghost");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "ghost " + broken.string() + " is 3 bytes, too short to be a replay");
}

}  // namespace
