#pragma once
// The phase of a run: the countdown before the start, the race, and the time
// after the finish. Stored in one byte; a run only ever moves forward through
// them.

#include <cstdint>
#include <string_view>

namespace game::race {

enum class Phase : std::uint8_t { Countdown = 0, Racing = 1, Finished = 2 };

// The debug form: the variant's name ("Countdown").
constexpr std::string_view debug_name(Phase phase) {
    switch (phase) {
        case Phase::Countdown:
            return "Countdown";
        case Phase::Racing:
            return "Racing";
        case Phase::Finished:
            return "Finished";
    }
    return "?";
}

}  // namespace game::race
