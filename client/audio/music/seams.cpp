#include "client/audio/music/seams.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "client/content/track_files.hpp"
#include "client/settings/config_dir.hpp"
#include "game/track/sha256.hpp"

namespace client::audio::music::seam {

namespace kept_file_detail {

std::optional<std::vector<std::uint8_t>> read_matching(const std::filesystem::path& path,
                                                       const std::string& sha256) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || client::sha_hex(game::track::sha256(bytes)) != sha256) return std::nullopt;
    return bytes;
}

}  // namespace kept_file_detail

common::Result<std::vector<std::uint8_t>> kept_file(const std::filesystem::path& kept,
                                                    const std::string& address, const std::string& sha256,
                                                    const std::string& label) {
    const auto at = client::track_files::kept_path(kept, client::settings::config_dir());
    if (auto bytes = kept_file_detail::read_matching(at, sha256)) return std::move(*bytes);
    if (client::track_files::is_store_build())
        if (auto bytes = kept_file_detail::read_matching(std::filesystem::path("bundled") / kept, sha256))
            return std::move(*bytes);
    return common::fail(
        fmt::format("{} is not available: no kept copy at {} has its digest, and {} is not fetched yet",
                    label, at.string(), address));
}

}  // namespace client::audio::music::seam
