// What the room server says about the room's members, their looks, the chat
// and its status, kept in the room records, and admission; how the room's
// racing stands is room_messages.*.
#include "client/net/messages.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "client/net/network_client.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/muted.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "game/wire/style/countries.hpp"

namespace client::net {

const game::wire::messages::PlayerInfo* RoomRecords::player(game::wire::PlayerId id) const {
    for (const auto& info : players)
        if (info.id == id) return &info;
    return nullptr;
}

common::ShownText RoomRecords::shown_name(game::wire::PlayerId id) const {
    const auto* info = player(id);
    if (!info) return common::ShownText::cut(fmt::format("{}", id));
    // Only a code of the country table has a flag; anything else the server
    // let through is shown bare.
    for (const auto& country : game::wire::style::COUNTRIES)
        if (country.code == info->flag)
            return common::ShownText::cut(settings::badged(info->flag, info->name));
    return common::ShownText::cut(info->name);
}

void RoomRecords::add_chat(double at, std::string_view text) {
    chat.push_back({at, common::ShownText::cut(text)});
    while (chat.size() > CHAT_LINES_KEPT) chat.pop_front();
}

void RoomRecords::list(game::wire::messages::PlayerInfo info, std::uint32_t room) {
    if (auto waiting = car_styles.find(info.id); waiting != car_styles.end()) {
        info.style = waiting->second;
        car_styles.erase(waiting);
    }
    player_rooms[info.id] = room;
    std::erase_if(players, [id = info.id](const auto& listed) { return listed.id == id; });
    players.push_back(std::move(info));
    // More listings than any room holds: the oldest go first, never the
    // driver's own.
    while (players.size() > MOST_LISTED_PLAYERS) {
        const auto oldest = std::find_if(players.begin(), players.end(),
                                         [&](const auto& listed) { return !own_id || listed.id != *own_id; });
        player_rooms.erase(oldest->id);
        players.erase(oldest);
    }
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

std::vector<common::ShownText> shown_notes(const std::vector<std::string>& notes) {
    std::vector<common::ShownText> shown;
    // One line a track of the circuit: more than the HUD's heading could
    // ever show are not kept.
    const std::size_t kept = std::min(notes.size(), MOST_CIRCUIT_NOTES);
    shown.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) shown.push_back(common::ShownText::cut(notes[i]));
    return shown;
}

namespace messages_detail {

using common::log::Level;

constexpr std::string_view ROOM_LOG = "velarkin_client";

// What a line that a server's message causes is written at.
common::log::LineInstant line_time() {
    return std::chrono::steady_clock::now();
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
    room.server_name = common::ShownText::cut(accepted.server_name);
    room.notes = shown_notes(accepted.circuit);
    return true;
}

std::optional<common::OwnText> on_connect_rejected(const sm::ConnectRejected& rejected, bool admitted,
                                                   bool bundled) {
    if (!admitted && rejected.reason == sm::UNKNOWN_DRIVER) return std::nullopt;
    common::log::error(messages_detail::ROOM_LOG, "connection rejected: {}",
                       common::log::outside_text(rejected.reason, 200));
    if (admitted)
        return common::OwnText::format("Lost the connection to the room: {}", common::ShownText::cut(rejected.reason));
    if (!rejected.reason.starts_with("version mismatch"))
        return common::OwnText::format("Couldn't join the room: {}", common::ShownText::cut(rejected.reason));
    return bundled ? common::OwnText("A new version is out. Restart Steam to update.")
                   : common::OwnText("The online rooms run a newer version of the game. Download the latest version.");
}

bool is_newer_room(const RoomRecords& room, std::uint32_t room_number) {
    return room_number > room.room_number;
}

void on_player_joined(RoomRecords& room, sm::PlayerJoined joined, double now) {
    common::log::limited(room.lines, common::log::Level::info, messages_detail::line_time(), "{} '{}' joined",
                         joined.player.id, common::log::outside_text(joined.player.name));
    const game::wire::PlayerId id = joined.player.id;
    room.list(std::move(joined.player), room.room_number);
    room.add_chat(now, fmt::format("{} joined", room.shown_name(id)));
}

void on_roster_entry(RoomRecords& room, sm::RosterEntry entry) {
    if (entry.room_number < room.room_number) return;
    room.list(std::move(entry.player), entry.room_number);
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
        if (settings::is_muted(muted, sender->name)) return;
    }
    if (chat.from.value == SERVER_SENDER) {
        room.notice = common::ShownText::cut(chat.text);
        room.notice_until = now + SERVER_NOTICE_S;
        room.add_chat(now, chat.text);
        return;
    }
    room.add_chat(now, fmt::format("{}: {}", room.shown_name(chat.from), common::ShownText::cut(chat.text)));
}

void on_status(RoomRecords& room, const sm::Status& status) {
    room.status.emplace(status.status, wall_ms());
}

}  // namespace client::net
