#include "common/utf8.hpp"

namespace common {
namespace {

struct LeadForm {
    std::size_t length = 0;    // 0: the byte cannot open a character
    std::uint8_t low = 0x80;   // the second byte's range, which rules out overlong
    std::uint8_t high = 0xBF;  // forms, surrogates and values past U+10FFFF
};

LeadForm lead_form(std::uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    return {};
}

std::uint8_t byte_at(std::string_view text, std::size_t i) {
    return static_cast<std::uint8_t>(text[i]);
}

// How many bytes from the start form a valid character or a valid beginning
// of one, and whether they make a whole character.
struct Prefix {
    std::size_t valid = 0;
    bool complete = false;
};

Prefix valid_prefix(std::string_view text) {
    const LeadForm form = lead_form(byte_at(text, 0));
    if (form.length == 0) return {0, false};
    if (form.length == 1) return {1, true};
    std::size_t n = 1;
    while (n < form.length && n < text.size()) {
        const std::uint8_t b = byte_at(text, n);
        const std::uint8_t low = n == 1 ? form.low : 0x80;
        const std::uint8_t high = n == 1 ? form.high : 0xBF;
        if (b < low || b > high) break;
        ++n;
    }
    return {n, n == form.length};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) return 0;
    const Prefix prefix = valid_prefix(text);
    return prefix.complete ? prefix.valid : 0;
}

bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        // A run of ASCII, most of any text, needs no decoding.
        std::size_t ascii = 0;
        while (ascii < text.size() && byte_at(text, ascii) < 0x80) ++ascii;
        text.remove_prefix(ascii);
        if (text.empty()) break;
        const std::size_t n = utf8_sequence_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
    return is_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

DecodedChar decode_utf8_lossy(std::string_view text) {
    const Prefix prefix = valid_prefix(text);
    if (!prefix.complete) return {replacement_character, prefix.valid == 0 ? 1 : prefix.valid};
    const std::uint8_t lead = byte_at(text, 0);
    if (prefix.valid == 1) return {lead, 1};
    static constexpr std::uint8_t lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t scalar = lead & lead_bits[prefix.valid];
    for (std::size_t i = 1; i < prefix.valid; ++i) scalar = (scalar << 6) | (byte_at(text, i) & 0x3F);
    return {scalar, prefix.valid};
}

std::string lossy_utf8(std::string_view text) {
    if (is_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    while (!text.empty()) {
        const std::size_t n = utf8_sequence_length(text);
        if (n != 0) {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
            continue;
        }
        const DecodedChar bad = decode_utf8_lossy(text);
        append_utf8(out, replacement_character);
        text.remove_prefix(bad.length);
    }
    return out;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

namespace {

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if (!continuation(static_cast<unsigned char>(c))) ++n;
    }
    return n;
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == n) return std::string(text.substr(0, i));
        ++seen;
    }
    return std::string(text);
}

std::string truncate(std::string_view text, std::size_t n) {
    if (char_count(text) <= n) return std::string(text);
    std::string out = n == 0 ? std::string() : first_chars(text, n - 1);
    out += "\u2026";
    return out;
}

}  // namespace common
