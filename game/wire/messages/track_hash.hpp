#pragma once
// The 32-byte hash of a track's map file, which names the track a server
// serves and the copy a client holds.

#include <array>
#include <cstdint>

namespace game::wire::messages {

using TrackHash = std::array<std::uint8_t, 32>;

}  // namespace game::wire::messages
