#include "game/wire/messages/frame_run.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/tests/wire/message_test_support.hpp"
#include "game/tests/wire/sample_messages.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/messages/frame_caps.hpp"
#include "game/wire/messages/server_message.hpp"

namespace {

using namespace game::wire::messages;
using namespace game::wire::messages::testing;
using game::wire::WireInput;
using game::wire::Writer;

std::vector<std::uint16_t> run_counts(const std::vector<WireInput>& frames) {
    std::vector<std::uint16_t> counts;
    for (const FrameRun& run : run_code(frames)) counts.push_back(run.count);
    return counts;
}

TEST(FrameRuns, EqualConsecutiveFramesShareARunOfAtMost65535) {
    const WireInput a = samples::input(1), b = samples::input(2);
    std::vector<WireInput> alternating;
    for (int i = 0; i < 6; ++i) alternating.push_back(i % 2 ? a : b);
    std::vector<WireInput> mixed = {a, a, b, a, a, a};

    const struct {
        const char* what;
        std::vector<WireInput> frames;
        std::vector<std::uint16_t> runs;
    } cases[] = {
        {"none", {}, {}},
        {"64 equal", std::vector(64, a), {64}},
        {"70,000 equal", std::vector(70000, a), {65535, 4465}},
        {"alternating", alternating, {1, 1, 1, 1, 1, 1}},
        {"mixed", mixed, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_counts(c.frames), c.runs);
        Writer w;
        encode_frames(w, c.frames);
        EXPECT_EQ(w.size(), 8 + 9 * c.runs.size());
        MessageReader m(w.written(), SERVER_FRAME_CAP);
        EXPECT_EQ(m.finish(decode_frames(m)), c.frames);
    }
}

// The bytes of a relay message with one relay per entry, each the runs of the
// given counts (of alternating inputs). Built by hand: no frame is held in
// memory.
Bytes relay_message(const std::vector<std::vector<std::uint16_t>>& relays) {
    Writer w;
    w.variant(6);
    w.count(relays.size());
    std::uint32_t player = 0;
    for (const auto& runs : relays) {
        w.u32(player++);
        w.u32(1);
        w.u32(0);
        w.count(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            encode(w, samples::input(static_cast<std::uint8_t>(i % 2)));
            w.u16(runs[i]);
        }
    }
    w.presence(false);
    return std::move(w).take();
}

TEST(FrameRuns, ARelayCarriesAtMostWhatAFullRelayDatagramCan) {
    // Nine relays of a whole run of a driver each (720,000 frames in 11 runs)
    // fill a relay datagram.
    std::vector<std::uint16_t> whole_run(10, 65535);
    whole_run.push_back(64650);
    std::vector<std::vector<std::uint16_t>> full(9, whole_run);
    const Bytes bytes = relay_message(full);
    ASSERT_LE(bytes.size(), RELAY_BUDGET_BYTES);

    const auto decoded = decode_server_message(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    std::uint64_t frames = 0;
    for (const InputRelay& relay : std::get<ServerMessage::Relay>(decoded->value).relays) {
        EXPECT_EQ(relay.inputs.size(), MAX_RUN_INPUTS);
        frames += relay.inputs.size();
    }
    EXPECT_EQ(frames, MAX_SERVER_MESSAGE_FRAMES);

    // One frame more, in a tenth relay, is refused.
    full.push_back({1});
    EXPECT_EQ(decode_server_message(relay_message(full)).error().message,
              "the runs of input frames expand to 6480001 frames, more than the 6480000 a server message may "
              "carry");
}

TEST(FrameRuns, TheServerCapIsTheMostAnyRelayPackingCarries) {
    // Every way to fill the bytes beside a relay message's own with relays of
    // r runs, each carrying as many frames as its runs and one driver's run
    // allow. The best must be exactly the cap.
    const std::uint64_t budget = RELAY_BUDGET_BYTES - RELAY_MESSAGE_BYTES;
    std::vector<std::uint64_t> best(budget + 1, 0);
    for (std::uint64_t bytes = 1; bytes <= budget; ++bytes) {
        best[bytes] = best[bytes - 1];
        for (std::uint64_t runs = 1; INPUT_RELAY_BYTES + FRAME_RUN_BYTES * runs <= bytes; ++runs) {
            const std::uint64_t cost = INPUT_RELAY_BYTES + FRAME_RUN_BYTES * runs;
            const std::uint64_t frames = std::min(runs * MAX_RUN_FRAMES, MAX_RUN_INPUTS);
            best[bytes] = std::max(best[bytes], best[bytes - cost] + frames);
        }
    }
    EXPECT_EQ(best[budget], MAX_SERVER_MESSAGE_FRAMES);
}

// A datagram of 7,000 runs of 65,535 frames asks for 3.2 GB of frames.
std::vector<std::uint8_t> huge_run_datagram() {
    const auto framed = game::wire::frame_message(relay_message({std::vector<std::uint16_t>(7000, 65535)}));
    return framed ? *framed : std::vector<std::uint8_t>{};
}

TEST(FrameRuns, ADatagramOfSevenThousandLongRunsIsRefused) {
    const auto datagram = huge_run_datagram();
    ASSERT_FALSE(datagram.empty());
    ASSERT_LE(datagram.size(), game::wire::max_datagram_size);
    const auto bytes = game::wire::unframe_message(datagram);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(
        decode_server_message(*bytes).error().message,
        "the runs of input frames expand to 458745000 frames, more than the 6480000 a server message may "
        "carry");
}

// Lets the process map only `extra` more bytes than it has now.
void limit_address_space(std::uint64_t extra) {
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + extra;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

TEST(FrameRunsDeathTest, ADatagramOfSevenThousandLongRunsIsRefusedWithoutALargeAllocation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto datagram = huge_run_datagram();
    EXPECT_EXIT(
        {
            limit_address_space(std::uint64_t{64} << 20);
            const auto bytes = game::wire::unframe_message(datagram);
            const bool refused = bytes && !decode_server_message(*bytes);
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
