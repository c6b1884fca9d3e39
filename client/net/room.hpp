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
#include "common/shown_text.hpp"
#include "game/wire/messages/player_info.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/most_drivers.hpp"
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
// Drivers listed at once: every driver the room names, up to as many as a
// server may hold (a room can seat them all); past that the least recently
// listed other driver goes, never the driver's own.
inline constexpr std::size_t MOST_LISTED_PLAYERS = game::wire::MOST_DRIVERS;
// The circuit of the day's tracks kept for the HUD's heading: a day's circuit
// is a handful, and the heading shows no more than a window holds.
inline constexpr std::size_t MOST_CIRCUIT_NOTES = 64;

using ChatLine = client::hud::ChatLine;

struct RoomRecords {
    std::optional<game::wire::PlayerId> own_id;
    common::ShownText server_name;
    // The circuit of the day as the HUD heads it, one shown line a track.
    std::vector<common::ShownText> notes;
    // The players as listed, their names as sent: the muted names and the
    // flag table match them byte for byte; `shown_name` is how they show.
    std::vector<game::wire::messages::PlayerInfo> players;
    std::map<game::wire::PlayerId, game::wire::style::CarStyle> car_styles;  // looks of unlisted ids
    std::map<game::wire::PlayerId, std::uint32_t> player_rooms;
    std::uint32_t room_number = 0;
    std::deque<ChatLine> chat;
    // The server's own notice, on the HUD's notice line until its time.
    common::ShownText notice;
    double notice_until = 0.0;
    std::optional<std::pair<game::wire::messages::ServerStatus, std::uint64_t>> status;  // with wall ms
    // The lines the room's messages write, capped per kind so that a
    // hostile server cannot fill the player's disk.
    common::log::LineLimiter lines{"velarkin_client"};

    const game::wire::messages::PlayerInfo* player(game::wire::PlayerId id) const;
    // "🇩🇪 Name", "Name", or "#id" for someone not listed.
    common::ShownText shown_name(game::wire::PlayerId id) const;
    // Appends a chat line, cut to what a row can show; the oldest beyond
    // what the chat shows is let go.
    void add_chat(double at, std::string_view text);
    // Lists a driver in room `room`, replacing an older listing of the same
    // id; past MOST_LISTED_PLAYERS the oldest other listing goes.
    void list(game::wire::messages::PlayerInfo info, std::uint32_t room);
    // The connection is in room `room` now: the drivers last listed in an
    // older room are forgotten.
    void move_to_room(std::uint32_t room);
};

// The server's notes as the HUD heads the circuit with them.
std::vector<common::ShownText> shown_notes(const std::vector<std::string>& notes);

}  // namespace client::net
