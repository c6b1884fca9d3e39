#pragma once
// Which loop runs the engine, as plug-ins and the game loop see it, so that
// either can end it. The headless loop lends its keep-running flag: clearing
// it ends the loop after the current iteration. The window shell's loop
// lends its active loop, whose exit request ends it.

#include <variant>

#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::engine {

struct LoopController {
    struct Headless {
        bool* running = nullptr;
    };
    struct WindowTarget {
        ActiveLoop* loop = nullptr;
    };

    std::variant<Headless, WindowTarget> value;

    static LoopController headless(bool& running) { return LoopController{Headless{&running}}; }
    static LoopController window_target(ActiveLoop& loop) { return LoopController{WindowTarget{&loop}}; }
    bool is_headless() const { return std::holds_alternative<Headless>(value); }
    // The window shell's active loop; null for the headless loop.
    ActiveLoop* active_loop() const {
        const auto* target = std::get_if<WindowTarget>(&value);
        return target != nullptr ? target->loop : nullptr;
    }

    // Asks the loop to end after the current iteration.
    void exit() const {
        if (const auto* headless = std::get_if<Headless>(&value); headless != nullptr && headless->running)
            *headless->running = false;
        if (ActiveLoop* loop = active_loop()) loop->exit();
    }
};

}  // namespace kelvane_impl::engine
