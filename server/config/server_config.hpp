#pragma once
// The room server's start options. Plain data: `server::run` takes it by
// value and reads nothing else for the life of the server. The standalone
// server fills it from its command line (see options.hpp); the client's host
// mode builds it itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "game/race/clock.hpp"
#include "game/wire/most_drivers.hpp"

namespace server {

inline constexpr std::uint16_t DEFAULT_PORT = 27030;
// Drivers connected at once: as many as a client lists in a room, and no
// more may be asked for.
inline constexpr std::uint32_t DEFAULT_MAX_CLIENTS = game::wire::MOST_DRIVERS;

struct ServerConfig {
    std::filesystem::path map_path = "data/maps/test_loop/map.glb";  // served while rotation is off
    std::string name = "Racing server";
    std::uint16_t port = DEFAULT_PORT;  // 0 lets the system choose
    game::race::Clock clock = game::race::Clock::real_time();
    // Official mode: all three or none.
    std::optional<std::string> records_url;
    std::optional<std::filesystem::path> secret_file;
    std::optional<std::string> public_addr;  // host:port texts separated by commas
    bool rotation = false;
    // The network conditioner on what the server receives.
    std::optional<std::string> net_sim;
    std::optional<float> net_drop;
    std::optional<float> net_latency_ms;
    std::uint64_t net_sim_seed = 1;
    std::optional<float> exit_after;  // seconds after the loop starts
    std::string bind = "0.0.0.0";     // the interface address; host mode may bind loopback
    std::uint32_t max_clients = DEFAULT_MAX_CLIENTS;
};

}  // namespace server
