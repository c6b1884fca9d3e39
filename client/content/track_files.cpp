#include "client/content/track_files.hpp"

#include <system_error>

#include <fmt/format.h>

#include "client/content/config_dir.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::content {

namespace {

constexpr std::string_view files_log = "velarkin_client::track_files";

bool is_regular(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

namespace track_files {

bool is_store_build() {
    std::error_code error;
    return std::filesystem::is_directory("bundled", error);
}

std::filesystem::path kept_path(const std::filesystem::path& rel, const std::filesystem::path& config_dir) {
    if (!is_store_build()) return rel;
    return config_dir / "downloads" / rel;
}

std::filesystem::path on_disk(const std::filesystem::path& rel, const std::filesystem::path& config_dir) {
    auto kept = kept_path(rel, config_dir);
    if (!is_store_build()) return kept;
    if (is_regular(kept)) return kept;
    auto shipped = std::filesystem::path("bundled") / rel;
    if (is_regular(shipped)) return shipped;
    return kept;
}

std::filesystem::path kept_path(const std::filesystem::path& rel) {
    if (!is_store_build()) return rel;
    return kept_path(rel, content::config_dir());
}

std::filesystem::path on_disk(const std::filesystem::path& rel) {
    if (!is_store_build()) return rel;
    return on_disk(rel, content::config_dir());
}

common::Result<void> try_drop_stale_copy(const std::filesystem::path& path) {
    std::error_code error;
    (void)std::filesystem::symlink_status(path, error);
    if (error) return {};
    const bool removed = std::filesystem::remove(path, error);
    if (error) {
        return common::fail(fmt::format("cannot remove {}, an older download of a file this game carries: {}",
                                        path.string(), error.message()));
    }
    if (!removed) return {};  // gone since it was looked at
    common::log::info(files_log, "removed {}: the copy this game carries is the build wanted", path.string());
    return {};
}

void drop_stale_copy(const std::filesystem::path& path) {
    if (auto dropped = try_drop_stale_copy(path); !dropped) common::panic(dropped.error().message);
}

}  // namespace track_files

std::string sha_hex(const game::track::Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

}  // namespace client::content
