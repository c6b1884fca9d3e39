#pragma once
// One frame, drawn on a redraw request that the frame-rate cap lets
// through. Two timed stages, each folded into `STAGE_MICROS`
// (game_loop.hpp): "before rendering" (every plug-in's `before_rendering`,
// failures queued, the rest still called) and "render and swap".
//
// Render and swap: every user interface is stamped with the elapsed time
// (also without a window); then, with a graphics context, the window's
// frame: per-frame GPU memory reset, render data of scenes that are gone
// dropped, the back buffer cleared, every enabled scene, the user
// interfaces (those drawing only on changes when they changed), the
// screen-space debug lines, and for an off-screen frame the CRT pass or the
// scaling copy onto the window; then the requested read-back, the
// pre-present notice and the swap.
//
// What callers may rely on:
// - A frame is off-screen when the render size (`frame_size` × scale,
//   rounded, each side at least 1) differs from the window's or the CRT
//   strength is above 0.001 (not a number is not above). It is drawn into a
//   screen buffer of the render size, made on the first such frame and
//   remade only when that size changes.
// - A window with a side of 0 draws nothing, but a pending read-back is
//   served (1 × 1) and the frame is still counted, presented and swapped.
// - Any GPU error of the frame stops the program with its debug text.

#include <chrono>
#include <cstdint>
#include <expected>

#include "kelvane-graphics/error.hpp"
#include "kelvane-impl/engine/clock.hpp"
#include "kelvane-impl/engine/engine.hpp"

namespace kelvane_impl::engine {

// Both stages and their timings.
void render_frame(Engine& engine, LoopController loop_controller, float& lag, float dt);

// Stage 2 up to the swap, without its timing.
std::expected<void, kelvane_graphics::FrameworkError> render_engine_frame(Engine& engine);

// The microseconds from `start` to `end`: 0 when the clock went back,
// 4,294,967,295 when it does not fit.
std::uint32_t stage_sample_micros(Instant start, Instant end);
// ⌊entry × 9 / 10⌋ + ⌊sample / 10⌋, or the sample when the entry is 0.
std::uint32_t stage_average(std::uint32_t entry, std::uint32_t sample);
void update_stage_micros(std::size_t entry, std::uint32_t sample);

}  // namespace kelvane_impl::engine
