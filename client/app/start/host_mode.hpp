#pragma once
// Host mode: a room server on a thread of this process, open to the local
// network, which the client then joins at the loopback address.
//
//   const std::uint16_t port = host::host_mode(config);   // before Game::create
//
// Every failure ends the process through the panic path (status 1), except a
// port that another program holds: that is told as one line for the player.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/start/config.hpp"
#include "server/config/server_config.hpp"
#include "server/server.hpp"

namespace client::app::host {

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

inline constexpr std::string_view EXPORTER_SCRIPT = "data/scripts/export_blender.py";
inline constexpr std::string_view EXPORT_FOLDER = "data/maps";

// The map file to serve: a .glb as given, or what the exporter made of a
// .blend (its build.py re-run first when newer and `rebuild` allows), in
// the player's path's normal form: relative to the working folder when
// below it, else absolute. Anything else stops.
std::filesystem::path host_map_path(const std::filesystem::path& host_map, bool bake = false,
                                    bool rebuild = false);

// When the .blend's build.py is newer than the .blend (or the .blend cannot
// be read): with `rebuild`, runs it through Blender; without, says so and
// leaves the .blend as it is.
void maybe_rerun_builder(const std::filesystem::path& blend, bool rebuild);

// Exports the .blend through Blender and the exporter script; the path of
// the written .glb.
std::filesystem::path export_blend(const std::filesystem::path& blend, bool bake);

// The exporter's arguments after "--": the output folder and the car's
// length, width and height in metres, then "--bake" when asked.
std::vector<std::string> exporter_arguments(bool bake);

// Reads the exporter's output: echoes each line as "[blender] {}" to `echo`
// (lines naming "blenderkit" are dropped) and gives the path of the last
// "Exported: " line. Lines after the first that is not UTF-8 text are read
// to the end, unechoed, so the exporter is never left blocked on a full pipe.
std::optional<std::string> read_exporter_output(int fd, std::FILE* echo);

// Spawns the thread "host-server" that runs the server; returns at once.
HostedServer start(server::ServerConfig config);

// Waits (at most `PORT_WAIT`) until the server has bound its port, and
// returns it; a server that never binds stops the process.
std::uint16_t bound_port(const HostedServer& hosted, std::chrono::milliseconds wait = PORT_WAIT);

// Whether UDP `port` can be bound on every interface now (0, any free port,
// always can); a refusal is one line that tells the player what to do.
std::expected<void, std::string> port_free(std::uint16_t port);

// What the host is told when players on other machines cannot race `map`
// (the path the room names its track by): another's game opens a room's
// track only from its own data/maps. None for a track there.
std::optional<std::string> remote_players_note(const std::filesystem::path& map);

// What host mode started: the port the server listens on and the map file
// it serves, by the path it names the track with.
struct Hosting {
    std::uint16_t port = 0;
    std::filesystem::path map;
};

// The whole of host mode: the map, the process clock, the server, the LAN
// line; what it started, or the line saying that the port asked for is
// taken.
std::expected<Hosting, std::string> host_mode(const ClientConfig& config);

}  // namespace client::app::host
