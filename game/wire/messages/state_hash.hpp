#pragma once
// The car-state hash of one tick of a run, which the client sends beside its
// inputs so that a server re-driving the run can find the first tick where
// the two runs part.

#include <cstdint>

#include "game/wire/record.hpp"

namespace game::wire::messages {

struct StateHash {
    std::uint32_t run = 0;
    // Counts the run's ticks from its first, the countdown included (a
    // multiple of 100). Finish ticks and a rejection's tick count from the
    // end of the countdown instead; a re-drive compares hashes by this count.
    std::uint32_t tick = 0;
    std::uint64_t hash = 0;

    bool operator==(const StateHash&) const = default;
};

inline constexpr std::size_t STATE_HASH_BYTES = 16;

inline void encode(Writer& w, const StateHash& h) {
    w.u32(h.run);
    w.u32(h.tick);
    w.u64(h.hash);
}

inline void decode(Reader& r, StateHash& h) {
    h.run = r.u32();
    h.tick = r.u32();
    h.hash = r.u64();
}

}  // namespace game::wire::messages
