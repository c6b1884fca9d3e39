#pragma once
// One pass of the engine's fixed-step loop: the time since the previous
// pass is added to the lag (never more than four steps' worth: after a
// stall the game slows down instead of running an unbounded number of
// steps), then whole steps run while the lag holds one.
//
// One step: `Engine::pre_update`, the elapsed time grows by the step, then
// - with a window: the plug-ins' `post_update` and the game-error queue
//   drained newest first, each error offered to every plug-in and logged
//   once for each plug-in that declines it;
// - headless (no window will ever come): the queue is drained the same way
//   after every step, so errors are seen and the queue stays bounded; while
//   the plug-ins are off each error is logged once.
// Then (with a window, or headless) every dynamic plug-in whose library
// changed is reloaded, in list order; a failed reload is logged and the
// rest wait for the next step.
// The lag loses a step (a plug-in may have lowered it: below 0 it becomes 0).
//
// The steps' time goes into the first of `STAGE_MICROS` (a tenth of each
// new sample, the first taken whole), in passes that ran a step.

#include <array>
#include <atomic>
#include <cstdint>

#include "kelvane-impl/engine/clock.hpp"
#include "kelvane-impl/engine/engine.hpp"

namespace kelvane_impl::engine {

// Moving averages in µs of the update pass, the before-rendering stage and
// the render-and-swap stage.
inline std::array<std::atomic<std::uint32_t>, 3> STAGE_MICROS{};

void game_loop_iteration(Engine& engine, LoopController loop_controller, Instant& previous, float& lag,
                         float step);

// The reload check of one step (above).
void reload_dynamic_plugins(Engine& engine, LoopController loop_controller, float& lag, float step);

// Offers every queued error to the plug-ins, newest first, and logs it once
// for each plug-in that declines it; with `plugins_enabled` off, once.
void drain_game_errors(Engine& engine, PluginContext& context);

}  // namespace kelvane_impl::engine
