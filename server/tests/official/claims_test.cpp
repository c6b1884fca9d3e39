// Claimed finishes: when a claim is judged, when it is refused, when it is
// taken on trust and when it is re-driven; a test driver racing test_loop as
// a client would, whose record is re-driven and verified, or taken back when
// one tick's steering was changed.

#include <gtest/gtest.h>

#include <thread>

#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/car_state_hash.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace server::testing;
using game::race::RaceTime;
using game::wire::WireInput;
using game::wire::messages::StateHash;

// A run as the client drove it: its inputs to the finish, a hash every
// 100th tick, and what it claims.
struct DrivenRun {
    std::vector<WireInput> inputs;
    std::vector<StateHash> hashes;
    ClientMessage::Finished claim;
};

DrivenRun drive(const std::vector<WireInput>& inputs, std::uint32_t run) {
    const auto params = game::sim::car::CarParams::gt_v10();
    const auto track = shared_test_track();
    auto state = game::race::RunState::at_start(params, *track);
    DrivenRun out;
    for (const WireInput& input : inputs) {
        game::race::tick(params, *track, state, input.decode());
        out.inputs.push_back(input);
        if (state.ticks % 100 == 0) {
            out.hashes.push_back(StateHash{run, static_cast<std::uint32_t>(state.ticks),
                                           game::wire::hash_car_state(state.car)});
        }
        if (state.phase == game::race::Phase::Finished) break;
    }
    out.claim.run = run;
    out.claim.finish_tick = static_cast<std::uint32_t>(state.finish_tick.value_or(0));
    out.claim.time = state.finish_time.value_or(RaceTime{});
    for (const auto& split : state.checkpoint_times) out.claim.splits.push_back(split.value_or(RaceTime{}));
    out.claim.respawns = state.respawns;
    return out;
}

const DrivenRun& golden_run() {
    static const DrivenRun run = drive(game::race::golden::golden_inputs(), 1);
    return run;
}

struct Judging : ::testing::Test {
    void SetUp() override {
        // Every test starts from an empty ladder of test_loop.
        if (auto path = server::ladder::Ladder::path(f.session.track->name, f.session.track_hash)) {
            std::filesystem::remove(*path);
        }
        f.session.ladder = {};
    }

    // Sends the run's inputs in pieces as a client does, each with the hashes of its ticks.
    void send_inputs(TestDriver& driver, std::uint32_t run, const std::vector<WireInput>& inputs,
                     const std::vector<StateHash>& hashes, std::size_t from = 0) {
        for (std::size_t first = from; first < inputs.size(); first += 64) {
            ClientMessage::Inputs message;
            message.run = run;
            message.first_tick = static_cast<std::uint32_t>(first);
            const std::size_t last = std::min(inputs.size(), first + 64);
            message.frames.assign(inputs.begin() + first, inputs.begin() + last);
            for (const auto& h : hashes) {
                if (h.tick > first && h.tick <= last) message.hashes.push_back(h);
            }
            f.deliver(driver, ClientMessage{message}, f.t0);
        }
    }

    std::vector<WireInput> synthetic(std::size_t count) {
        std::vector<WireInput> out;
        for (std::uint32_t t = 0; t < count; ++t) out.push_back(input_at(t));
        return out;
    }

    server::session::ClientRun& run_of(TestDriver& driver) {
        return *f.session.clients.at(driver.address()).run;
    }

    // Runs the loop's pass until no claim waits for its verdict; a re-drive
    // under the sanitizers on a busy machine may take a minute, and goes on
    // as long as the verification thread works (step_until).
    bool verdicts_taken() {
        return step_until([&] { return f.session.claims.empty(); },
                          [&] { f.session.advance(std::chrono::steady_clock::now()); });
    }

    LogCapture log;
    SessionFixture f;
};

TEST_F(Judging, AClaimWaitsForItsInputsAndComesNoSoonerThanItsTimeAllows) {
    // A minute on the ladder: a claim of a minute is taken on trust, one
    // unit less re-driven.
    f.session.ladder.record("Zed", RaceTime{600000});
    struct Case {
        std::string name;
        RaceTime time;
        std::uint64_t claimed_ms;
        std::string line;
    };
    const Case cases[] = {
        {"Ana", RaceTime{600000}, 70199,
         "run 1 refused: the claim of 1:00.0000 came at 70199, before the run begun at 10000 could have "
         "reached "
         "the finish"},
        {"Bea", RaceTime{600000}, 70200,
         "claims run 1 finished in 1:00.0000 on race tick 12000 (0 respawns), taken on trust"},
        {"Cid", RaceTime{599999}, 70200,
         "claims run 1 finished in 0:59.9999 on race tick 12000 (0 respawns), re-driving it"},
        {"Dag", RaceTime{600001}, 70200,
         "run 1 refused: the claim of 1:00.0001 does not fall in its finish tick 12000"},
    };
    const auto inputs = synthetic(12240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDriver driver;
        f.join_playing(driver, c.name, f.t0);
        send_inputs(driver, 1, std::vector<WireInput>(inputs.begin(), inputs.end() - 1), {});
        ClientMessage::Finished claim{1, 12000, c.time, {}, 0};
        f.deliver(driver, ClientMessage{claim}, f.t0);
        // 12239 of the 12240 inputs: the claim waits, said nowhere.
        EXPECT_FALSE(log.has("'" + c.name + "' claims run"));
        EXPECT_FALSE(run_of(driver).settled);
        run_of(driver).started_ms = 10000;
        run_of(driver).claim->received_ms = c.claimed_ms;
        send_inputs(driver, 1, inputs, {}, inputs.size() - 1);
        EXPECT_TRUE(log.has("'" + c.name + "' " + c.line)) << c.line;
        const bool entered = c.line.find("claims run") != std::string::npos;
        EXPECT_EQ(run_of(driver).accepted, entered);
        EXPECT_EQ(f.session.rooms.time_attack.best.contains(c.name), entered);
    }
}

TEST_F(Judging, ARecordIsReDrivenAndVerified) {
    const DrivenRun& run = golden_run();
    ASSERT_GT(run.claim.finish_tick, 0u);
    TestDriver ana;
    TestDriver bea;
    const auto ana_id = f.join_playing(ana, "Ana", f.t0);
    f.join_playing(bea, "Bea", f.t0);
    f.ack_all(ana, f.t0);
    f.ack_all(bea, f.t0);
    ana.ack_reliable = bea.ack_reliable = true;  // and read their reliable messages
    send_inputs(ana, 1, run.inputs, run.hashes);
    run_of(ana).started_ms = 0;
    f.deliver(ana, ClientMessage{run.claim}, f.t0);
    EXPECT_TRUE(log.has("'Ana' claims run 1 finished in " + game::race::to_string(run.claim.time) +
                        " on race tick " + std::to_string(run.claim.finish_tick)));
    EXPECT_TRUE(run_of(ana).verifying);
    const auto finished = [&](bool verified) {
        return bea.wait_for<ServerMessage::Finished>(
            [&](const ServerMessage::Finished& m) { return m.player == ana_id && m.verified == verified; });
    };
    ASSERT_NE(finished(false), nullptr);

    ASSERT_TRUE(verdicts_taken());
    const auto* verified = finished(true);
    ASSERT_NE(verified, nullptr);
    EXPECT_EQ(verified->time, run.claim.time);
    EXPECT_EQ(verified->splits, run.claim.splits);
    EXPECT_TRUE(log.has(fmt::format("verified run 1 of {} in ", ana_id)));
    EXPECT_TRUE(log.has(fmt::format("ms: finish {} on race tick Some({})",
                                    game::race::to_string(run.claim.time), run.claim.finish_tick)));
    EXPECT_TRUE(
        log.has(fmt::format("{} 'Ana' run 1: {} splits [", ana_id, game::race::to_string(run.claim.time))));
    const auto& client = f.session.clients.at(ana.address());
    EXPECT_TRUE(client.run->confirmed);
    EXPECT_TRUE(client.run->settled);
    EXPECT_EQ(client.best, run.claim.time);
    EXPECT_EQ(f.session.ladder.best.at("Ana"), run.claim.time);
    f.settle_ladders();
    const auto reloaded = server::ladder::Ladder::load(f.session.track->name, f.session.track_hash);
    EXPECT_EQ(reloaded.best.at("Ana"), run.claim.time);
}

TEST_F(Judging, OneFlippedSteeringTickFailsAndTheTimeIsTakenBack) {
    const DrivenRun& honest = golden_run();
    // The cheat sends the honest run's hashes and claim with one tick's
    // steering turned the other way.
    std::vector<WireInput> cheat = honest.inputs;
    std::size_t flipped = 0;
    for (std::size_t t = 600; t < cheat.size(); ++t) {
        const auto steer = static_cast<std::int16_t>(cheat[t].bytes[0] | (cheat[t].bytes[1] << 8));
        if (steer == 0) continue;
        const auto other = static_cast<std::uint16_t>(static_cast<std::int16_t>(-steer));
        cheat[t].bytes[0] = static_cast<std::uint8_t>(other & 0xff);
        cheat[t].bytes[1] = static_cast<std::uint8_t>(other >> 8);
        flipped = t;
        break;
    }
    ASSERT_GT(flipped, 0u);
    const DrivenRun redriven = drive(cheat, 1);
    std::uint32_t expected = honest.claim.finish_tick + 240;
    for (std::size_t i = 0; i < std::min(honest.hashes.size(), redriven.hashes.size()); ++i) {
        if (honest.hashes[i].hash != redriven.hashes[i].hash) {
            expected = honest.hashes[i].tick;
            break;
        }
    }

    TestDriver ana;
    TestDriver bea;
    f.join_playing(ana, "Ana", f.t0);
    f.join_playing(bea, "Bea", f.t0);
    f.ack_all(ana, f.t0);
    f.ack_all(bea, f.t0);
    ana.ack_reliable = bea.ack_reliable = true;  // and read their reliable messages
    send_inputs(ana, 1, cheat, honest.hashes);
    run_of(ana).started_ms = 0;
    f.deliver(ana, ClientMessage{honest.claim}, f.t0);
    EXPECT_TRUE(f.session.rooms.time_attack.best.contains("Ana"));
    bea.pump(100ms);
    const std::size_t before = bea.count<ServerMessage::Standings>();

    ASSERT_TRUE(verdicts_taken());
    EXPECT_TRUE(
        log.has("'Ana' run 1 FAILED verification (a cheat or a bug), the finish is taken back: claimed " +
                game::race::to_string(honest.claim.time)));
    const auto* rejected = ana.wait_for<ServerMessage::RunRejected>();
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->run, 1u);
    EXPECT_EQ(rejected->tick, expected);
    EXPECT_FALSE(f.session.rooms.time_attack.best.contains("Ana"));
    EXPECT_TRUE(bea.pump_until([&] { return bea.count<ServerMessage::Standings>() > before; }));
    const auto& client = f.session.clients.at(ana.address());
    EXPECT_FALSE(client.run->confirmed);
    EXPECT_FALSE(client.run->accepted);
    EXPECT_FALSE(client.best.has_value());
    EXPECT_FALSE(f.session.ladder.best.contains("Ana"));
}

TEST_F(Judging, TheQueueOfReDrivesIsBounded) {
    const DrivenRun& run = golden_run();
    const auto claim_from = [&](TestDriver& driver, const std::string& name) {
        f.join_playing(driver, name, f.t0);
        send_inputs(driver, 1, run.inputs, run.hashes);
        run_of(driver).started_ms = 0;
        f.deliver(driver, ClientMessage{run.claim}, f.t0);
    };
    TestDriver ana;
    TestDriver bea;
    claim_from(ana, "Ana");
    claim_from(bea, "Bea");
    EXPECT_TRUE(log.has(fmt::format("{} run 1 waits for its re-drive behind 1 others", *bea.id)));
    ASSERT_TRUE(verdicts_taken());
    f.session.ladder = {};  // both verified; the next claims are records again

    // A driver with two re-drives waiting gets no third; nobody gets a 65th.
    TestDriver cid;
    f.join_playing(cid, "Cid", f.t0);
    const auto cid_id = *cid.id;
    f.session.claims[{cid_id, 7}] = {};
    f.session.claims[{cid_id, 8}] = {};
    send_inputs(cid, 1, run.inputs, run.hashes);
    run_of(cid).started_ms = 0;
    f.deliver(cid, ClientMessage{run.claim}, f.t0);
    EXPECT_TRUE(log.has("'Cid' run 1 refused: the claim of " + game::race::to_string(run.claim.time) +
                        " is to be re-driven, and 2 runs of theirs wait for re-drives already"));
    EXPECT_TRUE(run_of(cid).settled);
    EXPECT_FALSE(f.session.rooms.time_attack.best.contains("Cid"));

    for (std::uint32_t i = 0; i < 62; ++i) f.session.claims[{game::wire::PlayerId{1000 + i}, 1}] = {};
    TestDriver dag;
    claim_from(dag, "Dag");
    EXPECT_TRUE(log.has("'Dag' run 1 refused: the claim of " + game::race::to_string(run.claim.time) +
                        " is to be re-driven, and 64 re-drives wait already"));
    EXPECT_FALSE(f.session.rooms.time_attack.best.contains("Dag"));
    f.session.claims.clear();
}

TEST(Verification, AFaultInsideAReDriveEndsThatJobOnly) {
    LogCapture log;
    const DrivenRun& run = golden_run();
    auto thread = server::official::start_verify_thread();
    server::official::VerifyJob broken;  // no track: the re-drive breaks down
    broken.player = game::wire::PlayerId{5};
    broken.run = 1;
    server::official::VerifyJob fine;
    fine.car = game::sim::car::CarParams::gt_v10();
    fine.inputs = run.inputs;
    fine.hashes = run.hashes;
    fine.track = shared_test_track();
    fine.player = game::wire::PlayerId{5};
    fine.run = 2;
    thread.jobs.send(broken);
    thread.jobs.send(fine);
    std::vector<server::official::Verdict> verdicts;
    // The re-drives go on as long as the verification thread works.
    step_until([&] { return verdicts.size() >= 2; },
               [&] {
                   if (auto v = thread.verdicts.try_recv()) verdicts.push_back(*v);
               });
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0].run, 1u);
    EXPECT_FALSE(verdicts[0].time.has_value());
    EXPECT_FALSE(verdicts[0].finish_tick.has_value());
    EXPECT_TRUE(log.has("the re-drive of run 1 of #5 broke down: "));
    EXPECT_TRUE(log.has("verified run 1 of #5 in "));
    EXPECT_TRUE(log.has("ms: finish none on race tick None"));
    EXPECT_EQ(verdicts[1].run, 2u);
    EXPECT_EQ(verdicts[1].time, run.claim.time);
    EXPECT_EQ(verdicts[1].finish_tick, run.claim.finish_tick);
    EXPECT_FALSE(verdicts[1].first_mismatch.has_value());
}

TEST_F(Judging, FinishesClaimedInOneTurnSendTheirRoomsStandingsOnceAfterEveryRunFinished) {
    // A time far faster than any claim: every one is taken on trust.
    f.session.ladder.record("Zed", RaceTime{100});
    TestDriver watcher;
    f.join_playing(watcher, "Dan", f.t0);
    const std::string names[] = {"Ana", "Bea", "Cid"};
    TestDriver finishers[3];
    for (std::size_t i = 0; i < 3; ++i) f.join_playing(finishers[i], names[i], f.t0);
    f.ack_all(watcher, f.t0);     // an address that acknowledges is sent all it is owed
    watcher.ack_reliable = true;  // and it reads its reliable messages
    f.session.advance(f.t0);      // the admissions' standings
    ASSERT_TRUE(watcher.pump_until([&] { return watcher.count<ServerMessage::Standings>() > 0; }));
    watcher.pump(100ms);
    const std::size_t standings_before = watcher.count<ServerMessage::Standings>();

    const auto time_of = [](std::size_t i) { return RaceTime{(1000 + i) * RaceTime::units_per_tick}; };
    for (std::size_t i = 0; i < 3; ++i) {
        send_inputs(finishers[i], 1, synthetic(1240 + i), {});
        run_of(finishers[i]).started_ms = 0;  // long enough ago for any time
        const auto tick = static_cast<std::uint32_t>(1000 + i);
        f.deliver(finishers[i], ClientMessage{ClientMessage::Finished{1, tick, time_of(i), {}, 0}}, f.t0);
    }
    EXPECT_EQ(log.count(", taken on trust"), 3u);
    f.session.advance(f.t0);  // the turn's datagrams are read

    ASSERT_TRUE(
        watcher.pump_until([&] { return watcher.count<ServerMessage::Standings>() > standings_before; }));
    watcher.pump(100ms);
    EXPECT_EQ(watcher.count<ServerMessage::Finished>(), 3u);
    EXPECT_EQ(watcher.count<ServerMessage::Standings>(), standings_before + 1);
    // The standings come after every finish and hold all three.
    std::size_t last_finish = 0, last_standings = 0;
    const ServerMessage::Standings* standings = nullptr;
    for (std::size_t at = 0; at < watcher.inbox.size(); ++at) {
        const auto& value = watcher.inbox[at].value;
        if (std::holds_alternative<ServerMessage::Finished>(value)) last_finish = at;
        if (const auto* s = std::get_if<ServerMessage::Standings>(&value)) {
            last_standings = at;
            standings = s;
        }
    }
    EXPECT_GT(last_standings, last_finish);
    ASSERT_NE(standings, nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(
            std::any_of(standings->standings.rows.begin(), standings->standings.rows.end(),
                        [&](const auto& row) { return row.name == names[i] && row.time == time_of(i); }));
    }
}

TEST_F(Judging, TimesGoToTheLadderOfTheBuildTheyWereDrivenOn) {
    const std::string track = f.session.track->name;
    const auto file = server::ladder::Ladder::path(track, f.session.track_hash).value();
    f.session.record_time(track, f.session.track_hash, "Ana", RaceTime{5000});
    f.settle_ladders();
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    f.session.record_time(track, f.session.track_hash, "Ana", RaceTime{5000});  // equal: nothing written
    f.settle_ladders();
    EXPECT_FALSE(std::filesystem::exists(file));
    f.session.record_time(track, f.session.track_hash, "Ana", RaceTime{4999});
    f.settle_ladders();
    EXPECT_TRUE(std::filesystem::exists(file));

    // A run of another build (the track before a rotation) goes to that
    // build's file; the ladder in memory is not touched.
    game::wire::messages::TrackHash old{};
    old[0] = 0x5a;
    const auto old_file = server::ladder::Ladder::path(track, old).value();
    std::filesystem::remove(old_file);
    f.session.record_time(track, old, "Bea", RaceTime{7000});
    f.settle_ladders();
    EXPECT_EQ(server::ladder::Ladder::load(track, old).best.at("Bea"), RaceTime{7000});
    EXPECT_FALSE(f.session.ladder.best.contains("Bea"));
    std::filesystem::remove(old_file);
}

}  // namespace
