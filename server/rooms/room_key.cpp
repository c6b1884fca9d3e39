#include "server/rooms/room_key.hpp"

namespace server::rooms {

game::race::modes::Mode mode_of(RoomKind kind) {
    using game::race::modes::Mode;
    switch (kind.tag) {
        case RoomKind::Tag::TimeAttack:
            return Mode::TimeAttack;
        case RoomKind::Tag::Rounds:
            return Mode::Rounds;
        case RoomKind::Tag::Teams:
            return Mode::Teams;
        case RoomKind::Tag::Cup:
            return Mode::Cup;
        case RoomKind::Tag::RankedQueue:
        case RoomKind::Tag::Match:
            return Mode::Ranked;
    }
    return Mode::TimeAttack;
}

std::string to_string(RoomKind kind) {
    switch (kind.tag) {
        case RoomKind::Tag::TimeAttack:
            return "TimeAttack";
        case RoomKind::Tag::Rounds:
            return "Rounds";
        case RoomKind::Tag::Teams:
            return "Teams";
        case RoomKind::Tag::Cup:
            return "Cup";
        case RoomKind::Tag::RankedQueue:
            return "RankedQueue";
        case RoomKind::Tag::Match:
            return fmt::format("Match({})", kind.match);
    }
    return "?";
}

std::string to_string(RoomKey key) {
    return fmt::format("RoomKey {{ kind: {}, copy: {} }}", to_string(key.kind), key.copy);
}

}  // namespace server::rooms
