// What the room server says about the room's members, their looks, the chat
// and its status, kept in the room records, and admission; how the room's
// racing stands is room_messages.*.
#include "client/net/messages.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "client/net/network_client.hpp"
#include "client/settings/game_settings.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "game/wire/style/countries.hpp"

namespace client::net {

const game::wire::messages::PlayerInfo* RoomRecords::player(game::wire::PlayerId id) const {
    for (const auto& info : players)
        if (info.id == id) return &info;
    return nullptr;
}

std::string RoomRecords::shown_name(game::wire::PlayerId id) const {
    const auto* info = player(id);
    if (!info) return fmt::format("{}", id);
    // Only a code of the country table has a flag; anything else the server
    // let through is shown bare.
    for (const auto& country : game::wire::style::COUNTRIES)
        if (country.code == info->flag) return settings::badged(info->flag, info->name);
    return info->name;
}

void RoomRecords::add_chat(double at, std::string_view text) {
    chat.push_back({at, shown_text(text)});
    while (chat.size() > CHAT_LINES_KEPT) chat.pop_front();
}

void RoomRecords::move_to_room(std::uint32_t room) {
    room_number = room;
    for (auto it = player_rooms.begin(); it != player_rooms.end();) {
        if (it->second >= room) {
            ++it;
            continue;
        }
        std::erase_if(players, [id = it->first](const auto& listed) { return listed.id == id; });
        it = player_rooms.erase(it);
    }
}

std::string shown_text(std::string_view text, std::size_t letters) {
    if (letters == 0) return {};
    std::string out;
    std::size_t kept = 0;  // the size of `out` after the first `letters` − 1 characters
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < letters; ++count) {
        if (count == letters - 1) kept = out.size();
        const common::DecodedChar c = common::decode_utf8_lossy(text.substr(at));
        // A control character (a line break, a tab, an escape, the C1 set) or
        // a line or paragraph separator would move or split the line it
        // stands in: it becomes a space, which keeps the words apart.
        const bool moves_the_line = c.scalar <= 0x1F || (c.scalar >= 0x7F && c.scalar <= 0x9F) ||
                                    c.scalar == 0x2028 || c.scalar == 0x2029;
        if (moves_the_line) {
            out += ' ';
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    if (at == text.size()) return out;
    out.resize(kept);
    return out + "\u2026";
}

namespace messages_detail {

using common::log::Level;

constexpr std::string_view ROOM_LOG = "velarkin_client";

// What a line that a server's message causes is written at.
common::log::LineInstant line_time() {
    return std::chrono::steady_clock::now();
}

void list_player(RoomRecords& room, game::wire::messages::PlayerInfo info, std::uint32_t room_number) {
    info.name = shown_text(info.name);
    if (auto waiting = room.car_styles.find(info.id); waiting != room.car_styles.end()) {
        info.style = waiting->second;
        room.car_styles.erase(waiting);
    }
    room.player_rooms[info.id] = room_number;
    std::erase_if(room.players, [id = info.id](const auto& listed) { return listed.id == id; });
    room.players.push_back(std::move(info));
}

}  // namespace messages_detail

bool on_connect_accepted(RoomRecords& room, client::audio::voice::GameVoice& voice,
                         const sm::ConnectAccepted& accepted) {
    if (room.own_id) return false;
    common::log::info(messages_detail::ROOM_LOG, "connected as {} on '{}', track {} ({} bytes)", accepted.you,
                      common::log::outside_text(accepted.server_name),
                      common::log::outside_text(accepted.track, 200), accepted.track_bytes);
    room.own_id = accepted.you;
    voice.announcer.left_room();
    voice.held.clear();
    room.server_name = shown_text(accepted.server_name);
    room.notes.clear();
    for (const std::string& note : accepted.circuit) room.notes.push_back(shown_text(note));
    return true;
}

std::string on_connect_rejected(const sm::ConnectRejected& rejected, bool bundled) {
    common::log::error(messages_detail::ROOM_LOG, "connection rejected: {}",
                       common::log::outside_text(rejected.reason, 200));
    if (!rejected.reason.starts_with("version mismatch"))
        return fmt::format("Couldn't join the room: {}", shown_text(rejected.reason));
    return bundled ? "A new version is out. Restart Steam to update."
                   : "The online rooms run a newer version of the game. Download the latest version.";
}

bool is_newer_room(const RoomRecords& room, std::uint32_t room_number) {
    return room_number > room.room_number;
}

void on_player_joined(RoomRecords& room, sm::PlayerJoined joined, double now) {
    common::log::limited(room.lines, common::log::Level::info, messages_detail::line_time(), "{} '{}' joined",
                         joined.player.id, common::log::outside_text(joined.player.name));
    const game::wire::PlayerId id = joined.player.id;
    messages_detail::list_player(room, std::move(joined.player), room.room_number);
    room.add_chat(now, fmt::format("{} joined", room.shown_name(id)));
}

void on_roster_entry(RoomRecords& room, sm::RosterEntry entry) {
    if (entry.room_number < room.room_number) return;
    messages_detail::list_player(room, std::move(entry.player), entry.room_number);
}

bool on_room_changed(RoomRecords& room, const sm::RoomChanged& changed) {
    common::log::limited(room.lines, common::log::Level::info, messages_detail::line_time(),
                         "moved to another room, the connection's room {}", changed.room_number);
    return is_newer_room(room, changed.room_number);
}

void on_player_left(RoomRecords& room, const sm::PlayerLeft& left, double now) {
    if (room.player(left.player)) room.add_chat(now, fmt::format("{} left", room.shown_name(left.player)));
    std::erase_if(room.players, [id = left.player](const auto& listed) { return listed.id == id; });
}

bool on_car_style_changed(RoomRecords& room, const sm::CarStyleChanged& changed) {
    common::log::limited(room.lines, common::log::Level::info, messages_detail::line_time(),
                         "{} changed how their car looks", changed.player);
    if (!room.player(changed.player)) {
        // A look for a driver never listed waits for them, but only for as
        // many as a room can hold.
        if (room.car_styles.size() < MOST_WAITING_LOOKS || room.car_styles.contains(changed.player))
            room.car_styles[changed.player] = changed.style;
        return false;
    }
    for (auto& listed : room.players)
        if (listed.id == changed.player) listed.style = changed.style;
    return true;
}

void on_chat(RoomRecords& room, const sm::Chat& chat, const std::vector<std::string>& muted, double now) {
    if (const auto* sender = room.player(chat.from)) {
        if (std::find(muted.begin(), muted.end(), sender->name) != muted.end()) return;
    }
    if (chat.from.value == SERVER_SENDER) {
        room.notice = shown_text(chat.text);
        room.notice_until = now + SERVER_NOTICE_S;
        room.add_chat(now, chat.text);
        return;
    }
    room.add_chat(now, fmt::format("{}: {}", room.shown_name(chat.from), shown_text(chat.text)));
}

void on_status(RoomRecords& room, const sm::Status& status) {
    room.status.emplace(status.status, wall_ms());
}

}  // namespace client::net
