#include "kelvane-core/uuid/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"

namespace kelvane_core::uuid {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::unexpected<UuidError> refuse(std::string message) {
    return std::unexpected(UuidError{std::move(message)});
}

// Reads exactly 32 digits, with hyphens after the 8th, 12th, 16th and 20th
// digit when `hyphenated`.
std::expected<Uuid, UuidError> read_digits(std::string_view shown, std::string_view digits, bool hyphenated) {
    Uuid id;
    std::size_t at = 0;
    for (int digit = 0; digit < 32; ++digit) {
        if (hyphenated && (digit == 8 || digit == 12 || digit == 16 || digit == 20)) {
            if (digits[at] != '-') {
                return refuse(fmt::format("The UUID {} lacks a hyphen between its groups of digits.", shown));
            }
            ++at;
        }
        const int v = hex_value(digits[at]);
        if (v < 0) {
            // Name the whole character, also when it is not ASCII.
            const common::DecodedChar c = common::decode_utf8_lossy(digits.substr(at));
            std::string bad;
            common::append_utf8(bad, c.scalar);
            return refuse(fmt::format("The UUID {} has {} where a hexadecimal digit belongs.", shown,
                                      common::debug_quoted(bad)));
        }
        id.bytes[static_cast<std::size_t>(digit / 2)] |=
            static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : v);
        ++at;
    }
    return id;
}

}  // namespace

Uuid Uuid::new_v4() {
    Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        const ssize_t got = ::getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            common::panic(fmt::format("the kernel's random source failed: {}", std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // variant 10
    return id;
}

std::expected<Uuid, UuidError> Uuid::parse(std::string_view text) {
    const std::string shown = common::debug_quoted(common::lossy_utf8(text));
    std::string_view body = text;
    bool hyphenated = true;
    if (starts_with_ignoring_case(body, "urn:uuid:")) {
        body.remove_prefix(9);
    } else if (!body.empty() && body.front() == '{') {
        if (body.size() < 2 || body.back() != '}') {
            return refuse(fmt::format("The UUID {} opens a brace that it does not close.", shown));
        }
        body = body.substr(1, body.size() - 2);
    } else if (body.size() == 32) {
        hyphenated = false;
    }
    const std::size_t expected_length = hyphenated ? 36 : 32;
    if (body.size() != expected_length) {
        return refuse(
            fmt::format("The UUID {} has {} characters where 32 digits or the 36-character "
                        "hyphenated form belong.",
                        shown, body.size()));
    }
    return read_digits(shown, body, hyphenated);
}

std::string Uuid::to_string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace kelvane_core::uuid
