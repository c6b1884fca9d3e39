#include "kelvane-core/reflect/leaves.hpp"

#include <charconv>

#include "common/text.hpp"

namespace kelvane_core::reflect::leaves {

namespace {

template <class I>
void write_integer(I value, std::string& out) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void write_debug(std::int8_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::int16_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::int32_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::int64_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::uint8_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::uint16_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::uint32_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(std::uint64_t value, std::string& out) {
    write_integer(value, out);
}
void write_debug(float value, std::string& out) {
    out += common::debug_f32(value);
}
void write_debug(double value, std::string& out) {
    out += common::debug_f64(value);
}
void write_debug(bool value, std::string& out) {
    out += value ? "true" : "false";
}

void write_debug(char32_t value, std::string& out) {
    out += '\'';
    if (value == U'\'' || value == U'\\') out += '\\';
    append_utf8(value, out);
    out += '\'';
}

void write_debug(std::monostate, std::string& out) {
    out += "()";
}
void write_debug(const std::string& value, std::string& out) {
    out += common::debug_quoted(value);
}
void write_debug(const std::filesystem::path& value, std::string& out) {
    out += common::debug_quoted(value.string());
}

void write_debug(const sstorage::ImmutableString& value, std::string& out) {
    out += value.debug();
}
void write_debug(const uuid::Uuid& value, std::string& out) {
    out += value.to_string();
}

}  // namespace kelvane_core::reflect::leaves
