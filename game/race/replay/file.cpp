// Replay files on disk: read whole, written atomically.

#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "game/race/replay/replay.hpp"

namespace game::race {

namespace {

// A path as text for messages; bytes that are not UTF-8 show as the
// replacement character.
std::string shown(const std::filesystem::path& path) {
    return common::lossy_utf8(path.native());
}

}  // namespace

Replay Replay::load(const std::filesystem::path& path) {
    const auto bytes = common::read_whole_file(path);
    if (!bytes) common::panic(fmt::format("cannot read replay {}: {}", shown(path), bytes.error().message));
    return from_bytes(*bytes, shown(path));
}

common::Result<void> Replay::save(const std::filesystem::path& path) const {
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return common::fail(fmt::format("cannot create {}: {}", shown(folder), error.message()));
    }
    const auto bytes = to_bytes();
    const auto written = common::write_file_atomic(path, std::as_bytes(std::span(bytes)));
    if (!written)
        return common::fail(fmt::format("cannot write replay {}: {}", shown(path), written.error().message));
    return {};
}

}  // namespace game::race
