// The executable as an operator meets it: a stop right after a burst of
// improved times leaves every one of them on disk, a kill at any moment
// leaves a whole ladder file, and a secret file that cannot be read as text
// stops the start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "server/ladder/ladder.hpp"
#include "server/tests/support/load_driver.hpp"
#include "server/tests/support/server_process.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::race::RaceTime;
using Times = std::map<std::string, RaceTime>;
using Claims = std::vector<std::pair<std::string, RaceTime>>;  // who claimed which time, in order

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// velarkin-server started with the arguments, its log in a file and its
// ladders under `config`.
ServerProcess start_server(const std::vector<std::string>& args, const std::filesystem::path& config,
                           const std::filesystem::path& log) {
    return ServerProcess(args, log, game_folder(), {{"RACING_CONFIG_DIR", config.string()}});
}

// The improvements the log shows, in order: who claimed which time. Every
// claim in these tests is taken on trust and improves its driver's best.
Claims claims_in(const std::string& log) {
    static const std::regex claim("'(Load[0-9]+)' claims run [0-9]+ finished in \\S+ on race tick ([0-9]+)");
    Claims out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), claim); it != std::sregex_iterator(); ++it) {
        out.emplace_back((*it)[1].str(), RaceTime{std::stoull((*it)[2].str()) * RaceTime::units_per_tick});
    }
    return out;
}

// A ladder folder of the test's own, seeded with a time far faster than any
// claim, so that every claim is taken on trust.
struct SeededLadder {
    explicit SeededLadder(const std::string& what) {
        base = std::filesystem::temp_directory_path() / fmt::format("velarkin-{}-{}", what, ::getpid());
        std::filesystem::remove_all(base);
        const auto track = shared_test_track();
        std::string name = track->name + "_";
        for (std::size_t i = 0; i < 6; ++i) name += fmt::format("{:02x}", track->drive_hash[i]);
        file = base / "ladder" / (name + ".json");
        std::filesystem::create_directories(file.parent_path());
        server::ladder::Ladder seeded;
        seeded.record("Seed", RaceTime{100});
        std::ofstream(file) << server::ladder::ladder_text(seeded);
    }
    ~SeededLadder() {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    std::optional<Times> times() const {
        auto parsed = server::ladder::parse_ladder(read_text(file), file.string());
        if (!parsed.ladder) return std::nullopt;
        return parsed.ladder->best;
    }

    std::filesystem::path base;
    std::filesystem::path file;
};

// A sanitized server (several times slower) does not carry 200 drivers at
// the client's pace on a busy machine: it gets a burst of 50.
constexpr std::uint32_t BURST = load::at_scale(200u, 50u);

std::vector<std::string> server_args() {
    return {"--port", "0", "--bind", "127.0.0.1", "--map", TEST_MAP_KEY, "--exit-after", "300"};
}

// The claims of a log that grows, read as it grows: each look reads what was
// written since the last and matches its whole lines, where matching the
// whole log again every few milliseconds kept a core busy (under the
// sanitizers the regular expression over the log cost more than the server
// and its fifty drivers together). A claim is one line, so whole lines hold
// whole claims.
class ClaimsSoFar {
public:
    explicit ClaimsSoFar(std::filesystem::path log) : log_(std::move(log)) {}

    const Claims& read() {
        std::ifstream in(log_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(lines_end_));
        std::string fresh{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t last_line = fresh.rfind('\n');
        if (last_line == std::string::npos) return claims_;
        fresh.resize(last_line + 1);
        lines_end_ += fresh.size();
        for (auto& claim : claims_in(fresh)) claims_.push_back(std::move(claim));
        return claims_;
    }

private:
    std::filesystem::path log_;
    std::size_t lines_end_ = 0;  // the bytes of whole lines read so far
    Claims claims_;
};

// Waits until the claims the log shows are `enough`; it fails when the
// server showed no sign of life (a log line, processor time) for NO_PROGRESS.
// The claims alone are too seldom a sign: the drivers claim every 1.5 s of
// their own time, and a starved machine stretched that past the stall while
// the server was still at work.
bool wait_for_claims(const ServerProcess& server, const std::filesystem::path& log,
                     const std::function<bool(const Claims&)>& enough) {
    ClaimsSoFar claims(log);
    return wait_on_progress([&] { return enough(claims.read()); }, [&] { return server.progress(); },
                            NO_PROGRESS, [] { std::this_thread::sleep_for(5ms); });
}

TEST(ServerStop, SigtermRightAfterABurstOfTwoHundredImprovementsLeavesEveryTimeOnDisk) {
    const SeededLadder ladder("stop-ladder");
    const auto log_file = ladder.base / "server.log";
    ServerProcess server = start_server(server_args(), ladder.base, log_file);
    ASSERT_TRUE(server.started());
    const auto port = server.port();
    ASSERT_TRUE(port.has_value()) << server.log();

    load::Fleet fleet(*port);
    fleet.run_ticks = 300;  // every driver claims each 1.5 s, all in the same instant
    load::DriverThreads drivers(fleet, BURST, 4);
    ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
    fleet.drive();
    // Every driver's second claim improves its first: a burst of BURST
    // improvements, the last of which lands just before the stop.
    ASSERT_TRUE(wait_for_claims(server, log_file, [](const Claims& claims) {
        std::map<std::string, int> per_driver;
        for (const auto& claim : claims) ++per_driver[claim.first];
        return per_driver.size() == BURST &&
               std::all_of(per_driver.begin(), per_driver.end(), [](const auto& d) { return d.second >= 2; });
    })) << claims_in(server.log()).size();
    server.signal(SIGTERM);
    const int status = server.wait();
    drivers.stop();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Times expected{{"Seed", RaceTime{100}}};
    for (const auto& [driver, time] : claims_in(read_text(log_file))) {
        auto [at, added] = expected.try_emplace(driver, time);
        if (!added && time < at->second) at->second = time;
    }
    EXPECT_EQ(expected.size(), BURST + 1);
    EXPECT_EQ(ladder.times(), expected);
    EXPECT_EQ(read_text(log_file).find("could not be written"), std::string::npos);
}

TEST(ServerStop, AKillDuringBurstsAlwaysLeavesAWholeLadderOfTheImprovementsSoFar) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const SeededLadder ladder("kill-ladder");
        const auto log_file = ladder.base / "server.log";
        ServerProcess server = start_server(server_args(), ladder.base, log_file);
        ASSERT_TRUE(server.started());
        const auto port = server.port();
        ASSERT_TRUE(port.has_value()) << server.log();
        load::Fleet fleet(*port);
        fleet.run_ticks = 300;
        load::DriverThreads drivers(fleet, 50, 2);
        ASSERT_TRUE(drivers.wait_until_warm(NO_PROGRESS));
        fleet.drive();
        // Somewhere in the first two bursts, a few milliseconds after a claim.
        const std::size_t after = std::uniform_int_distribution<std::size_t>(1, 100)(random);
        ASSERT_TRUE(
            wait_for_claims(server, log_file, [&](const Claims& claims) { return claims.size() >= after; }));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution(0, 20'000)(random)));
        server.signal(SIGKILL);
        server.wait();
        drivers.stop();

        const auto on_disk = ladder.times();
        ASSERT_TRUE(on_disk.has_value()) << read_text(ladder.file);
        // The file is the ladder as it stood after some prefix of the claims.
        Times state{{"Seed", RaceTime{100}}};
        bool found = state == *on_disk;
        for (const auto& [driver, time] : claims_in(read_text(log_file))) {
            if (found) break;
            auto [at, added] = state.try_emplace(driver, time);
            if (!added && time < at->second) at->second = time;
            found = state == *on_disk;
        }
        EXPECT_TRUE(found) << read_text(ladder.file);
    }
}

TEST(ServerStop, ASecretFileThatIsNoTextOrAFolderStopsTheStart) {
    const SeededLadder ladder("secret");
    const auto not_text = ladder.base / "not_text";
    std::ofstream(not_text, std::ios::binary) << std::string(40, 's') << "\xff\xfe" << std::string(8, 's');
    const auto folder = ladder.base / "folder";
    std::filesystem::create_directories(folder);
    struct Case {
        std::filesystem::path secret;
        std::string reason;
    };
    const Case cases[] = {{not_text, "it is not UTF-8 text"}, {folder, "Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secret.string());
        auto args = server_args();
        for (const std::string& a :
             {std::string("--records-url"), std::string("http://127.0.0.1:9"), std::string("--secret-file"),
              c.secret.string(), std::string("--public-addr"), std::string("a:1")})
            args.push_back(a);
        const auto log_file = ladder.base / "secret.log";
        ServerProcess server = start_server(args, ladder.base, log_file);
        ASSERT_TRUE(server.started());
        const int status = server.wait();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string text = read_text(log_file);
        EXPECT_NE(text.find(fmt::format("cannot read the server secret {}: {}", c.secret.string(), c.reason)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("on port"), std::string::npos);
    }
}

}  // namespace
