#pragma once
// The client's command line: fifty long options read once at start-up into a
// `ClientConfig`, which the client object then keeps for the whole run. The
// four value parsers are plain functions from text to a value or the
// sentence the parser reports for a refused value.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/race/mode.hpp"

namespace client::app {

// The point an orbit camera circles, from `--orbit-around x,y,z,radius[,height[,angle]]`.
struct OrbitAround {
    std::array<float, 3> centre{};
    float radius = 0.0f;
    float height_share = 0.35f;
    std::optional<float> hold_angle_deg;

    bool operator==(const OrbitAround&) const = default;
};

using Resolution = std::pair<std::uint32_t, std::uint32_t>;

// The official website, when --site does not name another.
inline constexpr std::string_view OFFICIAL_SITE = VELARKIN_OFFICIAL_SITE;

struct ClientConfig {
    std::optional<std::string> server;
    std::optional<std::string> official;
    std::optional<std::string> name;
    std::string site{OFFICIAL_SITE};
    std::optional<std::string> records;
    bool sign_in_ticket = false;
    std::optional<std::string> claim_name;
    game::race::modes::Mode room = game::race::modes::Mode::TimeAttack;
    std::optional<std::uint64_t> clock_start;
    std::optional<std::uint32_t> clock_rate;
    std::optional<std::uint64_t> clock_anchor;
    std::optional<std::filesystem::path> room_runs;
    std::string car = "gt_v10";
    std::optional<std::filesystem::path> host_map;
    std::optional<std::uint16_t> host_port;
    bool bake = false;
    bool rebuild_map = false;  // re-run a .blend's newer build.py before exporting it
    std::optional<std::string> test_scenario;
    bool exit_on_complete = false;
    std::optional<float> exit_after;
    bool background_window = false;
    std::optional<Resolution> resolution;
    float screenshot_interval = 0.0f;
    std::string debug_output_dir = "debug_output";
    bool debug_output_dir_given = false;  // typed on the command line, the default's text or another
    bool no_sound = false;
    bool no_update = false;
    std::optional<bool> pretty_mode;
    std::optional<bool> camera_shake;
    std::optional<std::string> camera;
    std::optional<OrbitAround> orbit_around;
    std::optional<float> sun_orbit;
    bool no_fog = false;
    std::optional<bool> idle_camera;
    bool show_booster = false;
    std::optional<std::string> net_sim;
    std::optional<std::uint64_t> net_sim_seed;
    std::optional<float> net_drop;
    std::optional<float> net_latency_ms;
    std::optional<std::filesystem::path> replay;
    std::optional<std::filesystem::path> ghost;
    std::optional<std::string> campaign;
    std::optional<std::filesystem::path> render_audio;
    std::optional<std::filesystem::path> render_bumpers;
    std::optional<std::filesystem::path> export_car;
    bool gpu_profile = false;
    std::optional<bool> follow_capture;
    std::optional<bool> clouds;
    bool list_scenarios = false;
    bool print_version = false;
    bool print_built = false;
    std::optional<std::filesystem::path> tuning_file;

    bool operator==(const ClientConfig&) const = default;
};

std::expected<bool, std::string> parse_on_off(std::string_view value);
std::expected<Resolution, std::string> parse_resolution(std::string_view value);
std::expected<game::race::modes::Mode, std::string> parse_mode(std::string_view value);
std::expected<OrbitAround, std::string> parse_orbit_around(std::string_view value);

// What reading the command line came to: the record, or the end of the
// process with its status and what goes to standard output (the help) or
// standard error (the parser's report, with a pointer to --help).
struct CommandLineExit {
    int status = 0;
    std::string out;
    std::string err;
};

// `arguments` starts with the program's name.
std::expected<ClientConfig, CommandLineExit> read_command_line(const std::vector<std::string>& arguments);

}  // namespace client::app
