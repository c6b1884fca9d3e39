#include <cmath>

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/ron/ron.hpp"

namespace kelvane_core::ron {

namespace {

// Characters written as \u{...}: controls, format characters, surrogates,
// private use, unassigned, separators other than the plain space, and
// combining (grapheme-extending) marks.
bool needs_unicode_escape(char32_t c) {
    if (c == U' ') return false;
    const auto scalar = static_cast<UChar32>(c);
    switch (u_charType(scalar)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return u_hasBinaryProperty(scalar, UCHAR_GRAPHEME_EXTEND) != 0;
    }
}

std::string render_float(std::string digits) {
    if (digits == "NaN" || digits == "inf" || digits == "-inf") return digits;
    if (digits.find('.') == std::string::npos) digits += ".0";
    return digits;
}

}  // namespace

std::optional<std::string> quoted_string(std::string_view text) {
    if (!common::is_utf8(text)) return std::nullopt;
    std::string out = "\"";
    out.reserve(text.size() + text.size() / 8 + 2);
    while (!text.empty()) {
        // A run of printable ASCII other than the three quoted characters
        // stands as it is; shader sources are mostly that.
        std::size_t plain = 0;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F && text[plain] != '\\' &&
               text[plain] != '"' && text[plain] != '\'')
            ++plain;
        if (plain > 0) {
            out += text.substr(0, plain);
            text.remove_prefix(plain);
            continue;
        }
        const auto decoded = common::decode_utf8_lossy(text);
        const char32_t c = decoded.scalar;
        switch (c) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\'':
                out += "\\'";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (needs_unicode_escape(c)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    out += text.substr(0, decoded.length);
                }
        }
        text.remove_prefix(decoded.length);
    }
    return out + "\"";
}

void Writer::indent() {
    out_.append(depth_ * 4, ' ');
}

Result<void> Writer::enter() {
    if (depth_ + 1 > recursion_limit) {
        return std::unexpected(Error{{},
                                     {},
                                     fmt::format("Exceeded recursion limit: values may nest at most {} "
                                                 "levels deep",
                                                 recursion_limit)});
    }
    ++depth_;
    return {};
}

Result<void> Writer::begin_struct() {
    if (auto r = enter(); !r) return r;
    out_ += "(\n";
    return {};
}

void Writer::field(std::string_view name) {
    indent();
    out_ += name;
    out_ += ": ";
}

void Writer::end_value() {
    out_ += ",\n";
}

void Writer::end_struct() {
    --depth_;
    indent();
    out_ += ')';
}

Result<void> Writer::begin_list(bool empty) {
    if (empty) {
        out_ += "[]";
        return {};
    }
    if (auto r = enter(); !r) return r;
    out_ += "[\n";
    return {};
}

void Writer::begin_item() {
    indent();
}

void Writer::end_list() {
    --depth_;
    indent();
    out_ += ']';
}

Result<void> Writer::begin_map(bool empty) {
    if (empty) {
        out_ += "{}";
        return {};
    }
    if (auto r = enter(); !r) return r;
    out_ += "{\n";
    return {};
}

void Writer::begin_entry() {
    indent();
}

void Writer::end_map() {
    --depth_;
    indent();
    out_ += '}';
}

Result<void> Writer::string(std::string_view text) {
    auto quoted = quoted_string(text);
    if (!quoted) return std::unexpected(Error{{}, {}, "The text is not valid UTF-8."});
    out_ += *quoted;
    return {};
}

void Writer::identifier(std::string_view name) {
    out_ += name;
}

void Writer::boolean(bool value) {
    out_ += value ? "true" : "false";
}

void Writer::unsigned_number(std::uint64_t value) {
    out_ += fmt::format("{}", value);
}

void Writer::signed_number(std::int64_t value) {
    out_ += fmt::format("{}", value);
}

// The sign of a NaN is kept: "-NaN" reads back with its sign bit set.
void Writer::f32(float value) {
    if (std::isnan(value)) {
        out_ += std::signbit(value) ? "-NaN" : "NaN";
        return;
    }
    out_ += render_float(common::display_f32(value));
}

void Writer::f64(double value) {
    if (std::isnan(value)) {
        out_ += std::signbit(value) ? "-NaN" : "NaN";
        return;
    }
    out_ += render_float(common::display_f64(value));
}

}  // namespace kelvane_core::ron
