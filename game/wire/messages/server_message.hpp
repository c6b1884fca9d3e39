#pragma once
// Everything the room server says to a client, one message per datagram.
// The alternatives stand in wire order: a message's variant index is its
// index in `Variant`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/board_row.hpp"
#include "game/wire/messages/boxed.hpp"
#include "game/wire/messages/car_progress.hpp"
#include "game/wire/messages/input_relay.hpp"
#include "game/wire/messages/player_info.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/messages/track_hash.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::wire::messages {

// How many inputs of the recipient's own run the server holds; the client
// resends from there.
struct InputsHeld {
    std::uint32_t run = 0;
    std::uint32_t held = 0;

    bool operator==(const InputsHeld&) const = default;
};

struct ServerMessage;

// The messages, one record each; ServerMessage names them as its members.
namespace server {

struct ConnectAccepted {
    PlayerId you;
    std::string track;  // the served track's key
    TrackHash track_hash{};
    std::uint64_t track_bytes = 0;
    std::string server_name;
    std::optional<std::uint32_t> slot_left_s;  // absent without rotation
    std::vector<std::string> circuit;          // empty without rotation
    bool operator==(const ConnectAccepted&) const = default;
};
struct TrackChange {
    std::string track;
    TrackHash track_hash{};
    std::uint64_t track_bytes = 0;
    std::uint32_t slot_left_s = 0;
    std::vector<std::string> circuit;
    bool operator==(const TrackChange&) const = default;
};
struct ConnectRejected {
    std::string reason;
    bool operator==(const ConnectRejected&) const = default;
};
// The reason a server gives a driver it holds no record of (one it dropped,
// or one from before it started again) that drives on.
inline constexpr std::string_view UNKNOWN_DRIVER = "this server does not know you: join again";
struct PlayerJoined {
    PlayerInfo player;
    bool operator==(const PlayerJoined&) const = default;
};
struct PlayerLeft {
    PlayerId player;
    bool operator==(const PlayerLeft&) const = default;
};
struct InputsReceived {
    InputsHeld held;
    bool operator==(const InputsReceived&) const = default;
};
struct Relay {
    std::vector<InputRelay> relays;
    std::optional<InputsHeld> ack;
    bool operator==(const Relay&) const = default;
};
// A finish the server accepted.
struct Finished {
    PlayerId player;
    std::uint32_t run = 0;
    race::RaceTime time;
    std::vector<race::RaceTime> splits;
    std::uint32_t respawns = 0;
    bool verified = false;  // false while the time stands unconfirmed
    bool operator==(const Finished&) const = default;
};
struct RunRejected {
    std::uint32_t run = 0;
    std::uint32_t tick =
        0;  // where the re-drive parted from the run, counted as StateHash ticks are (countdown included)
    bool operator==(const RunRejected&) const = default;
};
struct Standings {
    messages::Standings standings;
    bool operator==(const Standings&) const = default;
};
struct Chat {
    PlayerId from;
    std::string text;
    bool operator==(const Chat&) const = default;
};
struct Pong {
    std::uint64_t sent_ms = 0;  // the ping's value, unchanged
    std::uint32_t players = 0;
    std::string server_name;
    std::string track;  // empty when none is loaded
    bool operator==(const Pong&) const = default;
};
// A message that must arrive; never wraps another Reliable.
struct Reliable {
    std::uint32_t seq = 0;
    Boxed<ServerMessage> message;
    bool operator==(const Reliable&) const = default;
};
struct Ack {
    std::uint32_t seq = 0;
    bool operator==(const Ack&) const = default;
};
struct CarStyleChanged {
    PlayerId player;
    style::CarStyle style;
    bool operator==(const CarStyleChanged&) const = default;
};
struct RoomState {
    messages::RoomState state;
    bool operator==(const RoomState&) const = default;
};
struct Status {
    ServerStatus status;
    bool operator==(const Status&) const = default;
};
struct Progress {
    std::vector<ProgressEntry> cars;
    bool reset = false;  // true in the first message of a batch: forget the entries held
    bool operator==(const Progress&) const = default;
};
struct RoomChanged {
    std::uint32_t room_number = 0;
    bool operator==(const RoomChanged&) const = default;
};
struct RosterEntry {
    std::uint32_t room_number = 0;
    PlayerInfo player;
    bool operator==(const RosterEntry&) const = default;
};
struct Board {
    std::string track;
    std::vector<BoardRow> rows;  // in the records service's order
    bool operator==(const Board&) const = default;
};

}  // namespace server

struct ServerMessage {
    using ConnectAccepted = server::ConnectAccepted;
    using TrackChange = server::TrackChange;
    using ConnectRejected = server::ConnectRejected;
    using PlayerJoined = server::PlayerJoined;
    using PlayerLeft = server::PlayerLeft;
    using InputsReceived = server::InputsReceived;
    using Relay = server::Relay;
    using Finished = server::Finished;
    using RunRejected = server::RunRejected;
    using Standings = server::Standings;
    using Chat = server::Chat;
    using Pong = server::Pong;
    using Reliable = server::Reliable;
    using Ack = server::Ack;
    using CarStyleChanged = server::CarStyleChanged;
    using RoomState = server::RoomState;
    using Status = server::Status;
    using Progress = server::Progress;
    using RoomChanged = server::RoomChanged;
    using RosterEntry = server::RosterEntry;
    using Board = server::Board;

    using Variant =
        std::variant<ConnectAccepted, TrackChange, ConnectRejected, PlayerJoined, PlayerLeft, InputsReceived,
                     Relay, Finished, RunRejected, Standings, Chat, Pong, Reliable, Ack, CarStyleChanged,
                     RoomState, Status, Progress, RoomChanged, RosterEntry, Board>;

    Variant value;

    bool operator==(const ServerMessage&) const = default;
};

inline constexpr std::uint32_t SERVER_MESSAGE_VARIANTS = std::variant_size_v<ServerMessage::Variant>;

void encode(Writer& w, const ServerMessage& message);

// One message from the bytes of a datagram, framing removed; bytes after it
// are ignored. Relayed inputs are capped at what a full relay datagram can
// carry (see frame_caps.hpp).
common::Result<ServerMessage> decode_server_message(std::span<const std::uint8_t> bytes);

}  // namespace game::wire::messages
