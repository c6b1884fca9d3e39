#include "game/wire/messages/player_info.hpp"

#include "game/wire/messages/race_time_wire.hpp"
#include "game/wire/style/car_style_binary.hpp"

namespace game::wire::messages {

void encode(Writer& w, const PlayerInfo& p) {
    encode(w, p.id);
    w.text(p.name);
    w.text(p.car);
    w.text(p.flag);
    w.option(p.best, [](Writer& w, race::RaceTime t) { encode(w, t); });
    style::encode(w, p.style);
}

void decode(MessageReader& m, PlayerInfo& p) {
    Reader& r = m.reader();
    decode(r, p.id);
    p.name = r.text();
    p.car = r.text();
    p.flag = r.text();
    p.best = r.option(decode_race_time);
    style::decode(r, p.style);
}

}  // namespace game::wire::messages
