#include "client/account/updater/manifest.hpp"

#include <fmt/format.h>

namespace client::account::updater {

namespace manifest_detail {

constexpr std::string_view PLATFORM = "linux";

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

// An optional "+" and decimal digits, at most 2^64 - 1; nothing else, not
// even a blank.
std::expected<std::uint64_t, std::string> number(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::unexpected(std::string("number too large to fit in target type"));
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace manifest_detail

std::optional<std::string_view> manifest_field(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = manifest_detail::trimmed(line);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (line.substr(0, equals) == key) return line.substr(equals + 1);
    }
    return std::nullopt;
}

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
    using manifest_detail::number;
    const auto missing = [](std::string_view key) {
        return std::unexpected(fmt::format("the manifest has no `{}`", key));
    };
    Manifest m;

    const std::string bytes_key = fmt::format("{}_bytes", manifest_detail::PLATFORM);
    const auto bytes = manifest_field(text, bytes_key);
    if (!bytes) return missing(bytes_key);
    const auto size = number(*bytes);
    if (!size)
        return std::unexpected(
            fmt::format("the manifest's `{}` is not a number: {}", bytes_key, size.error()));
    if (*size == 0) return std::unexpected(fmt::format("the manifest's `{}` is zero", bytes_key));
    m.bytes = *size;

    if (const auto built = manifest_field(text, "built_unix")) {
        const auto seconds = number(*built);
        if (!seconds)
            return std::unexpected(
                fmt::format("the manifest's `built_unix` is not a number: {}", seconds.error()));
        m.built_unix = *seconds;
    }

    const std::string sha_key = fmt::format("{}_sha256", manifest_detail::PLATFORM);
    for (const auto& [key, field] : {std::pair<std::string_view, std::string*>{"version", &m.version},
                                     {"hash", &m.hash},
                                     {sha_key, &m.sha256}}) {
        const auto value = manifest_field(text, key);
        if (!value) return missing(key);
        *field = std::string(*value);
    }
    return m;
}

bool offered(const Manifest& published, std::string_view build_id, std::uint64_t build_time) {
    return !published.hash.empty() && published.hash != build_id && published.built_unix >= build_time;
}

}  // namespace client::account::updater
