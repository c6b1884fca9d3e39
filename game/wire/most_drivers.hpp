#pragma once
// How many drivers one room server holds at once, which both ends of the
// wire rely on: a server admits at most this many (its --max-clients may
// not be set higher), and a client lists every driver its room names up to
// this many. A room can seat every driver of its server (a rounds room takes
// back the drivers it still holds past its forty seats), so no lower bound
// on the client's list is safe.

#include <cstddef>

namespace game::wire {

inline constexpr std::size_t MOST_DRIVERS = 256;

}  // namespace game::wire
