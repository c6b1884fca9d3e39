#pragma once
// How many input frames one received message may expand to. Runs of equal
// frames are tiny on the wire (9 bytes for up to 65,535 ticks), so without a
// cap a datagram of a few kilobytes could ask for gigabytes. Each cap is the
// most a correct sender can put in one message, and a message that asks for
// more is refused before anything is allocated.

#include <cstdint>
#include <string_view>

namespace game::wire::messages {

struct FrameCap {
    std::uint64_t frames = 0;
    std::string_view sender;  // "client" or "server", for the refusal
};

// A client sends at most 64 frames in one `Inputs`, also when it resends or
// sends a finished run in bulk.
inline constexpr std::uint64_t MAX_CLIENT_INPUTS_FRAMES = 64;
inline constexpr FrameCap CLIENT_FRAME_CAP{MAX_CLIENT_INPUTS_FRAMES, "client"};

// The server relays inputs only in `Relay` messages that it fills up to a
// budget of encoded bytes. Beside the message's own 21 bytes every relay
// costs 20 bytes plus 9 per run of up to 65,535 equal frames, and a relay
// never holds more than one run of a driver holds: its frames are consecutive
// ticks of that run. The most frames a full datagram can carry is therefore
// nine relays of a whole run each, 11 runs (119 bytes) apiece; a tenth would
// not fit, and smaller relays carry fewer frames per byte. Answers to a
// request for missed inputs hold at most 3000 frames and fit within this too.
inline constexpr std::uint64_t RELAY_BUDGET_BYTES = 1100;
inline constexpr std::uint64_t RELAY_MESSAGE_BYTES = 21;  // index, list count, acknowledgement
inline constexpr std::uint64_t INPUT_RELAY_BYTES = 20;    // player, run, first tick, run count
inline constexpr std::uint64_t FRAME_RUN_BYTES = 9;
inline constexpr std::uint64_t MAX_RUN_FRAMES = 65535;
inline constexpr std::uint64_t MAX_RUN_INPUTS = 720000;  // the most inputs the server keeps of one run

inline constexpr std::uint64_t FULL_RELAY_BYTES =
    INPUT_RELAY_BYTES + FRAME_RUN_BYTES * ((MAX_RUN_INPUTS + MAX_RUN_FRAMES - 1) / MAX_RUN_FRAMES);
inline constexpr std::uint64_t MAX_SERVER_MESSAGE_FRAMES =
    (RELAY_BUDGET_BYTES - RELAY_MESSAGE_BYTES) / FULL_RELAY_BYTES * MAX_RUN_INPUTS;
static_assert(MAX_SERVER_MESSAGE_FRAMES == 6'480'000);
inline constexpr FrameCap SERVER_FRAME_CAP{MAX_SERVER_MESSAGE_FRAMES, "server"};

}  // namespace game::wire::messages
