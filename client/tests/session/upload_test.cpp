// The run's upload on the loopback: a plain socket takes what the session's
// room link sends while the run is stepped, and the server's own re-drive
// judges the captured inputs and hashes against the claim.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "client/net/network_client.hpp"
#include "client/session/upload.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "server/official/claims.hpp"

namespace client::session {
namespace {

using CM = game::wire::messages::ClientMessage;
using game::wire::WireInput;

// The room server's socket, as far as a test needs one.
struct UploadPeer {
    game::wire::NetworkSocket socket = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    game::wire::SocketAddress address = *socket.local_address();

    // Every message that arrived, reliable ones unwrapped. The loopback
    // hands a datagram on at once; a short bounded wait covers the rest.
    std::vector<CM> drain() {
        std::vector<CM> out;
        int idle = 0;
        for (int i = 0; i < 100'000 && idle < 20; ++i) {
            auto got = socket.recv_bytes();
            if (!got || !*got) {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            idle = 0;
            auto plain = game::wire::unframe_message((*got)->bytes);
            if (!plain) continue;
            auto message = game::wire::messages::decode_client_message(*plain);
            if (!message) continue;
            if (const auto* reliable = std::get_if<CM::Reliable>(&message->value))
                out.push_back(*reliable->message);
            else
                out.push_back(std::move(*message));
        }
        return out;
    }
};

std::vector<CM::Inputs> batches_of(const std::vector<CM>& messages) {
    std::vector<CM::Inputs> out;
    for (const auto& m : messages)
        if (const auto* inputs = std::get_if<CM::Inputs>(&m.value)) out.push_back(*inputs);
    return out;
}

std::shared_ptr<const game::track::Track> shared_test_loop() {
    return {std::shared_ptr<void>{}, &game::race::golden::test_loop()};
}

// A session on test_loop driving run 1, online to `peer` or offline.
Session session_on_test_loop(const game::sim::car::CarParams& params, UploadPeer* peer) {
    Session s;
    if (peer) s.room.net = *client::net::NetworkClient::connect(peer->address);
    s.track = shared_test_loop();
    s.own.number = 1;
    s.run = game::race::RunState::at_start(params, *s.track);
    return s;
}

// One tick as the client steps it: the input recorded, the run stepped,
// then the upload; with `answered` the server confirms what was sent, as a
// room server on the loopback does before the next batch.
void drive_tick(Session& s, const game::sim::car::CarParams& params, WireInput input, bool answered = false) {
    s.this_run.inputs.push_back(input);
    ASSERT_FALSE(game::race::tick(params, *s.track, *s.run, input.decode()));
    upload_tick(s);
    if (answered) take_inputs_held(s, {s.own.number, s.this_run.first_unsent});
}

WireInput throttle() {
    return game::race::golden::wire_input(0, 255, 0, 0, 0, 0);
}

struct Sent {
    std::uint32_t first;
    std::size_t count;
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> spans_of(const std::vector<CM::Inputs>& batches) {
    std::vector<Sent> out;
    for (const auto& b : batches) out.push_back({b.first_tick, b.frames.size()});
    return out;
}

TEST(RunUpload, ALongUnsentStretchGoesAtMostSixtyFourAMessageHashesInTheFirst) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session s = session_on_test_loop(params, &peer);
    for (int t = 0; t < 130; ++t) {
        s.this_run.inputs.push_back(throttle());
        ASSERT_FALSE(game::race::tick(params, *s.track, *s.run, throttle().decode()));
    }
    s.this_run.pending_hashes = {{1, 100, 0xabcdu}};
    for (int call = 0; call < 4; ++call) upload_tick(s);
    const std::vector<CM::Inputs> batches = batches_of(peer.drain());
    EXPECT_EQ(spans_of(batches), (std::vector<Sent>{{0, 64}, {64, 64}, {128, 2}}));
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].hashes, (std::vector<game::wire::messages::StateHash>{{1, 100, 0xabcdu}}));
    EXPECT_TRUE(batches[1].hashes.empty());
    EXPECT_TRUE(batches[2].hashes.empty());
    for (const auto& b : batches) {
        EXPECT_EQ(b.run, 1u);
        const auto from = s.this_run.inputs.begin() + b.first_tick;
        EXPECT_TRUE(std::equal(b.frames.begin(), b.frames.end(), from));
    }
    EXPECT_EQ(s.this_run.first_unsent, 130u);
}

TEST(RunUpload, BatchesEveryTenTicksAndAHashRidesTenTicksAfterItIsTaken) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session s = session_on_test_loop(params, &peer);
    std::vector<std::uint64_t> hash_at(221);
    for (std::uint64_t t = 1; t <= 220; ++t) {
        // The follow pass's last measure of the player's progress rides with each batch.
        s.this_run.own_progress = static_cast<std::uint32_t>(1000 + t);
        drive_tick(s, params, throttle(), true);
        hash_at[t] = game::wire::hash_car_state(s.run->car);
    }
    const std::vector<CM::Inputs> batches = batches_of(peer.drain());
    ASSERT_EQ(batches.size(), 22u);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        EXPECT_EQ(batches[i].first_tick, i * 10) << i;
        EXPECT_EQ(batches[i].frames.size(), 10u) << i;
        EXPECT_EQ(batches[i].progress, 1000 + (i + 1) * 10) << i;
        // The batch sent at tick 110 starts at 100 and carries tick 100's hash.
        if (i == 10 || i == 20) {
            ASSERT_EQ(batches[i].hashes.size(), 1u) << i;
            const std::uint32_t taken = static_cast<std::uint32_t>(i * 10);
            EXPECT_EQ(batches[i].hashes[0], (game::wire::messages::StateHash{1, taken, hash_at[taken]}));
        } else {
            EXPECT_TRUE(batches[i].hashes.empty()) << i;
        }
    }
    EXPECT_EQ(s.this_run.pending_hashes.size(), 0u);
}

TEST(RunUpload, WhatTheServerDidNotConfirmGoesAgainSixtyInputsOn) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session s = session_on_test_loop(params, &peer);
    for (int t = 1; t <= 40; ++t) drive_tick(s, params, throttle());
    take_inputs_held(s, {1, 20});
    EXPECT_EQ(s.this_run.acked_inputs, 20u);
    EXPECT_EQ(s.this_run.first_unsent, 40u);
    EXPECT_EQ(s.this_run.resend_at, 100u);
    for (int t = 41; t <= 120; ++t) drive_tick(s, params, throttle());
    EXPECT_EQ(spans_of(batches_of(peer.drain())), (std::vector<Sent>{{0, 10},
                                                                     {10, 10},
                                                                     {20, 10},
                                                                     {30, 10},
                                                                     {40, 10},
                                                                     {50, 10},
                                                                     {60, 10},
                                                                     {70, 10},
                                                                     {80, 10},
                                                                     {20, 64},
                                                                     {84, 26},
                                                                     {110, 10}}));
}

TEST(RunUpload, AcknowledgementsOnlyEverMoveForward) {
    struct Case {
        const char* what;
        game::wire::messages::InputsHeld held;
        std::uint32_t acked, first_unsent;
        std::uint64_t resend_at;
    };
    // 50 inputs recorded, 40 sent, 30 acknowledged, a resend due at 90.
    const Case cases[] = {
        {"another run", {2, 45}, 30, 40, 90},         {"an older count", {1, 25}, 30, 40, 90},
        {"the same count", {1, 30}, 30, 40, 90},      {"more of this run", {1, 35}, 35, 40, 110},
        {"past what was sent", {1, 45}, 45, 45, 110}, {"past what was recorded", {1, 70}, 50, 50, 110},
    };
    for (const Case& c : cases) {
        Session s;
        s.own.number = 1;
        s.this_run.inputs.resize(50);
        s.this_run.first_unsent = 40;
        s.this_run.acked_inputs = 30;
        s.this_run.resend_at = 90;
        take_inputs_held(s, c.held);
        EXPECT_EQ(s.this_run.acked_inputs, c.acked) << c.what;
        EXPECT_EQ(s.this_run.first_unsent, c.first_unsent) << c.what;
        EXPECT_EQ(s.this_run.resend_at, c.resend_at) << c.what;
    }
}

TEST(RunUpload, ATunedCarSendsNoHashesAndOfflineNothingGoesOut) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session tuned = session_on_test_loop(params, &peer);
    tuned.own.tuned = true;
    for (int t = 1; t <= 210; ++t) drive_tick(tuned, params, throttle(), true);
    const std::vector<CM::Inputs> batches = batches_of(peer.drain());
    EXPECT_EQ(batches.size(), 21u);
    for (const auto& b : batches) EXPECT_TRUE(b.hashes.empty()) << b.first_tick;
    EXPECT_TRUE(tuned.this_run.pending_hashes.empty());

    // Offline the batches are made and dropped: the counters move as they
    // do online with a server that never answers.
    UploadPeer silent;
    Session unanswered = session_on_test_loop(params, &silent);
    Session offline = session_on_test_loop(params, nullptr);
    for (int t = 1; t <= 210; ++t) {
        drive_tick(unanswered, params, throttle());
        drive_tick(offline, params, throttle());
        ASSERT_EQ(offline.this_run.first_unsent, unanswered.this_run.first_unsent) << t;
        ASSERT_EQ(offline.this_run.resend_at, unanswered.this_run.resend_at) << t;
    }
    const std::vector<CM::Inputs> again = batches_of(silent.drain());
    EXPECT_TRUE(std::any_of(again.begin() + 1, again.end(), [](const CM::Inputs& b) {
        return b.first_tick == 0;
    })) << "the unanswered inputs never went again";
    EXPECT_TRUE(offline.this_run.pending_hashes.empty());
    claim_finish(offline);
    report_track_loaded(offline);
    EXPECT_FALSE(offline.room.net);
}

TEST(RunUpload, TheTrackIsReportedOncePerLoadedTrack) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session s = session_on_test_loop(params, &peer);
    s.identity.track_hash[0] = 0x5a;
    report_track_loaded(s);
    report_track_loaded(s);
    std::size_t reported = 0;
    for (const auto& m : peer.drain())
        if (const auto* loaded = std::get_if<CM::TrackLoaded>(&m.value)) {
            ++reported;
            EXPECT_EQ(loaded->track_hash, s.identity.track_hash);
        }
    EXPECT_EQ(reported, 1u);
}

// The golden lap driven as the client drives it: what reached the socket
// is what the server re-drives, and its verdict agrees with the claim.
TEST(RunUpload, TheServersReDriveVerifiesTheClaimedLap) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    UploadPeer peer;
    Session s = session_on_test_loop(params, &peer);
    const std::vector<WireInput> script = game::race::golden::golden_inputs();
    // Taken in as they come, so the socket's buffer never overflows; the
    // server's answers are what lets the upload catch up.
    std::vector<CM> sent;
    const auto take = [&] {
        for (auto& m : peer.drain()) sent.push_back(std::move(m));
    };
    for (const WireInput& input : script) {
        drive_tick(s, params, input, true);
        if (s.run->ticks % 200 == 0) take();
        if (s.run->finish_tick) break;
    }
    ASSERT_TRUE(s.run->finish_tick) << "the golden lap did not finish";
    // The tail of the run goes out with the next batches, as after a finish.
    for (int t = 0; t < 20; ++t) drive_tick(s, params, WireInput{}, true);
    claim_finish(s);
    take();

    std::vector<WireInput> received;
    std::vector<game::wire::messages::StateHash> hashes;
    std::optional<CM::Finished> claim;
    for (const auto& m : sent) {
        if (const auto* b = std::get_if<CM::Inputs>(&m.value)) {
            ASSERT_LE(b->first_tick, received.size()) << "a gap in the uploaded inputs";
            for (std::size_t i = 0; i < b->frames.size(); ++i) {
                const std::size_t at = b->first_tick + i;
                if (at < received.size())
                    ASSERT_EQ(received[at], b->frames[i]) << "input " << at << " went again changed";
                else
                    received.push_back(b->frames[i]);
            }
            hashes.insert(hashes.end(), b->hashes.begin(), b->hashes.end());
        } else if (const auto* f = std::get_if<CM::Finished>(&m.value)) {
            claim = *f;
        }
    }
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->run, 1u);
    EXPECT_EQ(claim->time, *s.run->finish_time);
    EXPECT_EQ(claim->finish_tick, *s.run->finish_tick);
    EXPECT_EQ(claim->splits.size(), s.run->checkpoint_times.size());
    EXPECT_FALSE(hashes.empty());

    server::official::VerifyJob job;
    job.car = params;
    const std::size_t needed = claim->finish_tick + server::official::COUNTDOWN_TICKS;
    ASSERT_GE(received.size(), needed);
    job.inputs.assign(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(needed));
    job.hashes = hashes;
    job.track = shared_test_loop();
    job.run = claim->run;
    const server::official::Verdict verdict = server::official::redrive(job);
    EXPECT_EQ(verdict.time, claim->time);
    EXPECT_EQ(verdict.finish_tick, claim->finish_tick);
    EXPECT_EQ(verdict.first_mismatch, std::nullopt);

    // A hash the client got wrong is caught at its tick.
    job.hashes[0].hash ^= 1;
    EXPECT_EQ(server::official::redrive(job).first_mismatch, job.hashes[0].tick);
}

}  // namespace
}  // namespace client::session
