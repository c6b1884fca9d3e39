#pragma once
// The server's answer to a status request, shown in the client's menus.

#include <cstdint>
#include <string>
#include <vector>

#include "game/wire/messages/message_reader.hpp"
#include "game/wire/messages/mode_wire.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

struct ModeDrivers {
    Mode mode = Mode::TimeAttack;
    std::uint32_t drivers = 0;

    bool operator==(const ModeDrivers&) const = default;
};

struct ServerStatus {
    std::uint64_t sent_ms = 0;  // the request's value, unchanged
    std::uint64_t now_ms = 0;   // the server's game clock
    std::string track;
    std::vector<ModeDrivers> drivers;  // every mode in order
    std::uint32_t cup_drivers = 0;
    std::uint32_t queued = 0;
    std::uint32_t in_matches = 0;
    std::uint64_t slot = 0;  // 0 without rotation
    std::vector<std::string> circuit;

    bool operator==(const ServerStatus&) const = default;
};

void encode(Writer& w, const ServerStatus& status);
void decode(MessageReader& m, ServerStatus& status);

}  // namespace game::wire::messages
