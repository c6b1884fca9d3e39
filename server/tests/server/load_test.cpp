// The server under load, garbage and failing services, at a scale a CI run
// affords: many drivers on loopback that keep the client's rules, and what
// must hold meanwhile. No driver that keeps acknowledging and sending at its
// rate is removed, the server never stops, and no relayed input is lost.
// Every scenario has a fixed count (reduced under the sanitizers, see
// `at_scale`); every wait gives up when nothing has moved for its stated time
// (NO_PROGRESS, 30 s: five times the server's 6 s of resends, so that a busy
// two-core sanitizer run that holds a thread for seconds is not mistaken for
// a stuck server), never on a total deadline that a slow machine could
// overrun. Nothing leaves loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "game/wire/net_sim/net_sim_profile.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/version.hpp"
#include "server/ladder/ladder.hpp"
#include "server/tests/support/load_driver.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace server::testing::load;
using namespace std::chrono_literals;

constexpr std::uint32_t ONE_LONG_RUN = 1'000'000;  // ticks: no run ends while a test drives

// The scenarios keep the client's pace (20 Inputs a second, answers within
// the server's 6 s of resends) with dozens of drivers: under the thread
// sanitizer, which slows every thread several times over, no driver keeps
// it, so they are left to the other builds.
#if defined(__SANITIZE_THREAD__)
#define VELARKIN_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELARKIN_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifdef VELARKIN_UNDER_THREAD_SANITIZER
#define SKIP_WHERE_NO_DRIVER_KEEPS_PACE() \
    GTEST_SKIP() << "no driver keeps the client's pace under the thread sanitizer"
#else
#define SKIP_WHERE_NO_DRIVER_KEEPS_PACE() (void)0
#endif

// Lines that say a load driver was removed, for whatever reason.
std::vector<std::string> removals_of(const LogCapture& log, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
        if (line.find(fmt::format("'{}", prefix)) != std::string::npos &&
            line.find("' left Room") != std::string::npos)
            out.push_back(line);
    }
    return out;
}

// Lines that begin with the text.
std::size_t lines_starting(const LogCapture& log, std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.starts_with(text) ? 1 : 0;
    return n;
}

// Every followed driver's run, held whole by every follower.
void expect_every_followed_tick(const DriverThreads& drivers, std::size_t follows) {
    for (const auto& d : drivers.drivers()) {
        SCOPED_TRACE(d->name());
        EXPECT_EQ(d->follows().size(), follows);
        const auto runs = d->held_runs();
        EXPECT_FALSE(runs.empty());
        for (const HeldRun& r : runs) {
            EXPECT_GT(r.expected, 0u) << "#" << r.player << " run " << r.run;
            EXPECT_EQ(r.held, r.expected) << "#" << r.player << " run " << r.run;
        }
    }
}

// Pings from an address that never connected, every 200 ms, until a Pong
// comes (answers to strangers are capped per second, so the first pings may
// go unanswered); whether one came before NO_PROGRESS passed without one.
bool stranger_ping_answered(std::uint16_t port) {
    TestDriver asker;
    asker.aim(game::wire::SocketAddress::v4({127, 0, 0, 1}, port));
    const auto answered = [&] {
        return asker.find<ServerMessage::Pong>([](const auto& p) { return p.sent_ms == 77; }) != nullptr;
    };
    return wait_for_answer(answered, NO_PROGRESS, [&] {
        asker.send(ClientMessage{ClientMessage::Ping{77}});
        asker.pump(200ms);
    });
}

// The drivers' waits go on while anything moves and give up once nothing has
// for the stated time: a server that stops answering at any stage must still
// fail the wait, within that time of its last answer rather than at some
// total deadline.
TEST(ServerLoad, EveryWaitGivesUpOnceTheServerStopsAnswering) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    constexpr auto STALL = 2s;
    struct Case {
        const char* name;
        bool stop_before_joining;  // else once the drivers are warm and driving
        std::function<bool(DriverThreads&)> wait;
    };
    const Case cases[] = {
        {"warm", true, [&](DriverThreads& d) { return d.wait_until_warm(STALL); }},
        {"rejected", true, [&](DriverThreads& d) { return d.wait_until_rejected(STALL); }},
        {"settled", false, [&](DriverThreads& d) { return d.wait_until_settled(STALL); }},
    };
    // A stopped server's port is free for any other test's server to bind,
    // which would then answer the drivers: a silent socket holds it for the
    // case. Should another server take it first, the case starts again on a
    // server of its own (a few times at most).
    const auto stop_and_hold = [](TestServer& server) {
        const std::uint16_t port = server.port();
        server.stop();
        return game::wire::NetworkSocket::bind(fmt::format("127.0.0.1:{}", port));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 1;; ++attempt) {
            TestServer server;
            Fleet fleet(server.port());
            fleet.run_ticks = ONE_LONG_RUN;
            std::optional<game::wire::NetworkSocket> held;
            const auto hold = [&] {
                auto socket = stop_and_hold(server);
                if (socket) held.emplace(std::move(*socket));
                return held.has_value();
            };
            if (c.stop_before_joining && !hold()) {
                ASSERT_LT(attempt, 3) << "another server kept taking the stopped server's port";
                continue;
            }
            DriverThreads drivers(fleet, 4, 1);
            if (!c.stop_before_joining) {
                ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
                fleet.drive();
                std::this_thread::sleep_for(500ms);
                // The drivers keep driving into silence.
                if (!hold()) {
                    drivers.stop();
                    ASSERT_LT(attempt, 3) << "another server kept taking the stopped server's port";
                    continue;
                }
            }
            const Instant stopped = Clock::now();
            EXPECT_FALSE(c.wait(drivers));
            const auto waited = Clock::now() - stopped;
            EXPECT_GE(waited, STALL);
            // Far below the hang guard: the wait ended on the stall, whatever
            // the machine's load added to it.
            EXPECT_LT(waited, DriverThreads::HANG_GUARD / 4);
            drivers.stop();
            break;
        }
    }
}

TEST(ServerLoad, FortyDriversInOneRoomHoldEveryFollowedTickInOrder) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    // Twenty under the sanitizers: still more than the twelve each driver
    // follows, so every follow list is full and every driver is followed.
    const std::uint32_t DRIVERS = at_scale(40u, 20u);
    const Instant test_start = Clock::now();
    LogCapture log;
    TestServer server;
    Fleet fleet(server.port());
    fleet.run_ticks = ONE_LONG_RUN;
    DriverThreads drivers(fleet, DRIVERS, 4);
    ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
    EXPECT_EQ(log.count("into RoomKey { kind: TimeAttack, copy: 0 }"), DRIVERS);

    fleet.drive();
    std::this_thread::sleep_for(5s);
    fleet.freeze();
    ASSERT_TRUE(drivers.wait_until_settled(NO_PROGRESS));
    drivers.stop();

    expect_every_followed_tick(drivers, 12);
    const DriverTally tally = drivers.tally();
    EXPECT_EQ(tally.relay_mismatches, 0u);
    EXPECT_EQ(tally.undecodable, 0u);
    // About 1000 ticks of each of 12 followed drivers for each driver at the
    // client's pace; a loaded sanitizer run drives fewer, and every tick that
    // was driven must have arrived (checked above), so this asks only that
    // they drove.
    EXPECT_GE(tally.relayed_ticks, DRIVERS * 12u * 100u);
    EXPECT_EQ(tally.over_limit, 0u);
    EXPECT_LE(tally.largest_plain, DATAGRAM_LIMIT);
    EXPECT_TRUE(tally.left.empty());
    EXPECT_TRUE(removals_of(log, "Load").empty());

    server.stop();
    // Every turn's work was kept, and it fits the time the test took (a
    // loaded sanitizer run may make few, long turns).
    const auto& work = server.stats().work;
    EXPECT_GT(work.count(), 0u);
    EXPECT_LE(work.total(), Clock::now() - test_start);
    EXPECT_LE(work.percentile(0.5), work.percentile(0.99));
    EXPECT_LE(work.percentile(0.99), work.max());
}

// Holds the server's loop still (its log line is written on the loop's
// thread) when a line holds the text.
struct StallOn {
    explicit StallOn(std::string text_, std::chrono::milliseconds span_)
        : text(std::move(text_)), span(span_) {
        common::log::set_test_sink(&StallOn::sink, this);
    }
    ~StallOn() { common::log::set_test_sink(nullptr, nullptr); }
    static void sink(std::string_view, common::log::Level, std::string_view message, void* user) {
        auto* self = static_cast<StallOn*>(user);
        if (message.find(self->text) == std::string_view::npos) return;
        self->stalled = true;
        std::this_thread::sleep_for(self->span);
        self->stalled = false;
    }
    std::string text;
    std::chrono::milliseconds span;
    std::atomic<bool> stalled{false};
};

TEST(ServerLoad, DatagramsThatCameWhileATurnWasHeldUpAreAllReadAfterIt) {
    std::ifstream rmem("/proc/sys/net/core/rmem_max");
    std::size_t rmem_max = 0;
    rmem >> rmem_max;
    if (rmem_max < (2u << 20))
        GTEST_SKIP() << "the system grants no socket buffer above " << rmem_max << " bytes";
    TestServer server;
    TestDriver ana, stall;
    ASSERT_TRUE(ana.connect(server.port(), "Ana").has_value());
    ana.send_reliable(ClientMessage{ClientMessage::TrackLoaded{shared_test_track()->drive_hash}});
    ASSERT_TRUE(ana.wait_for<ServerMessage::Ack>());  // the server took the report: Ana is playing
    StallOn hold("'Stall' connected from", 600ms);
    stall.aim(ana.server());
    ClientMessage::Connect hello;
    hello.name = "Stall";
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    stall.send(ClientMessage{hello});
    // The loop reading one datagram and writing its line is the only
    // progress here.
    ASSERT_TRUE(wait_for_answer([&] { return hold.stalled.load(); }, NO_PROGRESS,
                                [] { std::this_thread::sleep_for(1ms); }));
    // 600 messages of 10 ticks while the loop stands: more than a default
    // socket buffer of 208 KiB holds.
    constexpr std::uint32_t MESSAGES = 600;
    for (std::uint32_t m = 0; m < MESSAGES; ++m) ana.send(inputs_message(1, m * 10, 10));
    EXPECT_TRUE(hold.stalled);  // all of it went out while the loop stood
    // Each InputsReceived that comes is progress.
    EXPECT_TRUE(ana.pump_until([&] { return ana.held && ana.held->held == MESSAGES * 10; }))
        << (ana.held ? ana.held->held : 0);
}

TEST(ServerLoad, AFloodOfEveryKindOfGarbageLeavesTheRelayAndThePingsFlowing) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    LogCapture log;
    TestServer server;
    Fleet fleet(server.port());
    fleet.run_ticks = ONE_LONG_RUN;
    DriverThreads drivers(fleet, 10, 2);
    ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
    fleet.drive();

    // What each kind makes the server say: a capped warning, or nothing.
    struct Row {
        FloodKind kind;
        std::string line;  // the warning's template; empty: silently ignored
    };
    const Row rows[] = {
        {FloodKind::random_bytes, "undecodable datagram from {}: {}"},
        {FloodKind::under_four_bytes, "undecodable datagram from {}: {}"},
        {FloodKind::huge_size_prefix, "undecodable datagram from {}: {}"},
        {FloodKind::zero_match_offset, "undecodable datagram from {}: {}"},
        {FloodKind::nested_reliables, "unparseable message from {}: {}"},
        {FloodKind::frames_past_caps, "unparseable message from {}: {}"},
        {FloodKind::strangers_messages, ""},
        {FloodKind::control_characters, "rejecting {}: {}"},
    };
    // Under the sanitizers 8000 at 2000 a second: still a thousand of each
    // kind, fifty times the 20 lines a window lets through, so the cap and
    // its count of the lines left out are put to work as at full scale.
    const std::uint64_t DATAGRAMS = at_scale<std::uint64_t>(20'000, 8'000);
    const std::uint64_t PER_SECOND = at_scale<std::uint64_t>(5'000, 2'000);
    const FloodTally flooded =
        flood(server.port(), DATAGRAMS, 8, std::vector<FloodKind>(FLOOD_KINDS.begin(), FLOOD_KINDS.end()),
              PER_SECOND, 11);
    EXPECT_EQ(flooded.sent, DATAGRAMS);
    EXPECT_TRUE(stranger_ping_answered(server.port()));

    fleet.freeze();
    ASSERT_TRUE(drivers.wait_until_settled(NO_PROGRESS));
    // The lines left out are counted once each window of 10 s ends.
    for (const Row& row : rows) {
        SCOPED_TRACE(flood_kind_name(row.kind));
        if (row.line.empty()) continue;
        const std::string prefix = row.line.substr(0, row.line.find("{}"));
        // At most 20 lines a window. A window's count of the lines it left
        // out closes it, so no run of lines between two counts is longer.
        // (The server may still be reading the flood after the sender is
        // done, so the flood's own length tells nothing of the windows.)
        const std::string closed = fmt::format("more lines like '{}' were left out", row.line);
        std::size_t run = 0, longest = 0;
        for (const auto& line : log.lines()) {
            if (line.find(closed) != std::string::npos) run = 0;
            if (line.starts_with(prefix)) longest = std::max(longest, ++run);
        }
        EXPECT_LE(longest, 20u);
        EXPECT_GE(lines_starting(log, prefix), 1u);
        // Written when the window ends, up to 10 s on, with the log quiet
        // meanwhile: well within NO_PROGRESS.
        EXPECT_TRUE(log.wait_for(fmt::format("more lines like '{}' were left out", row.line)));
    }
    // A name and a car with ESC and a line break: escaped where the log shows them.
    EXPECT_TRUE(log.has("unknown car 'gt_v10\\u{1b}[31m\\nforged line'"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    drivers.stop();

    expect_every_followed_tick(drivers, 9);
    const DriverTally tally = drivers.tally();
    EXPECT_EQ(tally.relay_mismatches, 0u);
    EXPECT_GT(tally.pongs, 10u);
    EXPECT_TRUE(tally.left.empty());
    EXPECT_TRUE(removals_of(log, "Load").empty());
    EXPECT_EQ(server.port() != 0, true);
}

TEST(ServerLoad, AConnectStormFillsTheServerAndItsSilentSocketsLeaveWhileTheDriversStay) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    LogCapture log;
    // Under the sanitizers a server of 64 places and a crowd of 100: the
    // server still fills, turns the rest away and gives up every silent one,
    // with a third of the work.
    const std::size_t PLACES = at_scale<std::size_t>(256, 64);
    const std::size_t CROWD = at_scale<std::size_t>(300, 100);
    constexpr std::size_t DRIVERS = 10;
    auto config = TestServer::default_config();
    config.max_clients = static_cast<std::uint32_t>(PLACES);
    TestServer server(config);
    Fleet fleet(server.port());
    fleet.run_ticks = ONE_LONG_RUN;
    DriverThreads drivers(fleet, DRIVERS, 2);
    ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
    fleet.drive();

    SilentCrowd crowd(server.port(), static_cast<std::uint32_t>(CROWD));
    // In waves the server keeps up with: each admission tells the whole
    // room, so a burst of hundreds at once (or a slow build's server)
    // overflows the socket's buffer before the server has read it. A
    // Connect lost that way is said again 2 s on.
    const Instant storm_start = Clock::now();
    ASSERT_TRUE(crowd.connect_in_waves(10, 2s));
    const auto storm_took = Clock::now() - storm_start;
    const std::size_t full = crowd.rejected["the server is full"];
    EXPECT_EQ(crowd.accepted + full, CROWD);
    EXPECT_EQ(crowd.rejected.size(), 1u);
    EXPECT_GE(crowd.accepted, PLACES - DRIVERS);
    // Unless the storm took so long that the first silent sockets were
    // already given up (and their places taken), the places are the limit.
    if (storm_took < 5s) {
        EXPECT_EQ(crowd.accepted, PLACES - DRIVERS);
        EXPECT_EQ(full, CROWD - (PLACES - DRIVERS));
    }

    // They never acknowledge: each is given up after its first reliable
    // message has gone out 30 times, about 6 s on; each one that leaves is
    // progress.
    EXPECT_TRUE(wait_on_progress([&] { return log.count("left Room") >= crowd.accepted; },
                                 [&] { return log.count("left Room"); }, NO_PROGRESS,
                                 [&] { crowd.drain(100ms); }));
    EXPECT_EQ(log.count("unreachable (reliable message never acknowledged)"), crowd.accepted);
    // What a silent socket was sent is bounded by what it sent.
    EXPECT_LE(crowd.bytes_received, 3 * crowd.bytes_sent);

    fleet.freeze();
    ASSERT_TRUE(drivers.wait_until_settled(NO_PROGRESS));
    drivers.stop();
    EXPECT_TRUE(removals_of(log, "Load").empty());
    EXPECT_EQ(drivers.admitted(), 10u);
    EXPECT_EQ(drivers.tally().relay_mismatches, 0u);
}

TEST(ServerLoad, ABadNetworkBothWaysLosesNoDriverNoInputAndNoReliableMessage) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    LogCapture log;
    auto config = TestServer::default_config();
    config.net_sim = "bad";
    config.net_sim_seed = 5;
    TestServer server(config);
    Fleet fleet(server.port());
    fleet.run_ticks = ONE_LONG_RUN;
    fleet.net_sim = game::wire::net_sim::NetSimProfile::resolve_overrides("bad", std::nullopt, std::nullopt);
    fleet.net_sim_seed = 9;
    // Fourteen under the sanitizers: still more than the twelve each driver
    // follows, with every loss and resend of the bad network.
    DriverThreads drivers(fleet, at_scale(20u, 14u), 2);
    // A burst the bad network loses can hold every driver's next message
    // back for another round of the server's resends: these waits allow
    // twice NO_PROGRESS.
    ASSERT_TRUE(drivers.wait_until_warm(2 * NO_PROGRESS));
    fleet.drive();
    std::this_thread::sleep_for(20s);
    fleet.freeze();
    ASSERT_TRUE(drivers.wait_until_settled(2 * NO_PROGRESS));
    drivers.stop();

    expect_every_followed_tick(drivers, 12);
    const DriverTally tally = drivers.tally();
    EXPECT_EQ(tally.relay_mismatches, 0u);
    EXPECT_GT(tally.relay_gaps, 0u);  // the network did lose relays, and they were asked for again
    EXPECT_GT(tally.reliable_repeats, 0u);
    EXPECT_EQ(tally.reliable_gaps, 0u);
    EXPECT_TRUE(tally.left.empty());
    EXPECT_TRUE(removals_of(log, "Load").empty());
}

// An official server whose records service is a stand-in on loopback.
struct OfficialServer {
    explicit OfficialServer(RecordsService& service) {
        secret = std::filesystem::temp_directory_path() / fmt::format("velarkin-load-secret-{}", ::getpid());
        std::ofstream(secret) << service.secret();
        auto config = TestServer::default_config();
        config.records_url = service.url();
        config.secret_file = secret;
        config.public_addr = "127.0.0.1:27030";
        server.emplace(config);
    }
    ~OfficialServer() {
        server.reset();
        std::filesystem::remove(secret);
    }
    std::filesystem::path secret;
    std::optional<TestServer> server;
};

TEST(ServerLoad, AHangingRecordsServiceHoldsSixteenTicketsAndItsGarbageIsTurnedAwayClearly) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    LogCapture log;
    RecordsService service;
    service.set("POST /api/game/ticket/redeem", ServiceReply{200, "", ServiceReply::Kind::hang});
    OfficialServer official(service);
    const std::uint16_t port = official.server->port();
    Fleet fleet(port);
    fleet.official = true;
    DriverThreads drivers(fleet, 20, 2);

    // Each of these waits sees every log line as progress; the quiet span
    // between them is the ticket calls' 10 s, well within NO_PROGRESS.
    const auto lines_written = [&] { return log.size(); };
    const auto look_again = [] { std::this_thread::sleep_for(50ms); };
    ASSERT_TRUE(log.wait_for("16 tickets are being redeemed already, "));
    const Instant parked = Clock::now();
    // Every address of the four that found no room heard the warning.
    std::set<std::string> waiting;
    const auto four_waiting = [&] {
        static const std::regex line(
            "16 tickets are being redeemed already, (\\S+) waits for its game to say Connect again");
        for (const auto& l : log.lines()) {
            std::smatch m;
            if (std::regex_search(l, m, line)) waiting.insert(m[1]);
        }
        return waiting.size() >= 4;
    };
    wait_on_progress(four_waiting, lines_written, NO_PROGRESS, look_again);
    EXPECT_EQ(waiting.size(), 4u);
    EXPECT_EQ(log.count("redeeming its sign-in ticket"), 16u);
    EXPECT_TRUE(stranger_ping_answered(port));

    // The ticket calls give up after their 10 s: the sixteen are turned away.
    const std::string unreachable = "the room cannot reach the account service, try again in a moment";
    const auto turned_away = [&](std::size_t n) {
        return [&, n] { return log.count(fmt::format(": {}", unreachable)) >= n; };
    };
    wait_on_progress(turned_away(16), lines_written, NO_PROGRESS, look_again);
    EXPECT_GE(Clock::now() - parked, 5s);
    EXPECT_GE(log.count(fmt::format(": {}", unreachable)), 16u);
    service.release();  // the four waiting ones hear the same at once
    wait_on_progress(turned_away(20), lines_written, NO_PROGRESS, look_again);
    // The server's log line goes out with the rejection; the driver reads it
    // on its next turn, which a busy machine can hold back.
    EXPECT_TRUE(drivers.wait_until_rejected(NO_PROGRESS));
    drivers.stop();
    for (const auto& d : drivers.drivers())
        EXPECT_EQ(d->rejected().value_or("(none)"), unreachable) << d->name();

    // Each garbage answer: a clear rejection, in a datagram within the limit.
    std::string random_body(4000, ' ');
    std::mt19937 random(3);
    for (char& c : random_body) c = static_cast<char>(random());
    struct Case {
        std::string what;
        ServiceReply reply;
        std::string reason;
    };
    const Case cases[] = {
        {"random bytes", {200, random_body}, unreachable},
        {"a 5 MiB body", {200, std::string(5 << 20, '{')}, unreachable},
        {"a 403 of 100 KB",
         {403, std::string(100'000, 'x')},
         "the sign-in ticket was refused: " + std::string(200, 'x')},
        {"a dropped connection", {200, R"({"username":"An)", ServiceReply::Kind::drop}, unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.set("POST /api/game/ticket/redeem", c.reply);
        TestDriver driver;
        ConnectOptions options;
        options.ticket = "t-" + c.what;
        // The server answers once the call has ended, up to the call's 10 s
        // on: within NO_PROGRESS.
        const auto answer = driver.connect(port, "Ana", options);
        ASSERT_TRUE(answer.has_value());
        const auto* rejected = std::get_if<ServerMessage::ConnectRejected>(&answer->value);
        ASSERT_NE(rejected, nullptr);
        EXPECT_EQ(rejected->reason, c.reason);
        EXPECT_LE(driver.largest_datagram, DATAGRAM_LIMIT);
    }
}

// The ladder of test_loop lies in a folder of the test's own; a seeded time
// far faster than any claim keeps every claim off the re-drive.
struct LadderFolder {
    LadderFolder() {
        base = std::filesystem::temp_directory_path() / fmt::format("velarkin-load-ladder-{}", ::getpid());
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        if (const char* old = std::getenv("RACING_CONFIG_DIR")) previous = old;
        ::setenv("RACING_CONFIG_DIR", base.c_str(), 1);
        const auto track = shared_test_track();
        hash = track->drive_hash;
        file = server::ladder::Ladder::path(track->name, hash).value();
        server::ladder::Ladder seeded;
        seeded.record("Seed", game::race::RaceTime{100});
        std::ofstream(file) << server::ladder::ladder_text(seeded);
    }
    ~LadderFolder() {
        if (previous) {
            ::setenv("RACING_CONFIG_DIR", previous->c_str(), 1);
        } else {
            ::unsetenv("RACING_CONFIG_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove(base, ignored);
        std::filesystem::remove_all(base, ignored);
    }
    // The file's times, or none while it cannot be read.
    std::optional<std::map<std::string, game::race::RaceTime>> times() const {
        std::ifstream in(file);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = server::ladder::parse_ladder(text.str(), file.string());
        if (!parsed.ladder) return std::nullopt;
        return parsed.ladder->best;
    }

    std::filesystem::path base;
    std::filesystem::path file;
    game::wire::messages::TrackHash hash{};
    std::optional<std::string> previous;
};

TEST(ServerLoad, AnUnwritableLadderLeavesClaimsInTheirRoomAndIsWrittenWholeOnceItCanBe) {
    SKIP_WHERE_NO_DRIVER_KEEPS_PACE();
    LadderFolder ladder;
    std::atomic<int> failing_step{-1};
    common::set_atomic_write_fault(
        [&](common::AtomicWriteStep step) { return failing_step.load() == static_cast<int>(step); });
    LogCapture log;
    std::optional<TestServer> server(std::in_place);
    Fleet fleet(server->port());
    fleet.run_ticks = 300;  // a claim every 1.5 s, each a tick faster than the last
    DriverThreads drivers(fleet, 1, 1);
    ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
    fleet.drive();

    using Step = common::AtomicWriteStep;
    const std::filesystem::path folder = ladder.file.parent_path();
    struct Way {
        std::string what;
        std::string logged;
        std::function<void()> stop_writes;
        std::function<void()> allow_writes;
    };
    const auto fault_at = [&](Step step) {
        return Way{fmt::format("a fault at step {}", static_cast<int>(step)),
                   "cannot write ladder " + ladder.file.string() + ": ",
                   [&, step] { failing_step = static_cast<int>(step); }, [&] { failing_step = -1; }};
    };
    const Way ways[] = {
        {"the file's name taken by a folder", "cannot write ladder " + ladder.file.string() + ": ",
         [&] {
             std::filesystem::remove(ladder.file);
             std::filesystem::create_directory(ladder.file);
         },
         [&] { std::filesystem::remove(ladder.file); }},
        {"a base that is a plain file", fmt::format("cannot create {}: ", folder.string()),
         [&] {
             std::filesystem::remove_all(ladder.base);
             std::ofstream(ladder.base) << "not a folder";
         },
         [&] { std::filesystem::remove(ladder.base); }},
        fault_at(Step::open),
        fault_at(Step::write),
        fault_at(Step::sync),
        fault_at(Step::rename),
    };
    const std::regex claim_line("#(\\d+) 'Load0' claims run (\\d+) finished in");
    // The driver claims every 1.5 s of its own time, and each claim is a
    // write: a wait below goes on while claims come, and gives up when none
    // has for NO_PROGRESS, or when four have come (each a chance to do what
    // it waits for) without it, so a server that keeps taking claims but
    // never writes still fails.
    const auto claims = [&] { return log.count("' claims run "); };
    const auto within_four_claims = [&](const std::function<bool()>& done) {
        const std::size_t from = claims();
        wait_on_progress([&] { return done() || claims() >= from + 4; }, claims, NO_PROGRESS,
                         [] { std::this_thread::sleep_for(20ms); });
        return done();
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const std::size_t failures = log.count(way.logged);
        way.stop_writes();
        ASSERT_TRUE(within_four_claims([&] { return log.count(way.logged) > failures; }));
        // The claim whose write failed reached the room and its standings.
        std::uint32_t player = 0, run = 0;
        for (const auto& line : log.lines()) {
            std::smatch m;
            if (std::regex_search(line, m, claim_line)) {
                player = static_cast<std::uint32_t>(std::stoul(m[1]));
                run = static_cast<std::uint32_t>(std::stoul(m[2]));
            }
        }
        ASSERT_NE(run, 0u);
        const auto claimed = game::race::RaceTime{std::uint64_t{claimed_finish_tick(fleet.run_ticks, run)} *
                                                  game::race::RaceTime::units_per_tick};
        const bool told = within_four_claims([&] {
            bool both = false;
            drivers.with(0, [&](const LoadDriver& d) {
                const bool finished = std::find(d.finishes.begin(), d.finishes.end(),
                                                std::pair{player, run}) != d.finishes.end();
                const bool standing =
                    d.standings &&
                    std::any_of(d.standings->rows.begin(), d.standings->rows.end(),
                                [&](const auto& row) { return row.name == "Load0" && row.time == claimed; });
                both = finished && standing;
            });
            return both;
        });
        EXPECT_TRUE(told) << "run " << run;

        // Writable again: the next improvement writes every kept time.
        way.allow_writes();
        std::optional<std::map<std::string, game::race::RaceTime>> times;
        within_four_claims([&] {
            times = ladder.times();
            return times && times->contains("Load0") && times->at("Load0") < claimed;
        });
        ASSERT_TRUE(times.has_value());
        EXPECT_EQ(times->at("Seed"), game::race::RaceTime{100});
        ASSERT_TRUE(times->contains("Load0"));
        EXPECT_LT(times->at("Load0"), claimed);
    }
    drivers.stop();
    EXPECT_TRUE(removals_of(log, "Load").empty());
    server.reset();  // the server has stopped: nothing writes any more
    common::set_atomic_write_fault(nullptr);
}

}  // namespace
