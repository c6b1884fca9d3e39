#pragma once
// Unpacking a downloaded release archive (zip: stored or deflate, CRC
// checked, not encrypted) into a folder of its own, as if the archive were
// hostile: nothing it names may land outside that folder, whatever its
// names, links or sizes.
//
// - Names are split at "/", "." parts dropped, each ".." removes the part
//   before it; a name with a NUL, one that begins at the root, and one
//   whose ".." parts climb out of the folder are refused.
// - No entry is written through a symbolic link an earlier entry made.
// - A link must be relative and lead to a place inside the build's folder
//   `velarkin`, judged from where it stands; a target with ".." after a
//   name is refused too, since a link on the way could move what that ".."
//   climbs from.
// - File modes come from the entry's Unix attributes masked to 0755 (no
//   set-id bits, no writing for others), given once every entry is written
//   so that a read-only file still receives its content. Folders get owner
//   read, write and search.
// - Over `entries` entries, or over `bytes` bytes unpacked, is refused.
//
// Every failure is a sentence that opens "opening the download: ",
// "reading the download: " or "unpacking the download: ". What was written
// before it stays on disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace client::account::updater::desktop {

// The folder at the top of a release archive, and the executable at the
// top of the build inside it.
inline constexpr std::string_view BUILD_FOLDER = "velarkin";
inline constexpr std::string_view EXECUTABLE = "velarkin";

struct UnpackLimits {
    std::uint64_t entries = 100'000;
    std::uint64_t bytes = std::uint64_t{4} << 30;
};

std::expected<void, std::string> unpack(const std::filesystem::path& archive,
                                        const std::filesystem::path& folder, const UnpackLimits& limits = {});

}  // namespace client::account::updater::desktop
