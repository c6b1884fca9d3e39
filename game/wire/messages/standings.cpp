#include "game/wire/messages/standings.hpp"

#include "game/wire/messages/race_time_wire.hpp"

namespace game::wire::messages {
namespace {

// Player, two empty texts, five absent options, a status without a value, ping.
constexpr std::size_t MIN_STANDING_ROW_BYTES = 4 + 8 + 8 + 5 + 4 + 4;
constexpr std::size_t TEAM_SCORE_BYTES = 9;

void encode_u32(Writer& w, std::uint32_t v) {
    w.u32(v);
}

void encode_row(Writer& w, const StandingRow& row) {
    encode(w, row.player);
    w.text(row.name);
    w.text(row.flag);
    w.option(row.team, [](Writer& w, std::uint8_t t) { w.u8(t); });
    w.option(row.time, [](Writer& w, race::RaceTime t) { encode(w, t); });
    w.option(row.points, encode_u32);
    w.option(row.gained, encode_u32);
    w.option(row.cup_points, encode_u32);
    w.variant(static_cast<std::uint32_t>(row.status.kind));
    if (row.status.kind == DriverStatus::Kind::KnockedOut) w.u32(row.status.knocked_out_round);
    w.u32(row.ping_ms);
}

std::uint32_t decode_u32(Reader& r) {
    return r.u32();
}

StandingRow decode_row(MessageReader& m) {
    StandingRow row;
    m.fields("struct StandingRow with 10 elements", [&] {
        Reader& r = m.reader();
        decode(r, row.player);
        row.name = r.text();
        row.flag = r.text();
        row.team = r.option([](Reader& r) { return r.u8(); });
        row.time = r.option(decode_race_time);
        row.points = r.option(decode_u32);
        row.gained = r.option(decode_u32);
        row.cup_points = r.option(decode_u32);
        row.status.kind =
            static_cast<DriverStatus::Kind>(m.variant("DriverStatus", DriverStatus::KIND_COUNT));
        if (row.status.kind == DriverStatus::Kind::KnockedOut) row.status.knocked_out_round = r.u32();
        row.ping_ms = r.u32();
    });
    return row;
}

}  // namespace

void encode(Writer& w, const Standings& s) {
    w.u8(s.mode);
    w.list(s.rows, [](Writer& w, const StandingRow& row) { encode_row(w, row); });
    w.list(s.teams, [](Writer& w, const TeamScore& t) {
        w.u8(t.team);
        w.u32(t.points);
        w.u32(t.drivers);
    });
}

void decode(MessageReader& m, Standings& s) {
    Reader& r = m.reader();
    s.mode = r.u8();
    s.rows = r.list(MIN_STANDING_ROW_BYTES, [&m](Reader&) { return decode_row(m); });
    s.teams = r.list(TEAM_SCORE_BYTES, [](Reader& r) {
        TeamScore t;
        t.team = r.u8();
        t.points = r.u32();
        t.drivers = r.u32();
        return t;
    });
}

}  // namespace game::wire::messages
