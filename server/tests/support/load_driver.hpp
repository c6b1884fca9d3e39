#pragma once
// Many drivers against one room server, for the load tests and the load
// benchmark. Each driver has its own UDP socket on 127.0.0.1 and follows the
// client's rules: it says Connect every 250 ms until answered (with a sign-in
// ticket on an official server), acknowledges every reliable envelope and
// takes each one once, reports the track, follows up to 12 room mates, sends
// its inputs every tenth tick (10 frames of varied controls, a StateHash
// every hundredth tick), pings every second and reports its ping every 3 s,
// sends again from what the server says it holds, asks for relayed inputs
// that skip ticks, and ends each run with a finish claim before starting the
// next one. It can put a network conditioner on what it receives.
//
// A `DriverThread` turns a group of drivers on one thread with `poll`; the
// `Fleet` is what the drivers and the harness share. Everything is bounded:
// drivers stop when the fleet says so, and the harness's waits give up once
// the drivers have made no progress for a stated time.
//
//     Fleet fleet(port);
//     DriverThreads threads(fleet, 40, 4);   // 40 drivers on 4 threads
//     threads.wait_until_warm(NO_PROGRESS);
//     fleet.drive();  ...  fleet.freeze();  threads.wait_until_settled(NO_PROGRESS);
//     threads.stop();
//     const FleetTally tally = threads.tally();

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/net_sim/net_sim.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/socket_address.hpp"
#include "server/loop/loop_stats.hpp"
#include "server/tests/support/progress.hpp"

namespace server::testing::load {

using game::wire::PlayerId;
using game::wire::SocketAddress;
using game::wire::WireInput;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using namespace std::chrono_literals;

inline constexpr auto TICK = 5ms;
inline constexpr std::uint32_t SEND_EVERY = 10;     // ticks between Inputs
inline constexpr std::uint32_t MAX_FRAMES = 64;     // frames in one Inputs
inline constexpr std::uint32_t HASH_EVERY = 100;    // ticks between StateHashes
inline constexpr std::uint32_t RESEND_MARGIN = 60;  // frames before unacknowledged ones go again
inline constexpr std::size_t MAX_FOLLOWS = 12;
inline constexpr std::size_t DATAGRAM_LIMIT = 1200;  // every datagram but those carrying a car look
inline constexpr std::uint32_t COUNTDOWN_TICKS = 240;
inline constexpr std::size_t MAX_IDS = 8192;  // player numbers the fleet's tables cover

// A sanitized server is several times slower, and on a busy machine cannot
// carry a scenario's full crowd at the client's pace: there the scenarios
// run at a reduced scale that still puts to work what they check, while the
// optimised build keeps the full one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
template <class T>
constexpr T at_scale(T full, T sanitized) {
    return SANITIZED ? sanitized : full;
}

// The input a driver gives at a tick of a run: varied, so that no two
// neighbouring frames are equal and a lost tick cannot hide in a run code.
WireInput input_of(std::uint32_t player, std::uint32_t run, std::uint32_t tick);

// The finish a driver claims for a run of `run_ticks` ticks: a little
// earlier each run, so that every claim improves the driver's best.
std::uint32_t claimed_finish_tick(std::uint32_t run_ticks, std::uint32_t run);

// Relay latencies, within 3 % of themselves, in a few kilobytes a driver
// (so that the drivers' own memory stays small beside the server's).
struct LatencyHistogram {
    server::DurationHistogram durations;
    void add(std::chrono::microseconds latency) { durations.add(latency); }
    void merge(const LatencyHistogram& other) { durations.merge(other.durations); }
    std::uint64_t samples() const { return durations.count(); }
    // The bucket bound under which the fraction q of the samples lie.
    std::chrono::microseconds percentile(double q) const {
        return std::chrono::duration_cast<std::chrono::microseconds>(durations.percentile(q));
    }
};

// What the drivers and the harness share.
struct Fleet {
    explicit Fleet(std::uint16_t server_port) : port(server_port) {}

    std::uint16_t port;
    bool official = false;           // drivers send a ticket "ticket-<name>"
    std::uint32_t run_ticks = 4000;  // 20 s a run
    std::string name_prefix = "Load";
    // The network conditioner on every driver's receiving side.
    std::optional<game::wire::net_sim::NetSimProfile> net_sim;
    std::uint64_t net_sim_seed = 1;
    // Driving starts after `drive` (its instant written before the flag).
    Instant go_at{};
    std::atomic<bool> driving{false};
    // Frozen: no new frames; what was recorded is still delivered.
    std::atomic<bool> frozen{false};
    std::atomic<bool> quit{false};

    // Per player number: the current run and when it started (µs since
    // `epoch` << 16 | run), and the frames of the last run once frozen.
    const Instant epoch = Clock::now();
    std::array<std::atomic<std::uint64_t>, MAX_IDS> runs{};
    std::array<std::atomic<std::uint32_t>, MAX_IDS> final_frames{};

    void drive(Instant at = Clock::now() + 50ms) {
        go_at = at;
        driving.store(true, std::memory_order_release);
    }
    void freeze() { frozen.store(true, std::memory_order_release); }
};

// What one driver counted.
struct DriverTally {
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;
    std::size_t largest = 0;           // of every datagram
    std::size_t largest_plain = 0;     // of those carrying no car look
    std::uint64_t over_limit = 0;      // plain datagrams over DATAGRAM_LIMIT
    std::uint64_t undecodable = 0;     // datagrams that did not decode
    std::uint64_t reliable_taken = 0;  // envelopes handled (each sequence number once)
    std::uint64_t reliable_repeats = 0;
    std::uint64_t reliable_gaps = 0;  // numbers below the highest never taken, at the end
    std::uint64_t relayed_ticks = 0;
    std::uint64_t relay_mismatches = 0;  // relayed inputs unlike what their driver sent
    std::uint64_t relay_gaps = 0;        // relays that skipped ticks (then asked for again)
    std::uint64_t resend_asks = 0;
    std::uint64_t pongs = 0;
    std::uint64_t claims = 0;
    std::set<std::uint32_t> left;  // player numbers whose PlayerLeft came
    LatencyHistogram latency;
};

// The exactness of what a follower holds of one followed driver's run.
struct HeldRun {
    std::uint32_t player = 0;
    std::uint32_t run = 0;
    std::uint32_t held = 0;
    std::uint32_t expected = 0;
};

class LoadDriver {
public:
    LoadDriver(Fleet& fleet, std::uint32_t index);

    int fd() const { return socket_.socket(); }
    // Reads every waiting datagram (through the conditioner when there is one).
    void receive(Instant now);
    // Does what is due at `now`.
    void turn(Instant now);

    bool admitted() const { return id_.has_value(); }
    std::optional<std::string> rejected() const { return rejected_; }
    // Admitted, playing, following its mates and nothing of its own unacknowledged.
    bool warm() const;
    // Every run it follows is held whole, and the server holds all of its own.
    bool settled() const;
    std::optional<PlayerId> id() const { return id_; }
    const std::string& name() const { return name_; }
    std::vector<HeldRun> held_runs() const;
    const std::vector<PlayerId>& follows() const { return follows_; }
    const DriverTally& tally() const { return tally_; }
    std::uint32_t run() const { return run_; }
    SocketAddress address() const { return *socket_.local_address(); }
    // Sequence numbers below the highest taken that never came.
    std::uint64_t reliable_gaps() const { return taken_.empty() ? 0 : *taken_.rbegin() - taken_.size(); }

    // What the room told it: every ConnectRejected, the finishes (player
    // number, run) and the latest standings.
    std::vector<std::string> rejections;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> finishes;
    std::optional<game::wire::messages::Standings> standings;

private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        Instant due;
    };
    struct Followed {
        std::uint32_t held = 0;
        Instant asked{};
        // Pieces that came past a gap, by first tick, until the gap is filled.
        std::map<std::uint32_t, std::vector<WireInput>> ahead;
    };

    void send(const ClientMessage& message);
    void send_reliable(const ClientMessage& message, Instant now);
    void take(std::vector<std::uint8_t> bytes, Instant now);
    void handle(const ServerMessage& message, Instant now);
    void take_relay(const game::wire::messages::InputRelay& relay, Instant now);
    // Appends what continues the held ticks; whether anything did.
    bool hold(Followed& f, std::uint32_t player, std::uint32_t run, std::uint32_t first,
              const std::vector<WireInput>& inputs);
    void ask_again(std::uint32_t player, std::uint32_t run, std::uint32_t from, Instant now);
    void update_follows(Instant now);
    void drive(Instant now);
    void send_frames(std::uint32_t from, std::uint32_t to, bool with_hashes);
    void start_run(std::uint32_t number, Instant start);
    std::uint32_t expected_frames(std::uint32_t player, std::uint32_t run) const;

    Fleet& fleet_;
    game::wire::NetworkSocket socket_;
    SocketAddress server_;
    std::optional<game::wire::net_sim::NetSim> net_sim_;
    std::string name_;
    std::uint32_t index_;
    std::optional<PlayerId> id_;
    std::optional<std::string> rejected_;
    game::wire::messages::TrackHash track_hash_{};
    Instant next_connect_{};
    Instant next_ping_{};
    Instant next_report_{};
    Instant follows_checked_{};
    Instant settle_sent_{};

    std::uint32_t next_seq_ = 1;
    std::map<std::uint32_t, Outgoing> unacked_;
    std::set<std::uint32_t> taken_;
    bool track_reported_ = false;

    std::set<std::uint32_t> mates_;
    std::vector<PlayerId> follows_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Followed> followed_;

    // The driver's own run.
    std::uint32_t run_ = 0;
    Instant run_start_{};
    std::uint32_t recorded_ = 0;  // frames recorded
    std::uint32_t sent_ = 0;      // frames sent
    std::uint32_t held_ = 0;      // frames the server says it holds
    std::uint32_t deadline_ = RESEND_MARGIN;
    std::uint32_t next_send_tick_ = SEND_EVERY;
    bool claimed_ = false;

    DriverTally tally_;
};

// Drivers 0 … count−1 on `threads` threads; the fleet must outlive them.
class DriverThreads {
public:
    DriverThreads(Fleet& fleet, std::uint32_t count, std::uint32_t threads, std::vector<int> cpus = {},
                  std::uint32_t first_index = 0);
    ~DriverThreads();
    DriverThreads(const DriverThreads&) = delete;
    DriverThreads& operator=(const DriverThreads&) = delete;

    // Each wait goes on while the drivers make progress (one more driver
    // done, or any reliable message taken or relayed tick held) and
    // gives up when nothing has moved for `stall`: a slow, busy machine is
    // slower but passes, and a server that stops answering still fails within
    // `stall` of its last answer. `HANG_GUARD` bounds even a wait that keeps
    // moving without ever finishing.
    static constexpr std::chrono::minutes HANG_GUARD = testing::HANG_GUARD;
    // Waits until every driver is warm (or rejected); whether they all are warm.
    bool wait_until_warm(std::chrono::milliseconds stall);
    bool wait_until_settled(std::chrono::milliseconds stall);
    // Waits until every driver has read its rejection; whether they all have.
    bool wait_until_rejected(std::chrono::milliseconds stall);
    std::size_t admitted() const;
    void stop();
    // Calls `look` with the driver while its thread is held still.
    void with(std::size_t index, const std::function<void(const LoadDriver&)>& look) const;

    // Read after `stop` (or under the drivers' lock in `with_drivers`).
    const std::vector<std::unique_ptr<LoadDriver>>& drivers() const { return drivers_; }
    DriverTally tally() const;

private:
    bool wait_for(const std::function<bool(const LoadDriver&)>& done, std::chrono::milliseconds stall);

    Fleet& fleet_;
    std::vector<std::unique_ptr<LoadDriver>> drivers_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<std::mutex>> locks_;  // one per thread, held while it turns
    std::atomic<bool> stop_{false};
};

// Sockets that say Connect once each and never acknowledge anything: they
// only count what reaches them.
class SilentCrowd {
public:
    SilentCrowd(std::uint16_t port, std::uint32_t count, std::string name_prefix = "Silent");
    // Sends every Connect once.
    void connect_all();
    // The same in bursts of `burst`, `pause` apart.
    void connect_all(std::size_t burst, std::chrono::milliseconds pause);
    // The same in waves of `wave`, each once the last is answered, saying
    // Connect again `again` apart to those unanswered: as fast as the server
    // takes them. False once nothing has reached the crowd for `stall`.
    bool connect_in_waves(std::size_t wave, std::chrono::milliseconds again,
                          std::chrono::milliseconds stall = NO_PROGRESS);
    std::size_t answered() const;
    // Reads what waits for `span`.
    void drain(std::chrono::milliseconds span);

    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_received = 0;
    std::size_t accepted = 0;
    std::map<std::string, std::size_t> rejected;  // by reason

private:
    struct Member {
        game::wire::NetworkSocket socket;
        bool answered = false;
    };
    void connect_one(std::size_t i);
    std::vector<Member> members_;
    SocketAddress server_;
    std::string prefix_;
};

// The kinds of garbage a flood sends.
enum class FloodKind {
    random_bytes,
    under_four_bytes,
    huge_size_prefix,
    zero_match_offset,
    nested_reliables,
    frames_past_caps,
    strangers_messages,
    control_characters,
};
inline constexpr std::array<FloodKind, 8> FLOOD_KINDS = {
    FloodKind::random_bytes,       FloodKind::under_four_bytes,   FloodKind::huge_size_prefix,
    FloodKind::zero_match_offset,  FloodKind::nested_reliables,   FloodKind::frames_past_caps,
    FloodKind::strangers_messages, FloodKind::control_characters,
};
const char* flood_kind_name(FloodKind kind);

// One datagram of the kind; `n` varies it.
std::vector<std::uint8_t> flood_datagram(FloodKind kind, std::mt19937& random, std::uint32_t n);

// Sends `count` flood datagrams of the kinds in turn from `sockets`
// sockets, at most `per_second` a second (0: as fast as it can).
struct FloodTally {
    std::uint64_t sent = 0;
    std::uint64_t bytes_received = 0;  // answers that reached the flood's sockets
};
FloodTally flood(std::uint16_t port, std::uint64_t count, std::uint32_t sockets,
                 const std::vector<FloodKind>& kinds, std::uint64_t per_second, std::uint32_t seed,
                 const std::atomic<bool>* stop = nullptr);

}  // namespace server::testing::load
