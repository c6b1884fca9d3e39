#include "game/json/pull_parser.hpp"

#include <charconv>
#include <system_error>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#if defined(_LIBCPP_VERSION)
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#endif

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"

namespace game::json {
namespace {

constexpr std::size_t excerpt_characters = 40;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first `excerpt_characters` characters of a text, and whether it was cut.
std::pair<std::string_view, bool> cut(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80;
        if (continuation) continue;
        if (characters == excerpt_characters) return {text.substr(0, i), true};
        ++characters;
    }
    return {text, false};
}

std::string excerpt(std::string_view text) {
    const auto [kept, was_cut] = cut(text);
    return std::string(kept) + (was_cut ? "..." : "");
}

// The magnitude of an integer's digits, or nothing beyond 2^64 - 1.
std::optional<std::uint64_t> magnitude(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value)) return std::nullopt;
        if (__builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) return std::nullopt;
    }
    return value;
}

}  // namespace

std::string quoted_excerpt(std::string_view text) {
    const auto [kept, was_cut] = cut(text);
    return common::debug_quoted(kept) + (was_cut ? "..." : "");
}

void PullParser::skip_space() {
    while (!at_end() && is_space(current())) ++pos_;
}

void PullParser::fail_at(std::size_t offset, std::string_view message) {
    if (error_) return;
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    error_ = common::Error(fmt::format("{} at line {} column {}", message, line, column));
}

void PullParser::fail(std::string_view message) {
    fail_at(pos_, message);
}

void PullParser::fail_here(std::string_view message) {
    if (at_end()) {
        fail_at(pos_, "the text ends early");
    } else {
        fail_at(pos_ + 1, message);
    }
}

std::optional<Kind> PullParser::peek() {
    if (!ok()) return std::nullopt;
    skip_space();
    if (at_end()) {
        fail_here("the text ends early");
        return std::nullopt;
    }
    switch (current()) {
        case '{':
            return Kind::object;
        case '[':
            return Kind::array;
        case '"':
            return Kind::string;
        case 't':
        case 'f':
            return Kind::boolean;
        case 'n':
            return Kind::null;
        default:
            if (current() == '-' || is_digit(current())) return Kind::number;
            fail_here("expected a value");
            return std::nullopt;
    }
}

void PullParser::null(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return;
    if (*kind != Kind::null) return invalid_type(expected);
    lex_literal("null");
}

bool PullParser::boolean(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != Kind::boolean) {
        invalid_type(expected);
        return false;
    }
    const bool value = current() == 't';
    return lex_literal(value ? "true" : "false") && value;
}

std::string PullParser::string(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return {};
    if (*kind != Kind::string) {
        invalid_type(expected);
        return {};
    }
    std::string out;
    if (!lex_string(&out)) return {};
    return out;
}

std::uint64_t PullParser::unsigned_integer(std::uint64_t max, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return 0;
    if (*kind != Kind::number) {
        invalid_type(expected);
        return 0;
    }
    const auto number = lex_number();
    if (!number) return 0;
    if (!number->integer) {
        fail(fmt::format("invalid type: number {}, expected {}", excerpt(number->text), expected));
        return 0;
    }
    const bool negative = number->text.front() == '-';
    const auto value = magnitude(number->text.substr(negative ? 1 : 0));
    if (!value || *value > max || (negative && *value != 0)) {
        fail(fmt::format("invalid value: integer {}, expected {}", excerpt(number->text), expected));
        return 0;
    }
    return *value;
}

std::int64_t PullParser::signed_integer(std::int64_t min, std::int64_t max, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return 0;
    if (*kind != Kind::number) {
        invalid_type(expected);
        return 0;
    }
    const auto number = lex_number();
    if (!number) return 0;
    if (!number->integer) {
        fail(fmt::format("invalid type: number {}, expected {}", excerpt(number->text), expected));
        return 0;
    }
    const bool negative = number->text.front() == '-';
    const auto value = magnitude(number->text.substr(negative ? 1 : 0));
    constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
    const auto in_range = [&]() -> std::optional<std::int64_t> {
        if (!value) return std::nullopt;
        if (negative && *value > most_negative) return std::nullopt;
        if (!negative && *value >= most_negative) return std::nullopt;
        const std::int64_t signed_value =
            negative ? static_cast<std::int64_t>(~*value + 1) : static_cast<std::int64_t>(*value);
        if (signed_value < min || signed_value > max) return std::nullopt;
        return signed_value;
    }();
    if (!in_range) {
        fail(fmt::format("invalid value: integer {}, expected {}", excerpt(number->text), expected));
        return 0;
    }
    return *in_range;
}

namespace {

#if defined(_LIBCPP_VERSION)
// libc++ reads no floating-point numbers with from_chars. strtod in the C
// locale reads the same text to the same correctly rounded double; a number
// out of range is refused as libstdc++'s from_chars refuses it: one that
// rounds to infinity, or to zero from a non-zero digit.
bool read_double(std::string_view text, double& value) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string whole(text);
    char* stop = nullptr;
    const double read = strtod_l(whole.c_str(), &stop, c_locale);
    if (stop != whole.c_str() + whole.size() || std::isinf(read)) return false;
    const std::string_view digits = text.substr(0, text.find_first_of("eE"));
    if (read == 0.0 && digits.find_first_of("123456789") != std::string_view::npos) return false;
    value = read;
    return true;
}
#else
bool read_double(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}
#endif

}  // namespace

double PullParser::floating(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return 0.0;
    if (*kind != Kind::number) {
        invalid_type(expected);
        return 0.0;
    }
    const auto number = lex_number();
    if (!number) return 0.0;
    double value = 0.0;
    if (!read_double(number->text, value)) {
        fail(fmt::format("invalid value: number {}, expected {}", excerpt(number->text), expected));
        return 0.0;
    }
    return value;
}

bool PullParser::begin_object(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != Kind::object) {
        invalid_type(expected);
        return false;
    }
    return open(true);
}

bool PullParser::begin_array(std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != Kind::array) {
        invalid_type(expected);
        return false;
    }
    return open(false);
}

bool PullParser::open(bool object) {
    if (depth_ == max_depth) {
        fail_here(fmt::format("the JSON nests deeper than {} levels", max_depth));
        return false;
    }
    ++pos_;
    frames_[depth_++] = Frame{object, true};
    return true;
}

void PullParser::close() {
    ++pos_;
    --depth_;
}

std::optional<std::string> PullParser::next_key() {
    if (!ok()) return std::nullopt;
    if (depth_ == 0 || !frames_[depth_ - 1].object)
        common::panic("a JSON reader asked for a key outside an object");
    Frame& frame = frames_[depth_ - 1];
    skip_space();
    if (!at_end() && current() == '}') {
        close();
        return std::nullopt;
    }
    if (!frame.first) {
        if (at_end() || current() != ',') {
            fail_here("expected `,` or `}`");
            return std::nullopt;
        }
        ++pos_;
        skip_space();
    }
    frame.first = false;
    if (at_end() || current() != '"') {
        fail_here("expected a key in double quotes");
        return std::nullopt;
    }
    std::string key;
    if (!lex_string(&key)) return std::nullopt;
    skip_space();
    if (at_end() || current() != ':') {
        fail_here("expected `:` after a key");
        return std::nullopt;
    }
    ++pos_;
    return key;
}

bool PullParser::next_element() {
    if (!ok()) return false;
    if (depth_ == 0 || frames_[depth_ - 1].object)
        common::panic("a JSON reader asked for an element outside an array");
    Frame& frame = frames_[depth_ - 1];
    skip_space();
    if (!at_end() && current() == ']') {
        close();
        return false;
    }
    if (!frame.first) {
        if (at_end() || current() != ',') {
            fail_here("expected `,` or `]`");
            return false;
        }
        ++pos_;
    }
    frame.first = false;
    return true;
}

void PullParser::skip() {
    const auto kind = peek();
    if (!kind) return;
    switch (*kind) {
        case Kind::null:
            lex_literal("null");
            return;
        case Kind::boolean:
            lex_literal(current() == 't' ? "true" : "false");
            return;
        case Kind::number:
            lex_number();
            return;
        case Kind::string:
            lex_string(nullptr);
            return;
        case Kind::object:
            // Recursion is bounded: open() refuses to go deeper than max_depth.
            if (!open(true)) return;
            while (next_key()) skip();
            return;
        case Kind::array:
            if (!open(false)) return;
            while (next_element()) skip();
            return;
    }
}

void PullParser::invalid_type(std::string_view expected) {
    const std::string found = describe_next();
    if (!ok()) return;
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

std::string PullParser::describe_next() {
    const auto kind = peek();
    if (!kind) return {};
    switch (*kind) {
        case Kind::null:
            lex_literal("null");
            return "null";
        case Kind::boolean: {
            const bool value = current() == 't';
            lex_literal(value ? "true" : "false");
            return value ? "boolean true" : "boolean false";
        }
        case Kind::number: {
            const auto number = lex_number();
            if (!number) return {};
            return (number->integer ? "integer " : "number ") + excerpt(number->text);
        }
        case Kind::string: {
            std::string text;
            if (!lex_string(&text)) return {};
            return "string " + quoted_excerpt(text);
        }
        case Kind::object:
            return "object";
        case Kind::array:
            return "array";
    }
    return {};
}

void PullParser::finish() {
    if (!ok()) return;
    if (depth_ != 0) common::panic("a JSON reader finished a document inside an open object or array");
    skip_space();
    if (!at_end()) fail_here("trailing characters after the JSON value");
}

bool PullParser::lex_literal(std::string_view word) {
    for (char c : word) {
        if (at_end() || current() != c) {
            fail_here("expected a value");
            return false;
        }
        ++pos_;
    }
    return true;
}

std::optional<PullParser::Number> PullParser::lex_number() {
    const std::size_t start = pos_;
    const auto digits = [&] {
        if (at_end() || !is_digit(current())) return false;
        while (!at_end() && is_digit(current())) ++pos_;
        return true;
    };
    if (current() == '-') ++pos_;
    if (!at_end() && current() == '0') {
        ++pos_;  // a leading zero stands alone
    } else if (!digits()) {
        fail_here("invalid number");
        return std::nullopt;
    }
    bool integer = true;
    if (!at_end() && current() == '.') {
        integer = false;
        ++pos_;
        if (!digits()) {
            fail_here("invalid number");
            return std::nullopt;
        }
    }
    if (!at_end() && (current() == 'e' || current() == 'E')) {
        integer = false;
        ++pos_;
        if (!at_end() && (current() == '+' || current() == '-')) ++pos_;
        if (!digits()) {
            fail_here("invalid number");
            return std::nullopt;
        }
    }
    return Number{text_.substr(start, pos_ - start), integer};
}

bool PullParser::lex_string(std::string* out) {
    ++pos_;  // the opening quote
    while (true) {
        if (at_end()) {
            fail_here("the text ends early");
            return false;
        }
        const auto c = static_cast<std::uint8_t>(current());
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            if (!lex_escape(out)) return false;
            continue;
        }
        if (c < 0x20) {
            fail_here("a control character stands unescaped in a string");
            return false;
        }
        const std::size_t length = c < 0x80 ? 1 : common::utf8_sequence_length(text_.substr(pos_));
        if (length == 0) {
            fail_here("a string is not valid UTF-8");
            return false;
        }
        if (out) out->append(text_.substr(pos_, length));
        pos_ += length;
    }
}

bool PullParser::lex_escape(std::string* out) {
    ++pos_;  // the backslash
    if (at_end()) {
        fail_here("the text ends early");
        return false;
    }
    const char c = current();
    ++pos_;
    const auto put = [&](char plain) {
        if (out) out->push_back(plain);
        return true;
    };
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return put(c);
        case 'b':
            return put('\b');
        case 'f':
            return put('\f');
        case 'n':
            return put('\n');
        case 'r':
            return put('\r');
        case 't':
            return put('\t');
        case 'u':
            break;
        default:
            fail_at(pos_, "invalid escape in a string");
            return false;
    }
    const auto hex4 = [&]() -> std::optional<std::uint32_t> {
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) {
                fail_here("the text ends early");
                return std::nullopt;
            }
            const char h = current();
            std::uint32_t digit = 0;
            if (is_digit(h)) {
                digit = static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                digit = static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                digit = static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                fail_here("invalid \\u escape in a string");
                return std::nullopt;
            }
            code = code * 16 + digit;
            ++pos_;
        }
        return code;
    };
    const auto code = hex4();
    if (!code) return false;
    std::uint32_t scalar = *code;
    if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
        fail("a \\u escape names the second half of a surrogate pair alone");
        return false;
    }
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
        // The first half of a pair: the second must follow at once.
        if (text_.substr(pos_, 2) != "\\u") {
            fail("a \\u escape names the first half of a surrogate pair alone");
            return false;
        }
        pos_ += 2;
        const auto low = hex4();
        if (!low) return false;
        if (*low < 0xDC00 || *low > 0xDFFF) {
            fail("a \\u escape names the first half of a surrogate pair alone");
            return false;
        }
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) common::append_utf8(*out, scalar);
    return true;
}

}  // namespace game::json
