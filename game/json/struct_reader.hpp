#pragma once
// The strict reader of a record kept in JSON, from a table of its fields.
// Such a record comes in two forms:
//
// - an object, keys in any order: an unknown key is read over with its value
//   (and may repeat); a known field given twice fails with "duplicate field
//   `name`", also when the first came as null or under a second name; after
//   the closing brace the first absent required field in table order fails
//   with "missing field `name`", and every other absent field takes its value;
// - an array of the fields' values in table order: an array that ends early
//   gives the fields that allow it their value, and fails at the first
//   position that does not with "invalid length <position>, expected struct
//   <Name> with <n> elements"; a longer array fails the same way with its
//   length.
//
// Anything else fails with "invalid type: <found>, expected struct <Name>".
// The record starts default-constructed, so an absent field's value may be
// simply the record's own default.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/values.hpp"

namespace game::json {

template <class Record, class Source>
struct Field {
    std::string_view name;
    void (*read)(Source&, Record&) = nullptr;
    // Gives the field its value when it is absent; none makes it required.
    void (*absent)(Record&) = nullptr;
    // Whether an array that ends before the field gives it that value too.
    bool absent_in_array = false;
};

// A second name under which a field is read (never written).
struct Alias {
    std::string_view name;
    std::size_t field = 0;  // position in the field table
};

// The absent value of a field that keeps the record's default.
template <class Record>
void keep_default(Record&) {}

namespace detail {

template <class Record, class Source>
std::optional<std::size_t> find_field(std::string_view key, std::span<const Field<Record, Source>> fields,
                                      std::span<const Alias> aliases) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == key) return i;
    }
    for (const Alias& alias : aliases) {
        if (alias.name == key) return alias.field;
    }
    return std::nullopt;
}

template <class Record, class Source>
common::Result<Record> read_object(Source& p, std::span<const Field<Record, Source>> fields,
                                   std::span<const Alias> aliases) {
    Record out{};
    std::vector<bool> seen(fields.size(), false);
    p.begin_object();
    while (const auto key = p.next_key()) {
        const auto index = find_field(*key, fields, aliases);
        if (!index) {
            p.skip();
            continue;
        }
        if (seen[*index]) {
            p.fail(fmt::format("duplicate field `{}`", fields[*index].name));
            break;
        }
        seen[*index] = true;
        fields[*index].read(p, out);
    }
    if (!p.ok()) return p.failure();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (seen[i]) continue;
        if (fields[i].absent == nullptr) {
            p.fail(fmt::format("missing field `{}`", fields[i].name));
            return p.failure();
        }
        fields[i].absent(out);
    }
    return out;
}

template <class Record, class Source>
common::Result<Record> read_array(Source& p, std::string_view name,
                                  std::span<const Field<Record, Source>> fields) {
    const std::string expected = fmt::format("struct {} with {} elements", name, fields.size());
    Record out{};
    p.begin_array();
    std::size_t given = 0;
    while (given < fields.size() && p.next_element()) {
        fields[given].read(p, out);
        if (!p.ok()) return p.failure();
        ++given;
    }
    if (!p.ok()) return p.failure();
    if (given == fields.size()) {
        if (p.next_element()) refuse_longer_array(p, given, expected);
        if (!p.ok()) return p.failure();
        return out;
    }
    for (std::size_t i = given; i < fields.size(); ++i) {
        if (!fields[i].absent_in_array || fields[i].absent == nullptr) {
            p.fail(fmt::format("invalid length {}, expected {}", i, expected));
            return p.failure();
        }
        fields[i].absent(out);
    }
    return out;
}

}  // namespace detail

// Reads the record at the parser's position; on success the parser stands
// just after the record's closing brace or bracket.
template <class Record, class Source>
common::Result<Record> read_struct(Source& p, std::string_view name,
                                   std::span<const Field<Record, Source>> fields,
                                   std::span<const Alias> aliases = {}) {
    const auto kind = p.peek();
    if (!kind) return p.failure();
    if (*kind == Kind::object) return detail::read_object(p, fields, aliases);
    if (*kind == Kind::array) return detail::read_array(p, name, fields);
    p.invalid_type(fmt::format("struct {}", name));
    return p.failure();
}

}  // namespace game::json
