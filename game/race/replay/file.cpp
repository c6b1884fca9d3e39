// Replay files on disk: read whole, written atomically.

#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/log_name.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "game/race/replay/replay.hpp"

namespace game::race {

namespace {

// A path as text for messages; bytes that are not UTF-8 show as the
// replacement character.
std::string shown(const std::filesystem::path& path) {
    return common::log::path_text(common::lossy_utf8(path.native())).str();
}

}  // namespace

common::Result<Replay> Replay::try_load(const std::filesystem::path& path, std::string_view kind) {
    const auto bytes = common::read_named_file(path, common::NamedFile{kind, max_replay_file_size});
    if (!bytes) return std::unexpected(bytes.error());
    auto replay = try_from_bytes(*bytes);
    if (!replay) return common::fail(fmt::format("{} {} {}", kind, shown(path), replay.error().message));
    return replay;
}

Replay Replay::load(const std::filesystem::path& path) {
    auto replay = try_load(path);
    if (!replay) common::panic(replay.error().message);
    return std::move(*replay);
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
