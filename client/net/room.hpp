#pragma once
// What the room link learns about the room: who the driver is there, who
// else is listed, their car looks, the chat and the server's notes. The
// race session will hold these; until it does they live beside it in
// `Game::net_room` (see seams.hpp) and are cleared with every new join.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/wire/messages/player_info.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::net {

// The sender id the server signs its own notices with.
inline constexpr std::uint32_t SERVER_SENDER = 0xFFFF'FFFFu;
inline constexpr float SERVER_NOTICE_S = 6.0f;

struct ChatLine {
    double at = 0.0;  // s of the app's running time
    std::string text;
    bool operator==(const ChatLine&) const = default;
};

struct RoomRecords {
    std::optional<game::wire::PlayerId> own_id;
    std::string server_name;
    std::vector<std::string> notes;
    std::vector<game::wire::messages::PlayerInfo> players;
    std::map<game::wire::PlayerId, game::wire::style::CarStyle> car_styles;  // looks of unlisted ids
    std::map<game::wire::PlayerId, std::uint32_t> player_rooms;
    std::uint32_t room_number = 0;
    std::deque<ChatLine> chat;
    std::string notice;
    double notice_until = 0.0;
    std::optional<std::pair<game::wire::messages::ServerStatus, std::uint64_t>> status;  // with wall ms

    const game::wire::messages::PlayerInfo* player(game::wire::PlayerId id) const;
    // "🇩🇪 Name", "Name", or "#id" for someone not listed.
    std::string shown_name(game::wire::PlayerId id) const;
};

}  // namespace client::net
