#include "kelvane-impl/engine/sdl_shell.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kelvane_impl::engine {

namespace {

using os_event::ElementState;

class SdlActiveLoop final : public ActiveLoop {
public:
    void set_poll() override { poll_ = true; }
    void exit() override { exiting_ = true; }
    bool exiting() const override { return exiting_; }
    void request_redraw() override { redraw_ = true; }
    bool take_redraw() { return std::exchange(redraw_, false); }
    bool polls() const { return poll_; }

private:
    bool poll_ = false;
    bool exiting_ = false;
    bool redraw_ = false;
};

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, ActiveLoop& loop) : window_(window), loop_(&loop) {}
    ~SdlWindow() override { SDL_HideWindow(window_); }

    WindowSize inner_size() const override {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        return {static_cast<std::uint32_t>(std::max(width, 0)),
                static_cast<std::uint32_t>(std::max(height, 0))};
    }
    std::optional<WindowPosition> outer_position() const override {
        // Wayland keeps window positions to itself.
        if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "wayland")
            return std::nullopt;
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        return WindowPosition{x, y};
    }
    bool is_resizable() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE) != 0; }
    std::string title() const override { return SDL_GetWindowTitle(window_); }
    bool is_maximized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }
    std::optional<bool> is_visible() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    }
    bool is_decorated() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0; }
    void set_visible(bool visible) override {
        if (visible)
            SDL_ShowWindow(window_);
        else
            SDL_HideWindow(window_);
    }
    void request_redraw() override { loop_->request_redraw(); }
    void set_pointer_visible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

private:
    SDL_Window* window_;
    ActiveLoop* loop_;
};

ElementState element_state(std::uint8_t sdl_state) {
    return sdl_state == SDL_PRESSED ? ElementState::Pressed : ElementState::Released;
}

os_event::PhysicalKey physical_key(SDL_Scancode scancode) {
    std::string name = key_code_name(scancode);
    if (!name.empty()) return os_event::KeyCode{std::move(name)};
    if (scancode == SDL_SCANCODE_UNKNOWN) return os_event::NativeKeyCode{true, 0};
    return os_event::NativeKeyCode{false, static_cast<std::uint32_t>(scancode)};
}

os_event::MouseInput mouse_input(std::uint8_t button, std::uint8_t state) {
    os_event::MouseInput input;
    input.state = element_state(state);
    switch (button) {
        case SDL_BUTTON_LEFT:
            input.button = kelvane_ui::MouseButton::Left;
            break;
        case SDL_BUTTON_RIGHT:
            input.button = kelvane_ui::MouseButton::Right;
            break;
        case SDL_BUTTON_MIDDLE:
            input.button = kelvane_ui::MouseButton::Middle;
            break;
        case SDL_BUTTON_X1:
            input.button = kelvane_ui::MouseButton::Back;
            break;
        case SDL_BUTTON_X2:
            input.button = kelvane_ui::MouseButton::Forward;
            break;
        default:
            input.button = kelvane_ui::MouseButton::Other;
            input.other = button;
            break;
    }
    return input;
}

os_event::ModifiersChanged modifiers_of(SDL_Keymod mods) {
    return {(mods & KMOD_SHIFT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_ALT) != 0,
            (mods & KMOD_GUI) != 0};
}

OsEvent window_event(os_event::WindowEventKind kind) {
    return OsEvent{os_event::Window{std::move(kind)}};
}
OsEvent device_event(os_event::DeviceEventKind kind) {
    return OsEvent{os_event::Device{std::move(kind)}};
}

kelvane_ui::TouchPhase touch_phase(std::uint32_t type) {
    if (type == SDL_FINGERDOWN) return kelvane_ui::TouchPhase::Started;
    if (type == SDL_FINGERUP) return kelvane_ui::TouchPhase::Ended;
    return kelvane_ui::TouchPhase::Moved;
}

// SDL's events of one pass, in the engine's form.
class Translator {
public:
    explicit Translator(std::vector<OsEvent>& out) : out_(out) {}

    void translate(const std::vector<SDL_Event>& events) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            const SDL_Event& e = events[i];
            switch (e.type) {
                case SDL_QUIT:
                    out_.push_back(window_event(os_event::CloseRequested{}));
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    out_.push_back(OsEvent{os_event::Suspended{}});
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    out_.push_back(OsEvent{os_event::Resumed{}});
                    break;
                case SDL_APP_LOWMEMORY:
                    out_.push_back(OsEvent{os_event::MemoryWarning{}});
                    break;
                case SDL_WINDOWEVENT:
                    window(e.window);
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    key(e.key, i + 1 < events.size() ? &events[i + 1] : nullptr);
                    break;
                case SDL_TEXTINPUT:
                    if (i == 0 || events[i - 1].type != SDL_KEYDOWN) lone_text(e.text);
                    break;
                case SDL_MOUSEMOTION:
                    out_.push_back(device_event(os_event::MouseMotion{{e.motion.xrel, e.motion.yrel}}));
                    out_.push_back(window_event(os_event::CursorMoved{{e.motion.x, e.motion.y}}));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    out_.push_back(
                        device_event(os_event::Button{e.button.button, element_state(e.button.state)}));
                    out_.push_back(window_event(mouse_input(e.button.button, e.button.state)));
                    break;
                case SDL_MOUSEWHEEL:
                    out_.push_back(window_event(
                        os_event::MouseWheel{os_event::LineDelta{e.wheel.preciseX, e.wheel.preciseY}}));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION:
                    touch(e.tfinger);
                    break;
                case SDL_USEREVENT:
                    out_.push_back(OsEvent{os_event::User{}});
                    break;
                default:
                    break;
            }
        }
    }

private:
    void window(const SDL_WindowEvent& e) {
        switch (e.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                SDL_Window* window = SDL_GetWindowFromID(e.windowID);
                int width = e.data1;
                int height = e.data2;
                if (window != nullptr) SDL_GL_GetDrawableSize(window, &width, &height);
                out_.push_back(
                    window_event(os_event::Resized{static_cast<std::uint32_t>(std::max(width, 0)),
                                                   static_cast<std::uint32_t>(std::max(height, 0))}));
                break;
            }
            case SDL_WINDOWEVENT_MOVED:
                out_.push_back(window_event(os_event::Moved{e.data1, e.data2}));
                break;
            case SDL_WINDOWEVENT_CLOSE:
                out_.push_back(window_event(os_event::CloseRequested{}));
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                out_.push_back(window_event(os_event::RedrawRequested{}));
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out_.push_back(window_event(os_event::Focused{true}));
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                out_.push_back(window_event(os_event::Focused{false}));
                break;
            case SDL_WINDOWEVENT_ENTER:
                out_.push_back(window_event(os_event::CursorEntered{}));
                break;
            case SDL_WINDOWEVENT_LEAVE:
                out_.push_back(window_event(os_event::CursorLeft{}));
                break;
            default:
                break;
        }
    }

    void key(const SDL_KeyboardEvent& e, const SDL_Event* next) {
        // SDL's own modifier state after this key.
        const os_event::ModifiersChanged modifiers = modifiers_of(static_cast<SDL_Keymod>(e.keysym.mod));
        if (!same(modifiers, modifiers_)) {
            modifiers_ = modifiers;
            out_.push_back(window_event(modifiers));
        }
        os_event::KeyboardInput input;
        input.key = physical_key(e.keysym.scancode);
        input.state = element_state(e.state);
        input.repeat = e.repeat != 0;
        // The text a press typed comes as the event after it.
        if (e.type == SDL_KEYDOWN && next != nullptr && next->type == SDL_TEXTINPUT)
            input.text = next->text.text;
        out_.push_back(window_event(std::move(input)));
    }

    // Text SDL gives with no key press before it: a letter the keyboard map
    // has no key for (an "é" typed through a compose or a remapped key), which
    // SDL never reports as a key. It comes as a press of a key the platform
    // cannot name carrying the text, and its release, so no key stays held.
    void lone_text(const SDL_TextInputEvent& e) {
        if (e.text[0] == '\0') return;
        const os_event::PhysicalKey unnamed = os_event::NativeKeyCode{true, 0};
        os_event::KeyboardInput press;
        press.key = unnamed;
        press.state = ElementState::Pressed;
        press.text = e.text;
        out_.push_back(window_event(std::move(press)));
        os_event::KeyboardInput release;
        release.key = unnamed;
        release.state = ElementState::Released;
        out_.push_back(window_event(std::move(release)));
    }

    void touch(const SDL_TouchFingerEvent& e) {
        os_event::Touch touch;
        touch.phase = touch_phase(e.type);
        SDL_Window* window = SDL_GetWindowFromID(e.windowID);
        int width = 1;
        int height = 1;
        if (window != nullptr) SDL_GetWindowSize(window, &width, &height);
        touch.location = {double(e.x) * width, double(e.y) * height};
        touch.force = kelvane_ui::NormalizedForce{e.pressure};
        touch.id = static_cast<std::uint64_t>(e.fingerId);
        out_.push_back(window_event(touch));
    }

    static bool same(const os_event::ModifiersChanged& a, const os_event::ModifiersChanged& b) {
        return a.shift == b.shift && a.control == b.control && a.alt == b.alt && a.super == b.super;
    }

    std::vector<OsEvent>& out_;
    os_event::ModifiersChanged modifiers_;
};

class SdlEventLoop final : public EventLoop {
public:
    ~SdlEventLoop() override { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

    void run(const EventHandler& handler) override {
        SdlActiveLoop active;
        std::vector<SDL_Event> waiting;
        std::vector<OsEvent> events;
        Translator translator(events);
        bool first = true;
        while (!active.exiting()) {
            handler(OsEvent{os_event::NewEvents{}}, active);
            if (std::exchange(first, false)) handler(OsEvent{os_event::Resumed{}}, active);

            // Without poll mode the pass waits for the next event.
            waiting.clear();
            SDL_Event event;
            if (!active.polls() && !active.exiting() && SDL_WaitEventTimeout(&event, 100) != 0)
                waiting.push_back(event);
            while (SDL_PollEvent(&event) != 0) waiting.push_back(event);
            events.clear();
            translator.translate(waiting);
            for (OsEvent& translated : events) handler(std::move(translated), active);

            if (active.take_redraw()) handler(window_event(os_event::RedrawRequested{}), active);
            handler(OsEvent{os_event::QueueDrained{}}, active);
        }
        handler(OsEvent{os_event::LoopExiting{}}, active);
    }
};

}  // namespace

namespace sdl_shell_start {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// SDL's stand-ins for a screen: windows on them are never seen.
bool is_invisible_driver(const char* driver) {
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

constexpr const char* kNoWindowSystem =
    "there is no window system to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";

// Why no window system could be reached: the displays named that did not
// answer, or that none is named at all.
std::string no_window_system() {
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!set(name)) continue;
        if (!named.empty()) named += ", nor ";
        named += fmt::format("the display {} named by {}", std::getenv(name), name);
    }
    if (named.empty()) return kNoWindowSystem;
    return fmt::format("there is no window system to show a window on: {} did not answer", named);
}

}  // namespace sdl_shell_start

std::expected<std::unique_ptr<EventLoop>, std::string> make_sdl_event_loop() {
    // Without a display SDL falls back to a driver whose windows nobody
    // sees, and the program would run on unseen. A driver asked for by name
    // is the operator's own choice and is left to SDL.
    const bool driver_chosen = sdl_shell_start::set("SDL_VIDEODRIVER");
    if (!driver_chosen && !sdl_shell_start::set("DISPLAY") && !sdl_shell_start::set("WAYLAND_DISPLAY"))
        return std::unexpected(std::string(sdl_shell_start::kNoWindowSystem));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (driver_chosen) return std::unexpected(std::string(SDL_GetError()));
        return std::unexpected(sdl_shell_start::no_window_system());
    }
    if (!driver_chosen && sdl_shell_start::is_invisible_driver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return std::unexpected(sdl_shell_start::no_window_system());
    }
    return std::make_unique<SdlEventLoop>();
}

std::unique_ptr<Window> make_sdl_window(void* sdl_window, ActiveLoop& loop) {
    return std::make_unique<SdlWindow>(static_cast<SDL_Window*>(sdl_window), loop);
}

std::string key_code_name(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return std::string("Key") + static_cast<char>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return std::string("Digit") + static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return "F" + std::to_string(1 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return std::string("Numpad") + static_cast<char>('1' + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
        case SDL_SCANCODE_0:
            return "Digit0";
        case SDL_SCANCODE_KP_0:
            return "Numpad0";
        case SDL_SCANCODE_RETURN:
            return "Enter";
        case SDL_SCANCODE_ESCAPE:
            return "Escape";
        case SDL_SCANCODE_BACKSPACE:
            return "Backspace";
        case SDL_SCANCODE_TAB:
            return "Tab";
        case SDL_SCANCODE_SPACE:
            return "Space";
        case SDL_SCANCODE_MINUS:
            return "Minus";
        case SDL_SCANCODE_EQUALS:
            return "Equal";
        case SDL_SCANCODE_LEFTBRACKET:
            return "BracketLeft";
        case SDL_SCANCODE_RIGHTBRACKET:
            return "BracketRight";
        case SDL_SCANCODE_BACKSLASH:
            return "Backslash";
        case SDL_SCANCODE_SEMICOLON:
            return "Semicolon";
        case SDL_SCANCODE_APOSTROPHE:
            return "Quote";
        case SDL_SCANCODE_GRAVE:
            return "Backquote";
        case SDL_SCANCODE_COMMA:
            return "Comma";
        case SDL_SCANCODE_PERIOD:
            return "Period";
        case SDL_SCANCODE_SLASH:
            return "Slash";
        case SDL_SCANCODE_CAPSLOCK:
            return "CapsLock";
        case SDL_SCANCODE_PRINTSCREEN:
            return "PrintScreen";
        case SDL_SCANCODE_SCROLLLOCK:
            return "ScrollLock";
        case SDL_SCANCODE_PAUSE:
            return "Pause";
        case SDL_SCANCODE_INSERT:
            return "Insert";
        case SDL_SCANCODE_HOME:
            return "Home";
        case SDL_SCANCODE_PAGEUP:
            return "PageUp";
        case SDL_SCANCODE_DELETE:
            return "Delete";
        case SDL_SCANCODE_END:
            return "End";
        case SDL_SCANCODE_PAGEDOWN:
            return "PageDown";
        case SDL_SCANCODE_RIGHT:
            return "ArrowRight";
        case SDL_SCANCODE_LEFT:
            return "ArrowLeft";
        case SDL_SCANCODE_DOWN:
            return "ArrowDown";
        case SDL_SCANCODE_UP:
            return "ArrowUp";
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return "NumLock";
        case SDL_SCANCODE_KP_DIVIDE:
            return "NumpadDivide";
        case SDL_SCANCODE_KP_MULTIPLY:
            return "NumpadMultiply";
        case SDL_SCANCODE_KP_MINUS:
            return "NumpadSubtract";
        case SDL_SCANCODE_KP_PLUS:
            return "NumpadAdd";
        case SDL_SCANCODE_KP_ENTER:
            return "NumpadEnter";
        case SDL_SCANCODE_KP_PERIOD:
            return "NumpadDecimal";
        case SDL_SCANCODE_APPLICATION:
            return "ContextMenu";
        case SDL_SCANCODE_LCTRL:
            return "ControlLeft";
        case SDL_SCANCODE_LSHIFT:
            return "ShiftLeft";
        case SDL_SCANCODE_LALT:
            return "AltLeft";
        case SDL_SCANCODE_LGUI:
            return "SuperLeft";
        case SDL_SCANCODE_RCTRL:
            return "ControlRight";
        case SDL_SCANCODE_RSHIFT:
            return "ShiftRight";
        case SDL_SCANCODE_RALT:
            return "AltRight";
        case SDL_SCANCODE_RGUI:
            return "SuperRight";
        default:
            return {};
    }
}

}  // namespace kelvane_impl::engine
