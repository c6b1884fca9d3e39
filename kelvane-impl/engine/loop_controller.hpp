#pragma once
// Which loop runs the engine, as plug-ins and the game loop see it, so that
// either can end it. The headless loop lends its keep-running flag: clearing
// it ends the loop after the current iteration. The window shell's loop
// carries the shell's active event loop, whose exit request ends it.

#include <variant>

namespace kelvane_impl::engine {

struct LoopController {
    struct Headless {
        bool* running = nullptr;
    };
    // The window shell's active loop; the windowed engine gives it its loop.
    struct WindowTarget {};

    std::variant<Headless, WindowTarget> value;

    static LoopController headless(bool& running) { return LoopController{Headless{&running}}; }
    bool is_headless() const { return std::holds_alternative<Headless>(value); }

    // Asks the loop to end after the current iteration.
    void exit() const {
        if (const auto* headless = std::get_if<Headless>(&value); headless != nullptr && headless->running)
            *headless->running = false;
    }
};

}  // namespace kelvane_impl::engine
