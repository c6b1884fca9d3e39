#pragma once
// What the room link learns about the room: who the driver is there, who
// else is listed, their car looks, the chat and the server's notes. The
// room link's record keeps them (`RoomLink::room`, room_link.hpp); they are
// cleared with every new join.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/hud/chat_line.hpp"
#include "client/menu/text.hpp"
#include "common/line_limiter.hpp"
#include "game/wire/messages/player_info.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::net {

// The sender id the server signs its own notices with.
inline constexpr std::uint32_t SERVER_SENDER = 0xFFFF'FFFFu;
inline constexpr float SERVER_NOTICE_S = 6.0f;

using client::menu::SHOWN_TEXT_CHARS;
// A chat line from the room is cut as all outside text is (the HUD breaks it into
// rows of its own), and the oldest line is let go once it scrolled out of
// what the chat shows.
inline constexpr std::size_t CHAT_LINE_LETTERS = SHOWN_TEXT_CHARS;
inline constexpr std::size_t CHAT_LINES_KEPT = 20;

// Looks that wait for their drivers to be listed: more than any room holds
// are not kept.
inline constexpr std::size_t MOST_WAITING_LOOKS = 256;

using ChatLine = client::hud::ChatLine;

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
    // The lines the room's messages write, capped per kind so that a
    // hostile server cannot fill the player's disk.
    common::log::LineLimiter lines{"velarkin_client"};

    const game::wire::messages::PlayerInfo* player(game::wire::PlayerId id) const;
    // "🇩🇪 Name", "Name", or "#id" for someone not listed.
    std::string shown_name(game::wire::PlayerId id) const;
    // Appends a chat line, cut to what a row can show; the oldest beyond
    // what the chat shows is let go.
    void add_chat(double at, std::string_view text);
    // The connection is in room `room` now: the drivers last listed in an
    // older room are forgotten.
    void move_to_room(std::uint32_t room);
};

// Outside text as a menu or the HUD shows it: itself when it has at most
// `letters` characters, else its first `letters` − 1 and an ellipsis; every
// character that moves the line (C0, DEL, C1, U+2028, U+2029) becomes a space.
std::string shown_text(std::string_view text, std::size_t letters = SHOWN_TEXT_CHARS);

}  // namespace client::net
