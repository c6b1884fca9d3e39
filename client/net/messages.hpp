#pragma once
// What the room server says about the room's members, their looks and the
// chat, kept in the room records. Each takes one message; where the rest of
// the client must act on it (following a newer room, restyling a car) the
// answer says so and `app::handle_message` does it.

#include <optional>
#include <string>
#include <vector>

#include "client/audio/voice/game_voice.hpp"
#include "client/net/room.hpp"
#include "game/wire/messages/server_message.hpp"

namespace client::net {

namespace sm = game::wire::messages::server;

// Admitted: the driver's id, the server's name and notes of its circuit,
// and a new room for the announcer, which forgets the last one and its
// waiting lines. The answer is false, with nothing changed, for a welcome
// after the first.
bool on_connect_accepted(RoomRecords& room, client::audio::voice::GameVoice& voice,
                         const sm::ConnectAccepted& accepted);
// Refused, or dropped once `admitted`: the error line, and the answer is
// the menu's notice of why; `bundled` when the game runs from a store's
// bundle, which updates itself. None for a server's word that it does not
// know the driver while the join still waits for its own answer: that
// answer decides.
std::optional<common::OwnText> on_connect_rejected(const sm::ConnectRejected& rejected, bool admitted,
                                                   bool bundled);

// Whether `room_number` is newer than the room the records are in: the
// client then follows the connection into it before anything else.
bool is_newer_room(const RoomRecords& room, std::uint32_t room_number);

// A driver joined: listed (with a look that waited for them) and told in
// the chat at `now` (s of the app's running time).
void on_player_joined(RoomRecords& room, sm::PlayerJoined joined, double now);
// A roster row: listed when it is of the room the records are in (a newer
// room is followed first); a row of an older room is dropped.
void on_roster_entry(RoomRecords& room, sm::RosterEntry entry);
// The connection moved to another room; the answer is whether it is newer.
bool on_room_changed(RoomRecords& room, const sm::RoomChanged& changed);
void on_player_left(RoomRecords& room, const sm::PlayerLeft& left, double now);
// A driver's new look; the answer is whether they are listed, so that their
// car takes it now. A look for someone not listed waits for them.
bool on_car_style_changed(RoomRecords& room, const sm::CarStyleChanged& changed);
// A chat line, unless its sender is muted; the server's own notices are
// also shown on their own for a while.
void on_chat(RoomRecords& room, const sm::Chat& chat, const std::vector<std::string>& muted, double now);
void on_status(RoomRecords& room, const sm::Status& status);

}  // namespace client::net
