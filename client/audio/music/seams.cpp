#include "client/audio/music/seams.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "client/account/https.hpp"
#include "client/content/track_files.hpp"
#include "client/settings/config_dir.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "game/track/sha256.hpp"

namespace client::audio::music::seam {

namespace kept_file_detail {

constexpr std::string_view log_target = "velarkin_client::music";
// A song is a few hundred kilobytes; a minute bounds a slow line.
constexpr std::uint64_t download_limit_s = 60;

std::string digest_of(const std::vector<std::uint8_t>& bytes) {
    return client::sha_hex(game::track::sha256(bytes));
}

std::optional<std::vector<std::uint8_t>> read_matching(const std::filesystem::path& path,
                                                       const std::string& sha256) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || digest_of(bytes) != sha256) return std::nullopt;
    return bytes;
}

common::Result<std::vector<std::uint8_t>> download(const std::filesystem::path& at,
                                                   const std::string& address, const std::string& sha256,
                                                   const std::string& label) {
    auto outcome = client::account::perform("GET", address, std::nullopt, "", {}, download_limit_s);
    if (!outcome)
        return common::fail(fmt::format("{} cannot be fetched from {}: {}", label, address, outcome.error()));
    if (outcome->status != 200)
        return common::fail(
            fmt::format("{} cannot be fetched from {}: {}", label, address, outcome->error()));
    // Only a file with the digest the game expects is ever kept.
    if (const std::string got = digest_of(outcome->body); got != sha256)
        return common::fail(fmt::format("{} from {} has the digest {}, not {}", label, address, got, sha256));
    std::error_code made;
    if (at.has_parent_path()) std::filesystem::create_directories(at.parent_path(), made);
    if (auto written = common::write_file_atomic(at, std::as_bytes(std::span(outcome->body))); !written)
        common::log::warn(log_target, "music: {} is played but not kept: {}", label, written.error().message);
    else
        common::log::info(log_target, "music: fetched {} ({} bytes) into {}", label, outcome->body.size(),
                          at.string());
    return std::move(outcome->body);
}

}  // namespace kept_file_detail

common::Result<std::vector<std::uint8_t>> kept_file_at(const std::filesystem::path& at,
                                                       const std::string& address, const std::string& sha256,
                                                       const std::string& label) {
    if (auto bytes = kept_file_detail::read_matching(at, sha256)) return std::move(*bytes);
    return kept_file_detail::download(at, address, sha256, label);
}

common::Result<std::vector<std::uint8_t>> kept_file(const std::filesystem::path& kept,
                                                    const std::string& address, const std::string& sha256,
                                                    const std::string& label) {
    const auto at = client::track_files::kept_path(kept, client::settings::config_dir());
    if (auto bytes = kept_file_detail::read_matching(at, sha256)) return std::move(*bytes);
    if (client::track_files::is_store_build())
        if (auto bytes = kept_file_detail::read_matching(std::filesystem::path("bundled") / kept, sha256))
            return std::move(*bytes);
    return kept_file_detail::download(at, address, sha256, label);
}

}  // namespace client::audio::music::seam
