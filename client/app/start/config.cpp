#include "client/app/start/config.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "common/utf8.hpp"
#include "common/words.hpp"

namespace client::app {

namespace {

using game::race::modes::Mode;

// The standard whole-number conversion: decimal digits with one optional
// leading "+", nothing else, within the type's range.
template <class T>
std::expected<T, std::string> parse_whole(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
    T value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
        const T digit = static_cast<T>(c - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10)
            return std::unexpected(std::string("number too large to fit in target type"));
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

// The standard text-to-float conversion: an optional sign, decimal digits
// with an optional point and exponent, or inf, infinity and nan.
std::expected<float, std::string> parse_float(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || body.front() == '+' || body.front() == '-')
        return std::unexpected(std::string("invalid float literal"));
    float value = 0.0f;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = std::numeric_limits<float>::infinity();
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::unexpected(std::string("invalid float literal"));
    }
    return negative ? -value : value;
}

}  // namespace

std::expected<bool, std::string> parse_on_off(std::string_view value) {
    if (value == "on") return true;
    if (value == "off") return false;
    return std::unexpected(fmt::format("expected on or off, got '{}'", value));
}

std::expected<Mode, std::string> parse_mode(std::string_view value) {
    if (value == "time_attack") return Mode::TimeAttack;
    if (value == "rounds") return Mode::Rounds;
    if (value == "teams") return Mode::Teams;
    if (value == "cup") return Mode::Cup;
    if (value == "ranked") return Mode::Ranked;
    return std::unexpected(fmt::format("{} is not a room: time_attack, rounds, teams, cup or ranked", value));
}

std::expected<Resolution, std::string> parse_resolution(std::string_view value) {
    const std::size_t x = value.find('x');
    if (x == std::string_view::npos)
        return std::unexpected(fmt::format("expected WIDTHxHEIGHT, got '{}'", value));
    auto width = parse_whole<std::uint32_t>(value.substr(0, x));
    if (!width) return std::unexpected("bad width: " + width.error());
    auto height = parse_whole<std::uint32_t>(value.substr(x + 1));
    if (!height) return std::unexpected("bad height: " + height.error());
    return Resolution{*width, *height};
}

std::expected<OrbitAround, std::string> parse_orbit_around(std::string_view value) {
    std::vector<float> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        const std::string_view piece =
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto number = parse_float(common::trim_white_space(piece));
        if (!number) return std::unexpected(fmt::format("'{}' in '{}' is not a number", piece, value));
        numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (numbers.size() < 4 || numbers.size() > 6 || !(numbers[3] > 0.0f))
        return std::unexpected(
            fmt::format("expected x,y,z,radius[,height[,angle]] with a radius over 0, got '{}'", value));
    OrbitAround orbit;
    orbit.centre = {numbers[0], numbers[1], numbers[2]};
    orbit.radius = numbers[3];
    if (numbers.size() >= 5) orbit.height_share = numbers[4];
    if (numbers.size() == 6) orbit.hold_angle_deg = numbers[5];
    return orbit;
}

namespace {

// Declares the options to CLI11 in the record's order. Each valued option
// hands its text to a converter; a refused value becomes the parser's
// report, naming the option with its value name.
class Declarations {
public:
    explicit Declarations(CLI::App& app) : app_(app) {}

    void flag(const std::string& names, bool& field, const std::string& help) {
        app_.add_flag(names, field, help);
    }

    // `convert` stores the value or answers why it is refused.
    CLI::Option* valued(const std::string& name, const std::string& help, bool text,
                        std::function<std::optional<std::string>(const std::string&)> convert) {
        const std::string value_name = upper(name);
        const std::string shown = name + " <" + value_name + ">";
        CLI::Option* option = app_.add_option_function<std::string>(
            name,
            [shown, text, convert = std::move(convert)](const std::string& value) {
                if (text && !common::is_utf8(value))
                    throw CLI::ValidationError(
                        fmt::format("invalid UTF-8 was detected in the value for '{}'", shown));
                if (auto refused = convert(value))
                    throw CLI::ValidationError(fmt::format("invalid value '{}' for '{}': {}",
                                                           common::lossy_utf8(value), shown, *refused));
            },
            help);
        option->type_name(value_name);
        return option;
    }

    template <class T, class Parse>
    CLI::Option* parsed(const std::string& name, const std::string& help, std::optional<T>& field,
                        Parse parse, bool text = true) {
        return valued(name, help, text,
                      [&field, parse](const std::string& value) -> std::optional<std::string> {
                          auto result = parse(value);
                          if (!result) return result.error();
                          field = std::move(*result);
                          return std::nullopt;
                      });
    }

    CLI::Option* text(const std::string& name, const std::string& help, std::optional<std::string>& field) {
        return parsed(name, help, field,
                      [](const std::string& v) { return std::expected<std::string, std::string>(v); });
    }
    CLI::Option* path(const std::string& name, const std::string& help,
                      std::optional<std::filesystem::path>& field) {
        return parsed(
            name, help, field,
            [](const std::string& v) { return std::expected<std::filesystem::path, std::string>(v); }, false);
    }
    template <class T>
    CLI::Option* whole(const std::string& name, const std::string& help, std::optional<T>& field) {
        return parsed(name, help, field, [](const std::string& v) { return parse_whole<T>(v); });
    }
    CLI::Option* real(const std::string& name, const std::string& help, std::optional<float>& field) {
        return parsed(name, help, field, [](const std::string& v) { return parse_float(v); });
    }
    CLI::Option* on_off(const std::string& name, const std::string& help, std::optional<bool>& field) {
        return parsed(name, help, field, [](const std::string& v) { return parse_on_off(v); });
    }

private:
    static std::string upper(const std::string& name) {
        std::string out;
        for (const char c : name.substr(2))
            out.push_back(c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        return out;
    }

    CLI::App& app_;
};

void declare(CLI::App& app, ClientConfig& c) {
    Declarations d(app);
    d.text("--server", "Server address to connect to. Without it the main menu opens", c.server);
    d.text("--official",
           "The official server the menu's rooms are on, in place of `OFFICIAL_SERVER`, with the menu "
           "opening as usual: a room server run for development. A development tool",
           c.official);
    d.text("--name", "Driver name shown to other players", c.name);
    d.valued("--site",
             "The Velarkin website, which signs the driver in and keeps the records. The test harness points "
             "it at "
             "a records service on this machine",
             true, [&c](const std::string& v) { return c.site = v, std::optional<std::string>(); })
        ->default_str(std::string(OFFICIAL_SITE));
    d.text(
        "--records",
        "The records service, which checks runs and keeps progress, settings and ghosts. Players reach it "
        "through the website's own address, the default. The test harness runs one at an address of its own",
        c.records);
    d.flag("--sign-in-ticket", c.sign_in_ticket,
           "Ask the website for a sign-in ticket even for a server on this machine, which otherwise gets "
           "none: the "
           "test harness's official room. A development tool");
    d.text("--claim-name",
           "Claim this name in `Connect` instead of the account's. The test harness claims a false one to "
           "see an "
           "official server ignore it. A development tool",
           c.claim_name);
    d.valued("--room",
             "The room `--server` puts the driver in: time_attack, rounds, teams, cup or ranked. From the "
             "menu the "
             "row taken says which",
             true,
             [&c](const std::string& v) -> std::optional<std::string> {
                 auto mode = parse_mode(v);
                 if (!mode) return mode.error();
                 c.room = *mode;
                 return std::nullopt;
             })
        ->default_str("time_attack");
    d.whole(
        "--clock-start",
        "Start the clock the rooms follow at these unix seconds instead of now. The harness gives every "
        "process "
        "of a run the same three clock numbers, so the game and the server read the same time. A development "
        "tool",
        c.clock_start);
    d.whole(
        "--clock-rate",
        "Run that clock, and every race with it, this many times as fast as real time. A development tool",
        c.clock_rate);
    d.whole("--clock-anchor", "The real moment, unix ms, the clock reads `--clock-start`", c.clock_anchor);
    d.path("--room-runs",
           "The folder of the harness's prepared runs of the day's tracks (<track>/gold.replay and the rest) "
           "that a "
           "room scenario's walk drives. A development tool",
           c.room_runs);
    d.valued("--car", "Car to drive", true, [&c](const std::string& v) {
         return c.car = v, std::optional<std::string>();
     })->default_str("gt_v10");
    d.path("--host-map",
           "Host a local server on this track (.blend to export first, or .glb) and connect to it",
           c.host_map);
    d.whole("--host-port", "", c.host_port);
    d.flag("--bake", c.bake, "Run the Cycles lightmap bake when exporting a .blend");
    d.flag("--rebuild-map", c.rebuild_map, "Re-run the .blend's build.py first when it is newer");
    d.text("--test-scenario", "Play a scripted scenario instead of taking keyboard input", c.test_scenario);
    d.flag("--exit-on-complete", c.exit_on_complete, "Exit as soon as the scenario reaches its verdict");
    d.real("--exit-after", "Exit after this many seconds regardless", c.exit_after);
    d.flag("--background-window,--bg", c.background_window,
           "Open an unfocused utility window that does not steal the pointer");
    d.parsed("--resolution", "Window size as WIDTHxHEIGHT", c.resolution,
             [](const std::string& v) { return parse_resolution(v); });
    d.valued("--screenshot-interval", "Save a screenshot every N seconds into the debug output dir", true,
             [&c](const std::string& v) -> std::optional<std::string> {
                 auto seconds = parse_float(v);
                 if (!seconds) return seconds.error();
                 c.screenshot_interval = *seconds;
                 return std::nullopt;
             })
        ->default_str("0");
    d.valued("--debug-output-dir", "", true, [&c](const std::string& v) {
         c.debug_output_dir = v;
         c.debug_output_dir_given = true;
         return std::optional<std::string>();
     })->default_str("debug_output");
    d.flag("--no-sound", c.no_sound, "");
    d.flag(
        "--no-update", c.no_update,
        "Never looks for or installs a newer build: the deploy's start test runs the build it is testing, "
        "which "
        "is newer than the one published until the downloads go up, and would otherwise install the older");
    d.on_off("--pretty-mode", "Pretty mode (surface detail), on or off, over the saved setting",
             c.pretty_mode);
    d.on_off("--camera-shake",
             "The view's shake over rough ground past 250 km/h, on or off, over the saved setting",
             c.camera_shake);
    d.text("--camera", "Camera: chase, hood, far, top, orbit. Over the saved setting", c.camera);
    d.parsed(
        "--orbit-around",
        "With `--camera orbit`: the point the camera circles instead of the car, and how far out, as "
        "`x,y,z,radius` in game metres, and with a fifth number how high the eye stands over the point as a "
        "share of the radius (0.35 when left out, more to look down from above), and with a sixth the angle "
        "round the point the eye holds still at, degrees from +Z toward +X (for a picture from one place). "
        "For "
        "looking at a surface all round on the look test map (`data/maps/look_test`), or at a piece of a map "
        "from overhead",
        c.orbit_around, [](const std::string& v) { return parse_orbit_around(v); });
    d.real("--sun-orbit",
           "Swing the map's sun once round the sky every this many seconds, at its own height, so a surface "
           "is seen "
           "lit from every side. A development switch for the look test map",
           c.sun_orbit);
    d.flag("--no-fog", c.no_fog,
           "Draws the map with no fog and no haze over its world, for looking at the land round a map from "
           "far off "
           "(`--camera orbit --orbit-around`). A development switch");
    d.on_off("--idle-camera",
             "Whether the camera rises into the aerial view of the map when nobody is at the keys, on or "
             "off, over "
             "the saved setting. Off keeps the view on the car, for screenshots of a car left alone",
             c.idle_camera);
    d.flag("--show-booster", c.show_booster,
           "Draws the rocket booster's flame and smoke on the driven car the whole time, as long as the "
           "throttle "
           "makes it, for looking at them. The simulation never sees it. A development switch");
    d.text("--net-sim", "Network conditioner profile: lan, internet, wifi, mobile, bad", c.net_sim);
    d.whole("--net-sim-seed", "", c.net_sim_seed);
    d.real("--net-drop", "", c.net_drop);
    d.real("--net-latency-ms", "", c.net_latency_ms);
    d.path("--replay", "Play back a replay file as the local car", c.replay);
    d.path("--ghost",
           "Race this recording as the ghost on whatever track is driven: a development tool for maps not "
           "released "
           "yet. It must be a recording of that very track file",
           c.ghost);
    d.text("--campaign",
           "Start straight on this campaign track, solo, by its four digit id (\"0001\"). The browser build "
           "reads it "
           "from the page's `?campaign=` query, so a track page can link straight into a drive",
           c.campaign);
    d.path("--render-audio",
           "Write the car sound of `--replay`, or of `--test-scenario` driven on the harness's track, to "
           "this WAV "
           "file and exit, without opening a window",
           c.render_audio);
    d.path("--render-bumpers",
           "With `--render-audio`, write the pops of this map's round pinball bumpers instead (a map.glb): a "
           "car "
           "coasting into each of a few of them at three speeds, heard from beside it through the game's mix",
           c.render_bumpers);
    d.path("--export-car",
           "Write the car's meshes to this folder as car.obj, for assembling `data/car/car.blend`, and exit "
           "without opening a window",
           c.export_car);
    d.flag("--gpu-profile", c.gpu_profile,
           "Time every pass of the renderer on the GPU and log the breakdown with each PERF line (`GPU` "
           "lines). The "
           "PERF line's own gpu figure is measured on the GPU whether or not this is given");
    d.on_off("--follow-capture",
             "Whether the capture that follows the car is drawn again as it drives, on or off. Off, the car "
             "mirrors "
             "the capture of the track's start for the whole run. A development tool, for measuring what the "
             "capture costs",
             c.follow_capture);
    d.on_off("--clouds",
             "Whether the sky's clouds are drawn at all, on or off. A development tool, for measuring what "
             "they cost",
             c.clouds);
    d.flag("--list-scenarios", c.list_scenarios, "");
    d.flag("--print-version", c.print_version, "");
    d.flag("--print-built", c.print_built,
           "Print when this build's sources were built, unix seconds (0 in a source build), for the download "
           "manifest, and exit");
    d.path(
        "--tuning-file",
        "Where the tuning panel (F10, source builds) saves the knobs that differ from stock. The game never "
        "reads the file back: every start drives the stock car. Default: `tuning.json` in the settings "
        "folder",
        c.tuning_file);
}

}  // namespace

std::expected<ClientConfig, CommandLineExit> read_command_line(const std::vector<std::string>& arguments) {
    ClientConfig config;
    CLI::App app("Racing game client", "client");
    if (!arguments.empty()) app.name(std::filesystem::path(arguments.front()).filename().string());
    declare(app, config);
    std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    std::reverse(rest.begin(), rest.end());  // CLI11 takes them last first
    try {
        app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        return std::unexpected(CommandLineExit{0, app.help(), {}});
    } catch (const CLI::ParseError& error) {
        return std::unexpected(CommandLineExit{
            2, {}, fmt::format("error: {}\n\nFor more information, try '--help'.\n", error.what())});
    }
    return config;
}

}  // namespace client::app
