#pragma once
// What the records-service calls share of JSON: strings written into request
// bodies, and replies read whole as one record by the strict struct reader
// (a known key given twice fails, other keys are read over).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"

namespace server::identity {

// A JSON string of the text: quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text);

// A JSON array of the texts, compact.
std::string json_strings(const std::vector<std::string>& texts);

// The record at the parser's position; a failure is left in the parser.
template <class Record, std::size_t N>
Record read_record(game::json::PullParser& p, std::string_view name,
                   const std::array<game::json::Field<Record, game::json::PullParser>, N>& fields) {
    auto record = game::json::read_struct<Record, game::json::PullParser>(p, name, fields);
    if (!record) {
        if (p.ok()) p.fail(record.error().message);
        return Record{};
    }
    return std::move(*record);
}

// A list of values read by `read`; a failure is left in the parser.
template <class T, class Read>
std::vector<T> read_list(game::json::PullParser& p, Read read) {
    std::vector<T> out;
    if (!p.begin_array()) return out;
    while (p.next_element()) {
        auto item = read(p);
        if (!p.ok()) break;
        out.push_back(std::move(item));
    }
    return out;
}

// The whole text is one record, with nothing but white space after it.
template <class Record, std::size_t N>
common::Result<Record> read_document(
    std::string_view text, std::string_view name,
    const std::array<game::json::Field<Record, game::json::PullParser>, N>& fields) {
    game::json::PullParser p(text);
    auto record = game::json::read_struct<Record, game::json::PullParser>(p, name, fields);
    if (!record) return record;
    p.finish();
    if (!p.ok()) return p.failure();
    return record;
}

}  // namespace server::identity
