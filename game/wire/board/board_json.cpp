#include "game/wire/board/board_json.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "game/json/struct_reader.hpp"

namespace game::wire::board {
namespace {

using Parser = json::PullParser;

template <auto member>
void read_member(Parser& p, BoardRow& row) {
    json::read_value(p, row.*member);
}

void read_time(Parser& p, BoardRow& row) {
    json::read_value(p, row.time.units);
}

constexpr std::array<json::Field<BoardRow, Parser>, 4> ROW_FIELDS = {{
    {"driver", &read_member<&BoardRow::driver>},
    {"flag", &read_member<&BoardRow::flag>, &json::keep_default<BoardRow>, true},
    {"time", &read_time},
    {"replay", &read_member<&BoardRow::replay>, &json::keep_default<BoardRow>, true},
}};

template <class Read>
auto whole_document(Parser p, Read read) -> decltype(read(p)) {
    auto value = read(p);
    if (!value) return value;
    p.finish();
    if (!p.ok()) return p.failure();
    return value;
}

common::Result<std::vector<BoardRow>> read_reply(Parser& p) {
    std::optional<std::vector<BoardRow>> rows;
    if (!p.begin_object("a board reply, an object with the key \"rows\"")) return p.failure();
    while (const auto key = p.next_key()) {
        if (*key != "rows") {
            p.skip();
            continue;
        }
        if (rows) {
            p.fail("duplicate field `rows`");
            break;
        }
        auto read = board_rows_from_json(p);
        if (!read) return std::unexpected(read.error());
        rows = std::move(*read);
    }
    if (!p.ok()) return p.failure();
    if (!rows) {
        p.fail("missing field `rows`");
        return p.failure();
    }
    return std::move(*rows);
}

}  // namespace

common::Result<std::vector<BoardRow>> board_rows_from_json(json::PullParser& p) {
    std::vector<BoardRow> rows;
    if (!p.begin_array("a list of board rows")) return p.failure();
    while (p.next_element()) {
        auto row = json::read_struct<BoardRow, Parser>(p, "BoardRow", ROW_FIELDS);
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
    if (!p.ok()) return p.failure();
    return rows;
}

common::Result<std::vector<BoardRow>> board_rows_from_json(std::string_view text) {
    return whole_document(Parser(text), [](Parser& p) { return board_rows_from_json(p); });
}

common::Result<std::vector<BoardRow>> board_rows_from_json(std::span<const std::uint8_t> bytes) {
    return whole_document(Parser(bytes), [](Parser& p) { return board_rows_from_json(p); });
}

common::Result<std::vector<BoardRow>> board_reply_from_json(std::string_view text) {
    return whole_document(Parser(text), read_reply);
}

common::Result<std::vector<BoardRow>> board_reply_from_json(std::span<const std::uint8_t> bytes) {
    return whole_document(Parser(bytes), read_reply);
}

}  // namespace game::wire::board
