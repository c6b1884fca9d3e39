#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "kelvane-core/ron/ron.hpp"

namespace kelvane_core::ron {

namespace {

bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string backquoted(std::string_view name) {
    return fmt::format("`{}`", name);
}

// Unicode white space beyond ASCII that RON skips: U+0085, U+200E, U+200F,
// U+2028, U+2029. The byte length of the one at the start, or 0.
std::size_t unicode_space_length(std::string_view rest) {
    if (rest.starts_with("\xC2\x85")) return 2;
    for (std::string_view s : {"\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (rest.starts_with(s)) return 3;
    return 0;
}

}  // namespace

std::string Error::to_string() const {
    if (start == end) return fmt::format("{}:{}: {}", start.line, start.column, message);
    return fmt::format("{}:{}-{}:{}: {}", start.line, start.column, end.line, end.column, message);
}

Position position_in(std::string_view text, std::size_t offset) {
    Position at;
    std::size_t i = 0;
    offset = std::min(offset, text.size());
    while (i < offset) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
            ++i;
            continue;
        }
        const std::size_t length = common::utf8_sequence_length(text.substr(i));
        i += length == 0 ? 1 : length;
        ++at.column;
    }
    return at;
}

Error Reader::error(std::size_t from, std::size_t to, std::string message) const {
    return Error{position_in(text_, from), position_in(text_, to), std::move(message)};
}

Error Reader::error_at_last(std::string message) const {
    return error(last_start_, pos_, std::move(message));
}

Result<void> Reader::skip_ws() {
    for (;;) {
        if (at_end()) return {};
        const char c = peek();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            ++pos_;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = unicode_space_length(text_.substr(pos_));
            if (length == 0) return {};
            pos_ += length;
            continue;
        }
        if (c != '/') return {};
        const std::size_t start = pos_;
        if (starts("//")) {
            while (!at_end() && peek() != '\n') ++pos_;
            continue;
        }
        if (starts("/*")) {
            std::size_t level = 0;
            while (!at_end()) {
                const char d = peek();
                if (d != '/' && d != '*') {
                    ++pos_;
                } else if (starts("/*")) {
                    ++level;
                    pos_ += 2;
                } else if (starts("*/")) {
                    --level;
                    pos_ += 2;
                    if (level == 0) break;
                } else {
                    ++pos_;
                }
            }
            if (level != 0) return std::unexpected(error(start, pos_, "Unclosed block comment"));
            continue;
        }
        // A "/" that opens neither form: the character after it.
        ++pos_;
        if (at_end()) return std::unexpected(error(start, pos_, "Unexpected end of RON"));
        const std::size_t length = std::max<std::size_t>(1, common::utf8_sequence_length(text_.substr(pos_)));
        const std::string_view next = text_.substr(pos_, length);
        return std::unexpected(error(start, pos_ + length, fmt::format("Unexpected char '{}'", next)));
    }
}

bool Reader::is_ident_start() const {
    const char c = peek();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string_view Reader::take_identifier() {
    const std::size_t start = pos_;
    if (!is_ident_start()) return {};
    while (!at_end() && is_ident_char(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
}

Result<void> Reader::enter() {
    if (++depth_ > recursion_limit) {
        --depth_;
        return std::unexpected(error_here(fmt::format(
            "Exceeded recursion limit: values may nest at most {} levels deep", recursion_limit)));
    }
    return {};
}

Result<void> Reader::begin() {
    if (auto r = skip_ws(); !r) return r;
    while (starts("#")) {
        const std::size_t start = pos_;
        if (!starts("#![enable(")) return std::unexpected(error(start, start, "Expected `#![enable(`"));
        pos_ += 10;
        bool first = true;
        for (;;) {
            if (auto r = skip_ws(); !r) return r;
            if (peek() == ')') break;
            if (!first) return std::unexpected(error_here("Expected comma"));
            last_start_ = pos_;
            const std::string_view name = take_identifier();
            if (name.empty()) return std::unexpected(error_here("Expected identifier"));
            if (name == "implicit_some") {
                implicit_some_ = true;
            } else if (name == "explicit_struct_names") {
                explicit_struct_names_ = true;
            } else if (name != "unwrap_newtypes" && name != "unwrap_variant_newtypes") {
                return std::unexpected(
                    error(last_start_, pos_, fmt::format("No RON extension named {}", backquoted(name))));
            }
            first = false;
            if (auto r = skip_ws(); !r) return r;
            if (peek() == ',') {
                ++pos_;
                first = true;
                if (auto r = skip_ws(); !r) return r;
                if (peek() == ')') break;
            }
        }
        if (!starts(")]")) return std::unexpected(error_here("Expected closing `)]`"));
        pos_ += 2;
        if (auto r = skip_ws(); !r) return r;
    }
    return {};
}

Result<void> Reader::end() {
    if (auto r = skip_ws(); !r) return r;
    if (!at_end()) return std::unexpected(error_here("Non-whitespace trailing characters"));
    return {};
}

Result<void> Reader::read_struct(std::string_view type_name, std::span<const FieldSpec> fields,
                                 const std::function<Result<void>(std::size_t)>& read_field) {
    if (auto r = skip_ws(); !r) return r;
    last_start_ = pos_;
    if (is_ident_start()) {
        const std::string_view name = take_identifier();
        if (name != type_name) {
            return std::unexpected(error(
                last_start_, pos_,
                fmt::format("Expected struct {} but found {}", backquoted(type_name), backquoted(name))));
        }
        if (auto r = skip_ws(); !r) return r;
    } else if (explicit_struct_names_) {
        return std::unexpected(error_here(
            fmt::format("Expected the explicit struct name {}, but none was found", backquoted(type_name))));
    }
    if (peek() != '(') {
        if (at_end()) return std::unexpected(error_here("Unexpected end of RON"));
        return std::unexpected(
            error_here(fmt::format("Expected opening `(` for struct {}", backquoted(type_name))));
    }
    return read_fields(type_name, fields, read_field);
}

Result<void> Reader::read_variant_fields(std::string_view variant_name, std::span<const FieldSpec> fields,
                                         const std::function<Result<void>(std::size_t)>& read_field) {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != '(')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected opening `(`"));
    return read_fields(variant_name, fields, read_field);
}

// From the "(" to the ")" of a record or a variant's fields.
Result<void> Reader::read_fields(std::string_view type_name, std::span<const FieldSpec> fields,
                                 const std::function<Result<void>(std::size_t)>& read_field) {
    std::vector<bool> seen(fields.size(), false);
    auto read = read_separated(')', [&](std::size_t) -> Result<void> {
        last_start_ = pos_;
        const std::string_view name = take_identifier();
        if (name.empty()) return std::unexpected(error_here("Expected identifier"));
        std::size_t index = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == name) index = i;
        if (index < fields.size() && seen[index]) {
            return std::unexpected(error(last_start_, pos_,
                                         fmt::format("Unexpected duplicate field named {} in {}",
                                                     backquoted(name), backquoted(type_name))));
        }
        if (auto r = expect_colon(); !r) return r;
        if (index == fields.size()) return skip_value();
        seen[index] = true;
        return read_field(index);
    });
    if (!read) return std::unexpected(std::move(read.error()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && !fields[i].has_default) {
            // At the ")" just taken.
            return std::unexpected(error(pos_ - 1, pos_ - 1,
                                         fmt::format("Unexpected missing field named {} in {}",
                                                     backquoted(fields[i].name), backquoted(type_name))));
        }
    }
    return {};
}

namespace {

std::string element_count(std::size_t n) {
    if (n == 0) return "zero elements";
    if (n == 1) return "one element";
    return fmt::format("{} elements", n);
}

}  // namespace

Result<void> Reader::read_tuple(std::size_t count, std::string_view expected,
                                const std::function<Result<void>(std::size_t)>& read_item) {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != '(')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected opening `(`"));
    auto read = read_separated(')', [&](std::size_t i) -> Result<void> {
        if (i < count) return read_item(i);
        // One value too many: reported once it has been read.
        if (auto r = skip_value(); !r) return r;
        return std::unexpected(
            error_at_last(fmt::format("Expected {} but found {}", expected, element_count(count))));
    });
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read < count) {
        // At the ")" just taken.
        return std::unexpected(error(
            pos_ - 1, pos_ - 1, fmt::format("Expected {} but found {}", expected, element_count(*read))));
    }
    return {};
}

// From the opening character to `close`: items separated by commas (one
// after the last allowed), each read by `read_item` with its index at its
// first character. Counts one nesting level; gives the number of items.
Result<std::size_t> Reader::read_separated(char close,
                                           const std::function<Result<void>(std::size_t)>& read_item) {
    if (auto r = enter(); !r) return std::unexpected(std::move(r.error()));
    ++pos_;
    bool comma = true;
    std::size_t count = 0;
    for (;; ++count) {
        if (auto r = skip_ws(); !r) return std::unexpected(std::move(r.error()));
        if (peek() == close) break;
        if (at_end()) return std::unexpected(error_here(comma ? "Unexpected end of RON" : "Expected comma"));
        if (!comma) return std::unexpected(error_here("Expected comma"));
        if (auto r = read_item(count); !r) return std::unexpected(std::move(r.error()));
        if (auto r = skip_ws(); !r) return std::unexpected(std::move(r.error()));
        comma = peek() == ',';
        if (comma) ++pos_;
    }
    ++pos_;
    leave();
    return count;
}

Result<void> Reader::expect_colon() {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != ':')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected colon"));
    ++pos_;
    return skip_ws();
}

Result<void> Reader::read_list(const std::function<Result<void>()>& read_item) {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != '[')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected opening `[`"));
    return then(read_separated(']', [&](std::size_t) { return read_item(); }), [](std::size_t) {});
}

Result<void> Reader::read_map(const std::function<Result<void>()>& read_entry) {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != '{')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected opening `{`"));
    return then(read_separated('}', [&](std::size_t) { return read_entry(); }), [](std::size_t) {});
}

Result<std::size_t> Reader::read_variant(std::string_view enum_name,
                                         std::span<const std::string_view> variants) {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    const std::string_view name = take_identifier();
    if (name.empty())
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected identifier"));
    for (std::size_t i = 0; i < variants.size(); ++i)
        if (variants[i] == name) return i;
    std::string expected;
    if (variants.size() == 1) {
        expected = fmt::format("expected {} instead", backquoted(variants[0]));
    } else if (variants.size() == 2) {
        expected =
            fmt::format("expected either {} or {} instead", backquoted(variants[0]), backquoted(variants[1]));
    } else if (!variants.empty()) {
        expected = "expected one of " + backquoted(variants[0]);
        for (std::size_t i = 1; i + 1 < variants.size(); ++i) expected += ", " + backquoted(variants[i]);
        expected += ", or " + backquoted(variants.back()) + " instead";
    } else {
        expected = "there are no variants";
    }
    return std::unexpected(error(last_start_, pos_,
                                 fmt::format("Unexpected variant named {} in enum {}, {}", backquoted(name),
                                             backquoted(enum_name), expected)));
}

Result<void> Reader::read_newtype(const std::function<Result<void>()>& read_inner) {
    if (auto r = skip_ws(); !r) return r;
    if (peek() != '(')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected opening `(`"));
    if (auto r = enter(); !r) return r;
    ++pos_;
    if (auto r = skip_ws(); !r) return r;
    if (auto r = read_inner(); !r) return r;
    if (auto r = skip_ws(); !r) return r;
    if (peek() == ',') {
        ++pos_;
        if (auto r = skip_ws(); !r) return r;
    }
    if (peek() != ')')
        return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected closing `)`"));
    ++pos_;
    leave();
    return {};
}

Result<bool> Reader::read_option(const std::function<Result<void>()>& read_inner) {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    if (starts("None") && !(pos_ + 4 < text_.size() && is_ident_char(text_[pos_ + 4]))) {
        pos_ += 4;
        return false;
    }
    if (starts("Some") && !(pos_ + 4 < text_.size() && is_ident_char(text_[pos_ + 4]))) {
        pos_ += 4;
        if (auto r = read_newtype(read_inner); !r) return std::unexpected(r.error());
        return true;
    }
    if (implicit_some_) {
        if (auto r = read_inner(); !r) return std::unexpected(r.error());
        return true;
    }
    return std::unexpected(error_here("Expected option"));
}

Result<std::string> Reader::read_quoted(bool bytes) {
    const std::size_t start = pos_;
    ++pos_;
    std::string out;
    for (;;) {
        if (at_end()) return std::unexpected(error(start, pos_, "Expected end of string"));
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            break;
        }
        if (c != '\\') {
            out += c;
            ++pos_;
            continue;
        }
        const std::size_t escape = pos_;
        ++pos_;
        if (at_end()) return std::unexpected(error(start, pos_, "Expected end of string"));
        const char e = text_[pos_++];
        switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case '\'':
                out += '\'';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case 'x': {
                unsigned value = 0;
                const auto got = std::from_chars(text_.data() + pos_,
                                                 text_.data() + std::min(text_.size(), pos_ + 2), value, 16);
                if (got.ec != std::errc() || got.ptr != text_.data() + pos_ + 2)
                    return std::unexpected(error(escape, pos_, "Invalid escape sequence"));
                pos_ += 2;
                out += static_cast<char>(value);
                break;
            }
            case 'u': {
                if (peek() != '{') return std::unexpected(error(escape, pos_, "Invalid escape sequence"));
                ++pos_;
                const std::size_t digits = pos_;
                while (!at_end() && std::isxdigit(static_cast<unsigned char>(peek())) && pos_ - digits < 6)
                    ++pos_;
                std::uint32_t value = 0;
                const auto got = std::from_chars(text_.data() + digits, text_.data() + pos_, value, 16);
                if (pos_ == digits || got.ec != std::errc() || peek() != '}')
                    return std::unexpected(error(escape, pos_, "Invalid escape sequence"));
                ++pos_;
                // A surrogate half or a number past U+10FFFF is no character.
                if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                    return std::unexpected(error(escape, pos_, "String escapes do not form valid UTF-8"));
                common::append_utf8(out, static_cast<char32_t>(value));
                break;
            }
            default:
                return std::unexpected(error(escape, pos_, "Unknown escape character"));
        }
    }
    // Byte escapes may form a character together; what they form must be
    // text, unless this is a byte string.
    if (!bytes && !common::is_utf8(out)) {
        const bool written_text = common::is_utf8(text_.substr(start, pos_ - start));
        return std::unexpected(
            error(start, pos_,
                  written_text ? "String escapes do not form valid UTF-8" : "Invalid UTF-8 in string"));
    }
    return out;
}

Result<std::string> Reader::read_raw() {
    const std::size_t start = pos_;
    ++pos_;  // r
    std::size_t hashes = 0;
    while (peek() == '#') {
        ++hashes;
        ++pos_;
    }
    if (peek() != '"') return std::unexpected(error_here("Expected string"));
    ++pos_;
    const std::string closing = "\"" + std::string(hashes, '#');
    const std::size_t found = text_.find(closing, pos_);
    if (found == std::string_view::npos) {
        pos_ = text_.size();
        return std::unexpected(error(start, pos_, "Expected end of string"));
    }
    std::string out(text_.substr(pos_, found - pos_));
    pos_ = found + closing.size();
    return out;
}

Result<std::string> Reader::read_string() {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    if (peek() == '"') return read_quoted();
    if (peek() == 'r' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#'))
        return read_raw();
    return std::unexpected(error_here(at_end() ? "Unexpected end of RON" : "Expected string"));
}

Result<bool> Reader::read_bool() {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    const std::size_t start = pos_;
    const std::string_view word = take_identifier();
    if (word == "true") return true;
    if (word == "false") return false;
    pos_ = start;
    return std::unexpected(error_here("Expected boolean"));
}

Result<Reader::Integer> Reader::read_integer() {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    Integer out;
    if (peek() == '+' || peek() == '-') {
        out.negative = peek() == '-';
        ++pos_;
    }
    unsigned base = 10;
    if (starts("0x") || starts("0X")) {
        base = 16;
    } else if (starts("0o")) {
        base = 8;
    } else if (starts("0b")) {
        base = 2;
    }
    if (base != 10) pos_ += 2;
    bool any = false;
    bool overflow = false;
    while (!at_end()) {
        const char c = peek();
        if (c == '_' && any) {
            ++pos_;
            continue;
        }
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        if (digit >= base) break;
        any = true;
        ++pos_;
        if (out.magnitude > (UINT64_MAX - digit) / base) overflow = true;
        if (!overflow) out.magnitude = out.magnitude * base + digit;
    }
    if (!any)
        return std::unexpected(at_end() ? error_here("Unexpected end of RON")
                                        : error(last_start_, last_start_, "Expected integer"));
    if (peek() == '.' || peek() == 'e' || peek() == 'E')
        return std::unexpected(error(last_start_, last_start_, "Expected integer"));
    if (overflow) return std::unexpected(error(last_start_, pos_, "Integer is out of bounds"));
    return out;
}

Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max) {
    auto value = read_integer();
    if (!value) return std::unexpected(value.error());
    if (value->negative && value->magnitude == 0) return 0;
    if (value->negative || value->magnitude > max)
        return std::unexpected(error(last_start_, pos_, "Integer is out of bounds"));
    return value->magnitude;
}

Result<std::int64_t> Reader::read_signed(std::int64_t min, std::int64_t max) {
    auto value = read_integer();
    if (!value) return std::unexpected(value.error());
    const std::uint64_t limit = value->negative ? static_cast<std::uint64_t>(-(min + 1)) + 1
                                                : static_cast<std::uint64_t>(std::max<std::int64_t>(max, 0));
    if (value->magnitude > limit)
        return std::unexpected(error(last_start_, pos_, "Integer is out of bounds"));
    if (!value->negative) return static_cast<std::int64_t>(value->magnitude);
    if (value->magnitude == 0) return 0;
    return -static_cast<std::int64_t>(value->magnitude - 1) - 1;
}

Result<double> Reader::read_f64() {
    if (auto r = skip_ws(); !r) return std::unexpected(r.error());
    last_start_ = pos_;
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        ++pos_;
    }
    if (starts("inf") || starts("NaN")) {
        const bool inf = starts("inf");
        pos_ += 3;
        if (!at_end() && is_ident_char(peek())) return std::unexpected(error(start, start, "Expected float"));
        if (!inf) return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    const std::size_t digits = pos_;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
    bool any = pos_ > digits;
    if (peek() == '.') {
        ++pos_;
        const std::size_t fraction = pos_;
        while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        any = any || pos_ > fraction;
    }
    if (any && (peek() == 'e' || peek() == 'E')) {
        const std::size_t exponent_at = pos_;
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        const std::size_t exponent = pos_;
        while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        if (pos_ == exponent) pos_ = exponent_at;
    }
    if (!any)
        return std::unexpected(at_end() ? error_here("Unexpected end of RON")
                                        : error(start, start, "Expected float"));
    // from_chars takes no "+" sign.
    std::size_t from = text_[start] == '+' ? start + 1 : start;
    double value = 0.0;
    const auto got = std::from_chars(text_.data() + from, text_.data() + pos_, value);
    if (got.ec == std::errc::result_out_of_range) {
        // Too large: infinite; too small: zero. Both keep their sign.
        const std::string_view number = text_.substr(start, pos_ - start);
        const bool tiny =
            number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative) value = -value;
    } else if (got.ec != std::errc() || got.ptr != text_.data() + pos_) {
        return std::unexpected(error(start, start, "Expected float"));
    }
    return value;
}

Result<float> Reader::read_f32() {
    // Read as text once more, as f32, so that the value is the nearest float
    // to the text (not the nearest float to the nearest double).
    const std::size_t before = pos_;
    auto wide = read_f64();
    if (!wide) return std::unexpected(wide.error());
    if (std::isnan(*wide))
        return std::copysign(std::numeric_limits<float>::quiet_NaN(), std::signbit(*wide) ? -1.0f : 1.0f);
    if (!std::isfinite(*wide)) return static_cast<float>(*wide);
    std::size_t from = last_start_;
    if (text_[from] == '+') ++from;
    float value = 0.0f;
    const auto got = std::from_chars(text_.data() + from, text_.data() + pos_, value);
    (void)before;
    if (got.ec == std::errc::result_out_of_range) return static_cast<float>(*wide);
    if (got.ec != std::errc()) return std::unexpected(error(last_start_, last_start_, "Expected float"));
    return value;
}

Result<void> Reader::skip_char_literal() {
    const std::size_t start = pos_;
    ++pos_;
    if (peek() == '\\') ++pos_;
    while (!at_end() && peek() != '\'') ++pos_;
    if (at_end()) return std::unexpected(error(start, pos_, "Expected end of character"));
    ++pos_;
    return {};
}

Result<void> Reader::skip_number() {
    const std::size_t start = pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    while (!at_end() &&
           (is_ident_char(peek()) || peek() == '.' ||
            ((peek() == '+' || peek() == '-') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
        ++pos_;
    if (pos_ == start + 1 && (text_[start] == '+' || text_[start] == '-'))
        return std::unexpected(error(start, start, "Expected number"));
    return {};
}

// The inside of a group up to `close`: values, "name: value" fields or
// "key: value" entries, separated by commas.
Result<void> Reader::skip_sequence(char close) {
    auto skipped = read_separated(close, [&](std::size_t) -> Result<void> {
        if (close == ')' && is_ident_start()) {
            // A field name, or a value that starts with an identifier.
            const std::size_t start = pos_;
            take_identifier();
            if (auto r = skip_ws(); !r) return r;
            if (peek() == ':') {
                ++pos_;
            } else {
                pos_ = start;
            }
        }
        if (auto r = skip_value(); !r) return r;
        if (close != '}') return {};
        if (auto r = expect_colon(); !r) return r;
        return skip_value();
    });
    return then(std::move(skipped), [](std::size_t) {});
}

Result<void> Reader::skip_value() {
    if (auto r = skip_ws(); !r) return r;
    last_start_ = pos_;
    if (at_end()) return std::unexpected(error_here("Unexpected end of RON"));
    const char c = peek();
    if (c == '(') return skip_sequence(')');
    if (c == '[') return skip_sequence(']');
    if (c == '{') return skip_sequence('}');
    if (c == '"') return then(read_quoted(), [](std::string) {});
    if (c == 'r' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#'))
        return then(read_raw(), [](std::string) {});
    if (c == 'b' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
        ++pos_;
        return then(read_quoted(true), [](std::string) {});
    }
    if (c == '\'') return skip_char_literal();
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return skip_number();
    if (is_ident_start()) {
        take_identifier();
        if (auto r = skip_ws(); !r) return r;
        // A record's or a variant's data after its name.
        if (peek() == '(') return skip_sequence(')');
        return {};
    }
    return std::unexpected(error_here("Unexpected char"));
}

}  // namespace kelvane_core::ron
