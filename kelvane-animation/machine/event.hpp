#pragma once
// What a machine layer tells its users about state changes, queued oldest
// first up to a limit (beyond it new events are dropped: nobody may be
// reading them).

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "kelvane-animation/machine/pose_node.hpp"

namespace kelvane_animation::machine {

template <class H>
struct Transition;
template <class H>
using TransitionHandle = kelvane_core::pool::Handle<Transition<H>>;

namespace event {
template <class H>
struct StateEnter {
    StateHandle<H> state;
    friend bool operator==(const StateEnter&, const StateEnter&) = default;
};
template <class H>
struct StateLeave {
    StateHandle<H> state;
    friend bool operator==(const StateLeave&, const StateLeave&) = default;
};
template <class H>
struct ActiveStateChanged {
    StateHandle<H> prev;
    StateHandle<H> next;  // `new`
    friend bool operator==(const ActiveStateChanged&, const ActiveStateChanged&) = default;
};
// The none handle when a transition has just ended.
template <class H>
struct ActiveTransitionChanged {
    TransitionHandle<H> transition;
    friend bool operator==(const ActiveTransitionChanged&, const ActiveTransitionChanged&) = default;
};
}  // namespace event

template <class H>
using Event = std::variant<event::StateEnter<H>, event::StateLeave<H>, event::ActiveStateChanged<H>,
                           event::ActiveTransitionChanged<H>>;

template <class H>
std::string debug_text(const Event<H>& e) {
    if (const auto* enter = std::get_if<event::StateEnter<H>>(&e))
        return "StateEnter(" + enter->state.debug() + ")";
    if (const auto* leave = std::get_if<event::StateLeave<H>>(&e))
        return "StateLeave(" + leave->state.debug() + ")";
    if (const auto* changed = std::get_if<event::ActiveStateChanged<H>>(&e)) {
        return fmt::format("ActiveStateChanged {{ prev: {}, new: {} }}", changed->prev.debug(),
                           changed->next.debug());
    }
    return "ActiveTransitionChanged(" + std::get<event::ActiveTransitionChanged<H>>(e).transition.debug() +
           ")";
}

template <class H>
struct FixedEventQueue {
    std::deque<Event<H>> queue;
    std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();

    void push(Event<H> e) {
        if (queue.size() < limit) queue.push_back(std::move(e));
    }
    // The oldest event not yet taken.
    std::optional<Event<H>> pop() {
        if (queue.empty()) return std::nullopt;
        Event<H> oldest = std::move(queue.front());
        queue.pop_front();
        return oldest;
    }
};

}  // namespace kelvane_animation::machine
