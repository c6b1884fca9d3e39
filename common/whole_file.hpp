#pragma once
// Whole files read into memory, by one rule for every reader of the game and
// the engine: a path is opened without blocking and looked at before any
// read, and only a regular file (or a link to one) is read. A named pipe
// nobody writes is refused at once instead of holding the reader for ever,
// a device instead of giving bytes without end, a folder before its first
// read. What is read is bounded: past the bound the read stops and says so,
// before more than one chunk beyond it is held.
//
//   auto bytes = common::read_named_file(path, common::NamedFile{"replay", max_replay_file_size});
//   // "cannot read replay /dev/zero: it is a character device, not a regular file"
//
// Never throws; a buffer that cannot be had is an error like a missing file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace common {

// Why a path does not open as a regular file to read.
struct NotARegularFile {
    // The system's error code; EISDIR for a folder and EINVAL for anything
    // else that opened but is not a regular file.
    int code = 0;
    // What the path is, when it opened but is not a regular file ("a named
    // pipe", "a folder", "a character device"); empty when the system
    // refused the open itself and `code` says why.
    std::string_view kind;

    // "it is a named pipe, not a regular file", or the system's own text
    // ("No such file or directory", "Not a directory", and "Is a directory"
    // for a folder, as its first read would say).
    std::string reason() const;
};

// An open descriptor of a regular file, for reading, with its size as the
// system gave it when it was opened (a file under /proc says 0 and still
// has bytes); the caller closes it. Reads of it never wait.
struct RegularFile {
    int fd = -1;
    std::uint64_t size = 0;
};

// The rule itself, which the engine's loader and the readers below share.
std::expected<RegularFile, NotARegularFile> open_regular_file(const std::filesystem::path& path);

// The whole file, at most `max_bytes` of it, or the reason alone as the
// error's text: the system's ("No such file or directory", "Is a
// directory"), the rule's ("it is a named pipe, not a regular file") or the bound's ("it holds more than
// 64 MiB, the most such a file may hold").
inline constexpr std::uint64_t WHOLE_FILE_MAX_BYTES = std::uint64_t{1} << 30;
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = WHOLE_FILE_MAX_BYTES);
Result<std::string> read_whole_text(const std::filesystem::path& path,
                                    std::uint64_t max_bytes = WHOLE_FILE_MAX_BYTES);

// The arguments a process was started with, as /proc/self/cmdline gives
// them (a file that says it holds 0 bytes): the system keeps them to a few
// MiB.
inline constexpr std::uint64_t PROCESS_ARGUMENTS_MAX_BYTES = std::uint64_t{64} << 20;

// A kind of file a player or an operator names (a replay, a ghost, a map, a
// tuning file, the campaign.json beside a hosted map): the word its
// refusals name it by and the most it may hold.
struct NamedFile {
    std::string_view kind;
    std::uint64_t max_bytes;
};

// The whole file, or one sentence naming its kind, the path and the reason:
// "cannot read ghost /tmp/x.replay: it is a named pipe, not a regular file",
// "cannot read map big.glb: it holds more than 256 MiB, the most a map may
// hold". Bytes of the path that are not UTF-8 show as the replacement
// character.
Result<std::vector<std::uint8_t>> read_named_file(const std::filesystem::path& path, const NamedFile& kind);
Result<std::string> read_named_text(const std::filesystem::path& path, const NamedFile& kind);

// Whether a failed read of the ones above found nothing at the path, which
// a reader of an optional file passes over ("No such file or directory").
bool is_missing_file(const Error& error);

}  // namespace common
