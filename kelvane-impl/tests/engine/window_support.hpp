#pragma once
// The windowed engine's test doubles: an event loop that delivers a script
// of events (a hook may run before each), a window whose answers a test
// sets, and a server constructor that hands out that window over the
// recording graphics server.
//
//   ScriptedEventLoop events({resumed(), window(os_event::CloseRequested{})});

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::engine::tests {

class ScriptedActiveLoop final : public ActiveLoop {
public:
    void set_poll() override { ++poll_requests; }
    void exit() override { exit_requested = true; }
    bool exiting() const override { return exit_requested; }
    void request_redraw() override { ++redraw_requests; }

    int poll_requests = 0;
    int redraw_requests = 0;
    bool exit_requested = false;
};

// Delivers every event in order, while no exit was asked, then a
// loop-exiting event.
class ScriptedEventLoop final : public EventLoop {
public:
    explicit ScriptedEventLoop(std::vector<OsEvent> script, std::function<void(std::size_t)> before = {})
        : script_(std::move(script)), before_(std::move(before)) {}

    void run(const EventHandler& handler) override {
        for (std::size_t i = 0; i < script_.size() && !loop->exit_requested; ++i) {
            if (before_) before_(i);
            handler(script_[i], *loop);
            ++delivered;
        }
        handler(OsEvent{os_event::LoopExiting{}}, *loop);
    }

    std::shared_ptr<ScriptedActiveLoop> loop = std::make_shared<ScriptedActiveLoop>();
    std::size_t delivered = 0;

private:
    std::vector<OsEvent> script_;
    std::function<void(std::size_t)> before_;
};

struct WindowAnswers {
    WindowSize size{640, 360};
    std::optional<WindowPosition> position;
    std::string title = "Scripted";
    bool resizable = true;
    bool maximized = false;
    bool decorated = true;
    std::optional<bool> visible = true;
};

class ScriptedWindow final : public Window {
public:
    ScriptedWindow(std::shared_ptr<WindowAnswers> answers, ActiveLoop& loop)
        : answers_(std::move(answers)), loop_(&loop) {}

    WindowSize inner_size() const override { return answers_->size; }
    std::optional<WindowPosition> outer_position() const override { return answers_->position; }
    bool is_resizable() const override { return answers_->resizable; }
    std::string title() const override { return answers_->title; }
    bool is_maximized() const override { return answers_->maximized; }
    std::optional<bool> is_visible() const override { return answers_->visible; }
    bool is_decorated() const override { return answers_->decorated; }
    void set_visible(bool visible) override { answers_->visible = visible; }
    void request_redraw() override { loop_->request_redraw(); }

private:
    std::shared_ptr<WindowAnswers> answers_;
    ActiveLoop* loop_;
};

// What the recording constructor saw and made.
struct ConstructorRecord {
    std::vector<WindowAttributes> opened_with;
    std::shared_ptr<kelvane_graphics::testing::RecordingServer> server;
    std::shared_ptr<WindowAnswers> answers = std::make_shared<WindowAnswers>();
};

// A window answering from the record (its answers start from the attributes
// it is opened with) over a new recording server.
inline GraphicsServerConstructor recording_constructor(std::shared_ptr<ConstructorRecord> record) {
    using Result = std::expected<OpenedWindow, kelvane_graphics::FrameworkError>;
    return std::make_shared<
        const std::function<Result(const GraphicsContextParams&, ActiveLoop&, WindowAttributes, bool)>>(
        [record](const GraphicsContextParams&, ActiveLoop& loop, WindowAttributes attributes,
                 bool) -> Result {
            record->opened_with.push_back(attributes);
            record->answers->size = {attributes.width, attributes.height};
            record->answers->title = attributes.title;
            record->answers->position = attributes.position;
            record->answers->maximized = attributes.maximized;
            record->answers->decorated = attributes.decorated;
            record->server = std::make_shared<kelvane_graphics::testing::RecordingServer>();
            return OpenedWindow{std::make_unique<ScriptedWindow>(record->answers, loop), record->server};
        });
}

inline OsEvent window(os_event::WindowEventKind kind) {
    return OsEvent{os_event::Window{std::move(kind)}};
}
inline OsEvent device(os_event::DeviceEventKind kind) {
    return OsEvent{os_event::Device{std::move(kind)}};
}
inline OsEvent resumed() {
    return OsEvent{os_event::Resumed{}};
}
inline OsEvent suspended() {
    return OsEvent{os_event::Suspended{}};
}
inline OsEvent new_events() {
    return OsEvent{os_event::NewEvents{}};
}
inline OsEvent key(std::string name, os_event::ElementState state, std::string text = {}) {
    return window(
        os_event::KeyboardInput{os_event::KeyCode{std::move(name)}, state, std::move(text), false, false});
}

}  // namespace kelvane_impl::engine::tests
