#pragma once
// The way into the engine. The game builds the engine with `from_params`,
// adds itself as a plug-in, sets how many fixed steps a second it wants and
// how many frames it may draw, and runs it:
//
//   Executor executor = Executor::from_params(GraphicsContextParams{});
//   executor.add_plugin(std::make_unique<Game>());
//   executor.desired_update_rate->store(120);
//   std::shared_ptr<std::atomic<std::uint32_t>> cap = executor.frame_rate_limit;  // changed later
//   std::move(executor).run();
//
// `run` loads the resource registry ("[INFO]: Initializing resource
// registry."), watches the working folder to reload changed files (a
// watcher that cannot be made is logged and the game runs without), reads
// the engine's command line (args.hpp) and runs the loop until a plug-in
// ends it; then the engine is dropped (engine.hpp: the teardown).
//
// With a window shell's loop the engine runs inside it (event_loop.hpp).
// Without one the loop is the executor's own: each pass switches the
// plug-ins on once the registry is loaded, registers new scenes for
// scripting, runs `game_loop_iteration` with a step of 1 / rate (a rate of
// 0 counts as 1; the rate is read anew every pass) and sleeps two thirds of
// what is left of the step. The lag starts at one step, so the first pass
// runs one step at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/engine/hotreload.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::engine {

class Executor {
public:
    // Builds the engine with every loader and built-in resource; failures
    // here (a worker thread that cannot start, a lock not had in 10 s) stop
    // the program.
    static Executor from_params(GraphicsContextParams params);
    // The windowed engine: `run` hands the executor's event handler
    // (event_loop.hpp) to the shell's loop and drops the engine when that
    // loop returns.
    static Executor from_params(std::unique_ptr<EventLoop> event_loop, GraphicsContextParams params);

    Engine& engine() { return *engine_; }
    // A static plug-in, owned by the engine from now on.
    void add_plugin(std::unique_ptr<Plugin> plugin);
    // A plug-in from a library that is reloaded when it changes (hotreload.hpp).
    void add_dynamic_plugin(std::unique_ptr<DynamicPlugin> plugin);

    // The process's own command line (from /proc/self/cmdline).
    void run() &&;
    // `arguments` starts with the program's name.
    void run(std::vector<std::string> arguments) &&;

    // Fixed steps per second; 0 counts as 1. Shared: a kept handle may
    // change it while the loop runs.
    std::shared_ptr<std::atomic<std::uint32_t>> desired_update_rate =
        std::make_shared<std::atomic<std::uint32_t>>(60);
    // Frames drawn per second, 0 for no limit; only a window draws.
    std::shared_ptr<std::atomic<std::uint32_t>> frame_rate_limit =
        std::make_shared<std::atomic<std::uint32_t>>(0);
    bool resource_hot_reload = true;

private:
    explicit Executor(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<EventLoop> event_loop_;
};

}  // namespace kelvane_impl::engine
