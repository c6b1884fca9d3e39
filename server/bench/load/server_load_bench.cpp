// The room server under load on loopback: `server::run` on a thread pinned
// to one CPU (its worker threads inherit the pin), 200 drivers that keep the
// client's rules on the other CPUs, and one scenario per benchmark, each run
// once for a fixed time: the baseline, a garbage flood, a connect storm, a
// bad network both ways, a failing records service, re-drives on the loop's
// core, and a ladder that cannot be written. The figures are counters, and
// the reporter writes them as a table to LOAD.md.
//
//     server_load_bench [--load_md=PATH] [--benchmark_filter=...]
//
// VELARKIN_LOAD_DRIVERS, VELARKIN_LOAD_SECONDS and VELARKIN_LOAD_HANG_SECONDS
// scale it down (200, 60 and 30 by default); VELARKIN_LOAD_CPUS names the
// CPUs, the server's first ("2-7" or "2,3,4"; default: the ones this
// process may use); VELARKIN_LOAD_LOOP_NICE gives the loop thread that nice
// value on a shared machine. Everything binds and sends to 127.0.0.1 only.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <mimalloc.h>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/track/track.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/net_sim/net_sim_profile.hpp"
#include "server/ladder/ladder.hpp"
#include "server/server.hpp"
#include "server/tests/support/load_driver.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/test_driver.hpp"

namespace {

using namespace server::testing;
using namespace server::testing::load;
using game::race::RaceTime;

// --- settings

std::uint32_t setting(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

std::vector<int> usable_cpus() {
    std::vector<int> cpus;
    if (const char* text = std::getenv("VELARKIN_LOAD_CPUS"); text && *text) {
        std::stringstream list(text);
        std::string piece;
        while (std::getline(list, piece, ',')) {
            const auto dash = piece.find('-');
            const int first = std::stoi(piece.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(piece.substr(dash + 1));
            for (int c = first; c <= last; ++c) cpus.push_back(c);
        }
        return cpus;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
    if (cpus.empty()) cpus.push_back(0);
    return cpus;
}

void pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    (void)pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

std::uint64_t rss_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// The loop thread's time on its CPU and waiting for it, from the scheduler.
struct Schedstat {
    double ran_s = 0;
    double waited_s = 0;
};
Schedstat schedstat(pid_t tid) {
    std::ifstream in(fmt::format("/proc/self/task/{}/schedstat", tid));
    std::uint64_t ran = 0, waited = 0;
    in >> ran >> waited;
    return Schedstat{static_cast<double>(ran) / 1e9, static_cast<double>(waited) / 1e9};
}

std::filesystem::path source_root() {
    const char* root = std::getenv("VELARKIN_SOURCE_DIR");
    return root ? root : VELARKIN_SOURCE_DIR;
}

// --- what a scenario measured

struct Row {
    std::string scenario;
    std::string cores;
    std::uint32_t drivers = 0;
    double seconds = 0;
    double turn_p50_ms = 0, turn_p99_ms = 0, turn_max_ms = 0;
    double relay_p50_ms = 0, relay_p99_ms = 0;
    std::size_t largest = 0;        // any datagram to a driver
    std::size_t largest_plain = 0;  // those carrying no car look
    std::uint64_t over_limit = 0;
    std::size_t removals = 0;
    double rss_before_mib = 0, rss_after_mib = 0;
    std::optional<double> storm_ratio;  // bytes sent per byte received, silent sockets
    // Of the time from driving to the end: the share the loop's thread ran,
    // and the share it was ready but waited for its CPU (taken by others).
    double loop_cpu_share = 0, loop_waited_share = 0;
    std::string notes;
    bool goal_met = false;
};

std::mutex rows_lock;
std::vector<Row> rows;

// Counts the removal lines of load drivers while a scenario runs.
struct RemovalCount {
    static void sink(std::string_view, common::log::Level, std::string_view message, void* user) {
        auto* self = static_cast<RemovalCount*>(user);
        if (message.find(" left Room") == std::string_view::npos) return;
        if (message.find("'Load") == std::string_view::npos &&
            message.find("'Late") == std::string_view::npos)
            return;
        if (message.find("server shutting down") != std::string_view::npos) return;
        std::lock_guard guard(self->lock);
        self->lines.emplace_back(message);
    }
    RemovalCount() { common::log::set_test_sink(&RemovalCount::sink, this); }
    ~RemovalCount() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t count() {
        std::lock_guard guard(lock);
        return lines.size();
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// --- the golden lap, claimed one unit faster than it was driven

struct GoldenLap {
    std::vector<game::wire::WireInput> inputs;
    std::vector<game::wire::messages::StateHash> hashes;  // run 0: renumbered per claim
    ClientMessage::Finished claim;
};

GoldenLap golden_lap(const game::track::Track& track) {
    GoldenLap lap;
    std::ifstream in(source_root() / "game/tests/golden/race_test_loop_inputs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        int ticks = 0, steer = 0, throttle = 0, brake = 0, clutch = 0, handbrake = 0, flags = 0;
        f >> ticks >> steer >> throttle >> brake >> clutch >> handbrake >> flags;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(steer));
        const game::wire::WireInput input{
            {static_cast<std::uint8_t>(s & 0xff), static_cast<std::uint8_t>(s >> 8),
             static_cast<std::uint8_t>(throttle), static_cast<std::uint8_t>(brake),
             static_cast<std::uint8_t>(clutch), static_cast<std::uint8_t>(handbrake),
             static_cast<std::uint8_t>(flags)}};
        lap.inputs.insert(lap.inputs.end(), static_cast<std::size_t>(ticks), input);
    }
    const auto params = game::sim::car::CarParams::gt_v10();
    auto state = game::race::RunState::at_start(params, track);
    std::size_t used = 0;
    for (const auto& input : lap.inputs) {
        game::race::tick(params, track, state, input.decode());
        ++used;
        if (state.ticks % 100 == 0)
            lap.hashes.push_back(
                {0, static_cast<std::uint32_t>(state.ticks), game::wire::hash_car_state(state.car)});
        if (state.phase == game::race::Phase::Finished) break;
    }
    lap.inputs.resize(used);
    lap.claim.finish_tick = static_cast<std::uint32_t>(state.finish_tick.value_or(0));
    lap.claim.time = RaceTime{state.finish_time.value_or(RaceTime{}).units - 1};
    for (const auto& split : state.checkpoint_times) lap.claim.splits.push_back(split.value_or(RaceTime{}));
    lap.claim.respawns = state.respawns;
    return lap;
}

// Drivers that each drive the golden lap in one burst of Inputs, wait until
// a real driver could have finished it, and claim it a unit faster: one
// claim a second in all, each re-driven on the verification thread and
// refused.
void cheat_each_second(std::uint16_t port, const GoldenLap& lap, const std::atomic<bool>& stop,
                       std::size_t& redrives_claimed) {
    const std::size_t count = 26;
    std::vector<std::unique_ptr<TestDriver>> cheats;
    for (std::size_t i = 0; i < count && !stop; ++i) {
        auto d = std::make_unique<TestDriver>();
        const auto answer =
            d->connect(port, fmt::format("Cheat{}", i), {}, std::chrono::milliseconds(10'000));
        if (!answer) continue;
        if (const auto* ok = std::get_if<ServerMessage::ConnectAccepted>(&answer->value))
            d->send_reliable(ClientMessage{ClientMessage::TrackLoaded{ok->track_hash}});
        cheats.push_back(std::move(d));
    }
    const auto wait = std::chrono::milliseconds(lap.claim.time.units / 10 + 1500);
    const Instant start = Clock::now();
    std::vector<std::uint32_t> runs(cheats.size(), 0);
    std::vector<std::optional<Instant>> claim_at(cheats.size());
    Instant pinged = start;
    while (!stop) {
        const Instant now = Clock::now();
        for (std::size_t i = 0; i < cheats.size(); ++i) {
            TestDriver& d = *cheats[i];
            const Instant due = start + std::chrono::seconds(i);
            if (!claim_at[i] && now >= due) {
                const std::uint32_t run = ++runs[i];
                for (std::uint32_t first = 0; first < lap.inputs.size(); first += MAX_FRAMES) {
                    ClientMessage::Inputs inputs;
                    inputs.run = run;
                    inputs.first_tick = first;
                    const auto end = std::min<std::size_t>(lap.inputs.size(), first + MAX_FRAMES);
                    inputs.frames.assign(lap.inputs.begin() + first,
                                         lap.inputs.begin() + static_cast<std::ptrdiff_t>(end));
                    for (auto h : lap.hashes) {
                        if (h.tick >= first && h.tick < end) inputs.hashes.push_back({run, h.tick, h.hash});
                    }
                    d.send(ClientMessage{std::move(inputs)});
                    if (first % (MAX_FRAMES * 16) == 0) d.pump(std::chrono::milliseconds(1));
                }
                claim_at[i] = now + wait;
            } else if (claim_at[i] && now >= *claim_at[i]) {
                ClientMessage::Finished claim = lap.claim;
                claim.run = runs[i];
                d.send_reliable(ClientMessage{claim});
                ++redrives_claimed;
                claim_at[i].reset();
            }
        }
        if (now - pinged >= std::chrono::seconds(1)) {
            pinged = now;
            for (auto& d : cheats) d->send(ClientMessage{ClientMessage::Ping{1}});
        }
        for (auto& d : cheats) {
            d->pump(std::chrono::milliseconds(0));
            d->inbox.clear();
            d->datagrams.clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// --- the records stand-in, in a process of its own

// The stand-in's side: serves tickets for the load drivers, then obeys one
// word a line from its parent until the parent closes the pipe: "hang"
// holds every ticket redemption, "garbage" answers them with garbage (and
// lets the held ones go), "gone" with 503.
int serve_records(std::uint32_t drivers) {
    RecordsService records;
    for (std::uint32_t i = 0; i < drivers; ++i)
        records.identities[fmt::format("ticket-Load{}", i)] = {fmt::format("Load{}", i), ""};
    std::cout << records.url() << '\n' << records.secret() << std::endl;
    std::mt19937 random(5);
    std::string noise(4000, ' ');
    for (char& c : noise) c = static_cast<char>(random());
    std::atomic<std::uint32_t> n{0};
    std::string word;
    while (std::getline(std::cin, word)) {
        if (word == "hang") {
            records.set("POST /api/game/ticket/redeem", ServiceReply{200, "", ServiceReply::Kind::hang});
        } else if (word == "garbage") {
            records.set("POST /api/game/ticket/redeem", [&, noise](const ServiceRequest&) {
                switch (n++ % 4) {
                    case 0:
                        return ServiceReply{200, noise};
                    case 1:
                        return ServiceReply{200, std::string(5 << 20, '[')};
                    case 2:
                        return ServiceReply{403, std::string(100'000, 'x')};
                    default:
                        return ServiceReply{200, R"({"username":"An)", ServiceReply::Kind::drop};
                }
            });
            records.release();
        } else if (word == "gone") {
            records.set("POST /api/game/ticket/redeem", ServiceReply{503, "gone"});
        }
    }
    records.release();
    return 0;
}

// The bench's side: the stand-in runs as this program in a child process,
// so that what it allocates (its 5 MiB answers among them) stays out of the
// resident memory measured here, which is the server's and the drivers'.
class RecordsProcess {
public:
    explicit RecordsProcess(std::uint32_t drivers) {
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the records stand-in's pipes");
        const std::string arg = fmt::format("--records_stand_in={}", drivers);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start the records stand-in");
        if (pid_ == 0) {
            ::dup2(down[0], 0);
            ::dup2(up[1], 1);
            ::execl("/proc/self/exe", "server_load_bench", arg.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        // Its first two lines: the address it serves on and its secret.
        std::string* line = &url;
        char c = 0;
        while (line && ::read(up[0], &c, 1) == 1) {
            if (c != '\n') {
                line->push_back(c);
            } else {
                line = line == &url ? &secret : nullptr;
            }
        }
        ::close(up[0]);
        if (line) throw std::runtime_error("the records stand-in did not start");
    }
    ~RecordsProcess() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    void tell(std::string_view word) {
        const std::string line = fmt::format("{}\n", word);
        (void)!::write(to_, line.data(), line.size());
    }
    std::string url, secret;

private:
    pid_t pid_ = -1;
    int to_ = -1;
};

// --- one scenario

enum class Extra { none, flood, storm, bad, records, redrive, ladder };

struct Scenario {
    std::string name;
    Extra extra = Extra::none;
};

Row run_scenario(const Scenario& sc) {
    const std::uint32_t drivers = setting("VELARKIN_LOAD_DRIVERS", 200);
    const std::uint32_t seconds = setting("VELARKIN_LOAD_SECONDS", 60);
    const std::uint32_t hang_seconds = setting("VELARKIN_LOAD_HANG_SECONDS", 30);
    const std::vector<int> cpus = usable_cpus();
    const int server_cpu = cpus.front();
    std::vector<int> driver_cpus(cpus.begin() + (cpus.size() > 1 ? 1 : 0), cpus.end());

    Row row;
    row.scenario = sc.name;
    row.drivers = drivers;
    row.cores = fmt::format("server: cpu {}; drivers: cpu {}", server_cpu, fmt::join(driver_cpus, ","));

    // The ladder lives in a folder of this run's own, seeded with a time the
    // drivers' claims never beat, so that they stand on trust; with the
    // golden lap claimed faster than it, each of those is re-driven.
    const auto base =
        std::filesystem::temp_directory_path() / fmt::format("velarkin-load-{}-{}", ::getpid(), sc.name);
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    ::setenv("RACING_CONFIG_DIR", base.c_str(), 1);
    auto track = game::track::Track::load(source_root() / "data/maps/test_loop/map.glb");
    if (!track) throw std::runtime_error(track.error().message);
    const GoldenLap lap = golden_lap(*track);
    std::uint32_t run_ticks = 4000;  // a run and a claim every 20 s
    RaceTime seed{100};
    if (sc.extra == Extra::redrive) {
        // The drivers' claims must be slower than the golden lap: runs of 27 s.
        run_ticks = 5400;
        seed = RaceTime{lap.claim.time.units + 1};
    }
    {
        server::ladder::Ladder seeded;
        seeded.record("Seed", seed);
        const auto file = server::ladder::Ladder::path(track->name, track->drive_hash);
        if (!file) throw std::runtime_error(file.error().message);
        std::ofstream(*file) << server::ladder::ladder_text(seeded);
    }
    std::atomic<bool> ladder_fails{false};
    if (sc.extra == Extra::ladder) {
        ladder_fails = true;
        common::set_atomic_write_fault([&](common::AtomicWriteStep) { return ladder_fails.load(); });
    }

    std::unique_ptr<RecordsProcess> records;
    std::filesystem::path secret;
    server::ServerConfig config;
    config.map_path = source_root() / "data/maps/test_loop/map.glb";
    config.name = "Load";
    config.port = 0;
    config.bind = "127.0.0.1";
    if (sc.extra == Extra::bad) {
        config.net_sim = "bad";
        config.net_sim_seed = 5;
    }
    if (sc.extra == Extra::records) {
        records = std::make_unique<RecordsProcess>(drivers);
        secret = base / "secret";
        std::ofstream(secret) << records->secret;
        config.records_url = records->url;
        config.secret_file = secret;
        config.public_addr = "127.0.0.1:27030";
    }

    RemovalCount removals;
    server::RunControl control;
    control.release_memory = [] { mi_collect(true); };  // as the server executable does
    std::atomic<pid_t> server_tid{0};
    std::thread server_thread([&] {
        pin_to(server_cpu);
        server_tid = static_cast<pid_t>(::gettid());
        // On a machine others share, the loop's core cannot be kept free:
        // a lower nice value for the loop thread (and the threads it
        // starts) stands in for it.
        if (const char* nice = std::getenv("VELARKIN_LOAD_LOOP_NICE"); nice != nullptr && *nice != '\0')
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(server_tid.load()), std::atoi(nice));
        server::run(config, control);
    });
    const Instant started = Clock::now();
    while (control.port == 0 && Clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::uint16_t port = control.port;

    Fleet fleet(port);
    fleet.run_ticks = run_ticks;
    fleet.official = sc.extra == Extra::records;
    if (sc.extra == Extra::bad) {
        fleet.net_sim =
            game::wire::net_sim::NetSimProfile::resolve_overrides("bad", std::nullopt, std::nullopt);
        fleet.net_sim_seed = 9;
    }
    std::optional<DriverThreads> fleet_threads;
    fleet_threads.emplace(fleet, drivers,
                          static_cast<std::uint32_t>(std::max<std::size_t>(1, driver_cpus.size())),
                          driver_cpus);
    const bool warm = fleet_threads->wait_until_warm(std::chrono::seconds(120));
    if (!warm) row.notes += "not every driver was warm within 120 s; ";
    row.rss_before_mib = static_cast<double>(rss_bytes()) / (1 << 20);
    const Schedstat loop_before = schedstat(server_tid);

    std::atomic<bool> stop_extras{false};
    std::vector<std::thread> extras;
    FloodTally flooded;
    std::optional<SilentCrowd> crowd;
    std::size_t redrives = 0;
    std::optional<Fleet> late_fleet;
    std::optional<DriverThreads> late, later;
    std::map<std::string, std::size_t> late_rejections;
    std::size_t late_largest = 0;
    const Instant drive_start = Clock::now();
    fleet.drive();

    switch (sc.extra) {
        case Extra::flood:
            extras.emplace_back([&] {
                if (!driver_cpus.empty()) pin_to(driver_cpus.back());
                const std::vector<FloodKind> kinds(FLOOD_KINDS.begin(), FLOOD_KINDS.end());
                // 200,000 in the 55 s of a full run; fewer in a shorter one, at the same rate.
                const std::uint64_t per_second = 200'000 / 55;
                flooded = flood(port, per_second * std::max<std::uint32_t>(1, seconds > 5 ? seconds - 5 : 1),
                                8, kinds, per_second, 17, &stop_extras);
            });
            break;
        case Extra::storm:
            std::this_thread::sleep_for(std::chrono::seconds(2));
            crowd.emplace(port, 1000);
            crowd->connect_all(50, std::chrono::milliseconds(50));
            break;
        case Extra::redrive:
            extras.emplace_back([&] {
                if (!driver_cpus.empty()) pin_to(driver_cpus.back());
                cheat_each_second(port, lap, stop_extras, redrives);
            });
            break;
        case Extra::records:
            extras.emplace_back([&] {
                // The service hangs, then answers garbage, while new drivers
                // keep trying to join.
                records->tell("hang");
                late_fleet.emplace(port);
                late_fleet->official = true;
                late_fleet->name_prefix = "Late";
                late.emplace(*late_fleet, 40, 1,
                             std::vector<int>{driver_cpus.empty() ? server_cpu : driver_cpus.back()});
                const Instant hang_end = Clock::now() + std::chrono::seconds(hang_seconds);
                while (!stop_extras && Clock::now() < hang_end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                records->tell("garbage");
                // A second wave meets the garbage.
                later.emplace(*late_fleet, 40, 1,
                              std::vector<int>{driver_cpus.empty() ? server_cpu : driver_cpus.back()}, 40);
                while (!stop_extras) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                for (auto* wave : {&*late, &*later}) {
                    wave->stop();
                    for (const auto& d : wave->drivers()) {
                        ++late_rejections[d->rejected().value_or(d->admitted() ? "(admitted)"
                                                                               : "(no answer)")];
                        late_largest = std::max(late_largest, d->tally().largest);
                    }
                }
                records->tell("gone");
            });
            break;
        default:
            break;
    }

    // The run itself, the silent crowd read meanwhile.
    const Instant drive_end = drive_start + std::chrono::seconds(seconds);
    while (Clock::now() < drive_end) {
        if (crowd) {
            crowd->drain(std::chrono::milliseconds(100));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    fleet.freeze();
    const bool settled = fleet_threads->wait_until_settled(std::chrono::seconds(60));
    if (!settled) row.notes += "not every relayed stream was whole 60 s after the drivers stopped; ";
    row.seconds = std::chrono::duration<double>(Clock::now() - drive_start).count();
    stop_extras = true;
    for (auto& t : extras) t.join();
    row.rss_after_mib = static_cast<double>(rss_bytes()) / (1 << 20);
    const Schedstat loop_after = schedstat(server_tid);
    const double span = std::chrono::duration<double>(Clock::now() - drive_start).count();
    row.loop_cpu_share = (loop_after.ran_s - loop_before.ran_s) / span;
    row.loop_waited_share = (loop_after.waited_s - loop_before.waited_s) / span;
    row.removals = removals.count();
    fleet_threads->stop();

    control.stop = true;
    server_thread.join();
    if (sc.extra == Extra::ladder) common::set_atomic_write_fault(nullptr);

    const DriverTally tally = fleet_threads->tally();
    const auto& work = control.stats.work;
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    row.turn_p50_ms = ms(work.percentile(0.50));
    row.turn_p99_ms = ms(work.percentile(0.99));
    row.turn_max_ms = ms(work.max());
    row.relay_p50_ms = ms(tally.latency.percentile(0.50));
    row.relay_p99_ms = ms(tally.latency.percentile(0.99));
    row.largest = std::max(tally.largest, late_largest);
    row.largest_plain = tally.largest_plain;
    row.over_limit = tally.over_limit;
    if (tally.relay_mismatches)
        row.notes += fmt::format("{} relayed inputs differed; ", tally.relay_mismatches);
    if (tally.undecodable)
        row.notes += fmt::format("{} datagrams to drivers did not decode; ", tally.undecodable);
    std::size_t short_runs = 0;
    for (const auto& d : fleet_threads->drivers())
        for (const auto& r : d->held_runs()) short_runs += r.held < r.expected ? 1 : 0;
    if (short_runs)
        row.notes += fmt::format(
            "{} followed runs not held whole (runs before the last cannot be asked for again); ", short_runs);
    switch (sc.extra) {
        case Extra::flood:
            row.notes += fmt::format("{} flood datagrams sent; ", flooded.sent);
            break;
        case Extra::storm:
            crowd->drain(std::chrono::milliseconds(200));
            row.storm_ratio =
                crowd->bytes_sent ? static_cast<double>(crowd->bytes_received) / crowd->bytes_sent : 0.0;
            row.notes +=
                fmt::format("silent sockets: {} admitted, {} told the server is full, {} unanswered; ",
                            crowd->accepted, crowd->rejected["the server is full"],
                            1000 - crowd->accepted - crowd->rejected["the server is full"]);
            break;
        case Extra::redrive:
            row.notes += fmt::format("{} golden-lap claims re-driven; ", redrives);
            break;
        case Extra::records:
            for (const auto& [reason, n] : late_rejections) {
                const std::string shown = reason.size() > 60 ? reason.substr(0, 60) + "…" : reason;
                row.notes += fmt::format("{} late joiners: \"{}\"; ", n, shown);
            }
            break;
        default:
            break;
    }
    const bool under_limit = row.over_limit == 0;
    row.goal_met = row.turn_p99_ms < 4.0 && row.rss_after_mib - row.rss_before_mib < 64.0 && under_limit &&
                   row.removals == 0 && (!row.storm_ratio || *row.storm_ratio <= 3.0);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return row;
}

void scenario(benchmark::State& state, Scenario sc) {
    for (auto _ : state) {
        Row row = run_scenario(sc);
        state.SetIterationTime(row.seconds);
        state.counters["drivers"] = row.drivers;
        state.counters["turn_p50_ms"] = row.turn_p50_ms;
        state.counters["turn_p99_ms"] = row.turn_p99_ms;
        state.counters["turn_max_ms"] = row.turn_max_ms;
        state.counters["relay_p50_ms"] = row.relay_p50_ms;
        state.counters["relay_p99_ms"] = row.relay_p99_ms;
        state.counters["largest_datagram"] = static_cast<double>(row.largest);
        state.counters["largest_plain_datagram"] = static_cast<double>(row.largest_plain);
        state.counters["removals"] = static_cast<double>(row.removals);
        state.counters["rss_before_mib"] = row.rss_before_mib;
        state.counters["rss_after_mib"] = row.rss_after_mib;
        if (row.storm_ratio) state.counters["storm_bytes_per_byte"] = *row.storm_ratio;
        state.counters["goal_met"] = row.goal_met ? 1 : 0;
        state.counters["loop_cpu_share"] = row.loop_cpu_share;
        state.counters["loop_waited_share"] = row.loop_waited_share;
        std::lock_guard guard(rows_lock);
        rows.push_back(std::move(row));
    }
}

// Writes the table of every scenario run, after the console's report.
class LoadReporter : public benchmark::ConsoleReporter {
public:
    explicit LoadReporter(std::filesystem::path out) : out_(std::move(out)) {}
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (out_.empty() || rows.empty()) return;
        std::ostringstream md;
        md << "# Room server under load\n\n"
              "Written by `server_load_bench` (`scripts/server-load`): the server runs in-process on one "
              "pinned "
              "CPU, its worker threads with it; the drivers keep the client's rules on the other CPUs, all "
              "on "
              "127.0.0.1. Turn: one loop turn's work before its pacing sleep. Relay: from the instant a "
              "driver "
              "recorded a frame's tick to its receipt by a follower. RSS: the benchmark's process, which "
              "is the server with its threads and the drivers (a few kilobytes each; the records stand-in "
              "runs in a process of its own), once every driver is warm and at the end. Largest datagram: of "
              "everything sent to the "
              "drivers, and "
              "in brackets of the datagrams that carry no car look (the limit is 1200 bytes). Goals: turn "
              "p99 under "
              "4 ms, RSS growth under 64 MiB, no datagram over 1200 bytes but those carrying a car look, no "
              "driver "
              "removed, at most 3 bytes sent per byte received from sockets that never acknowledge. The "
              "notes say how much of "
              "the time the loop's thread ran, and how much it was ready but waited for its CPU: on a shared "
              "machine "
              "that wait lands in the turn times.\n\n";
        md << "| scenario | cores | drivers | turn p50 / p99 / max (ms) | relay p50 / p99 (ms) | largest "
              "datagram "
              "(bytes) | removals | RSS before / after (MiB) | goal met | notes |\n";
        md << "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const Row& r : rows) {
            std::string notes = r.notes;
            notes = fmt::format("loop thread ran {:.0f} % of the time and waited {:.0f} % for its CPU; {}",
                                r.loop_cpu_share * 100, r.loop_waited_share * 100, notes);
            if (r.storm_ratio)
                notes = fmt::format("{:.2f} bytes sent per byte received from the silent sockets; {}",
                                    *r.storm_ratio, notes);
            md << fmt::format(
                "| {} | {} | {} | {:.3f} / {:.3f} / {:.3f} | {:.1f} / {:.1f} | {} ({}) | {} | {:.1f} / "
                "{:.1f} | {} | {} |\n",
                r.scenario, r.cores, r.drivers, r.turn_p50_ms, r.turn_p99_ms, r.turn_max_ms, r.relay_p50_ms,
                r.relay_p99_ms, r.largest, r.largest_plain, r.removals, r.rss_before_mib, r.rss_after_mib,
                r.goal_met ? "yes" : "no", notes);
        }
        md << "\n" << context_ << "\n";
        std::ofstream(out_) << md.str();
    }
    void set_context(std::string text) { context_ = std::move(text); }

private:
    std::filesystem::path out_;
    std::string context_;
};

void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::string context;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--load_md=")) {
            out = std::string(arg.substr(10));
        } else if (arg.starts_with("--load_context=")) {
            context = std::string(arg.substr(15));
        } else {
            args.push_back(argv[i]);
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--records_stand_in="))
            return serve_records(static_cast<std::uint32_t>(std::stoul(std::string(arg.substr(19)))));
    }
    int count = static_cast<int>(args.size());
    raise_open_file_limit();
    const std::vector<Scenario> scenarios = {
        {"baseline", Extra::none}, {"flood", Extra::flood},     {"storm", Extra::storm},
        {"bad", Extra::bad},       {"records", Extra::records}, {"re-drive", Extra::redrive},
        {"ladder", Extra::ladder},
    };
    for (const Scenario& sc : scenarios) {
        benchmark::RegisterBenchmark(("ServerLoad/" + sc.name).c_str(), scenario, sc)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&count, args.data());
    LoadReporter reporter(out);
    reporter.set_context(context);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
