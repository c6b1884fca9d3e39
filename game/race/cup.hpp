#pragma once
// The daily cups: three a day, at 03:00, 11:00 and 19:00 UTC of the shared
// clock, each running 3,000 s after its start; the 3,000 s before a start are
// its qualifying window.

#include <cstdint>

namespace game::race {

struct Cup {
    enum State : std::uint8_t { Later = 0, Qualifying = 1, Running = 2 };

    State state = Later;
    std::uint64_t start_s = 0;  // Unix seconds of the shared clock

    static constexpr std::uint64_t seconds_per_day = 86400;
    static constexpr std::uint64_t length_s = 3000;
    static constexpr std::uint64_t qualifying_s = 3000;
    static constexpr std::uint64_t start_hours[3] = {3, 11, 19};

    // The cup that is running at `now_s` (game ms ÷ 1000), or else the next
    // one to start, with whether its qualifying window is open.
    static Cup at(std::uint64_t now_s);

    bool operator==(const Cup&) const = default;
};

}  // namespace game::race
