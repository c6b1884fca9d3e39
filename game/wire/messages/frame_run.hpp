#pragma once
// The run coding of input frames on the wire: consecutive equal frames go as
// one run of the input and how many ticks carry it, so a second of steady
// driving (200 equal frames) takes 9 bytes. Runs exist only on the wire;
// messages hold one `WireInput` per tick.

#include <cstdint>
#include <span>
#include <vector>

#include "game/wire/messages/message_reader.hpp"
#include "game/wire/record.hpp"
#include "game/wire/wire_input.hpp"

namespace game::wire::messages {

struct FrameRun {
    WireInput input;
    std::uint16_t count = 1;  // ticks that carry the input, 1 to 65535

    bool operator==(const FrameRun&) const = default;
};

// The runs of a frame list: each run as long as the frames stay equal, up to
// 65535.
std::vector<FrameRun> run_code(std::span<const WireInput> frames);

// Writes the frames as a list of runs.
void encode_frames(Writer& w, std::span<const WireInput> frames);

// Reads a list of runs and expands it. A run of no ticks refuses the whole
// message, and so do runs that would expand beyond the message's frame cap;
// both are found before any frame is allocated.
std::vector<WireInput> decode_frames(MessageReader& m);

}  // namespace game::wire::messages
