#pragma once
// Data files fetched once from the website when first needed (logos and
// fonts for the decals, recordings for the soundscapes, songs): the exact
// build this client was made with, from the copy the game keeps, else the
// copy a store build carries, else downloaded into the kept place. A file is
// never trusted without its hash. Blocks: callers run it on their own
// loading threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace client::content::track_files {

// Bodies beyond this are refused before they fill the disk.
inline constexpr std::uint64_t KEPT_FILE_LIMIT = std::uint64_t{512} << 20;

struct KeptFile {
    // The wanted build, found or fetched.
    struct Bytes {
        std::vector<std::uint8_t> bytes;
    };
    // Not to be had now (network, server, disk, or a source tree that must
    // not be overwritten): callers go on without the file.
    struct Unavailable {
        std::string message;
    };
    // A download arrived but is another build than the client was made with.
    struct Wrong {
        std::string message;
    };
    std::variant<Bytes, Unavailable, Wrong> value;
};

// `rel` is the file's data path, `address` the full address it is served
// from, `wanted_sha` its SHA-256 as 64 lower-case hex digits, `label` a short
// name for messages ("song 'Dune'"). At most one request.
KeptFile kept_file(std::string_view rel, std::string_view address, std::string_view wanted_sha,
                   std::string_view label);

}  // namespace client::content::track_files
