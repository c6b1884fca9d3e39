#include "game/wire/messages/server_message.hpp"

#include "game/wire/messages/message_reader.hpp"
#include "game/wire/messages/race_time_wire.hpp"
#include "game/wire/style/car_style_binary.hpp"

namespace game::wire::messages {
namespace {

using SM = ServerMessage;

constexpr std::size_t TEXT_BYTES = 8;
constexpr std::size_t BOARD_ROW_BYTES = 25;
constexpr std::uint32_t SERVER_RELIABLE_INDEX = 12;
static_assert(std::is_same_v<std::variant_alternative_t<SERVER_RELIABLE_INDEX, SM::Variant>, SM::Reliable>);

SM::Variant decode_server_variant(MessageReader& m, std::uint32_t index);

void encode_texts(Writer& w, const std::vector<std::string>& texts) {
    w.list(texts, [](Writer& w, const std::string& t) { w.text(t); });
}
std::vector<std::string> decode_texts(Reader& r) {
    return r.list(TEXT_BYTES, [](Reader& r) { return r.text(); });
}
void encode_held(Writer& w, const InputsHeld& h) {
    w.u32(h.run);
    w.u32(h.held);
}
InputsHeld decode_held(Reader& r) {
    InputsHeld h;
    h.run = r.u32();
    h.held = r.u32();
    return h;
}

void encode_payload(Writer& w, const SM::ConnectAccepted& c) {
    encode(w, c.you);
    w.text(c.track);
    w.bytes(c.track_hash);
    w.u64(c.track_bytes);
    w.text(c.server_name);
    w.option(c.slot_left_s, [](Writer& w, std::uint32_t s) { w.u32(s); });
    encode_texts(w, c.circuit);
}
void encode_payload(Writer& w, const SM::TrackChange& t) {
    w.text(t.track);
    w.bytes(t.track_hash);
    w.u64(t.track_bytes);
    w.u32(t.slot_left_s);
    encode_texts(w, t.circuit);
}
void encode_payload(Writer& w, const SM::ConnectRejected& c) {
    w.text(c.reason);
}
void encode_payload(Writer& w, const SM::PlayerJoined& p) {
    encode(w, p.player);
}
void encode_payload(Writer& w, const SM::PlayerLeft& p) {
    encode(w, p.player);
}
void encode_payload(Writer& w, const SM::InputsReceived& i) {
    encode_held(w, i.held);
}
void encode_payload(Writer& w, const SM::Relay& r) {
    w.list(r.relays, [](Writer& w, const InputRelay& relay) { encode(w, relay); });
    w.option(r.ack, encode_held);
}
void encode_payload(Writer& w, const SM::Finished& f) {
    encode(w, f.player);
    w.u32(f.run);
    encode(w, f.time);
    w.list(f.splits, [](Writer& w, race::RaceTime t) { encode(w, t); });
    w.u32(f.respawns);
    w.boolean(f.verified);
}
void encode_payload(Writer& w, const SM::RunRejected& r) {
    w.u32(r.run);
    w.u32(r.tick);
}
void encode_payload(Writer& w, const SM::Standings& s) {
    encode(w, s.standings);
}
void encode_payload(Writer& w, const SM::Chat& c) {
    encode(w, c.from);
    w.text(c.text);
}
void encode_payload(Writer& w, const SM::Pong& p) {
    w.u64(p.sent_ms);
    w.u32(p.players);
    w.text(p.server_name);
    w.text(p.track);
}
void encode_payload(Writer& w, const SM::Reliable& r) {
    w.u32(r.seq);
    encode(w, *r.message);
}
void encode_payload(Writer& w, const SM::Ack& a) {
    w.u32(a.seq);
}
void encode_payload(Writer& w, const SM::CarStyleChanged& c) {
    encode(w, c.player);
    style::encode(w, c.style);
}
void encode_payload(Writer& w, const SM::RoomState& s) {
    encode(w, s.state);
}
void encode_payload(Writer& w, const SM::Status& s) {
    encode(w, s.status);
}
void encode_payload(Writer& w, const SM::Progress& p) {
    w.list(p.cars, [](Writer& w, const ProgressEntry& e) { encode(w, e); });
    w.boolean(p.reset);
}
void encode_payload(Writer& w, const SM::RoomChanged& r) {
    w.u32(r.room_number);
}
void encode_payload(Writer& w, const SM::RosterEntry& r) {
    w.u32(r.room_number);
    encode(w, r.player);
}
void encode_payload(Writer& w, const SM::Board& b) {
    w.text(b.track);
    w.list(b.rows, [](Writer& w, const BoardRow& row) { encode(w, row); });
}

void decode_payload(MessageReader& m, SM::ConnectAccepted& c) {
    m.fields("struct variant ServerMessage::ConnectAccepted with 7 elements", [&] {
        Reader& r = m.reader();
        decode(r, c.you);
        c.track = r.text();
        c.track_hash = r.array<32>();
        c.track_bytes = r.u64();
        c.server_name = r.text();
        c.slot_left_s = r.option([](Reader& r) { return r.u32(); });
        c.circuit = decode_texts(r);
    });
}
void decode_payload(MessageReader& m, SM::TrackChange& t) {
    m.fields("struct variant ServerMessage::TrackChange with 5 elements", [&] {
        Reader& r = m.reader();
        t.track = r.text();
        t.track_hash = r.array<32>();
        t.track_bytes = r.u64();
        t.slot_left_s = r.u32();
        t.circuit = decode_texts(r);
    });
}
void decode_payload(MessageReader& m, SM::ConnectRejected& c) {
    m.fields("struct variant ServerMessage::ConnectRejected with 1 element",
             [&] { c.reason = m.reader().text(); });
}
void decode_payload(MessageReader& m, SM::PlayerJoined& p) {
    decode(m, p.player);
}
void decode_payload(MessageReader& m, SM::PlayerLeft& p) {
    decode(m.reader(), p.player);
}
void decode_payload(MessageReader& m, SM::InputsReceived& i) {
    i.held = decode_held(m.reader());
}
void decode_payload(MessageReader& m, SM::Relay& relay) {
    Reader& r = m.reader();
    relay.relays = r.list(EMPTY_INPUT_RELAY_BYTES, [&m](Reader&) {
        InputRelay one;
        decode(m, one);
        return one;
    });
    relay.ack = r.option(decode_held);
}
void decode_payload(MessageReader& m, SM::Finished& f) {
    Reader& r = m.reader();
    decode(r, f.player);
    f.run = r.u32();
    f.time = decode_race_time(r);
    f.splits = r.list(RACE_TIME_BYTES, decode_race_time);
    f.respawns = r.u32();
    f.verified = r.boolean();
}
void decode_payload(MessageReader& m, SM::RunRejected& s) {
    s.run = m.reader().u32();
    s.tick = m.reader().u32();
}
void decode_payload(MessageReader& m, SM::Standings& s) {
    decode(m, s.standings);
}
void decode_payload(MessageReader& m, SM::Chat& c) {
    m.fields("struct variant ServerMessage::Chat with 2 elements", [&] {
        decode(m.reader(), c.from);
        c.text = m.reader().text();
    });
}
void decode_payload(MessageReader& m, SM::Pong& p) {
    m.fields("struct variant ServerMessage::Pong with 4 elements", [&] {
        Reader& r = m.reader();
        p.sent_ms = r.u64();
        p.players = r.u32();
        p.server_name = r.text();
        p.track = r.text();
    });
}
void decode_payload(MessageReader& m, SM::Reliable& e) {
    m.fields("struct variant ServerMessage::Reliable with 2 elements", [&] {
        e.seq = m.reader().u32();
        const std::uint32_t index = m.variant("ServerMessage", SERVER_MESSAGE_VARIANTS);
        if (!m.ok()) return;
        // Refused here rather than after decoding it: an envelope holds one
        // message, and nesting would let a datagram recurse as deep as it likes.
        if (index == SERVER_RELIABLE_INDEX) {
            m.fail("a reliable envelope holds another reliable envelope");
            return;
        }
        e.message->value = decode_server_variant(m, index);
    });
}
void decode_payload(MessageReader& m, SM::Ack& a) {
    a.seq = m.reader().u32();
}
void decode_payload(MessageReader& m, SM::CarStyleChanged& c) {
    m.fields("struct variant ServerMessage::CarStyleChanged with 2 elements", [&] {
        decode(m.reader(), c.player);
        style::decode(m.reader(), c.style);
    });
}
void decode_payload(MessageReader& m, SM::RoomState& s) {
    decode(m, s.state);
}
void decode_payload(MessageReader& m, SM::Status& s) {
    decode(m, s.status);
}
void decode_payload(MessageReader& m, SM::Progress& p) {
    Reader& r = m.reader();
    p.cars = r.list(PROGRESS_ENTRY_BYTES, [](Reader& r) {
        ProgressEntry e;
        decode(r, e);
        return e;
    });
    p.reset = r.boolean();
}
void decode_payload(MessageReader& m, SM::RoomChanged& c) {
    c.room_number = m.reader().u32();
}
void decode_payload(MessageReader& m, SM::RosterEntry& e) {
    e.room_number = m.reader().u32();
    decode(m, e.player);
}
void decode_payload(MessageReader& m, SM::Board& b) {
    m.fields("struct variant ServerMessage::Board with 2 elements", [&] {
        Reader& r = m.reader();
        b.track = r.text();
        b.rows = r.list(BOARD_ROW_BYTES, [&m](Reader&) {
            BoardRow row;
            decode(m, row);
            return row;
        });
    });
}

SM::Variant decode_server_variant(MessageReader& m, std::uint32_t index) {
    return decode_alternative<SM::Variant>(
        m, index, [](MessageReader& m, auto& payload) { decode_payload(m, payload); });
}

}  // namespace

void encode(Writer& w, const ServerMessage& message) {
    w.variant(static_cast<std::uint32_t>(message.value.index()));
    std::visit([&w](const auto& payload) { encode_payload(w, payload); }, message.value);
}

common::Result<ServerMessage> decode_server_message(std::span<const std::uint8_t> bytes) {
    MessageReader m(bytes, SERVER_FRAME_CAP);
    ServerMessage message;
    const std::uint32_t index = m.variant("ServerMessage", SERVER_MESSAGE_VARIANTS);
    if (m.ok()) message.value = decode_server_variant(m, index);
    return m.finish(std::move(message));
}

}  // namespace game::wire::messages
