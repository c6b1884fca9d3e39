#include "server/config/options.hpp"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "common/log_name.hpp"
#include "game/track/room_track_path.hpp"
#include "game/wire/most_drivers.hpp"
#include "server/server.hpp"

namespace server {

ParsedOptions parse_options(int argc, const char* const* argv) {
    ServerConfig config;
    CLI::App app("The Velarkin room server: drivers of this build join its rooms over UDP.",
                 "velarkin-server");

    std::string map_path = config.map_path.string();
    std::optional<std::uint64_t> clock_start_s;
    std::optional<std::uint32_t> clock_rate;
    std::optional<std::uint64_t> clock_anchor_ms;
    std::optional<std::string> secret_file;

    app.add_option("--map", map_path, "map file (binary glTF) served while --rotation is off")
        ->capture_default_str();
    app.add_option("--name", config.name, "the server's name, shown to drivers")->capture_default_str();
    app.add_option("--port", config.port, "UDP port (0: the system chooses)")->capture_default_str();
    app.add_option("--bind", config.bind, "the address of the interface to bind")->capture_default_str();
    std::uint64_t max_clients = config.max_clients;
    app.add_option("--max-clients", max_clients,
                   fmt::format("the most drivers connected at once, 1 to {}", game::wire::MOST_DRIVERS))
        ->capture_default_str();
    app.add_option("--clock-start", clock_start_s, "game clock: Unix seconds it reads at the anchor");
    app.add_option("--clock-rate", clock_rate, "game clock: game milliseconds per real millisecond")
        ->check(CLI::Range(1u, 1'000'000u));
    app.add_option("--clock-anchor", clock_anchor_ms, "game clock: the real Unix milliseconds of the start");
    app.add_option("--records-url", config.records_url,
                   "official mode: http:// address of the records service");
    app.add_option("--secret-file", secret_file, "official mode: file holding the server's secret");
    app.add_option("--public-addr", config.public_addr,
                   "official mode: every host:port players dial, separated by commas");
    app.add_flag("--rotation", config.rotation, "serve the campaign rotation instead of --map");
    app.add_option("--net-sim", config.net_sim, "network conditioner profile on received datagrams");
    app.add_option("--net-drop", config.net_drop, "conditioner: loss probability");
    app.add_option("--net-latency-ms", config.net_latency_ms, "conditioner: one-way delay in ms");
    app.add_option("--net-sim-seed", config.net_sim_seed, "conditioner: random seed")->capture_default_str();
    app.add_option("--exit-after", config.exit_after, "stop by itself this many seconds after starting")
        ->check(CLI::NonNegativeNumber);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {ParsedOptions::Exit{app.help(), 0}};
    } catch (const CLI::ParseError& error) {
        return {ParsedOptions::Exit{fmt::format("{}\nRun with --help for the options.\n", error.what()), 2}};
    }

    // A client lists at most MOST_DRIVERS drivers in its room, and a room
    // may seat every driver of its server: a server that admitted more
    // would have its clients lose drivers' names.
    if (max_clients < 1 || max_clients > game::wire::MOST_DRIVERS)
        return {ParsedOptions::Exit{
            fmt::format("--max-clients {} is refused: a server holds 1 to {} drivers at once, as many as a "
                        "client lists in its room\n",
                        max_clients, game::wire::MOST_DRIVERS),
            2}};
    config.max_clients = static_cast<std::uint32_t>(max_clients);
    config.map_path = map_path;
    // Every client opens the room's track by the server's own path to it, in
    // its own game folder, and refuses any other: a track no client would
    // open is refused here, before a room is played on it.
    if (!config.rotation && !game::track::room_track_path(track_key(config.map_path)))
        return {ParsedOptions::Exit{
            fmt::format("--map {} is a track no client will open: a room's track lies under data/maps of the "
                        "server's working folder, named by a relative path such as "
                        "data/maps/test_loop/map.glb\n",
                        common::log::path(config.map_path)),
            2}};
    if (secret_file) config.secret_file = *secret_file;
    config.clock = game::race::Clock::from_options(clock_start_s, clock_rate, clock_anchor_ms);
    return {std::move(config)};
}

}  // namespace server
