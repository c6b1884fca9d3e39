#pragma once
// How long a pad's effect lasts, as the map gives it.

#include <cstdint>

namespace game::sim {

struct EffectSpan {
    enum class Tag : std::uint8_t {
        ticks = 0,        // for `ticks` ticks (at least 1)
        until_reset = 1,  // until the next reset pad
        not_given = 2,    // the kind's own duration
    };

    Tag tag = Tag::not_given;
    std::uint32_t ticks = 0;

    friend constexpr bool operator==(const EffectSpan&, const EffectSpan&) = default;
};

}  // namespace game::sim
