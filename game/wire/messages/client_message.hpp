#pragma once
// Everything a client says to the room server, one message per datagram.
// The alternatives stand in wire order: a message's variant index is its
// index in `Variant`.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/boxed.hpp"
#include "game/wire/messages/mode_wire.hpp"
#include "game/wire/messages/state_hash.hpp"
#include "game/wire/messages/track_hash.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"
#include "game/wire/style/car_style.hpp"
#include "game/wire/wire_input.hpp"

namespace game::wire::messages {

struct ClientMessage;

// The messages, one record each; ClientMessage names them as its members.
namespace client {

struct Connect {
    std::string name;     // as typed; the server cleans it up
    std::string version;  // "<build> protocol <number>"
    std::string car;
    std::string flag;    // a country code, or empty
    std::string ticket;  // sign-in ticket for this server, or empty
    style::CarStyle style;
    Mode mode = Mode::TimeAttack;
    bool operator==(const Connect&) const = default;
};
struct Leave {
    bool operator==(const Leave&) const = default;
};
struct TrackLoaded {
    TrackHash track_hash{};
    bool operator==(const TrackLoaded&) const = default;
};
struct Inputs {
    std::uint32_t run = 0;
    std::uint32_t first_tick = 0;   // also the number of frames of the run sent before
    std::vector<WireInput> frames;  // one per tick from first_tick; run-coded on the wire
    std::vector<StateHash> hashes;  // taken since the previous Inputs, in tick order
    std::uint32_t progress = 0;
    bool operator==(const Inputs&) const = default;
};
// Kept so that its index stays taken; no client sends it.
struct RetiredStateHash {
    bool operator==(const RetiredStateHash&) const = default;
};
// A finish claim.
struct Finished {
    std::uint32_t run = 0;
    std::uint32_t finish_tick = 0;  // counted after the countdown
    race::RaceTime time;
    std::vector<race::RaceTime> splits;  // one per checkpoint, in order
    std::uint32_t respawns = 0;
    bool operator==(const Finished&) const = default;
};
struct ResendInputs {
    PlayerId player;
    std::uint32_t run = 0;
    std::uint32_t from_tick = 0;
    bool operator==(const ResendInputs&) const = default;
};
struct Chat {
    std::string text;
    bool operator==(const Chat&) const = default;
};
struct Ping {
    std::uint64_t sent_ms = 0;
    bool operator==(const Ping&) const = default;
};
// A message that must arrive; never wraps another Reliable.
struct Reliable {
    std::uint32_t seq = 0;
    Boxed<ClientMessage> message;
    bool operator==(const Reliable&) const = default;
};
struct Ack {
    std::uint32_t seq = 0;
    bool operator==(const Ack&) const = default;
};
struct SetCarStyle {
    style::CarStyle style;
    bool operator==(const SetCarStyle&) const = default;
};
struct StatusRequest {
    std::uint64_t sent_ms = 0;
    bool operator==(const StatusRequest&) const = default;
};
struct SwitchTeam {
    bool operator==(const SwitchTeam&) const = default;
};
struct PingReport {
    std::uint32_t ping_ms = 0;
    bool operator==(const PingReport&) const = default;
};
struct Follow {
    std::vector<PlayerId> players;
    bool operator==(const Follow&) const = default;
};
struct RunRecorded {
    std::string track;
    bool operator==(const RunRecorded&) const = default;
};

}  // namespace client

struct ClientMessage {
    using Connect = client::Connect;
    using Leave = client::Leave;
    using TrackLoaded = client::TrackLoaded;
    using Inputs = client::Inputs;
    using RetiredStateHash = client::RetiredStateHash;
    using Finished = client::Finished;
    using ResendInputs = client::ResendInputs;
    using Chat = client::Chat;
    using Ping = client::Ping;
    using Reliable = client::Reliable;
    using Ack = client::Ack;
    using SetCarStyle = client::SetCarStyle;
    using StatusRequest = client::StatusRequest;
    using SwitchTeam = client::SwitchTeam;
    using PingReport = client::PingReport;
    using Follow = client::Follow;
    using RunRecorded = client::RunRecorded;

    using Variant = std::variant<Connect, Leave, TrackLoaded, Inputs, RetiredStateHash, Finished,
                                 ResendInputs, Chat, Ping, Reliable, Ack, SetCarStyle, StatusRequest,
                                 SwitchTeam, PingReport, Follow, RunRecorded>;

    Variant value;

    bool operator==(const ClientMessage&) const = default;
};

inline constexpr std::uint32_t CLIENT_MESSAGE_VARIANTS = std::variant_size_v<ClientMessage::Variant>;

void encode(Writer& w, const ClientMessage& message);

// One message from the bytes of a datagram, framing removed; bytes after it
// are ignored. At most 64 input frames are taken from one message.
common::Result<ClientMessage> decode_client_message(std::span<const std::uint8_t> bytes);

}  // namespace game::wire::messages
