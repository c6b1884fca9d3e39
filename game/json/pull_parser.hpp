#pragma once
// A one-pass JSON reader for the game's strict record readers: car styles,
// boards, votes, and the files and sidecars read the same way. It hands the
// document out value by value, so a reader sees what a tree would hide: a key
// given twice, null against an absent key, the order of keys. Nothing is
// built that the reader does not ask for.
//
//     PullParser p(text);
//     p.begin_object();
//     while (auto key = p.next_key()) {
//         if (*key == "name") name = p.string();
//         else p.skip();
//     }
//     p.finish();
//     if (!p.ok()) return p.failure();
//
// The parser keeps the first error it meets, with the line and column where
// it stopped; from then on every read gives a zero value and consumes
// nothing, and the loops above end. Containers nest at most `max_depth`
// levels, so no document can exhaust the stack or the reader's patience.
//
// TreeCursor (tree_cursor.hpp) offers the same calls over an already parsed
// nlohmann value, so one reader template serves both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace game::json {

// The deepest nesting of objects and arrays a reader follows.
inline constexpr std::size_t max_depth = 128;

// What the next value is.
enum class Kind : std::uint8_t { null, boolean, number, string, object, array };

class PullParser {
public:
    // The text must outlive the parser, so a temporary string is refused.
    explicit PullParser(std::string_view text) : text_(text) {}
    explicit PullParser(const char* text) : text_(text) {}
    explicit PullParser(std::string&&) = delete;
    explicit PullParser(std::span<const std::uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

    // The kind of the next value, consuming nothing. At the end of the text,
    // or at a byte that starts no value, the parser fails and gives nothing.
    std::optional<Kind> peek();

    // Each reads one whole value. A value of another kind fails with
    // "invalid type: <what was found>, expected <expected>".
    void null(std::string_view expected = "null");
    bool boolean(std::string_view expected = "a boolean");
    std::string string(std::string_view expected = "a string");
    // An integer written without fraction or exponent, from 0 to `max`;
    // outside that: "invalid value: integer <as written>, expected <expected>".
    std::uint64_t unsigned_integer(std::uint64_t max, std::string_view expected);
    std::int64_t signed_integer(std::int64_t min, std::int64_t max, std::string_view expected);
    // Any number, read as the nearest 64-bit float; one too large for it
    // fails with "invalid value: number <as written>, expected <expected>".
    double floating(std::string_view expected = "a number");

    // An object: begin_object, then next_key until it gives nothing, reading
    // or skipping the value after every key. Gives false when no object opens.
    bool begin_object(std::string_view expected = "an object");
    // The next key with its escapes resolved, or nothing at the closing brace
    // (which it consumes) and on failure.
    std::optional<std::string> next_key();

    // An array: begin_array, then next_element until it gives false, reading
    // or skipping one value each time it gives true.
    bool begin_array(std::string_view expected = "an array");
    bool next_element();

    // Reads over one well-formed value of any kind.
    void skip();

    // Fails with "invalid type: <the next value>, expected <expected>", after
    // reading over the value when it is a plain one.
    void invalid_type(std::string_view expected);

    // Records `message` with the line and column reached, unless an error
    // is already held.
    void fail(std::string_view message);

    // The value read was the whole document: only white space may follow.
    void finish();

    bool ok() const { return !error_; }
    // The error held; only meaningful when !ok().
    const common::Error& error() const { return *error_; }
    std::unexpected<common::Error> failure() const { return std::unexpected(*error_); }

    // Bytes consumed so far.
    std::size_t offset() const { return pos_; }

private:
    struct Frame {
        bool object = false;
        bool first = true;  // nothing read inside yet
    };

    struct Number {
        std::string_view text;
        bool integer = false;  // no fraction, no exponent
    };

    void skip_space();
    bool at_end() const { return pos_ >= text_.size(); }
    char current() const { return text_[pos_]; }
    void fail_at(std::size_t offset, std::string_view message);
    // Fails pointing at the byte about to be read, or at the end.
    void fail_here(std::string_view message);

    bool open(bool object);
    void close();
    std::optional<Number> lex_number();
    // Reads a string; keeps its content only when `out` is given.
    bool lex_string(std::string* out);
    bool lex_escape(std::string* out);
    bool lex_literal(std::string_view word);
    std::string describe_next();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::array<Frame, max_depth> frames_{};
    std::size_t depth_ = 0;
    std::optional<common::Error> error_;
};

// Shortens what a message quotes of a document, so that a megabyte of text
// cannot become a megabyte of log line: at most 40 characters, then "...".
std::string quoted_excerpt(std::string_view text);

}  // namespace game::json
