// track_view: the engine in a window showing one map as the game dresses it.
//
//   track_view data/maps/test_loop/map.glb [--frames N --capture out.png] [--pretty] [--no-clouds]
//              [--car [--style style.json [--look-steps N]] [--from-behind] [--booster]
//                     [--drive inputs.txt]]
//              [--ticks N] [--view EX,EY,EZ,TX,TY,TZ] [--fov DEGREES]
//              [--life-time T [--life-steps N]]
//
// Run from the folder that holds the game's `data/` (the shader files are
// read from data/shaders/). The map is asked for as a model, read as a
// track, and dressed by the track scene load; a camera stands behind the
// start, looking along it. With --frames the run ends after N drawn frames;
// with --capture as well, the last of them is written as a PNG (atomically).
// With --car the stock car stands on the start, seen from 6 m ahead of it;
// with --style as well it wears the car style of that JSON file (as the
// settings keep it) and is brought up to date every frame, each frame
// 1/60 s of the car's look clock whatever the real time, so that its flags
// fly as they would in the game; it is seen from behind, over its left side.
// With --look-steps as well, the look clock first runs N such frames before
// the first drawn one, undrawn: the car looks as it would N frames later
// (its flags fly as far), without the cost of drawing them.
// With --from-behind the car is seen from straight behind, looking at its
// tail. With --booster the tail shows what a driver behind sees of a car
// launching: five shift lights counted up, the brake lights lit and the
// booster's flame burning, all on a look clock held at 1 s.
// With --ticks a run idles N race ticks on the track first, and its movers,
// loose bodies and tells are shown as the frame after the last tick shows them.
// With --drive as well the car drives those ticks: each line of the file
// holds a tick count and the wire input held for them (steering -32767 to
// 32767, throttle, brake, clutch, handbrake 0 to 255, the flag byte), '#'
// starts a comment line, and past the file's end the car gets no input. A
// relative file that the working folder does not hold is looked for beside
// the map. The car's wheel-effect world is stepped after every tick, with
// the pieces' smoke, as the game steps the player's; the car stands where
// the drive left it (said on standard error, with the way it faces, so
// that a --view can be aimed at it) and its dust, smoke, sparks and tyre
// marks are shown as the frame after the last tick shows them. The digits
// on its tail read its speed in km/h, as the game's do.
// With --view the camera stands at the eye E looking at the target T instead,
// with --car too; --fov gives its vertical field of view (60° unless given).
// With --life-time the map's ambient life is shown at the life time T s:
// before the first frame it runs the N life steps (--life-steps, 0 unless
// given) that end at T, then every frame is drawn at T, its props and smoke
// with it.
// A map that cannot be read or shown ends the run with a sentence on
// standard error and status 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/content/disk_io.hpp"
#include "client/content/files.hpp"
#include "client/content/player_path.hpp"
#include "client/effects/piece_tells/piece_tells.hpp"
#include "client/effects/piece_tells/tells.hpp"
#include "client/effects/wheel_effects/nodes.hpp"
#include "client/life/swarms.hpp"
#include "client/paint/decals/sources.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/scene/movers.hpp"
#include "client/session/frame/car_gauges.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/map_load.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/log_name.hpp"
#include "common/panic.hpp"
#include "game/json/pull_parser.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/track/track.hpp"
#include "game/wire/style/car_style_json.hpp"
#include "game/wire/style/style_check.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace {

using namespace kelvane_impl;

constexpr std::uint32_t window_height = 360;

// What track_view says on standard error: one line, escaped and bounded as a
// log line is, whatever a path or a file it names holds.
void say(std::string_view line) {
    std::fprintf(stderr, "%s\n", common::log::escaped(line, common::log::LINE_CHARS).c_str());
}

struct Options {
    std::string map;
    std::optional<std::uint64_t> frames;
    std::optional<std::string> capture;
    bool pretty = false;
    bool clouds = true;
    bool car = false;
    std::optional<std::string> style;
    bool from_behind = false;
    bool booster = false;
    std::uint64_t ticks = 0;
    std::optional<std::array<float, 6>> view;
    std::optional<std::string> drive;
    std::vector<game::wire::WireInput> inputs;  // the drive's, one per tick, read before the window opens
    float fov_degrees = 60.0f;
    std::optional<float> life_time;  // s
    std::uint32_t life_steps = 0;
    std::uint32_t look_steps = 0;  // frames of the car's look clock run before the first drawn one
};

// A style file is a few kilobytes; anything far larger is no style.
constexpr std::uintmax_t largest_style_file = 1 << 20;
// A drive of a lap is a few hundred lines; a long one a few thousand.
constexpr std::uintmax_t largest_drive_file = 4 << 20;
constexpr std::uint64_t most_ticks = 1000000;

// One whole number of a drive's line within [least, most], or none.
std::optional<long long> field(std::string_view& line, long long least, long long most) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::size_t end = 0;
    if (end < line.size() && line[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9' && end - digits < 12) ++end;
    if (end == digits || (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r'))
        return std::nullopt;
    const long long value = std::strtoll(std::string(line.substr(0, end)).c_str(), nullptr, 10);
    line.remove_prefix(end);
    if (value < least || value > most) return std::nullopt;
    return value;
}

// The inputs of a drive file, one per tick, at most `ticks` of them.
common::Result<std::vector<game::wire::WireInput>> read_drive(const std::string& path, std::uint64_t ticks) {
    const auto read = client::content::read_text(path, largest_drive_file);
    if (!read) return common::fail(fmt::format("cannot read {}: {}", path, read.error().message));
    const std::string& text = *read;
    std::vector<game::wire::WireInput> inputs;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
        const auto count = field(line, 0, static_cast<long long>(most_ticks));
        const auto steer = field(line, -32767, 32767);
        std::array<std::optional<long long>, 5> axes;
        for (auto& axis : axes) axis = field(line, 0, 255);
        const bool whole = std::all_of(axes.begin(), axes.end(), [](const auto& a) { return a.has_value(); });
        if (!count || !steer || !whole || line.find_first_not_of(" \t") != std::string_view::npos)
            return common::fail(
                fmt::format("line {} of {} is not a tick count (0 to {}) and a wire input (steering -32767 "
                            "to 32767, then "
                            "throttle, brake, clutch, handbrake and flags 0 to 255)",
                            number, path, most_ticks));
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(*steer));
        const game::wire::WireInput input{
            {static_cast<std::uint8_t>(s & 0xff), static_cast<std::uint8_t>(s >> 8),
             static_cast<std::uint8_t>(*axes[0]), static_cast<std::uint8_t>(*axes[1]),
             static_cast<std::uint8_t>(*axes[2]), static_cast<std::uint8_t>(*axes[3]),
             static_cast<std::uint8_t>(*axes[4])}};
        const std::uint64_t held =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(*count), ticks - inputs.size());
        inputs.insert(inputs.end(), held, input);
        if (inputs.size() == ticks) break;
    }
    return inputs;
}

// The drive file as named, else beside the map when it is relative and the
// working folder has no such file.
std::string drive_path(const std::string& drive, const std::string& map) {
    const std::filesystem::path named(drive);
    std::error_code error;
    if (named.is_absolute() || std::filesystem::exists(named, error)) return drive;
    const std::filesystem::path beside = std::filesystem::path(map).parent_path() / named;
    return std::filesystem::exists(beside, error) ? beside.string() : drive;
}

// The car style of a JSON file, checked as the game checks a driver's style.
common::Result<game::wire::style::CarStyle> read_style(const std::string& path) {
    const auto read = client::content::read_text(path, largest_style_file);
    if (!read) return common::fail(fmt::format("cannot read {}: {}", path, read.error().message));
    const std::string& text = *read;
    game::json::PullParser parser(text);
    auto style = game::wire::style::car_style_from_json(parser);
    if (!style) return common::fail(fmt::format("{} is no car style: {}", path, style.error().message));
    parser.finish();
    if (!parser.ok())
        return common::fail(fmt::format("{} is no car style: {}", path, parser.failure().error().message));
    if (auto problem = game::wire::style::check(*style))
        return common::fail(fmt::format("{} is no car style the game takes: {}", path, *problem));
    return std::move(*style);
}

// A whole number from 0 to `most`, written without a sign, or none.
std::optional<unsigned long long> whole_number(const std::optional<std::string>& text,
                                               unsigned long long most) {
    if (!text || text->empty() || text->front() == '-') return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text->c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || n > most) return std::nullopt;
    return n;
}

std::optional<Options> parse(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--frames") {
            const auto text = value();
            char* end = nullptr;
            const unsigned long long n = text ? std::strtoull(text->c_str(), &end, 10) : 0;
            if (!text || end == nullptr || *end != '\0' || n == 0) {
                problem = "--frames wants a whole number above 0";
                return std::nullopt;
            }
            options.frames = n;
        } else if (arg == "--ticks") {
            const auto n = whole_number(value(), 1000000);
            if (!n) {
                problem = "--ticks wants a whole number from 0 to 1000000";
                return std::nullopt;
            }
            options.ticks = *n;
        } else if (arg == "--view") {
            const auto text = value();
            std::array<float, 6> numbers{};
            std::size_t count = 0;
            const char* at = text ? text->c_str() : "";
            while (text && count < 6) {
                char* end = nullptr;
                numbers[count] = std::strtof(at, &end);
                if (end == at || !std::isfinite(numbers[count])) break;
                ++count;
                at = end;
                if (*at == ',')
                    ++at;
                else
                    break;
            }
            if (!text || count != 6 || *at != '\0') {
                problem = "--view wants six numbers: the eye's x,y,z and the target's x,y,z";
                return std::nullopt;
            }
            options.view = numbers;
        } else if (arg == "--fov") {
            const auto text = value();
            char* end = nullptr;
            const float degrees = text ? std::strtof(text->c_str(), &end) : 0.0f;
            if (!text || end == text->c_str() || *end != '\0' || !(degrees >= 10.0f && degrees <= 150.0f)) {
                problem = "--fov wants the vertical field of view in degrees, from 10 to 150";
                return std::nullopt;
            }
            options.fov_degrees = degrees;
        } else if (arg == "--life-time") {
            const auto text = value();
            char* end = nullptr;
            const float t = text ? std::strtof(text->c_str(), &end) : 0.0f;
            if (!text || end == text->c_str() || *end != '\0' || !std::isfinite(t) || std::abs(t) > 1e6f) {
                problem = "--life-time wants the life's clock in seconds, from -1000000 to 1000000";
                return std::nullopt;
            }
            options.life_time = t;
        } else if (arg == "--life-steps" || arg == "--look-steps") {
            const auto n = whole_number(value(), 100000);
            if (!n) {
                problem = arg + " wants a whole number from 0 to 100000";
                return std::nullopt;
            }
            (arg == "--life-steps" ? options.life_steps : options.look_steps) =
                static_cast<std::uint32_t>(*n);
        } else if (arg == "--capture") {
            options.capture = value();
            if (!options.capture) {
                problem = "--capture wants a file name";
                return std::nullopt;
            }
        } else if (arg == "--pretty") {
            options.pretty = true;
        } else if (arg == "--no-clouds") {
            options.clouds = false;
        } else if (arg == "--car") {
            options.car = true;
        } else if (arg == "--style") {
            options.style = value();
            if (!options.style) {
                problem = "--style wants a style file";
                return std::nullopt;
            }
        } else if (arg == "--from-behind") {
            options.from_behind = true;
        } else if (arg == "--booster") {
            options.booster = true;
        } else if (arg == "--drive") {
            options.drive = value();
            if (!options.drive) {
                problem = "--drive wants a file of inputs";
                return std::nullopt;
            }
        } else if (!arg.empty() && arg[0] != '-' && options.map.empty()) {
            options.map = arg;
        } else {
            problem = fmt::format("unknown option {}", arg);
            return std::nullopt;
        }
    }
    if (options.map.empty()) {
        problem = "name a map file";
        return std::nullopt;
    }
    if (options.style && !options.car) {
        problem = "--style wants --car";
        return std::nullopt;
    }
    if (options.drive && !options.car) {
        problem = "--drive wants --car";
        return std::nullopt;
    }
    if ((options.from_behind || options.booster) && !options.car) {
        problem = options.booster ? "--booster wants --car" : "--from-behind wants --car";
        return std::nullopt;
    }
    if (options.look_steps > 0 && (!options.style || options.booster)) {
        problem = options.booster ? "--look-steps runs no clock under --booster, which holds it still"
                                  : "--look-steps wants --style";
        return std::nullopt;
    }
    if (options.life_steps > 0 && !options.life_time) {
        problem = "--life-steps wants --life-time";
        return std::nullopt;
    }
    if (options.capture && !options.frames) {
        problem = "--capture wants --frames";
        return std::nullopt;
    }
    return options;
}

kelvane_texture::picture::Picture upright(const renderer::CapturedFrame& frame) {
    kelvane_texture::picture::Picture picture;
    picture.layout = kelvane_texture::picture::Layout::Rgba8;
    picture.width = frame.width;
    picture.height = frame.height;
    const std::size_t row = std::size_t{frame.width} * 4;
    picture.samples.resize(row * frame.height);
    const std::vector<std::uint8_t>& pixels = *frame.pixels;
    for (std::size_t y = 0; y < frame.height; ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((frame.height - 1 - y) * row), row,
                    picture.samples.begin() + static_cast<std::ptrdiff_t>(y * row));
    return picture;
}

std::optional<std::string> write_capture(const renderer::Renderer& r, const std::string& path) {
    if (!r.captured_frame || !r.captured_frame->pixels) return "the frame was not read back";
    const renderer::CapturedFrame& frame = *r.captured_frame;
    if (frame.pixels->size() != std::size_t{frame.width} * frame.height * 4)
        return "the frame read back is cut short";
    auto bytes = kelvane_texture::picture::encode(upright(frame), kelvane_texture::picture::WriteFormat::Png);
    if (!bytes) return bytes.error();
    auto written = common::write_file_atomic(path, std::as_bytes(std::span(*bytes)));
    if (!written) return written.error().message;
    return std::nullopt;
}

glm::vec3 to_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

class TrackView final : public engine::Plugin {
public:
    TrackView(std::shared_ptr<int> status, Options options)
        : status_(std::move(status)), options_(std::move(options)) {}

    engine::GameResult init(std::optional<std::string_view>, engine::PluginContext& context) override {
        // The track first, as the server reads it: a map it refuses is never
        // asked for as a model, whose decoding it would cost.
        auto read = client::content::read_bytes(options_.map, game::track::max_map_file_size);
        if (!read)
            return fail(context,
                        fmt::format("track_view: cannot read {}: {}", common::log::path(options_.map),
                                    read.error().message));
        bytes_ = std::move(*read);
        const std::filesystem::path path(options_.map);
        auto track =
            game::track::Track::from_glb(bytes_, path.parent_path().filename().string(), options_.map);
        if (!track)
            return fail(context,
                        fmt::format("track_view: {} is no track: {}", common::log::path(options_.map),
                                    track.error().message));
        track_ = std::move(*track);
        // A map from anywhere is read as the game reads a player's own.
        client::content::install_disk_io(context.resource_manager);
        model_ = client::scene::map_render::begin_load(context.resource_manager, options_.map);
        return {};
    }

    engine::GameResult update(engine::PluginContext& context) override {
        if (loaded_ || failed_) return {};
        if (model_.untyped.is_loading()) return {};
        loaded_ = true;
        const std::vector<std::uint8_t> bytes = std::move(bytes_);
        const std::filesystem::path path(options_.map);
        const std::string name = path.parent_path().filename().string();
        auto track = std::move(track_);
        scene::Scene scene = scene::Scene::create();
        auto loaded = client::session::finish_map_load(scene, model_, *track, path, name, bytes,
                                                       options_.pretty, true, options_.clouds, false);
        if (!loaded) return fail(context, fmt::format("track_view: {}", loaded.error().message));
        if (options_.car) {
            game::wire::style::CarStyle style;
            if (options_.style) {
                auto read = read_style(*options_.style);
                if (!read) return fail(context, fmt::format("track_view: {}", read.error().message));
                style = std::move(*read);
            }
            std::optional<game::sim::car::CarState> driven;
            if (options_.drive) driven = drive(scene, *loaded, *track, options_.inputs, style);
            add_car(scene, loaded->nodes, *track, style, driven);
        } else {
            add_camera(scene, *track, options_.view, options_.fov_degrees);
        }
        if (options_.ticks > 0 && !options_.drive) idle(scene, *loaded, *track);
        if (options_.life_time && loaded->extras.swarms) {
            // The steps that end at T, one life step apart, then T.
            for (std::uint32_t i = 0; i <= options_.life_steps; ++i)
                loaded->extras.swarms->place(
                    scene.graph, *options_.life_time -
                                     static_cast<float>(options_.life_steps - i) * client::life::life_step);
        }
        // The drawn surfaces watched as the game's frame watches them.
        const client::scene::surface_look::Drawn drawn =
            client::scene::surface_look::count_drawn(scene.graph, loaded->nodes.root);
        std::fprintf(stderr, "track_view: %llu surfaces drawn at load, %llu of them with detail\n",
                     static_cast<unsigned long long>(drawn.surfaces),
                     static_cast<unsigned long long>(drawn.with_detail));
        drawn_ = client::scene::surface_look::DrawnWatch::of(drawn);
        map_ = std::move(*loaded);
        scene_ = context.scenes.add(std::move(scene));
        return {};
    }

    engine::GameResult before_rendering(engine::PluginContext& context) override {
        if (!loaded_) return {};
        ++frames_begun_;
        if (map_ && scene_)
            (void)drawn_.see(
                client::scene::surface_look::count_drawn(context.scenes[*scene_].graph, map_->nodes.root),
                client::scene::map_render::log_target);
        if (options_.life_time && map_ && scene_) {
            auto& graph = context.scenes[*scene_].graph;
            const client::life::life_nodes::LifeNodes& life = map_->extras.life_nodes;
            client::session::frame::place_life(graph, life.props, *options_.life_time);
            if (life.smoke) client::session::frame::place_smoke(graph, *life.smoke, *options_.life_time);
            if (map_->extras.swarms) map_->extras.swarms->place(graph, *options_.life_time);
        }
        if ((options_.style || options_.booster) && car_ && scene_) {
            // Frames of 1/60 s on the car's look clock, whatever the real time;
            // the booster's picture holds the clock still. The first drawn
            // frame runs the undrawn look steps before its own.
            auto& scene = context.scenes[*scene_];
            const std::uint64_t first = frames_begun_ == 1 ? 1 : options_.look_steps + frames_begun_;
            for (std::uint64_t step = first; step <= options_.look_steps + frames_begun_; ++step) {
                car_view_.look_clock = options_.booster ? 1.0f : static_cast<float>(step) / 60.0f;
                car_->apply(scene.graph, car_pose_, car_state_, 1.0f, car_view_);
                car_->set_speed(scene.graph, client::session::frame::shown_speed(car_state_, "km/h"));
            }
            if (options_.booster) launch(scene);
        }
        if (options_.frames && options_.capture && frames_begun_ == *options_.frames)
            if (renderer::Renderer* r = context.graphics_context.renderer()) r->capture_requested = true;
        // The previous frame's time, from the eleventh frame on (the first
        // ones build the GPU's copies of everything).
        if (const renderer::Renderer* r = context.graphics_context.renderer();
            r != nullptr && frames_begun_ > 11) {
            frame_seconds_ += r->statistics.frame_time;
            ++frames_timed_;
        }
        return {};
    }

    engine::GameResult on_os_event(const engine::OsEvent&, engine::PluginContext& context) override {
        if (finished_ || !options_.frames || frames_begun_ < *options_.frames) return {};
        finished_ = true;
        if (const renderer::Renderer* r = context.graphics_context.renderer()) {
            const auto& drawn = r->statistics.counters.geometry;
            std::fprintf(
                stderr, "track_view: the last frame drew %zu draw calls, %zu triangles; %.2f ms a frame\n",
                drawn.draw_calls, drawn.triangles_rendered,
                frames_timed_ > 0 ? 1000.0 * frame_seconds_ / static_cast<double>(frames_timed_) : 0.0);
        }
        if (options_.capture) {
            const renderer::Renderer* r = context.graphics_context.renderer();
            const auto failed = r == nullptr ? std::optional<std::string>("the window is gone")
                                             : write_capture(*r, *options_.capture);
            if (failed)
                return fail(context, fmt::format("track_view: cannot write {}: {}",
                                                 common::log::path(*options_.capture), *failed));
        }
        context.loop_controller.exit();
        return {};
    }

private:
    engine::GameResult fail(engine::PluginContext& context, const std::string& message) {
        say(message);
        *status_ = 1;
        failed_ = true;
        context.loop_controller.exit();
        return {};
    }

    // A run left idle for the asked ticks, then the movers, the bodies and
    // the tells as a frame at the end of the last tick draws them.
    void idle(scene::Scene& scene, client::session::LoadedMap& map, const game::track::Track& track) {
        const auto params = game::sim::car::CarParams::gt_v10();
        auto run = game::race::RunState::at_start(params, track);
        std::vector<game::sim::bodies::BodyPose> before;
        for (std::uint64_t i = 0; i < options_.ticks; ++i) {
            run.pieces.poses_into(before);
            if (game::race::tick(params, track, run, game::sim::CarInput{}))
                run = game::race::RunState::at_start(params, track);
        }
        show_pieces(scene, map, track, run, before);
    }

    // The movers, the bodies and the tells as a frame at the end of the run's
    // last tick draws them; `before` holds the bodies' poses a tick earlier.
    static void show_pieces(scene::Scene& scene, client::session::LoadedMap& map,
                            const game::track::Track& track, const game::race::RunState& run,
                            const std::vector<game::sim::bodies::BodyPose>& before) {
        client::scene::MapNodes& nodes = map.nodes;
        if (!nodes.movers.empty())
            client::scene::movers::place_movers(nodes, scene.graph, track, run.ticks, 1.0f);
        if (!nodes.bodies.empty()) {
            nodes.place_bodies(scene.graph, run.pieces.pieces, before, 1.0f);
            if (map.extras.tells)
                client::effects::piece_tells::show_tells(*map.extras.tells, scene, track, run, run.ticks);
        }
    }

    // The car driven through the asked ticks by the drive's inputs, its
    // wheel-effect world stepped after each as the game steps the player's;
    // then the movers, bodies and tells as the frame after the last tick
    // shows them. The car's state at the end.
    game::sim::car::CarState drive(scene::Scene& scene, client::session::LoadedMap& map,
                                   const game::track::Track& track,
                                   const std::vector<game::wire::WireInput>& inputs,
                                   const game::wire::style::CarStyle& style) {
        namespace ct = game::sim::bodies;
        const client::scene::MapNodes& nodes = map.nodes;
        const auto params = game::sim::car::CarParams::gt_v10();
        const auto appearance = client::car::car_mesh::CarAppearance::of(
            style, client::car::car_mesh::Color::opaque(200, 40, 30), "", "");
        effects_ = client::effects::wheel_effects::WheelEffects::new_in(
            scene, {nodes.sun.direction, glm::vec3(1.0f)}, static_cast<std::uint32_t>(appearance.tread));
        client::effects::wheel_effects::FxWorld& world = effects_->world;
        const client::audio::SoundTune tune;
        auto run = game::race::RunState::at_start(params, track);
        std::vector<ct::BodyPose> before;
        for (std::uint64_t i = 0; i < options_.ticks; ++i) {
            run.pieces.poses_into(before);
            const game::sim::CarInput input = i < inputs.size() ? inputs[i].decode() : game::sim::CarInput{};
            if (game::race::tick(params, track, run, input)) {
                run = game::race::RunState::at_start(params, track);
                world.reset();
            }
            world.exhausts.clear();
            if (map.extras.tells && run.ticks >= ct::countdown_ticks)
                map.extras.tells->exhausts(track.pieces, run.pieces, run.ticks - ct::countdown_ticks,
                                           world.exhausts);
            world.step_run(run, track, params, tune);
        }
        show_pieces(scene, map, track, run, before);
        std::fprintf(
            stderr,
            "track_view: the drive's wheel effects: %s; %zu puffs, %zu bits and %zu sparks in the air\n",
            world.stats.summary().c_str(), world.puffs.size(), world.bits.size(), world.sparks.size());
        const auto carried = [](const std::vector<client::scene::Carrier>& from,
                                std::vector<client::effects::wheel_effects::Carriers::Entry>& to) {
            to.resize(from.size());
            for (std::size_t i = 0; i < from.size(); ++i)
                to[i] = {from[i].kind == 1, from[i].rotation, from[i].position};
        };
        carried(nodes.carriers.movers, carriers_.movers);
        carried(nodes.carriers.bodies, carriers_.bodies);
        // Where the drive left the car, so that a --view can be aimed at it.
        const auto pose = client::car::car_mesh::car_pose(run.car, params);
        const glm::vec3 ahead = pose.orientation * glm::vec3(0.0f, 0.0f, 1.0f);
        std::fprintf(stderr, "track_view: the drive left the car at %.3f,%.3f,%.3f facing %.3f,%.3f,%.3f\n",
                     pose.position.x, pose.position.y, pose.position.z, ahead.x, ahead.y, ahead.z);
        return run.car;
    }

    // The drive's effects seen from the camera, as the frame at the end of
    // the last tick shows them.
    void sync_effects(scene::Scene& scene, glm::vec3 eye, glm::quat facing, float fov) {
        if (!effects_) return;
        client::effects::wheel_effects::FxView view;
        view.rotation = facing;
        view.position = eye;
        view.fov = fov;
        view.height = static_cast<float>(window_height);
        view.lag = 0.0f;
        effects_->sync(scene, view, carriers_);
    }

    // 8 m behind the start and 3 m up, looking 12 m ahead along it.
    static void add_camera(scene::Scene& scene, const game::track::Track& track,
                           const std::optional<std::array<float, 6>>& view, float fov_degrees) {
        const glm::vec3 start = to_vec(track.start.position);
        glm::vec3 forward = to_vec(track.start.forward);
        forward.y = 0.0f;
        forward = glm::length(forward) > 0.001f ? glm::normalize(forward) : glm::vec3(0.0f, 0.0f, 1.0f);
        glm::vec3 eye = start - forward * 8.0f + glm::vec3(0.0f, 3.0f, 0.0f);
        glm::vec3 target = start + forward * 12.0f;
        if (view) {
            const auto& v = *view;
            eye = {v[0], v[1], v[2]};
            target = {v[3], v[4], v[5]};
            if (glm::length(target - eye) < 0.001f) target = eye + glm::vec3(0.0f, 0.0f, 1.0f);
        }
        const glm::quat facing = glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0.0f, 1.0f, 0.0f));
        scene.graph.add_node(
            scene::camera::CameraBuilder(scene::base::BaseBuilder().with_name("Camera").with_local_transform(
                                             scene::transform::TransformBuilder()
                                                 .with_local_position(eye)
                                                 .with_local_rotation(facing)
                                                 .build()))
                .with_projection(
                    scene::camera::PerspectiveProjection{glm::radians(fov_degrees), 0.25f, 8000.0f})
                .build_node());
    }

    // Five lamps of first gear's strip, the brakes on and the booster at full
    // strength, at the held clock.
    void launch(scene::Scene& scene) {
        constexpr float time = 1.0f;
        const float rpm =
            car_->shift_points.empty() ? car_->limiter_rpm - 900.0f : car_->shift_points.front() - 600.0f;
        car_->set_revs(1, false, rpm, time);
        car_->set_brake(1.0f);
        car_->set_booster(scene.graph, true, 1.0f, time, &*scene.rendering_options);
    }

    // The car at rest on the start (or where the drive left it), and a
    // camera 6 m ahead of it looking back (with a style, 5 m behind it and
    // 2 m to its left, looking at its tail; with --view where that says).
    void add_car(scene::Scene& scene, const client::scene::MapNodes& nodes, const game::track::Track& track,
                 const game::wire::style::CarStyle& style,
                 const std::optional<game::sim::car::CarState>& driven) {
        namespace cm = client::car::car_mesh;
        const auto params = game::sim::car::CarParams::gt_v10();
        const auto state = driven ? *driven
                                  : game::sim::car::CarState::spawn_on_ground(
                                        params, track.collision, track.start.position, track.start.forward);
        const cm::CarLook look = cm::CarLook::make(scene, nodes.sun.node, nodes.probes);
        const auto appearance = cm::CarAppearance::of(style, cm::Color::opaque(200, 40, 30), "", "");
        car_ = cm::CarNodes::build(scene, params, appearance, "local_car", look);
        const cm::CarPose pose = cm::car_pose(state, params);
        car_pose_ = pose;
        car_state_ = state;
        const glm::vec3 forward = pose.orientation * glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 left = pose.orientation * glm::vec3(1.0f, 0.0f, 0.0f);
        glm::vec3 eye = options_.style
                            ? pose.position - forward * 5.0f + left * 2.0f + glm::vec3(0.0f, 1.4f, 0.0f)
                            : pose.position + forward * 6.0f + glm::vec3(0.0f, 1.6f, 0.0f);
        glm::vec3 target =
            options_.style ? pose.position - forward * 1.2f + glm::vec3(0.0f, 0.6f, 0.0f) : pose.position;
        if (options_.from_behind) {
            // Straight behind and a little above, the tail filling the middle.
            eye = pose.position - forward * 3.4f + glm::vec3(0.0f, 0.75f, 0.0f);
            target = pose.position - forward * 2.0f + glm::vec3(0.0f, 0.2f, 0.0f);
        }
        if (options_.view) {
            const auto& v = *options_.view;
            eye = {v[0], v[1], v[2]};
            target = {v[3], v[4], v[5]};
            if (glm::length(target - eye) < 0.001f) target = eye + glm::vec3(0.0f, 0.0f, 1.0f);
        }
        // The car's look is worked out for this camera, as the game's frame
        // works it out for its own: the tread and the rims blur by how far
        // the eye is and how many pixels a metre of tyre covers.
        const float fov = glm::radians(options_.fov_degrees);
        car_view_.camera = eye;
        car_view_.projection_scale = cm::projection_scale(static_cast<float>(window_height), fov);
        car_->apply(scene.graph, pose, state, 1.0f, car_view_);
        car_->set_speed(scene.graph, client::session::frame::shown_speed(car_state_, "km/h"));
        if (options_.booster) launch(scene);
        const glm::quat facing = glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0.0f, 1.0f, 0.0f));
        sync_effects(scene, eye, facing, fov);
        scene.graph.add_node(
            scene::camera::CameraBuilder(scene::base::BaseBuilder().with_name("Camera").with_local_transform(
                                             scene::transform::TransformBuilder()
                                                 .with_local_position(eye)
                                                 .with_local_rotation(facing)
                                                 .build()))
                .with_projection(scene::camera::PerspectiveProjection{fov, 0.1f, 8000.0f})
                .build_node());
    }

    std::shared_ptr<int> status_;
    std::optional<client::car::car_mesh::CarNodes> car_;
    client::car::car_mesh::CarPose car_pose_;
    game::sim::car::CarState car_state_;
    client::car::car_mesh::FrameView car_view_;
    std::optional<scene::SceneHandle> scene_;
    Options options_;
    std::vector<std::uint8_t> bytes_;          // the map file, until its scene is built
    std::optional<game::track::Track> track_;  // read before the model is asked for
    resource::model::ModelResource model_;
    std::optional<client::session::LoadedMap> map_;
    client::scene::surface_look::DrawnWatch drawn_;
    std::optional<client::effects::wheel_effects::WheelEffects> effects_;
    client::effects::wheel_effects::Carriers carriers_;
    std::uint64_t frames_begun_ = 0;
    double frame_seconds_ = 0.0;
    std::uint64_t frames_timed_ = 0;
    bool loaded_ = false;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    common::log::init_from_env();
    common::install_panic_hook();
    kelvane_core::log::apply_kelvane_log_info();
    // A look at a car needs no website: decals from the library stay unpainted.
    client::paint::decals::work_offline();
    std::string problem;
    auto options = parse(argc, argv, problem);
    if (!options) {
        std::fprintf(
            stderr,
            "track_view: %s\nusage: track_view MAP.glb [--frames N --capture out.png] [--pretty] "
            "[--no-clouds] [--car [--style style.json [--look-steps N]] [--from-behind] [--booster] "
            "[--drive inputs.txt]] "
            "[--ticks N] [--view EX,EY,EZ,TX,TY,TZ] [--fov DEGREES] [--life-time T [--life-steps N]]\n",
            common::log::escaped(problem, common::log::LINE_CHARS).c_str());
        return 2;
    }
    options->map = client::content::normal_player_path(options->map).string();
    if (options->drive) {
        auto inputs = read_drive(drive_path(*options->drive, options->map), options->ticks);
        if (!inputs) {
            say(fmt::format("track_view: {}", inputs.error().message));
            return 1;
        }
        options->inputs = std::move(*inputs);
    }
    auto event_loop = engine::make_sdl_event_loop();
    if (!event_loop) {
        say(fmt::format("track_view: cannot open the window system: {}", event_loop.error()));
        return 1;
    }
    engine::GraphicsContextParams params;
    params.window_attributes.title = "Velarkin track view";
    params.window_attributes.width = 640;
    params.window_attributes.height = window_height;
    params.window_attributes.application_name = "track_view";

    auto status = std::make_shared<int>(0);
    engine::Executor executor = engine::Executor::from_params(std::move(*event_loop), std::move(params));
    executor.add_plugin(std::make_unique<TrackView>(status, std::move(*options)));
    executor.resource_hot_reload = false;
    std::move(executor).run();
    return *status;
}
