// kelvane-player: shows a scene file in a window.
//
//   kelvane-player -o kelvane-impl/player/examples/lit_room.vzs
//
// The engine's own command line is the player's (one option, the scene),
// with two of the player's own taken out before the engine sees it:
//
//   --size WxH     the window's size in pixels (640x360 when not given)
//   --crt AMOUNT   the whole frame through the old-television look, 0..1
//                  (off when not given; the look's other knobs are fixed)
//
// A value these cannot read ends the run with "kelvane-player: <reason>"
// and status 1, before any window opens.
// Run from a folder that holds the game's `data/` (the resource registry
// lives there), or from any folder without one: the registry is then
// empty, which a scene with embedded resources does not need.
//
// For tests and CI: KELVANE_PLAYER_FRAMES=N ends the run after N drawn
// frames; KELVANE_PLAYER_CAPTURE=out.png reads the last of them back and
// writes it as a PNG (atomically), before the run ends. A scene that cannot
// be read ends it at once with "kelvane-player: cannot load scene <path>:
// <reason>" and status 1.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/numeric.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"
#include "kelvane-impl/renderer/crt.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/scene/loader.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace {

using namespace kelvane_impl;

struct PlayerOutcome {
    int status = 0;
};

// The player's own options, and the rest of the line for the engine.
struct PlayerOptions {
    std::uint32_t width = 640;
    std::uint32_t height = 360;
    std::optional<float> crt;
    std::vector<std::string> engine_arguments;
};

std::optional<std::uint32_t> whole_side(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 16384)
        return std::nullopt;
    return value;
}

std::expected<PlayerOptions, std::string> parse_options(int argc, char** argv) {
    PlayerOptions options;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i == 0 || (argument != "--size" && argument != "--crt")) {
            options.engine_arguments.emplace_back(argument);
            continue;
        }
        if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", argument));
        const std::string_view value(argv[++i]);
        if (argument == "--size") {
            const auto x = value.find('x');
            const auto width = x == std::string_view::npos ? std::nullopt : whole_side(value.substr(0, x));
            const auto height = x == std::string_view::npos ? std::nullopt : whole_side(value.substr(x + 1));
            if (!width || !height)
                return std::unexpected(fmt::format(
                    "--size takes WIDTHxHEIGHT in whole pixels from 1 to 16384, not '{}'", value));
            options.width = *width;
            options.height = *height;
        } else {
            float amount = 0.0f;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
            if (error != std::errc{} || end != value.data() + value.size() || !(amount >= 0.0f) ||
                amount > 1.0f)
                return std::unexpected(fmt::format("--crt takes an amount from 0 to 1, not '{}'", value));
            options.crt = amount;
        }
    }
    return options;
}

// The look `--crt` shows, every effect scaled by the amount. The rolling
// band stays off: it moves with the clock, and a captured frame should be
// the same on every run.
renderer::CrtSettings crt_look(float amount) {
    renderer::CrtSettings look;
    look.strength = amount;
    look.curve = 0.6f;
    look.scanlines = 0.7f;
    look.lines = 180.0f;
    look.grille = 0.4f;
    look.glow = 0.3f;
    look.fringe = 0.5f;
    look.vignette = 0.8f;
    look.vignette_size = 0.5f;
    look.black_level = 0.3f;
    look.roll = 0.0f;
    return look;
}

// What the environment asks of a run.
struct RunLimits {
    std::optional<std::uint64_t> frames;
    std::optional<std::string> capture;

    static RunLimits from_environment() {
        RunLimits limits;
        if (const char* frames = std::getenv("KELVANE_PLAYER_FRAMES"); frames != nullptr && *frames != '\0') {
            char* end = nullptr;
            const unsigned long long count = std::strtoull(frames, &end, 10);
            if (end != nullptr && *end == '\0') limits.frames = std::max<std::uint64_t>(count, 1);
        }
        if (const char* capture = std::getenv("KELVANE_PLAYER_CAPTURE");
            capture != nullptr && *capture != '\0')
            limits.capture = capture;
        return limits;
    }
};

void fail(PlayerOutcome& outcome, const std::string& message, const engine::LoopController& loop) {
    std::fprintf(stderr, "%s\n", message.c_str());
    outcome.status = 1;
    loop.exit();
}

// The read-back picture (rows from the bottom) as a PNG's picture (rows
// from the top).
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

class Player final : public engine::Plugin {
public:
    Player(std::shared_ptr<PlayerOutcome> outcome, RunLimits limits, std::optional<float> crt)
        : outcome_(std::move(outcome)), limits_(std::move(limits)), crt_(crt) {}

    engine::GameResult init(std::optional<std::string_view> scene_path,
                            engine::PluginContext& context) override {
        if (!scene_path) return {};
        const std::string path(*scene_path);
        // The manager's lock is let go before the load, which takes it.
        std::shared_ptr<kelvane_resource::ResourceIo> io = context.resource_manager.state()->resource_io();
        auto loader = kelvane_core::task::block_on(
            scene::SceneLoader::from_file(path, std::move(io), context.serialization_context,
                                          context.dyn_type_constructors, context.resource_manager));
        if (!loader) {
            fail(*outcome_,
                 fmt::format("kelvane-player: cannot load scene {}: {}", path, loader.error().to_string()),
                 context.loop_controller);
            return {};
        }
        context.scenes.add(kelvane_core::task::block_on(std::move(*loader).finish()));
        return {};
    }

    engine::GameResult before_rendering(engine::PluginContext& context) override {
        ++frames_begun_;
        renderer::Renderer* r = context.graphics_context.renderer();
        if (r != nullptr && crt_) r->crt = crt_look(*crt_);
        if (r != nullptr && limits_.frames && limits_.capture && frames_begun_ == *limits_.frames)
            r->capture_requested = true;
        return {};
    }

    // The first event after the last frame was drawn ends the run.
    engine::GameResult on_os_event(const engine::OsEvent&, engine::PluginContext& context) override {
        if (finished_ || !limits_.frames || frames_begun_ < *limits_.frames) return {};
        finished_ = true;
        if (limits_.capture) {
            const renderer::Renderer* r = context.graphics_context.renderer();
            const auto failed = r == nullptr ? std::optional<std::string>("the window is gone")
                                             : write_capture(*r, *limits_.capture);
            if (failed) {
                fail(*outcome_, fmt::format("kelvane-player: cannot write {}: {}", *limits_.capture, *failed),
                     context.loop_controller);
                return {};
            }
        }
        context.loop_controller.exit();
        return {};
    }

private:
    std::shared_ptr<PlayerOutcome> outcome_;
    RunLimits limits_;
    std::optional<float> crt_;
    std::uint64_t frames_begun_ = 0;
    bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "kelvane-player: %s\n", options.error().c_str());
        return 1;
    }
    auto event_loop = engine::make_sdl_event_loop();
    if (!event_loop) {
        std::fprintf(stderr, "kelvane-player: cannot open the window system: %s\n",
                     event_loop.error().c_str());
        return 1;
    }
    engine::GraphicsContextParams params;
    params.window_attributes.title = "Kelvane Player";
    params.window_attributes.width = options->width;
    params.window_attributes.height = options->height;
    params.window_attributes.application_name = "kelvane-player";

    auto outcome = std::make_shared<PlayerOutcome>();
    engine::Executor executor = engine::Executor::from_params(std::move(*event_loop), std::move(params));
    executor.add_plugin(std::make_unique<Player>(outcome, RunLimits::from_environment(), options->crt));
    // Nothing here changes files while it runs.
    executor.resource_hot_reload = false;
    std::move(executor).run(std::move(options->engine_arguments));
    return outcome->status;
}
