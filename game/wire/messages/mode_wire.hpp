#pragma once
// The room mode on the wire: its index as an enumeration, 0 to 4.

#include "game/race/mode.hpp"
#include "game/wire/messages/message_reader.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

using Mode = race::modes::Mode;

inline constexpr std::uint32_t MODE_COUNT = 5;

inline void encode(Writer& w, Mode mode) {
    w.variant(static_cast<std::uint32_t>(mode));
}

inline Mode decode_mode(MessageReader& m) {
    return static_cast<Mode>(m.variant("Mode", MODE_COUNT));
}

}  // namespace game::wire::messages
