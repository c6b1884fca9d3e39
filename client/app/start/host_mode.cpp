#include "client/app/start/host_mode.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "client/content/player_path.hpp"
#include "common/log.hpp"
#include "common/log_name.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"
#include "game/race/clock.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/room_track_path.hpp"

extern char** environ;

namespace client::app::host {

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

// An exit status in the usual words: "exit status 3", "signal 9 (Killed)".
std::string status_words(int status) {
    if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return fmt::format("signal {} ({})", WTERMSIG(status), ::strsignal(WTERMSIG(status)));
    return fmt::format("wait status {}", status);
}

bool exited_well(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts "blender" from the search path with `args`; its standard output
// goes to `out_fd` when given. The process id, or the start's error.
std::expected<pid_t, std::string> spawn_blender(const std::vector<std::string>& args,
                                                std::optional<int> out_fd, bool unbuffered) {
    std::vector<std::string> words{"blender"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_words;
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with("PYTHONUNBUFFERED=")) env_words.emplace_back(*e);
    if (unbuffered) env_words.emplace_back("PYTHONUNBUFFERED=1");
    std::vector<char*> envp;
    for (std::string& word : env_words) envp.push_back(word.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd) posix_spawn_file_actions_adddup2(&actions, *out_fd, STDOUT_FILENO);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, "blender", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));
    return pid;
}

std::expected<int, std::string> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    return status;
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        if ((more == 1 && code < 0x80) || (more == 2 && code < 0x800) || (more == 3 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += more + 1;
    }
    return true;
}

std::string trimmed_path_text(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The car's sizes the exporter scales its markers by, in metres: twice the
// half-extents along the forward (z) and sideways (x) axes, and the top of
// the body above the ground with the car standing on its wheels at rest.
struct CarSizes {
    float length;
    float width;
    float height;
};

CarSizes car_sizes() {
    const game::sim::car::CarParams car = game::sim::car::CarParams::gt_v10();
    const auto f = [](game::sim::Fixed value) { return static_cast<float>(value.to_f64()); };
    // The ground below the car frame: the lowest wheel bottom at rest.
    float ground = 0.0f;
    bool first = true;
    for (const auto& wheel : car.wheels) {
        const float bottom = f(wheel.hardpoint.y) - f(wheel.rest_length) - f(wheel.radius);
        ground = first ? bottom : std::min(ground, bottom);
        first = false;
    }
    return {2.0f * f(car.body_half_size.z), 2.0f * f(car.body_half_size.x), f(car.body_max().y) - ground};
}

}  // namespace

std::vector<std::string> exporter_arguments(bool bake) {
    const CarSizes car = car_sizes();
    std::vector<std::string> args{
        "--out-dir",   std::string(EXPORT_FOLDER),   "--car-length", fmt::format("{}", car.length),
        "--car-width", fmt::format("{}", car.width), "--car-height", fmt::format("{}", car.height)};
    if (bake) args.emplace_back("--bake");
    return args;
}

std::optional<std::string> read_exporter_output(int fd, std::FILE* echo) {
    std::optional<std::string> exported;
    std::string pending;
    bool echoing = true;
    const auto take = [&](std::string line) {
        if (line.ends_with('\r')) line.pop_back();
        if (!valid_utf8(line)) echoing = false;
        if (!echoing) return;
        if (line.find("blenderkit") != std::string::npos) return;
        // The modelling program's words are outside text: one line each.
        std::fputs(fmt::format("[blender] {}\n", common::log::escaped(line, common::log::LINE_CHARS)).c_str(),
                   echo);
        constexpr std::string_view mark = "Exported: ";
        if (line.size() >= 10 && line.starts_with(mark))
            exported = trimmed_path_text(std::string_view(line).substr(mark.size()));
    };
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the first line that is not text nothing more is kept: the
        // rest is read only so that the exporter can finish writing.
        if (!echoing) continue;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; echoing && (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1)
            take(pending.substr(start, end - start));
        pending.erase(0, echoing ? start : pending.size());
    }
    if (echoing && !pending.empty()) take(pending);
    std::fflush(echo);
    return exported;
}

void maybe_rerun_builder(const std::filesystem::path& blend, bool rebuild) {
    if (!blend.has_parent_path()) return;
    const std::filesystem::path builder = blend.parent_path() / "build.py";
    std::error_code error;
    if (!std::filesystem::is_regular_file(builder, error)) return;
    const auto blend_time = std::filesystem::last_write_time(blend, error);
    const bool blend_unknown = static_cast<bool>(error);
    error.clear();
    const auto builder_time = std::filesystem::last_write_time(builder, error);
    if (error) common::panic(fmt::format("build.py mtime: {}", error.message()));
    if (!blend_unknown && !(builder_time > blend_time)) return;
    if (!rebuild) {
        // The builder is run only when asked: it may rewrite the .blend the
        // player has edited by hand since.
        common::log::warn(HOST_LOG, "build.py is newer than {}; pass --rebuild-map to run it",
                          blend.string());
        return;
    }
    common::log::info(HOST_LOG, "build.py is newer than {}, rebuilding", blend.string());
    const auto pid = spawn_blender({"--background", "--python-exit-code", "1", "--python", builder.string()},
                                   std::nullopt, false);
    if (!pid) common::panic(fmt::format("cannot run blender: {}", pid.error()));
    const auto status = wait_for(*pid);
    if (!status) common::panic(fmt::format("cannot run blender: {}", status.error()));
    if (!exited_well(*status))
        common::panic(fmt::format("blender build.py failed with {}", status_words(*status)));
    if (!std::filesystem::is_regular_file(blend, error))
        common::panic(fmt::format("build.py did not write {}", blend.string()));
}

std::filesystem::path export_blend(const std::filesystem::path& blend, bool bake) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(EXPORTER_SCRIPT), error))
        common::panic(fmt::format("exporter {} missing", EXPORTER_SCRIPT));
    std::vector<std::string> args{"--background",
                                  blend.string(),
                                  "--python-exit-code",
                                  "1",
                                  "--python",
                                  std::string(EXPORTER_SCRIPT),
                                  "--"};
    for (std::string& arg : exporter_arguments(bake)) args.push_back(std::move(arg));
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        common::panic(fmt::format("cannot run blender: {}", std::strerror(errno)));
    const auto pid = spawn_blender(args, pipe_fds[1], true);
    ::close(pipe_fds[1]);
    if (!pid) {
        ::close(pipe_fds[0]);
        common::panic(fmt::format("cannot run blender: {}", pid.error()));
    }
    const std::optional<std::string> exported = read_exporter_output(pipe_fds[0], stdout);
    ::close(pipe_fds[0]);
    const auto status = wait_for(*pid);
    if (!status) common::panic(fmt::format("blender exit status: {}", status.error()));
    if (!exited_well(*status))
        common::panic(fmt::format("blender export failed with {}", status_words(*status)));
    if (!exported) common::panic(fmt::format("exporter printed no 'Exported:' line for {}", blend.string()));
    return *exported;
}

namespace {

// Stops unless the map opens as the room's server reads it: a regular file,
// refused in the reader's words otherwise; a map that is not there is told
// as such.
void check_map_opens(const std::filesystem::path& map) {
    const auto opened = common::open_regular_file(map);
    if (opened) {
        ::close(opened->fd);
        return;
    }
    if (opened.error().code == ENOENT)
        common::panic(fmt::format("track file {} does not exist", common::log::path(map)));
    common::panic(fmt::format("cannot read track {}: {}", common::log::path(map), opened.error().reason()));
}

}  // namespace

std::filesystem::path host_map_path(const std::filesystem::path& host_map, bool bake, bool rebuild) {
    // A path that ends in a slash names a folder, whatever its last name
    // says: the system refuses a file there ("Not a directory"), and so does
    // the game, before it asks what kind of map the name is.
    if (!host_map.empty() && !host_map.has_filename()) check_map_opens(host_map);
    const std::string file = host_map.filename().string();
    const std::size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : file.substr(dot + 1);
    if (extension != "blend" && extension != "glb")
        common::panic(fmt::format("--host-map wants a .blend or .glb, got {}", common::log::path(host_map)));
    std::filesystem::path map = host_map;
    if (extension == "blend") {
        maybe_rerun_builder(host_map, rebuild);
        // The modelling program is handed a regular file only, as the room's
        // server is: a named pipe would hold it, a device feed it without end.
        check_map_opens(host_map);
        map = export_blend(host_map, bake);
    }
    // Below the working folder the room names its map by the relative path
    // every game opens; elsewhere by its whole path, which only this game,
    // whose own map it is, opens.
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) common::panic(fmt::format("cwd: {}", error.message()));
    map = client::content::normal_player_path(map, cwd);
    check_map_opens(map);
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

std::expected<void, std::string> port_free(std::uint16_t port) {
    if (port == 0) return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};  // the server's own bind says what is wrong
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    if (bound) return {};
    if (error == EADDRINUSE)
        return std::unexpected(
            fmt::format("UDP port {} is in use by another program: host on another port with --host-port, or "
                        "--host-port 0 for any free port",
                        port));
    return std::unexpected(fmt::format(
        "cannot host on UDP port {} ({}): host on another port with --host-port, or --host-port 0 for any "
        "free port",
        port, std::strerror(error)));
}

std::optional<std::string> remote_players_note(const std::filesystem::path& map) {
    if (game::track::room_track_path(map.string())) return std::nullopt;
    return fmt::format(
        "{} lies outside data/maps: players on other machines cannot race it, as a game opens a room's "
        "track only from its own data/maps; put the track's folder under data/maps to race it with them",
        map.string());
}

std::expected<Hosting, std::string> host_mode(const ClientConfig& config) {
    const std::filesystem::path map = host_map_path(*config.host_map, config.bake, config.rebuild_map);
    server::ServerConfig server_config = host_config(config, map);
    // A port another program holds is the player's to change, not a fault of
    // the game: it is told before the server's thread would stop on it.
    if (auto free = port_free(server_config.port); !free) return std::unexpected(std::move(free.error()));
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
    if (const auto note = remote_players_note(map)) common::log::warn(HOST_LOG, "{}", *note);
    return Hosting{port, map};
}

}  // namespace client::app::host
