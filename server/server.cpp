#include "server/server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/race/clock.hpp"
#include "game/wire/most_drivers.hpp"
#include "game/wire/net_sim/net_sim_profile.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/version.hpp"
#include "server/identity/ranked_calls.hpp"
#include "server/official/official.hpp"
#include "server/rotation/campaign_track.hpp"
#include "server/rotation/rotation.hpp"
#include "server/session/log_lines.hpp"
#include "server/session/relay.hpp"
#include "server/session/session.hpp"

namespace server {
namespace {

using Instant = std::chrono::steady_clock::time_point;
using game::wire::messages::ServerMessage;
using session::Session;

constexpr std::string_view LOG_TARGET = "server";
constexpr auto TURN = std::chrono::milliseconds(4);
constexpr auto STANDINGS_EVERY = std::chrono::seconds(5);
constexpr auto STATUS_EVERY = std::chrono::seconds(10);
// 200 drivers send about 5000 datagrams a second; the system's usual
// default buffer holds a few hundred.
constexpr int RECEIVE_BUFFER_BYTES = 4 << 20;

std::string bind_address(const ServerConfig& config) {
    if (config.bind.find(':') != std::string::npos) return fmt::format("[{}]:{}", config.bind, config.port);
    return fmt::format("{}:{}", config.bind, config.port);
}

void log_clock(const game::race::Clock& clock) {
    const std::uint64_t a = clock.real_anchor_ms;
    const std::uint64_t b = clock.game_anchor_ms;
    const bool plain = clock.rate == 1 && (a > b ? a - b : b - a) < 1000;
    if (plain || !common::log::enabled(LOG_TARGET, common::log::Level::info)) return;
    const std::uint64_t second_of_day = game::race::clock::current().now_ms() / 1000 % 86'400;
    common::log::info(LOG_TARGET, "the clock reads {} and runs {} times real time",
                      fmt::format("{:02}:{:02} UTC", second_of_day / 3600, second_of_day / 60 % 60),
                      clock.rate);
}

session::LoadedTrack load_map(const std::filesystem::path& path) {
    auto track = game::track::Track::load(path);
    if (!track) common::panic(track.error().message);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) common::panic(fmt::format("cannot read the size of {}: {}", path.string(), error.message()));
    return session::LoadedTrack{std::make_shared<const game::track::Track>(std::move(*track)),
                                track_key(path), size};
}

// Campaign maps lie under the working directory (an empty root).
const std::filesystem::path CAMPAIGN_ROOT;

// Sleeps for the span, a little at a time, unless the server is asked to
// stop; whether it slept it all.
bool wait_unless_stopped(std::chrono::seconds span, const RunControl& control) {
    const Instant until = std::chrono::steady_clock::now() + span;
    while (!control.stop) {
        const Instant now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<Instant::duration>(until - now, std::chrono::milliseconds(50)));
    }
    return false;
}

}  // namespace

std::string track_key(const std::filesystem::path& map_path) {
    std::string key = map_path.string();
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

common::Result<void> check_start(const ServerConfig& config) {
    if (config.rotation) return rotation::check_campaign_files(CAMPAIGN_ROOT);
    return {};
}

void run(ServerConfig config) {
    RunControl control;
    run(std::move(config), control);
}

void run(ServerConfig config, RunControl& control) {
    // The command line refuses more; a configuration built in code is held
    // to the same bound.
    if (config.max_clients < 1 || config.max_clients > game::wire::MOST_DRIVERS)
        common::panic(fmt::format("a server holds 1 to {} drivers at once, not {}", game::wire::MOST_DRIVERS,
                                  config.max_clients));
    auto socket = game::wire::NetworkSocket::bind(bind_address(config));
    if (!socket)
        common::panic(fmt::format("cannot bind UDP port {}: {}", config.port, socket.error().message));
    // Room for a few hundred milliseconds of every driver's datagrams, so
    // that a turn the system held up does not lose acknowledgements and
    // inputs before the loop reads them (the system may grant less).
    const int receive_buffer = RECEIVE_BUFFER_BYTES;
    (void)::setsockopt(socket->socket(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    const auto local = socket->local_address();
    const std::uint16_t port = local ? local->port : config.port;

    game::race::clock::set(config.clock);
    log_clock(config.clock);

    auto official = official::Official::load(config);

    // With the rotation on, the first slot's track comes from today's circuit.
    std::optional<rotation::CampaignRotation> rotating;
    session::LoadedTrack served;
    if (config.rotation) {
        const auto wait = [&](std::chrono::seconds span) { return wait_unless_stopped(span, control); };
        auto first = rotation::start_rotation(official, CAMPAIGN_ROOT, config.clock.rate,
                                              control.release_memory, wait);
        if (!first) {
            common::log::info(LOG_TARGET, "asked to stop");
            return;
        }
        rotating.emplace(std::move(first->rotation));
        served = std::move(first->track);
    } else {
        served = load_map(config.map_path);
    }
    common::log::info(LOG_TARGET, "server '{}' on port {} with track '{}' ({} triangles), version {}",
                      config.name, port, common::log::outside_text(served.track->name),
                      served.track->collision.triangles.size(), game::wire::build_id());

    std::optional<game::wire::net_sim::NetSim> net_sim;
    const auto profile = game::wire::net_sim::NetSimProfile::resolve_overrides(
        config.net_sim ? std::optional<std::string_view>(*config.net_sim) : std::nullopt, config.net_drop,
        config.net_latency_ms);
    if (profile) {
        common::log::info(LOG_TARGET, "net-sim {} seed {}", game::wire::net_sim::debug(*profile),
                          config.net_sim_seed);
        net_sim.emplace(*profile, config.net_sim_seed);
    }

    const Instant start = std::chrono::steady_clock::now();
    Session s(std::move(*socket), config.name, std::move(served), std::move(net_sim), start);
    s.limits.max_clients = config.max_clients;
    if (official) {
        s.official = official;
        s.ranked_caller = identity::ranked_caller(*official);
        s.board_stale = true;  // the board of the first track is read at once
    }
    if (control.release_memory) control.release_memory();
    if (rotating)
        rotating->seat_first_slot(s, std::chrono::steady_clock::now(), game::race::clock::current().now_ms());
    control.port = port;

    Instant tick = std::chrono::steady_clock::now();
    for (;;) {
        const Instant now = std::chrono::steady_clock::now();
        s.receive(now);
        s.advance(now);
        s.sweep(now);
        s.flush_due_relays(now);
        s.send_due_progress(now);
        if (now - s.standings_at >= STANDINGS_EVERY) {
            s.standings_at = now;
            for (const auto& key : s.occupied_rooms()) s.send_standings(key, now);
        }
        if (now - s.logged_at >= STATUS_EVERY) {
            s.logged_at = now;
            s.log_status();
        }
        if (rotating) rotating->pass(s, now, game::race::clock::current().now_ms());
        // The turn's improvements go to the ladder writer together.
        s.save_ladder();
        s.lines.report(now);

        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool time_up = config.exit_after && static_cast<float>(ran) >= *config.exit_after;
        if (time_up || control.stop) {
            if (time_up) {
                common::log::info(LOG_TARGET, "exit-after {} s reached", *config.exit_after);
            } else {
                common::log::info(LOG_TARGET, "asked to stop");
            }
            std::vector<game::wire::SocketAddress> leaving;
            for (const auto& entry : s.clients) leaving.push_back(entry.first);
            for (const auto& addr : leaving) s.drop_client(addr, "server shutting down");
            // The ladders' latest times reach the disk before the process ends.
            s.finish_ladders();
            return;
        }

        const Instant next = tick + TURN;
        const Instant reading = std::chrono::steady_clock::now();
        control.stats.work.add(reading - now);
        if (reading >= next) {
            ++control.stats.late_turns;
            tick = reading;
        } else {
            std::this_thread::sleep_until(next);
            tick = next;
        }
    }
}

}  // namespace server
