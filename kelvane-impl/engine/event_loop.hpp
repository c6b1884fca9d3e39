#pragma once
// The executor's handler of the window shell's events: for every event it
// puts the loop into poll mode (it never waits: pacing comes from the frame
// cap and the fixed step), records input, offers the event to the plug-ins
// (or, at the first event at which the resource registry is loaded,
// enables them and replays the graphics-context changes queued until then;
// that event is not offered to them), then to the started scripts of every
// enabled scene, and acts on its kind: resume makes the graphics context,
// suspend destroys it, resize sets the frame size, close request ends the
// loop, queue drained runs the fixed steps, a redraw request draws a frame
// unless the frame cap says it is early (then it is dropped); window input
// then reaches every user interface in the toolkit's form.
//
// What callers may rely on:
// - Plug-in and script failures are queued ("on_os_event") and never stop
//   the loop or keep the later plug-ins from the same event.
// - A failed creation or destruction of the graphics context stops the
//   program ("Unable to initialize graphics context!: " and the error's
//   debug form; "Unable to destroy graphics context!: ...").
// - The update rate and the frame cap are read afresh at every event.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "kelvane-impl/engine/clock.hpp"
#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::engine {

enum class ContextNotification : std::uint8_t { Created, Destroyed };

class ExecutorEventLoop {
public:
    ExecutorEventLoop(std::unique_ptr<Engine> engine, std::optional<std::string> override_scene,
                      std::shared_ptr<std::atomic<std::uint32_t>> update_rate,
                      std::shared_ptr<std::atomic<std::uint32_t>> frame_rate_cap);

    void handle(const OsEvent& event, ActiveLoop& loop);

    Engine& engine() { return *engine_; }

    std::deque<ContextNotification> context_notifications;
    std::optional<std::string> override_scene;
    Instant previous;
    std::optional<Instant> next_frame;
    std::shared_ptr<std::atomic<std::uint32_t>> update_rate;
    std::shared_ptr<std::atomic<std::uint32_t>> frame_rate_cap;
    float lag = 0.0f;  // s

private:
    void offer_to_plugins(const OsEvent& event, LoopController controller, float dt);
    void offer_to_scripts(const OsEvent& event, float dt);
    void act_on_window_event(const os_event::WindowEventKind& event, LoopController controller, float dt);

    std::unique_ptr<Engine> engine_;
};

// The cap on a redraw at `now`: whether it may draw, moving `next_frame`
// on. Frames keep a schedule of one per period from the first drawn; one
// that is a whole period late or more starts the schedule again from now.
// A cap of 0 always draws.
bool frame_cap_allows(std::optional<Instant>& next_frame, std::uint32_t cap, Instant now);

}  // namespace kelvane_impl::engine
