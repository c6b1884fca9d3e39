// The room scenarios played by the game against a rotation room server of
// their own on loopback: velarkin-server --rotation over every released
// track packed as the server finds them, the day's circuit tracks swapped for
// the committed test_loop (a road the scenario's racing line and recordings
// know) under their own folders, and the game, signed in to the site stand-in
// that serves the same tracks, joining by --server. Server and game run on one
// shared clock: its start, its anchor (the clock stands still until then, so
// that both are up before it moves) and a rate of 4.
//
// Both are drawn by Mesa in software. A frame steps at most 160 ticks (0.2 s
// of real time at the rate of 4), so below 5 frames a second the car falls
// behind the shared clock, at any rate: on two cores beside two processor
// hogs the game draws 2 to 4 frames a second, and a rounds race of 33 s of
// the clock closed with the car two checkpoints short. The rounds room is
// played on a track whose races leave a game at 2 frames a second the time
// to finish (see `race_ms_driven_at_two_frames`). The car's start hold
// follows the shared clock on every drawn frame and ends within a frame of
// the green light, and the room takes a run started up to 5 s of its clock
// (1.25 s of real time) after it. The circuit's last stage waits out the
// announcer's lines on the update clock. Their verdicts look at no picture, so the game starts as
// a player on a slow machine plays, with the low graphics tier's settings in
// its settings folder (no shadows, a frame cap of 60).
//
// The rounds room ends in about 100 s. Its first race is driven after a
// refused restart, which sends the car back to the start with the race clock
// running on; the walk holds the car there as the countdown held it and its
// recording drives it again from its green light, along its recorded line to
// the finish.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/tests/scenarios/runs/campaign_site.hpp"
#include "client/tests/scenarios/runs/run_support.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/campaign.hpp"
#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/slot_plan.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/test_driver.hpp"

namespace scenario_runs {
namespace {

// The day the room runs play (any day: its circuit is the neutral draw every
// peer makes), and the rate of the shared clock.
constexpr std::uint64_t DAY = 20000;
constexpr std::uint32_t RATE = 4;

// The shared clock of a run: it reads `start_s` from `anchor_ms` (real Unix
// ms) on, standing still before.
struct SharedClock {
    std::uint64_t start_s;
    std::uint64_t anchor_ms;

    std::vector<std::string> options() const {
        return {"--clock-start",      std::to_string(start_s), "--clock-rate",
                std::to_string(RATE), "--clock-anchor",        std::to_string(anchor_ms)};
    }
    game::race::Clock clock() const { return game::race::Clock::from_options(start_s, RATE, anchor_ms); }
};

// The day's circuit and campaign track 0001, each as the site serves it: the
// committed test_loop under the track's own folder.
std::vector<ServedTrack> served_tracks(const game::race::circuit::Circuit& circuit) {
    std::vector<std::string> ids(circuit.begin(), circuit.end());
    const std::string first = client::content::campaign::maps().front().id;
    if (std::find(ids.begin(), ids.end(), first) == ids.end()) ids.push_back(first);
    std::vector<ServedTrack> tracks;
    for (const std::string& id : ids) {
        const auto& maps = client::content::campaign::maps();
        const auto map = std::find_if(maps.begin(), maps.end(), [&](const auto& m) { return m.id == id; });
        if (map == maps.end()) throw std::runtime_error("the campaign holds no track " + id);
        tracks.push_back(ServedTrack::of_test_loop(id, map->folder));
    }
    return tracks;
}

// Every released track packed under the server's data root, the served ones
// swapped for the bytes the site serves.
void swap_in(const server::testing::CampaignRoot& root, const std::vector<ServedTrack>& tracks) {
    for (const ServedTrack& t : tracks) {
        const std::string& map = t.file("map.glb");
        const auto packed = server::testing::zstd_pack(
            std::span(reinterpret_cast<const std::uint8_t*>(map.data()), map.size()));
        std::ofstream out(root.packed(t.id), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        if (!out) throw std::runtime_error("cannot write " + root.packed(t.id).string());
    }
}

std::vector<std::string> rotation_options(const SharedClock& clock) {
    // The server ends on its own only after the game's outer bound.
    const std::string exit_after = std::to_string((game_bound() + SERVER_OUTLIVES_GAME).count());
    std::vector<std::string> options{"--rotation", "--port",       "0",       "--bind",
                                     "127.0.0.1",  "--exit-after", exit_after};
    const std::vector<std::string> shared = clock.options();
    options.insert(options.end(), shared.begin(), shared.end());
    return options;
}

// What plays beside the game in its room, given the server's port and the
// run's clock; runs until the game has ended.
using Beside =
    std::function<void(std::uint16_t port, const SharedClock& clock, const std::atomic<bool>& ended)>;

// The real moment (Unix ms) of the game's first "playing on" line: when it
// showed its first track. None without one.
std::optional<std::uint64_t> began_playing_ms(const std::string& output) {
    const auto stamp =
        first_capture(output, R"(\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z info [^ ]+ playing on )");
    if (!stamp) return std::nullopt;
    std::tm when{};
    int ms = 0;
    if (std::sscanf(stamp->c_str(), "%d-%d-%dT%d:%d:%d.%d", &when.tm_year, &when.tm_mon, &when.tm_mday,
                    &when.tm_hour, &when.tm_min, &when.tm_sec, &ms) != 7)
        return std::nullopt;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    return static_cast<std::uint64_t>(::timegm(&when)) * 1000 + static_cast<std::uint64_t>(ms);
}

// A room run's shared clock, for a lead: the real time it stands still
// after the game is started.
using ClockOf = std::function<SharedClock(std::chrono::seconds lead)>;

struct RoomEnd {
    common::testing::ChildRun run;
    common::testing::ChildEnd end;
    common::testing::ChildEnd server_end;
    std::optional<std::uint64_t> anchor_ms;  // the clock's; none when the server did not start
};

// One room run on `clock`: the rotation server and the game on that clock,
// the game joining the server, what plays beside it; the server stopped
// after the game.
RoomEnd room_run(const Played& played, const SharedClock& clock, const server::testing::CampaignRoot& root,
                 const std::vector<ServedTrack>& tracks, const fs::path& results, const Beside& beside) {
    RoomEnd ended;
    const std::unique_ptr<ServerRun> server = start_server(rotation_options(clock), root.path(), results);
    if (server->pid == 0) {
        ADD_FAILURE() << "the room server did not start: " << server->end.get().output;
        return ended;
    }
    if (!server->port) {
        ::kill(server->pid, SIGKILL);
        ADD_FAILURE() << "the room server logged no port within 60 s: " << server->end.get().output;
        return ended;
    }
    CampaignSite site(tracks);
    Played here = played;
    here.where = {"--server", "127.0.0.1:" + *server->port};
    const std::vector<std::string> shared = clock.options();
    here.extra.insert(here.extra.end(), shared.begin(), shared.end());
    ended.run = site.game_run(here, results);
    std::atomic<bool> over{false};
    std::future<void> others;
    if (beside)
        others = std::async(std::launch::async, [&] {
            beside(static_cast<std::uint16_t>(std::stoi(*server->port)), clock, over);
        });
    ended.end = common::testing::run_child(ended.run);
    over = true;
    if (others.valid()) others.get();
    ::kill(server->pid, SIGTERM);
    ended.server_end = server->end.get();
    ended.anchor_ms = clock.anchor_ms;
    return ended;
}

// How a game's try ended by itself: "[TEST] circuit FAILED: ..." and the
// like, none without such a line.
std::optional<std::string> verdict_line(const std::string& output) {
    return first_capture(output, R"((\[TEST\] [^ ]+ (FAILED|PASSED|TIMEOUT|CONNECTION ERROR)[^\n]*))");
}

// What a try's end shows that no late start explains: a crash, a signal, a
// stop for a stall or for running past its bound, or a status that no
// verdict, time-out or lost connection of the game stands for. None when
// the game ended by itself on one of those.
std::optional<std::string> fault_of(const std::string& name, const common::testing::ChildEnd& end) {
    if (end.signal != 0)
        return fmt::format("{}'s game was killed by signal {} ({})", name, end.signal,
                           ::strsignal(end.signal));
    if (end.stalled) return fmt::format("{}'s game showed no progress for a minute", name);
    if (end.out_of_time) return fmt::format("{}'s game outlived its --exit-after", name);
    if (const auto panic = first_capture(end.output, R"((\[PANIC\][^\n]*))"))
        return fmt::format("{}'s game stopped (exit status {}): {}", name, end.status, *panic);
    if (end.status >= 0 && end.status <= 3 && verdict_line(end.output)) return std::nullopt;
    return fmt::format("{}'s game ended with exit status {} and no verdict", name, end.status);
}

// A room run, judged. The clock stands still for `lead` after the game is
// started, so that the game is in the room before the room moves; a lead is
// a guess at how quickly this machine brings a game up. A run that failed
// while its game showed its first track only after the clock began to move
// judged a room it came into late, so it is played once more, the clock
// standing still for what that game took to show its track and the lead
// again: the second game stands in the room about as long before the clock
// moves as a game that came in time, so its ticks, which count from its
// first track, reach the same moments of the room. Only a late start is
// played again: a game that never showed a track, or that crashed, was
// killed by a signal or was stopped in either try, fails the entry with
// what it did. The game's output.
std::string play_in_room(const Played& played, const ClockOf& clock_of, std::chrono::seconds lead,
                         const std::vector<ServedTrack>& tracks, const Beside& beside = nullptr) {
    const server::testing::CampaignRoot root;
    swap_in(root, tracks);
    fs::path results = fresh_results(played.name);
    std::uint64_t started_ms = game::race::clock::real_ms();
    RoomEnd ended = room_run(played, clock_of(lead), root, tracks, results, beside);
    if (!ended.anchor_ms) return {};
    const std::optional<std::uint64_t> playing = began_playing_ms(ended.end.output);
    const bool late = playing && *playing > *ended.anchor_ms;
    // A fault is named with how long after its first track it came.
    const auto failed_by_fault = [&](const RoomEnd& try_end, std::uint64_t from_ms) {
        const std::optional<std::string> fault = fault_of(played.name, try_end.end);
        if (!fault) return false;
        const std::optional<std::uint64_t> shown = began_playing_ms(try_end.end.output);
        const double after_s =
            shown ? try_end.end.wall.count() - static_cast<double>(*shown - from_ms) / 1000.0 : 0.0;
        ADD_FAILURE() << *fault
                      << (shown ? fmt::format(", {:.1f} s after it showed its first track", after_s)
                                : std::string(", before it showed a track"))
                      << "; its output is in " << try_end.run.log.string();
        return true;
    };
    if (failed_by_fault(ended, started_ms)) return ended.end.output;
    if (ended.end.status != played.status && late) {
        const std::uint64_t took_ms = *playing - started_ms;
        const auto again = std::chrono::seconds((took_ms + 999) / 1000) + lead;
        std::cout << "[scenario] " << played.name << "'s game showed its first track " << took_ms / 1000.0
                  << " s after it was started, " << (*playing - *ended.anchor_ms) / 1000.0 << " s past its "
                  << lead.count() << " s lead, and ended: " << *verdict_line(ended.end.output)
                  << "\n[scenario] its output is kept in " << (results.string() + "_late")
                  << ", and it is played again with a lead of " << again.count() << " s\n";
        std::error_code ignored;
        fs::remove_all(ended.run.folder, ignored);
        fs::remove_all(results.string() + "_late", ignored);
        fs::rename(results, results.string() + "_late", ignored);
        results = fresh_results(played.name);
        started_ms = game::race::clock::real_ms();
        ended = room_run(played, clock_of(again), root, tracks, results, beside);
        if (!ended.anchor_ms) return {};
        if (failed_by_fault(ended, started_ms)) return ended.end.output;
    }
    EXPECT_TRUE(began_playing_ms(ended.end.output).has_value())
        << played.name << "'s game never showed a track (exit status " << ended.end.status << ")";
    check_end(played, ended.run, ended.end);
    EXPECT_EQ(ended.server_end.status, 0) << ended.server_end.output;
    std::error_code ignored;
    fs::remove_all(ended.run.folder, ignored);
    return ended.end.output;
}

std::uint64_t block_end_s(std::uint64_t slot) {
    return server::rooms::slot_start_s(DAY, slot + 1);
}

// The real moment the shared clock starts: far enough ahead that the server
// and the game are up and the game drives before the clock moves.
std::uint64_t anchor_in(std::chrono::seconds lead) {
    return game::race::clock::real_ms() + static_cast<std::uint64_t>(lead.count()) * 1000;
}

// Half a minute of the clock before its block ends, the game joins the time
// attack room as "circuit", drives on over the track change, pauses in the
// room, leaves it, drives campaign track 0001 alone and comes back in from
// its pause menu.
TEST_F(ScenarioRun, Circuit) {
    const auto circuit = game::race::circuit::neutral(DAY, game::race::circuit::tiers());
    constexpr std::uint64_t slot = 30;
    // The clock stands still until the game has had time to join; the
    // first track may still be loading when the block ends.
    const ClockOf clock = [&](std::chrono::seconds lead) {
        return SharedClock{block_end_s(slot) - 30, anchor_in(lead)};
    };
    Played played{
        "circuit",
        {},
        {"--name", "circuit"},
        passing("circuit",
                {"Connected: .*",
                 R"re(RoomName: the server has the driver as Some\("circuit"\), wanted "circuit")re",
                 "TrackChangesAtLeast: .*", "DroveAfterTrackChange: .*", "NoDivergence: .*",
                 R"(RoomMenus: all as wanted\. .*)"})};
    played.start = StartSettings::low_tier;
    const std::string output = play_in_room(played, clock, std::chrono::seconds(12), served_tracks(circuit));
    // Into the room twice: from the command line, and from the pause menu
    // of the track driven alone.
    EXPECT_NE(output.find("room menus walk, stage 3: "), std::string::npos) << output;
}

using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using server::testing::ClientMessage;
using server::testing::ServerMessage;
using server::testing::TestDriver;

// A driver of known pace in a rounds room: from each race's grid it drives
// the recording, its inputs sent at the pace of the shared clock, and claims
// the finish once the clock has run for it.
struct Rival {
    std::unique_ptr<TestDriver> driver = std::make_unique<TestDriver>();
    std::size_t read = 0;  // inbox messages looked at
    std::optional<RoomState> room;
    std::uint32_t run = 0;
    std::optional<std::uint32_t> race;  // the race its latest run drives
    std::uint64_t started_ms = 0;       // shared clock
    std::size_t sent = 0;               // inputs of the run sent
    bool claimed = false;

    // What came since the last look: the room's state, and a new track
    // loaded at once.
    void read_inbox() {
        for (; read < driver->inbox.size(); ++read) {
            const ServerMessage& m = driver->inbox[read];
            if (const auto* state = std::get_if<ServerMessage::RoomState>(&m.value)) room = state->state;
            if (const auto* change = std::get_if<ServerMessage::TrackChange>(&m.value))
                driver->send_reliable(ClientMessage{ClientMessage::TrackLoaded{change->track_hash}});
        }
    }

    void drive(const game::race::Replay& recording, std::uint64_t now_ms) {
        if (room && room->phase == RoomPhase::Grid && race != room->race) {
            race = room->race;
            ++run;
            started_ms = now_ms;
            sent = 0;
            claimed = false;
        }
        if (!race || claimed) return;
        // One input each 5 ms of the clock since the run began.
        const std::size_t due = std::min<std::size_t>(recording.inputs.size(), (now_ms - started_ms) / 5 + 1);
        while (sent < due) {
            const std::size_t end = std::min<std::size_t>(sent + 64, due);
            ClientMessage::Inputs batch;
            batch.run = run;
            batch.first_tick = static_cast<std::uint32_t>(sent);
            batch.frames.assign(recording.inputs.begin() + static_cast<std::ptrdiff_t>(sent),
                                recording.inputs.begin() + static_cast<std::ptrdiff_t>(end));
            driver->send(ClientMessage{std::move(batch)});
            sent = end;
        }
        // The countdown and the run's time, and a little over.
        const std::uint64_t finish_ms = started_ms + 1200 + recording.finish->units / 10 + 400;
        if (sent < recording.inputs.size() || now_ms < finish_ms) return;
        ClientMessage::Finished claim{run, *recording.finish_tick, *recording.finish, {}, 0};
        for (const auto& split : recording.splits)
            claim.splits.push_back(split.value_or(game::race::RaceTime{}));
        driver->send_reliable(ClientMessage{std::move(claim)});
        claimed = true;
    }
};

// Four rivals join the rounds room and drive `recording` from every grid
// until the game has ended (at most ten minutes); each says it is there once
// a second.
void race_rivals(std::uint16_t port, const std::atomic<bool>& ended, const game::race::Clock& clock,
                 const game::race::Replay& recording) {
    std::vector<Rival> rivals(4);
    server::testing::ConnectOptions rounds;
    rounds.mode = game::wire::messages::Mode::Rounds;
    for (std::size_t i = 0; i < rivals.size(); ++i) {
        const auto answer = rivals[i].driver->connect(port, "rival" + std::to_string(i + 1), rounds);
        const auto* yes = answer ? std::get_if<ServerMessage::ConnectAccepted>(&answer->value) : nullptr;
        if (!yes) {
            ADD_FAILURE() << "rival " << i + 1 << " was not let into the rounds room";
            return;
        }
        rivals[i].driver->send_reliable(ClientMessage{ClientMessage::TrackLoaded{yes->track_hash}});
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    auto said = std::chrono::steady_clock::now();
    while (!ended && std::chrono::steady_clock::now() < until) {
        const bool say = std::chrono::steady_clock::now() - said > std::chrono::seconds(1);
        if (say) said = std::chrono::steady_clock::now();
        for (Rival& rival : rivals) {
            rival.driver->pump(std::chrono::milliseconds(2));
            rival.read_inbox();
            rival.drive(recording, clock.now_ms());
            if (say) rival.driver->send(ClientMessage{ClientMessage::Ping{game::race::clock::real_ms()}});
        }
    }
}

game::race::Replay recording_of(const ServedTrack& track, const std::string& name) {
    const std::string& bytes = track.file(name);
    auto replay = game::race::Replay::try_from_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!replay || !replay->finish || !replay->finish_tick)
        throw std::runtime_error(name + " is no finished recording");
    return *replay;
}

// The slot of the day whose track has the shortest races among those that
// fit three races, each at least `race_ms` of the clock long.
std::uint64_t quickest_slot(const game::race::circuit::Circuit& circuit, std::uint64_t race_ms) {
    std::uint64_t best = 13;
    std::uint64_t best_ms = UINT64_MAX;
    for (std::uint64_t slot = 13; slot < 61; ++slot) {
        const std::uint64_t author = server::rooms::author_ms_of(server::rooms::circuit_track(circuit, slot));
        if (game::race::modes::slot_plan(author).size() >= 3 &&
            game::race::modes::race_ms(author) >= race_ms && author < best_ms) {
            best = slot;
            best_ms = author;
        }
    }
    return best;
}

// How long of the clock a rounds race must last for the game to drive it on
// two busy cores: the gold recording after a refused restart (its time, the
// second before the restart and the hold after it), at 40 % of the room's
// pace. A frame runs at most 0.2 s of the room's time in ticks, so below 5
// frames a second the car falls behind the shared clock at any rate, to 40 %
// at 2 frames, the least seen drawn there (2 to 4 a second).
std::uint64_t race_ms_driven_at_two_frames(const game::race::Replay& gold) {
    const std::uint64_t drive_ms = gold.finish->units / 10 + 2000;
    return drive_ms * 5 / 2;
}

// Three races before its block ends, the game joins the rounds room beside
// four rivals who finish on test_loop's silver recording (18.08 s), slower
// than the gold one (15.33 s) that drives the game's car. A restart a second
// into the first race is refused and sends the car back to the start, from
// where its recording drives it again from its green light, after a 0.6 s
// hold, to a finish in 16.94 s to 17.74 s: it wins (a point for the finish,
// four for the drivers beaten, three for the win: 8). It wins the second
// from the start (8 more: 16); the third race is sat out and shown as not
// finished (16); then the next track warms up. The car passes every
// checkpoint in both races it drives.
TEST_F(ScenarioRun, RoundsRoom) {
    const auto circuit = game::race::circuit::neutral(DAY, game::race::circuit::tiers());
    const std::vector<ServedTrack> tracks = served_tracks(circuit);
    const std::uint64_t race_ms = race_ms_driven_at_two_frames(recording_of(tracks.front(), "gold.replay"));
    const std::uint64_t slot = quickest_slot(circuit, race_ms);
    const std::string track = server::rooms::circuit_track(circuit, slot);
    const auto plan = game::race::modes::slot_plan(server::rooms::author_ms_of(track));
    ASSERT_GE(plan.size(), 3u);
    ASSERT_GE(game::race::modes::race_ms(server::rooms::author_ms_of(track)), race_ms)
        << "no track of the day's circuit has races of " << race_ms << " ms";
    std::cout << "[scenario] rounds_room races on " << track << ", slot " << slot << ": races of "
              << game::race::modes::race_ms(server::rooms::author_ms_of(track)) << " ms of the clock\n";
    // The clock stands still in the results of the race before the third
    // from the end until the game has had time to join and show the track;
    // then 1.5 s of real time (6 s of the clock) pass before that third race
    // opens its grid, the first grid the game sees. A clock already moving
    // while the game starts would have it join a race sooner or later by how
    // quickly it came up, and a game that joins during a race stands on that
    // race's grid.
    const std::uint64_t grid_s = server::rooms::slot_start_s(DAY, slot) + plan[plan.size() - 3].grid / 1000;
    const ClockOf clock = [&](std::chrono::seconds lead) { return SharedClock{grid_s - 6, anchor_in(lead)}; };

    // The harness's runs: the gold recording of every track the room drives.
    const fs::path runs = fresh_results("rounds_room_runs");
    for (const ServedTrack& t : tracks) {
        fs::create_directories(runs / t.id);
        std::ofstream(runs / t.id / "gold.replay", std::ios::binary) << t.file("gold.replay");
    }
    const game::race::Replay slower = recording_of(tracks.front(), "silver.replay");
    ASSERT_GT(slower.finish->units, recording_of(tracks.front(), "gold.replay").finish->units);

    Played played{"rounds_room",
                  {},
                  {"--room", "rounds", "--room-runs", runs.string()},
                  passing("rounds_room",
                          {"Connected: .*", "NoDivergence: .*",
                           R"(Rounds: points after each race \[8, 16, 16\] \(wanted \[8, 16, 16\]\), .*)"})};
    played.start = StartSettings::low_tier;
    const std::string output =
        play_in_room(played, clock, std::chrono::seconds(30), tracks,
                     [&](std::uint16_t port, const SharedClock& shared, const std::atomic<bool>& ended) {
                         race_rivals(port, ended, shared.clock(), slower);
                     });
    EXPECT_NE(output.find("room walk: step 10 (Await(Warmup)) done"), std::string::npos) << output;
}

}  // namespace
}  // namespace scenario_runs
