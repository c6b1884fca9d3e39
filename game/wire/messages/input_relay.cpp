#include "game/wire/messages/input_relay.hpp"

#include "game/wire/messages/frame_run.hpp"

namespace game::wire::messages {

void encode(Writer& w, const InputRelay& relay) {
    encode(w, relay.player);
    w.u32(relay.run);
    w.u32(relay.first_tick);
    encode_frames(w, relay.inputs);
}

void decode(MessageReader& m, InputRelay& relay) {
    Reader& r = m.reader();
    decode(r, relay.player);
    relay.run = r.u32();
    relay.first_tick = r.u32();
    relay.inputs = decode_frames(m);
}

}  // namespace game::wire::messages
