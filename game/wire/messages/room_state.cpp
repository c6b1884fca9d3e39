#include "game/wire/messages/room_state.hpp"

namespace game::wire::messages {

void encode(Writer& w, const RoomState& s) {
    w.u8(s.mode);
    w.variant(static_cast<std::uint32_t>(s.phase));
    w.u32(s.race);
    w.u32(s.races);
    w.u64(s.phase_left_ms);
    w.u64(s.start_left_ms);
    w.text(s.track);
    w.u64(s.slot_left_ms);
    w.text(s.note);
}

void decode(MessageReader& m, RoomState& s) {
    m.fields("struct RoomState with 9 elements", [&] {
        Reader& r = m.reader();
        s.mode = r.u8();
        s.phase = static_cast<RoomPhase>(m.variant("RoomPhase", ROOM_PHASE_COUNT));
        s.race = r.u32();
        s.races = r.u32();
        s.phase_left_ms = r.u64();
        s.start_left_ms = r.u64();
        s.track = r.text();
        s.slot_left_ms = r.u64();
        s.note = r.text();
    });
}

}  // namespace game::wire::messages
