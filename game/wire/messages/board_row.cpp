#include "game/wire/messages/board_row.hpp"

#include "game/wire/messages/race_time_wire.hpp"

namespace game::wire::messages {

void encode(Writer& w, const BoardRow& row) {
    w.text(row.driver);
    w.text(row.flag);
    encode(w, row.time);
    w.boolean(row.replay);
}

void decode(MessageReader& m, BoardRow& row) {
    m.fields("struct BoardRow with 4 elements", [&] {
        Reader& r = m.reader();
        row.driver = r.text();
        row.flag = r.text();
        row.time = decode_race_time(r);
        row.replay = r.boolean();
    });
}

}  // namespace game::wire::messages
