#pragma once
// Host mode: a room server on a thread of this process, open to the local
// network, which the client then joins at the loopback address.
//
//   const std::uint16_t port = host::host_mode(config);   // before Game::create
//
// Every failure ends the process through the panic path (status 1).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/app/start/config.hpp"
#include "server/config/server_config.hpp"
#include "server/server.hpp"

namespace velarkin_client::host {

inline constexpr std::string_view HOST_SERVER_NAME = "Local host";
inline constexpr std::chrono::seconds PORT_WAIT{30};

// The server thread's handle on the server, and whether `run` returned.
struct HostedServer {
    std::shared_ptr<server::RunControl> control;
    std::shared_ptr<std::atomic<bool>> finished;
};

// The `ServerConfig` host mode runs: the map, "Local host", the network
// conditioner, the port (27030 unless given), every interface, no rotation.
server::ServerConfig host_config(const ClientConfig& config, const std::filesystem::path& map);

// The map file to serve: a .glb as given (relative to the working folder
// when below it); anything else stops.
std::filesystem::path host_map_path(const std::filesystem::path& host_map);

// Spawns the thread "host-server" that runs the server; returns at once.
HostedServer start(server::ServerConfig config);

// Waits (at most `PORT_WAIT`) until the server has bound its port, and
// returns it; a server that never binds stops the process.
std::uint16_t bound_port(const HostedServer& hosted, std::chrono::milliseconds wait = PORT_WAIT);

// The whole of host mode: the map, the process clock, the server, the LAN
// line; returns the port the server listens on.
std::uint16_t host_mode(const ClientConfig& config);

}  // namespace velarkin_client::host
