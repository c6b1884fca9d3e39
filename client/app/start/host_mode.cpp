#include "client/app/start/host_mode.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"

namespace velarkin_client::host {

namespace {

constexpr std::string_view HOST_LOG = "velarkin_client::host";

// The address other machines of the local network reach this one at: the
// one the system would send from to the outside. Connecting a UDP socket
// sends nothing.
std::optional<std::string> lan_address() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(80);
    outside.sin_addr.s_addr = htonl(0x08080808u);
    std::optional<std::string> found;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&outside), sizeof outside) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) found = text;
    }
    ::close(fd);
    return found;
}

}  // namespace

std::filesystem::path host_map_path(const std::filesystem::path& host_map) {
    const std::string file = host_map.filename().string();
    const std::size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : file.substr(dot + 1);
    if (extension == "blend")
        common::panic(
            fmt::format("--host-map {}: exporting a .blend is not built into this client yet; "
                        "export it to .glb and host that",
                        host_map.string()));
    if (extension != "glb")
        common::panic(fmt::format("--host-map wants a .blend or .glb, got {}", host_map.string()));
    std::filesystem::path map = host_map;
    if (map.is_absolute()) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) common::panic(fmt::format("cwd: {}", error.message()));
        const std::filesystem::path relative = map.lexically_relative(cwd);
        if (!relative.empty() && *relative.begin() != "..") map = relative;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(map, error))
        common::panic(fmt::format("track file {} does not exist", map.string()));
    return map;
}

server::ServerConfig host_config(const ClientConfig& config, const std::filesystem::path& map) {
    server::ServerConfig s;
    s.map_path = map;
    s.name = std::string(HOST_SERVER_NAME);
    s.net_sim = config.net_sim;
    s.net_sim_seed = config.net_sim_seed.value_or(1);
    s.port = config.host_port.value_or(server::DEFAULT_PORT);
    s.rotation = false;
    s.bind = "0.0.0.0";
    return s;
}

HostedServer start(server::ServerConfig config) {
    HostedServer hosted{std::make_shared<server::RunControl>(), std::make_shared<std::atomic<bool>>(false)};
    try {
        std::thread([config = std::move(config), control = hosted.control,
                     finished = hosted.finished]() mutable {
            common::set_thread_name("host-server");
            server::run(std::move(config), *control);
            finished->store(true);
        }).detach();
    } catch (const std::system_error& error) {
        common::panic(fmt::format("spawn server thread: {}", error.what()));
    }
    return hosted;
}

std::uint16_t bound_port(const HostedServer& hosted, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (hosted.control->port.load() == 0) {
        if (hosted.finished->load()) common::panic("the hosted room server stopped before it bound its port");
        if (std::chrono::steady_clock::now() > until)
            common::panic(fmt::format("the hosted room server bound no port within {} s",
                                      std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return hosted.control->port.load();
}

std::uint16_t host_mode(const ClientConfig& config) {
    const std::filesystem::path map = host_map_path(*config.host_map);
    server::ServerConfig server_config = host_config(config, map);
    // One clock for the server and the client: two made from the same
    // options would differ by the moment they were made.
    server_config.clock =
        game::race::Clock::from_options(config.clock_start, config.clock_rate, config.clock_anchor);
    game::race::clock::set(server_config.clock);
    const HostedServer hosted = start(std::move(server_config));
    const std::uint16_t port = bound_port(hosted);
    if (const auto lan = lan_address())
        common::log::info(HOST_LOG, "hosting {} on port {}; LAN players connect to {}:{}", map.string(), port,
                          *lan, port);
    return port;
}

}  // namespace velarkin_client::host
