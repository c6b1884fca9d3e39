#pragma once
// The published build as the website's download manifest describes it, and
// the test that decides whether it is offered to this build.
//
// The manifest is UTF-8 text, one "key=value" a line (a carriage return
// before the line feed is allowed). The key is everything before the first
// "=" and the value everything after it, blanks included, so "hash =x" has
// the key "hash " and " 5" is no number. The first line of a key counts;
// other keys, blank lines and lines without "=" are ignored.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace client::account::updater {

struct Manifest {
    std::string version;           // as the player is shown it
    std::string hash;              // the build's identifier
    std::string sha256;            // the release archive's digest, lower-case hex
    std::uint64_t bytes = 0;       // the release archive's size, never 0
    std::uint64_t built_unix = 0;  // s; 0 when the manifest does not say

    bool operator==(const Manifest&) const = default;
};

// The manifest's path under the website's base address.
inline constexpr std::string_view MANIFEST_PATH = "/downloads/manifest.txt";

// The value of the first line whose key is `key`, or nothing.
std::optional<std::string_view> manifest_field(std::string_view text, std::string_view key);

// The manifest, or the sentence naming the first key that is missing or wrong.
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

// A published build is offered when it names a build (a hash), another one
// than this (letter case counts) and not an older one (an equal build time
// is offered).
bool offered(const Manifest& published, std::string_view build_id, std::uint64_t build_time);

}  // namespace client::account::updater
