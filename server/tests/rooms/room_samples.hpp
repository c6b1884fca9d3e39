#pragma once
// Pieces the room tests share: a circuit of five released tracks, the
// time-attack room's key, a plain member and a finished run.

#include <cstdint>
#include <string>
#include <utility>

#include "game/race/circuit.hpp"
#include "server/rooms/rooms.hpp"

namespace server::rooms::samples {

// Five released tracks, one per tier; "0001" has an author time of 29293 ms.
inline const game::race::circuit::Circuit circuit = {"0001", "0003", "0006", "0005", "0004"};

inline constexpr RoomKey time_attack{RoomKind::TimeAttack, 0};

// A member with no country, no ping, loaded and not finished.
inline Member member(std::string name, std::uint32_t player) {
    return Member{std::move(name), "", game::wire::PlayerId{player}, 0, false, 0, false};
}

inline FinishedRun run(std::string name, std::uint64_t units) {
    return FinishedRun{std::move(name), game::race::RaceTime{units}, 0, 0};
}

}  // namespace server::rooms::samples
