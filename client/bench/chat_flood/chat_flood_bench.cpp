// What a hostile room server's chat costs the game itself: the game, as a
// player starts it on a private Xvfb, drives the lap scenario in a room of a
// velarkin-server of its own, both on loopback, through a go-between that
// passes every datagram on and, once the race runs, adds a chat line of
// 1,048,560 letters and then 1,000 lines of 1,000 letters (twenty every
// 16 ms) from a driver the room never listed. The game's resident memory is
// read from /proc every 10 ms, its longest frame from its own log (the
// once-a-second frame line's worst and the hitch lines), over as long a
// quiet stretch before the flood as the flood and the 5 s after it take.
// The goal: the resident memory at most 64 MiB over what it was right
// before the flood, and no frame in the flood longer than a second.
//
//   cmake --build build --target chat_flood_bench velarkin velarkin-server
//   LP_NUM_THREADS=4 taskset -c 0-3 build/client/bench/chat_flood/chat_flood_bench
//
// VELARKIN_CHAT_FLOOD_SHOT=f.xwd takes the screen (xwd) a second after the
// last line went, to see what the chat shows.
//
// The software renderer's frame is slow on a loaded machine; the quiet
// stretch's longest frame is beside the flood's for that reason, and the
// load average is a counter.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/tests/scenarios/runs/run_support.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace {

namespace sr = scenario_runs;
using Clock = std::chrono::system_clock;
using SM = game::wire::messages::ServerMessage;

constexpr std::size_t LONG_LINE = 1'048'560;
constexpr std::size_t LINES = 1000;
constexpr std::size_t LINE_LETTERS = 1000;
constexpr std::size_t LINES_A_BURST = 20;
constexpr auto BURST_EVERY = std::chrono::milliseconds(16);
constexpr auto AFTER_FLOOD = std::chrono::seconds(5);
constexpr double MIB = 1024.0 * 1024.0;

// Passes datagrams between the game and the room server both ways, and sends
// the game messages of its own as if the server had sent them.
class GoBetween {
public:
    explicit GoBetween(game::wire::SocketAddress server) : server_(server) {
        thread_ = std::thread([this] { pass(); });
    }
    ~GoBetween() {
        running_ = false;
        thread_.join();
    }
    GoBetween(const GoBetween&) = delete;
    GoBetween& operator=(const GoBetween&) = delete;

    std::uint16_t port() const { return facing_game_.local_address()->port; }
    bool send_to_game(const SM& message) {
        std::optional<game::wire::SocketAddress> to;
        {
            std::lock_guard guard(lock_);
            to = game_;
        }
        return to && facing_game_.send_to(message, *to).has_value();
    }

private:
    void pass() {
        while (running_) {
            bool moved = false;
            if (auto got = facing_game_.recv_bytes(); got && *got) {
                moved = true;
                {
                    std::lock_guard guard(lock_);
                    game_ = (*got)->from;
                }
                (void)facing_server_.send_bytes_to((*got)->bytes, server_);
            }
            if (auto got = facing_server_.recv_bytes(); got && *got) {
                moved = true;
                std::optional<game::wire::SocketAddress> to;
                {
                    std::lock_guard guard(lock_);
                    to = game_;
                }
                if (to) (void)facing_game_.send_bytes_to((*got)->bytes, *to);
            }
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    game::wire::NetworkSocket facing_game_ = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    game::wire::NetworkSocket facing_server_ = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    game::wire::SocketAddress server_;
    std::mutex lock_;
    std::optional<game::wire::SocketAddress> game_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// A process's resident bytes; none once it is gone.
std::optional<double> resident_bytes(pid_t pid) {
    std::FILE* statm = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r");
    if (statm == nullptr) return std::nullopt;
    unsigned long size = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    if (!read) return std::nullopt;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

struct Sample {
    Clock::time_point at;
    double bytes;
};

// Reads the game's resident memory every 10 ms while it lives.
class ResidentWatch {
public:
    explicit ResidentWatch(pid_t pid) : pid_(pid) {
        thread_ = std::thread([this] {
            while (running_) {
                if (const auto bytes = resident_bytes(pid_)) {
                    std::lock_guard guard(lock_);
                    samples_.push_back({Clock::now(), *bytes});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ResidentWatch() {
        running_ = false;
        thread_.join();
    }
    ResidentWatch(const ResidentWatch&) = delete;
    ResidentWatch& operator=(const ResidentWatch&) = delete;

    // The last reading before `at`, and the highest and the last from `at` to `until`.
    struct Figures {
        double before = 0, peak = 0, after = 0;
    };
    Figures around(Clock::time_point at, Clock::time_point until) {
        std::lock_guard guard(lock_);
        Figures f;
        for (const Sample& s : samples_) {
            if (s.at < at) {
                f.before = s.bytes;
            } else if (s.at <= until) {
                f.peak = std::max(f.peak, s.bytes);
                f.after = s.bytes;
            }
        }
        return f;
    }

private:
    pid_t pid_;
    std::mutex lock_;
    std::vector<Sample> samples_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The time of a log line's "[2027-01-01T03:53:43.234Z ..." stamp.
std::optional<Clock::time_point> stamp_of(const std::string& line) {
    std::tm t{};
    int ms = 0;
    if (std::sscanf(line.c_str(), "[%d-%d-%dT%d:%d:%d.%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &ms) != 7)
        return std::nullopt;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return Clock::from_time_t(::timegm(&t)) + std::chrono::milliseconds(ms);
}

// The longest gap between frames the game logged from `from` to `until`: a
// frame line tells the worst of the second before it, a hitch line its gap.
double longest_frame_ms(const std::string& log, Clock::time_point from, Clock::time_point until) {
    static const std::regex worst(R"(PERF frame .* worst ([0-9.]+) ms)");
    static const std::regex hitch(R"(HITCH ([0-9.]+) ms between frames)");
    double longest = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto at = stamp_of(line);
        if (!at) continue;
        std::smatch m;
        if (std::regex_search(line, m, worst) && *at > from && *at <= until + std::chrono::seconds(1))
            longest = std::max(longest, std::stod(m[1].str()));
        else if (std::regex_search(line, m, hitch) && *at >= from && *at <= until)
            longest = std::max(longest, std::stod(m[1].str()));
    }
    return longest;
}

void BM_HostileChatOnTheGame(benchmark::State& state) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) {
        state.SkipWithError(("no display: " + *missing).c_str());
        return;
    }
    const sr::fs::path results = sr::fresh_results("chat_flood");
    const std::unique_ptr<sr::ServerRun> server = sr::start_server(
        {"--map", "data/maps/test_loop/map.glb", "--port", "0", "--bind", "127.0.0.1", "--exit-after", "240"},
        VELARKIN_SOURCE_DIR, results);
    if (server->pid == 0 || !server->port) {
        if (server->pid != 0) ::kill(server->pid, SIGTERM);
        state.SkipWithError("the room server did not start; see its log");
        return;
    }
    const auto server_port = static_cast<std::uint16_t>(std::stoi(*server->port));
    auto between = std::make_unique<GoBetween>(game::wire::SocketAddress::v4({127, 0, 0, 1}, server_port));

    sr::Played played{"lap", {"--server", "127.0.0.1:" + std::to_string(between->port())}, {}, {}, 0};
    common::testing::ChildRun run = sr::game_run(played, results);
    std::promise<pid_t> told;
    std::future<pid_t> started = told.get_future();
    run.started = [&told](pid_t pid) { told.set_value(pid); };
    std::future<common::testing::ChildEnd> end =
        std::async(std::launch::async, [&run] { return common::testing::run_child(run); });
    const pid_t game = started.get();

    std::string failed;
    double quiet_ms = 0, flood_ms = 0;
    ResidentWatch::Figures resident;
    for (auto _ : state) {
        std::unique_ptr<ResidentWatch> watch = std::make_unique<ResidentWatch>(game);
        // Racing, with the clouds made and the first seconds of the race behind.
        if (!sr::await_in_file(run.log, "(playing on)", std::chrono::seconds(120)) ||
            !sr::await_in_file(run.log, "(shared textures made)", std::chrono::seconds(60))) {
            failed = "the game never raced on the room server; see " + run.log.string();
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));

        const auto quiet_from = Clock::now();
        const auto flood_from = quiet_from + std::chrono::seconds(8);
        std::this_thread::sleep_until(flood_from);
        bool sent = between->send_to_game(SM{SM::Chat{game::wire::PlayerId{7}, std::string(LONG_LINE, 'W')}});
        for (std::size_t line = 0; sent && line < LINES; line += LINES_A_BURST) {
            for (std::size_t n = line; sent && n < line + LINES_A_BURST; ++n)
                sent = between->send_to_game(SM{SM::Chat{
                    game::wire::PlayerId{7}, std::string(LINE_LETTERS, static_cast<char>('a' + n % 26))}});
            std::this_thread::sleep_for(BURST_EVERY);
        }
        // The screen as the flood's last lines reach it, for a look at the chat.
        if (const char* shot = std::getenv("VELARKIN_CHAT_FLOOD_SHOT"); shot != nullptr && *shot != '\0') {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::string take = "xwd -root -silent > '" + std::string(shot) + "'";
            if (std::system(take.c_str()) != 0)
                failed = "xwd could not take the screen into " + std::string(shot);
        }
        const auto flood_until = Clock::now() + AFTER_FLOOD;
        std::this_thread::sleep_until(flood_until + std::chrono::milliseconds(1500));
        if (!sent) failed = "the go-between could not send the chat";
        if (!failed.empty()) break;
        if (::kill(game, 0) != 0) {
            failed = "the game ended in the flood; see " + run.log.string();
            break;
        }
        resident = watch->around(flood_from, flood_until);
        const std::string log = sr::read_file(run.log);
        quiet_ms = longest_frame_ms(log, quiet_from, quiet_from + (flood_until - flood_from));
        flood_ms = longest_frame_ms(log, flood_from, flood_until);
    }
    ::kill(game, SIGTERM);
    end.wait();
    between.reset();
    ::kill(server->pid, SIGTERM);
    server->end.wait();
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    double load[1] = {0};
    ::getloadavg(load, 1);
    const double growth = (resident.peak - resident.before) / MIB;
    state.counters["resident_before_mib"] = resident.before / MIB;
    state.counters["resident_peak_mib"] = resident.peak / MIB;
    state.counters["resident_after_mib"] = resident.after / MIB;
    state.counters["resident_growth_mib"] = growth;
    state.counters["quiet_longest_frame_ms"] = quiet_ms;
    state.counters["flood_longest_frame_ms"] = flood_ms;
    state.counters["load"] = load[0];
    state.counters["goal_met"] = growth <= 64.0 && flood_ms > 0 && flood_ms <= 1000.0 ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_HostileChatOnTheGame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
