#pragma once
// The update step's own duties, late in every step: the running time, one
// performance line per second of summed step time (a heartbeat every fifth),
// the --exit-after limit (exit_after.hpp).
//
//   app::advance_now(now, saving, state, backdrop, dt);
//   app::perf_lines(perf, driver, gpu_profile, heartbeat, context, dt);
//   app::room_link_upkeep(room_link, link, dt, handle);

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/app/game_fwd.hpp"
#include "client/net/room_link.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/session.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/saving.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// The performance counters. The first five are the frame driver's, written
// once per drawn frame; the rest are this duty's.
struct PerfCounters {
    float frame_ms = 0.0f;  // smoothed frame interval
    float worst_ms = 0.0f;  // longest interval since the last line
    std::uint32_t hitches = 0;
    float physics_ms = 0.0f;
    std::uint32_t physics_ticks = 0;

    float elapsed = 0.0f;  // s of summed dt since the last line
    float fps = 0.0f;
    float worst_shown_ms = 0.0f;
    std::uint32_t hitches_shown = 0;
    float draw_ms = 0.0f;
    float gpu_ms = 0.0f;
    float ui_ms = 0.0f;
    float plugin_ms = 0.0f;
    std::uint32_t draws = 0;
    std::uint32_t triangles = 0;
    std::optional<float> load;
    std::uint32_t lines = 0;
};

// The one-minute load average of "/proc/loadavg"-like text; none when the
// text does not start with a number.
std::optional<float> load_average_of(std::string_view text);
std::optional<float> load_average();

// "PERF frame ..." of the counters as they stand.
std::string perf_line(const PerfCounters& perf);
// What the heartbeat tells beside the frame rate: the app state's name, the
// session's run and room side, and the monotonic clock the link's silence is
// measured on (read only while a link is open).
struct HeartbeatFacts {
    std::string_view state;
    client::session::SessionView session;
    const std::function<std::chrono::steady_clock::time_point()>& monotonic;
};
// "heartbeat: state ...".
std::string heartbeat_line(const HeartbeatFacts& facts, float fps);

// What the exit-after limit asks of this step.
enum class ExitAfter : std::uint8_t { KeepRunning, Timeout, Done };
ExitAfter exit_after_due(std::optional<float> limit, float elapsed_s, bool scenario_running,
                         bool scenario_has_verdict);

enum class GameState : std::uint8_t;

// `now` += dt, except in the main menu shown over a kept session (one with
// its `backdrop` side, not the backdrop's own; none without a session).
void advance_now(double& now, client::settings::SettingsSaving& saving, GameState state,
                 const client::session::BackdropSide* backdrop, float dt);
// One PERF line (and under --gpu-profile the stages and the GPU's passes)
// per whole second of summed step time `dt`, the frame driver's counters
// taken; every fifth line a heartbeat.
void perf_lines(PerfCounters& perf, const client::session::frame::FrameDriver& driver, bool gpu_profile,
                const HeartbeatFacts& heartbeat, const kelvane_impl::engine::PluginContext& context,
                float dt);
// The room link's step (`net::RoomLink::update`) over the session's `link`
// (none without a session or solo), then every message it received to
// `handle` (`app::handle_message`) in arrival order, until one ends the
// session: `handle` answers whether the session still stands.
void room_link_upkeep(client::net::RoomLink& room_link, client::net::NetworkClient* link, float dt,
                      const std::function<bool(client::net::ServerMessage)>& handle);

}  // namespace client::app
