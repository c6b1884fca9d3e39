#include "game/wire/messages/server_status.hpp"

namespace game::wire::messages {
namespace {

constexpr std::size_t MODE_DRIVERS_BYTES = 8;
constexpr std::size_t STATUS_TEXT_BYTES = 8;

}  // namespace

void encode(Writer& w, const ServerStatus& s) {
    w.u64(s.sent_ms);
    w.u64(s.now_ms);
    w.text(s.track);
    w.list(s.drivers, [](Writer& w, const ModeDrivers& d) {
        encode(w, d.mode);
        w.u32(d.drivers);
    });
    w.u32(s.cup_drivers);
    w.u32(s.queued);
    w.u32(s.in_matches);
    w.u64(s.slot);
    w.list(s.circuit, [](Writer& w, const std::string& track) { w.text(track); });
}

void decode(MessageReader& m, ServerStatus& s) {
    m.fields("struct ServerStatus with 9 elements", [&] {
        Reader& r = m.reader();
        s.sent_ms = r.u64();
        s.now_ms = r.u64();
        s.track = r.text();
        s.drivers = r.list(MODE_DRIVERS_BYTES, [&m](Reader& r) {
            ModeDrivers d;
            d.mode = decode_mode(m);
            d.drivers = r.u32();
            return d;
        });
        s.cup_drivers = r.u32();
        s.queued = r.u32();
        s.in_matches = r.u32();
        s.slot = r.u64();
        s.circuit = r.list(STATUS_TEXT_BYTES, [](Reader& r) { return r.text(); });
    });
}

}  // namespace game::wire::messages
