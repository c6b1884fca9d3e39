#include "game/wire/messages/client_message.hpp"

#include "game/wire/messages/frame_run.hpp"
#include "game/wire/messages/message_reader.hpp"
#include "game/wire/messages/race_time_wire.hpp"
#include "game/wire/style/car_style_binary.hpp"

namespace game::wire::messages {
namespace {

using CM = ClientMessage;

constexpr std::size_t PLAYER_ID_BYTES = 4;
constexpr std::uint32_t RELIABLE_INDEX = 9;
static_assert(std::is_same_v<std::variant_alternative_t<RELIABLE_INDEX, CM::Variant>, CM::Reliable>);

CM::Variant decode_variant(MessageReader& m, std::uint32_t index);

void encode_payload(Writer& w, const CM::Connect& c) {
    w.text(c.name);
    w.text(c.version);
    w.text(c.car);
    w.text(c.flag);
    w.text(c.ticket);
    style::encode(w, c.style);
    encode(w, c.mode);
}
void encode_payload(Writer&, const CM::Leave&) {}
void encode_payload(Writer& w, const CM::TrackLoaded& t) {
    w.bytes(t.track_hash);
}
void encode_payload(Writer& w, const CM::Inputs& i) {
    w.u32(i.run);
    w.u32(i.first_tick);
    encode_frames(w, i.frames);
    w.list(i.hashes, [](Writer& w, const StateHash& h) { encode(w, h); });
    w.u32(i.progress);
}
void encode_payload(Writer&, const CM::RetiredStateHash&) {}
void encode_payload(Writer& w, const CM::Finished& f) {
    w.u32(f.run);
    w.u32(f.finish_tick);
    encode(w, f.time);
    w.list(f.splits, [](Writer& w, race::RaceTime t) { encode(w, t); });
    w.u32(f.respawns);
}
void encode_payload(Writer& w, const CM::ResendInputs& r) {
    encode(w, r.player);
    w.u32(r.run);
    w.u32(r.from_tick);
}
void encode_payload(Writer& w, const CM::Chat& c) {
    w.text(c.text);
}
void encode_payload(Writer& w, const CM::Ping& p) {
    w.u64(p.sent_ms);
}
void encode_payload(Writer& w, const CM::Reliable& r) {
    w.u32(r.seq);
    encode(w, *r.message);
}
void encode_payload(Writer& w, const CM::Ack& a) {
    w.u32(a.seq);
}
void encode_payload(Writer& w, const CM::SetCarStyle& s) {
    style::encode(w, s.style);
}
void encode_payload(Writer& w, const CM::StatusRequest& s) {
    w.u64(s.sent_ms);
}
void encode_payload(Writer&, const CM::SwitchTeam&) {}
void encode_payload(Writer& w, const CM::PingReport& p) {
    w.u32(p.ping_ms);
}
void encode_payload(Writer& w, const CM::Follow& f) {
    w.list(f.players, [](Writer& w, PlayerId id) { encode(w, id); });
}
void encode_payload(Writer& w, const CM::RunRecorded& r) {
    w.text(r.track);
}

void decode_payload(MessageReader& m, CM::Connect& c) {
    m.fields("struct variant ClientMessage::Connect with 7 elements", [&] {
        Reader& r = m.reader();
        c.name = r.text();
        c.version = r.text();
        c.car = r.text();
        c.flag = r.text();
        c.ticket = r.text();
        style::decode(r, c.style);
        c.mode = decode_mode(m);
    });
}
void decode_payload(MessageReader&, CM::Leave&) {}
void decode_payload(MessageReader& m, CM::TrackLoaded& t) {
    t.track_hash = m.reader().array<32>();
}
void decode_payload(MessageReader& m, CM::Inputs& i) {
    Reader& r = m.reader();
    i.run = r.u32();
    i.first_tick = r.u32();
    i.frames = decode_frames(m);
    i.hashes = r.list(STATE_HASH_BYTES, [](Reader& r) {
        StateHash h;
        decode(r, h);
        return h;
    });
    i.progress = r.u32();
}
void decode_payload(MessageReader&, CM::RetiredStateHash&) {}
void decode_payload(MessageReader& m, CM::Finished& f) {
    Reader& r = m.reader();
    f.run = r.u32();
    f.finish_tick = r.u32();
    f.time = decode_race_time(r);
    f.splits = r.list(RACE_TIME_BYTES, decode_race_time);
    f.respawns = r.u32();
}
void decode_payload(MessageReader& m, CM::ResendInputs& s) {
    Reader& r = m.reader();
    decode(r, s.player);
    s.run = r.u32();
    s.from_tick = r.u32();
}
void decode_payload(MessageReader& m, CM::Chat& c) {
    m.fields("struct variant ClientMessage::Chat with 1 element", [&] { c.text = m.reader().text(); });
}
void decode_payload(MessageReader& m, CM::Ping& p) {
    p.sent_ms = m.reader().u64();
}
void decode_payload(MessageReader& m, CM::Reliable& e) {
    m.fields("struct variant ClientMessage::Reliable with 2 elements", [&] {
        e.seq = m.reader().u32();
        const std::uint32_t index = m.variant("ClientMessage", CLIENT_MESSAGE_VARIANTS);
        if (!m.ok()) return;
        // Refused here rather than after decoding it: an envelope holds one
        // message, and nesting would let a datagram recurse as deep as it likes.
        if (index == RELIABLE_INDEX) {
            m.fail("a reliable envelope holds another reliable envelope");
            return;
        }
        e.message->value = decode_variant(m, index);
    });
}
void decode_payload(MessageReader& m, CM::Ack& a) {
    a.seq = m.reader().u32();
}
void decode_payload(MessageReader& m, CM::SetCarStyle& s) {
    style::decode(m.reader(), s.style);
}
void decode_payload(MessageReader& m, CM::StatusRequest& s) {
    s.sent_ms = m.reader().u64();
}
void decode_payload(MessageReader&, CM::SwitchTeam&) {}
void decode_payload(MessageReader& m, CM::PingReport& p) {
    p.ping_ms = m.reader().u32();
}
void decode_payload(MessageReader& m, CM::Follow& f) {
    f.players = m.reader().list(PLAYER_ID_BYTES, [](Reader& r) {
        PlayerId id;
        decode(r, id);
        return id;
    });
}
void decode_payload(MessageReader& m, CM::RunRecorded& r) {
    m.fields("struct variant ClientMessage::RunRecorded with 1 element",
             [&] { r.track = m.reader().text(); });
}

CM::Variant decode_variant(MessageReader& m, std::uint32_t index) {
    return decode_alternative<CM::Variant>(
        m, index, [](MessageReader& m, auto& payload) { decode_payload(m, payload); });
}

}  // namespace

void encode(Writer& w, const ClientMessage& message) {
    w.variant(static_cast<std::uint32_t>(message.value.index()));
    std::visit([&w](const auto& payload) { encode_payload(w, payload); }, message.value);
}

common::Result<ClientMessage> decode_client_message(std::span<const std::uint8_t> bytes) {
    MessageReader m(bytes, CLIENT_FRAME_CAP);
    ClientMessage message;
    const std::uint32_t index = m.variant("ClientMessage", CLIENT_MESSAGE_VARIANTS);
    if (m.ok()) message.value = decode_variant(m, index);
    return m.finish(std::move(message));
}

}  // namespace game::wire::messages
