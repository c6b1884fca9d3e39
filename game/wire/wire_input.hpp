#pragma once
// One tick's driver controls in seven bytes, as clients send them, the server
// relays them and replays keep them:
//
//   bytes 0-1  steering, signed 16-bit little-endian, over 32767
//   bytes 2-5  throttle, brake, clutch, handbrake, unsigned, over 255
//   byte 6     flags: bit 1 shift up, 2 shift down, 3 respawn, 4 restart,
//              5 back to the start; bits 0, 6 and 7 carry nothing
//
// Every machine decodes them with the same few correctly rounded operations,
// so every machine drives the same run.

#include <array>
#include <cstdint>

#include "game/sim/controls/car_input.hpp"
#include "game/wire/record.hpp"

namespace game::wire {

struct WireInput {
    std::array<std::uint8_t, 7> bytes{};

    bool operator==(const WireInput&) const = default;

    // Never fails: every seven bytes decode to steering within −1..1 and axes
    // within 0..1.
    sim::CarInput decode() const;
};

// On the wire: the seven bytes, no count.
inline void encode(Writer& w, const WireInput& input) {
    w.bytes(input.bytes);
}
inline void decode(Reader& r, WireInput& input) {
    input.bytes = r.array<7>();
}

}  // namespace game::wire
