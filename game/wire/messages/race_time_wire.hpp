#pragma once
// A race time on the wire: its ten-thousandths of a second as a u64.

#include "game/race/race_time.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

inline constexpr std::size_t RACE_TIME_BYTES = 8;

inline void encode(Writer& w, race::RaceTime time) {
    w.u64(time.units);
}

inline race::RaceTime decode_race_time(Reader& r) {
    return race::RaceTime{r.u64()};
}

}  // namespace game::wire::messages
