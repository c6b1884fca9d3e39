#include "client/app/start/run_native.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/start/config.hpp"
#include "client/app/start/data_root.hpp"
#include "client/app/start/gpu_pick.hpp"
#include "client/app/start/host_mode.hpp"
#include "client/app/start/icons_png.hpp"
#include "client/app/start/launcher.hpp"
#include "client/app/start/one_shot.hpp"
#include "client/app/start/player_paths.hpp"
#include "client/app/start/stop_signal.hpp"
#include "client/app/start/window_plan.hpp"
#include "client/scenario/catalogue.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"
#include "game/wire/version.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-graphics-gl/timer.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"

namespace client::app::start {

namespace {

std::vector<std::string> process_arguments() {
    // Reported as 0 bytes long and read to its end all the same; the
    // arguments of a process are at most a few MiB.
    const std::string all =
        common::read_whole_text("/proc/self/cmdline", common::PROCESS_ARGUMENTS_MAX_BYTES).value_or("");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

void print_line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void print_error_line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int run_native() {
    common::log::init_from_env();
    common::install_panic_hook();
    const std::optional<std::filesystem::path> started_in = chdir_to_data_root();
    kelvane_core::log::apply_kelvane_log_info();

    const std::vector<std::string> arguments = process_arguments();
    auto read = read_command_line(arguments);
    if (!read) {
        std::fputs(read.error().out.c_str(), stdout);
        std::fputs(read.error().err.c_str(), stderr);
        std::fflush(stdout);
        return read.error().status;
    }
    ClientConfig config = std::move(*read);
    take_player_paths(config, started_in);

    if (config.print_version) return print_line(std::string(game::wire::build_id())), 0;
    if (config.print_built) return print_line(fmt::format("{}", BUILT_AT)), 0;
    if (config.list_scenarios) {
        for (const std::string& name : scenario::list_scenarios()) print_line(name);
        return 0;
    }
    if (export_car(config)) return 0;
    StopWatch stop_watch(game_stop_hooks(), STOP_GRACE);
    install_stop_signals(stop_watch);
    // The card that draws is chosen before any window exists, from the
    // settings as saved (loading them also writes them back); the game loads
    // its own later. A scenario's run reads no settings and keeps the card.
    if (!config.test_scenario) gpu_pick::apply_choice(GameSettings::load().graphics_card);
    if (render_audio(config)) return 0;

    std::optional<std::uint16_t> hosted_port;
    if (config.host_map) {
        const auto hosted = host::host_mode(config);
        if (!hosted) return print_error_line(hosted.error()), 1;
        hosted_port = hosted->port;
        // From here on the game's own map is the one the room serves (a
        // .blend's export), the one track of this room it opens wherever
        // it lies.
        config.host_map = hosted->map;
    }
    const bool gpu_profile = config.gpu_profile;
    GameHooks hooks;
    hooks.texture_work = app::make_textures;
    std::unique_ptr<Game> game = Game::create(std::move(config), hosted_port, std::move(hooks));
    // A scripted run leaves the player's desktop as it found it.
    if (!game->config.test_scenario)
        launcher::install_for_start(std::as_bytes(std::span(desktop_icon_png())));

    auto event_loop = kelvane_impl::engine::make_sdl_event_loop();
    if (!event_loop)
        common::panic(
            fmt::format("event loop: {}", start::quoted(std::filesystem::path(event_loop.error()))));

    const WindowPlan plan = plan_window(game->settings, game->config);
    kelvane_graphics_gl::GPU_TIMING_DETAIL.store(gpu_profile);
    game->frame_records.frame_cap_wanted = plan.frame_cap;

    kelvane_impl::engine::GraphicsContextParams params;
    params.window_attributes = plan.attributes;
    params.vsync_mode = plan.vsync;
    kelvane_impl::engine::Executor executor =
        kelvane_impl::engine::Executor::from_params(std::move(*event_loop), std::move(params));
    executor.desired_update_rate->store(120);
    executor.frame_rate_limit->store(plan.frame_rate_limit);
    game->frame_records.frame_cap = executor.frame_rate_limit;
    executor.add_plugin(std::move(game));
    std::move(executor).run(arguments);

    std::fputs("[EXIT] event loop terminated\n", stderr);
    std::fflush(stderr);
    return 0;
}

}  // namespace client::app::start
