#pragma once
// The PullParser's calls over an nlohmann value that is already parsed, so a
// reader written once for text also reads a part of a larger document that
// was parsed as a tree (the client's settings). Its messages are the
// parser's, without a line and column. A tree cannot hold a key twice, so a
// reader's duplicate check never fires here.
//
// Include this only where a tree is read: it pulls in nlohmann/json.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"

namespace game::json {

class TreeCursor {
public:
    // The value must outlive the cursor.
    explicit TreeCursor(const nlohmann::json& root) : pending_(&root) {}

    std::optional<Kind> peek();

    void null(std::string_view expected = "null");
    bool boolean(std::string_view expected = "a boolean");
    std::string string(std::string_view expected = "a string");
    std::uint64_t unsigned_integer(std::uint64_t max, std::string_view expected);
    std::int64_t signed_integer(std::int64_t min, std::int64_t max, std::string_view expected);

    bool begin_object(std::string_view expected = "an object");
    std::optional<std::string> next_key();
    bool begin_array(std::string_view expected = "an array");
    bool next_element();

    void skip();
    void invalid_type(std::string_view expected);
    void fail(std::string_view message);

    bool ok() const { return !error_; }
    const common::Error& error() const { return *error_; }
    std::unexpected<common::Error> failure() const { return std::unexpected(*error_); }

private:
    struct Frame {
        const nlohmann::json* container = nullptr;
        nlohmann::json::const_iterator at;
        bool started = false;
    };

    // The value the next read takes; panics when the reader asks for a value
    // where none stands (a broken reader, not bad input).
    const nlohmann::json& take();
    bool open(Kind kind, std::string_view expected);
    // Moves to the next member of the innermost container, or closes it.
    bool advance();

    const nlohmann::json* pending_ = nullptr;
    std::vector<Frame> frames_;
    std::optional<common::Error> error_;
};

}  // namespace game::json
