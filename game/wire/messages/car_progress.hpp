#pragma once
// How far along the track a driver's run is, as that driver last reported.

#include <cstdint>

#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

struct CarProgress {
    std::uint32_t run = 0;
    std::uint32_t progress = 0;  // grows along the track; opaque to the server

    bool operator==(const CarProgress&) const = default;
};

// One driver's entry in a room's progress message.
struct ProgressEntry {
    PlayerId player;
    CarProgress progress;

    bool operator==(const ProgressEntry&) const = default;
};

inline constexpr std::size_t PROGRESS_ENTRY_BYTES = 12;

inline void encode(Writer& w, const ProgressEntry& e) {
    encode(w, e.player);
    w.u32(e.progress.run);
    w.u32(e.progress.progress);
}

inline void decode(Reader& r, ProgressEntry& e) {
    decode(r, e.player);
    e.progress.run = r.u32();
    e.progress.progress = r.u32();
}

}  // namespace game::wire::messages
