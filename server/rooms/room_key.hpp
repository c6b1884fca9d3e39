#pragma once
// How the rooms of one server are addressed: a kind of room and a copy
// number. A kind may run several rooms at once, told apart by the copy; a
// ranked match is a kind of its own per match number and always copy 0.
// Keys order by kind (in the order below), then by match number, then by
// copy, so every map keyed by them lists rooms in that order.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "game/race/mode.hpp"

namespace server::rooms {

struct RoomKind {
    enum class Tag : std::uint8_t {
        TimeAttack = 0,
        Rounds = 1,
        Teams = 2,
        Cup = 3,
        RankedQueue = 4,
        Match = 5
    };

    Tag tag = Tag::TimeAttack;
    std::uint32_t match = 0;  // the match number of a Match kind; 0 for every other kind

    static const RoomKind TimeAttack;
    static const RoomKind Rounds;
    static const RoomKind Teams;
    static const RoomKind Cup;
    static const RoomKind RankedQueue;
    static constexpr RoomKind Match(std::uint32_t number) { return RoomKind{Tag::Match, number}; }

    friend constexpr auto operator<=>(const RoomKind&, const RoomKind&) = default;
};

inline constexpr RoomKind RoomKind::TimeAttack{RoomKind::Tag::TimeAttack, 0};
inline constexpr RoomKind RoomKind::Rounds{RoomKind::Tag::Rounds, 0};
inline constexpr RoomKind RoomKind::Teams{RoomKind::Tag::Teams, 0};
inline constexpr RoomKind RoomKind::Cup{RoomKind::Tag::Cup, 0};
inline constexpr RoomKind RoomKind::RankedQueue{RoomKind::Tag::RankedQueue, 0};

struct RoomKey {
    RoomKind kind;
    std::uint32_t copy = 0;

    friend constexpr auto operator<=>(const RoomKey&, const RoomKey&) = default;
};

// A room holds at most this many drivers; the next one goes to another copy.
inline constexpr std::size_t room_capacity = 40;

// The mode a room's state and standings carry: its kind's number, except that
// a match shows as the ranked queue does.
game::race::modes::Mode mode_of(RoomKind kind);

// "TimeAttack", …, "Match(7)".
std::string to_string(RoomKind kind);
// "RoomKey { kind: Cup, copy: 3 }".
std::string to_string(RoomKey key);

// The copy a driver seated into `kind` goes to: the lowest copy whose member
// list holds fewer than `room_capacity` drivers, a copy without a list
// counting as empty. A match is always copy 0. `lists` maps keys to member
// lists (anything with a size()).
template <class Lists>
std::uint32_t copy_with_space(RoomKind kind, const Lists& lists) {
    if (kind.tag == RoomKind::Tag::Match) return 0;
    for (std::uint32_t copy = 0;; ++copy) {
        const auto found = lists.find(RoomKey{kind, copy});
        if (found == lists.end() || found->second.size() < room_capacity) return copy;
    }
}

}  // namespace server::rooms

template <>
struct fmt::formatter<server::rooms::RoomKind> : fmt::formatter<std::string> {
    auto format(server::rooms::RoomKind kind, format_context& ctx) const {
        return fmt::formatter<std::string>::format(server::rooms::to_string(kind), ctx);
    }
};

template <>
struct fmt::formatter<server::rooms::RoomKey> : fmt::formatter<std::string> {
    auto format(server::rooms::RoomKey key, format_context& ctx) const {
        return fmt::formatter<std::string>::format(server::rooms::to_string(key), ctx);
    }
};
