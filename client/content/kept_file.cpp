#include "client/content/kept_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "client/content/track_files.hpp"
#include "client/content/track_store.hpp"
#include "client/https/https.hpp"
#include "common/log.hpp"
#include "common/whole_file.hpp"
#include "game/track/sha256.hpp"

namespace client::content::track_files {

namespace kept_file_detail {

constexpr std::string_view KEPT_LOG = "velarkin_client::track_files";
constexpr std::uint64_t DOWNLOAD_SECS = 600;
constexpr std::size_t COPY_PIECE = 8 * 1024;

std::string errno_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// The whole file, or the reason (the system's, or the rule's for what is
// not a regular file); a file past the limit is not read.
std::expected<std::vector<std::uint8_t>, std::string> read_whole(const std::filesystem::path& path) {
    auto read = common::read_whole_file(path, KEPT_FILE_LIMIT);
    if (!read) return std::unexpected(std::move(read.error().message));
    return std::move(*read);
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
    return sha_hex(game::track::sha256(bytes));
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

KeptFile unavailable(std::string message) {
    return KeptFile{KeptFile::Unavailable{std::move(message)}};
}

// Copies the body into `part` through a small buffer, hashing on the way;
// the digest's text, or the answer to give instead.
std::variant<std::pair<std::string, std::uint64_t>, KeptFile> copy_body(https::BodyStream& body,
                                                                        const std::filesystem::path& part,
                                                                        std::string_view label) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return unavailable(fmt::format("cannot write {}: {}", part.string(), errno_text(errno)));
    const auto give_up = [&](std::string message) {
        ::close(fd);
        remove_quietly(part);
        return unavailable(std::move(message));
    };
    game::track::Sha256 digest;
    std::uint64_t count = 0;
    std::uint8_t piece[COPY_PIECE];
    while (true) {
        auto got = body.read(piece);
        if (!got) return give_up(fmt::format("{} was cut off: {}", label, got.error()));
        if (*got == 0) break;
        count += *got;
        if (count > KEPT_FILE_LIMIT) return give_up(fmt::format("{} is longer than 512 MiB", label));
        digest.update(std::span<const std::uint8_t>(piece, *got));
        std::size_t written = 0;
        while (written < *got) {
            const ssize_t w = ::write(fd, piece + written, *got - written);
            if (w < 0) {
                if (errno == EINTR) continue;
                return give_up(fmt::format("{} was cut off: {}", label, errno_text(errno)));
            }
            written += static_cast<std::size_t>(w);
        }
    }
    if (::close(fd) != 0) {
        remove_quietly(part);
        return unavailable(fmt::format("{} was cut off: {}", label, errno_text(errno)));
    }
    return std::pair{sha_hex(digest.finish()), count};
}

}  // namespace kept_file_detail

KeptFile kept_file(std::string_view rel, std::string_view address, std::string_view wanted_sha,
                   std::string_view label) {
    using namespace kept_file_detail;
    const std::filesystem::path kept = kept_path(std::filesystem::path(rel));
    const auto here = read_whole(kept);
    if (here && hex_of(*here) == wanted_sha) return KeptFile{KeptFile::Bytes{*here}};

    if (is_store_build()) {
        const std::filesystem::path shipped = std::filesystem::path("bundled") / rel;
        if (auto carried = read_whole(shipped)) {
            if (hex_of(*carried) == wanted_sha) {
                if (auto dropped = try_drop_stale_copy(kept); !dropped)
                    return unavailable(dropped.error().message);
                return KeptFile{KeptFile::Bytes{std::move(*carried)}};
            }
            common::log::info(KEPT_LOG, "{} is not the {} this game was built with", shipped.string(), label);
        }
    }
    if (here)
        common::log::info(KEPT_LOG, "{} is not the {} this game was built with, so it is fetched again",
                          kept.string(), label);
    std::error_code ignored;
    if (std::filesystem::exists(kept, ignored) && track_store::in_source_tree())
        return unavailable(
            fmt::format("{} is a file of this source tree, and a source build never replaces its "
                        "own files with the website's copy ({}). Build it here, or play it with "
                        "--host-map",
                        kept.string(), address));

    common::log::info(KEPT_LOG, "fetching {} from {}", label, address);
    const auto started = std::chrono::steady_clock::now();
    auto body = https::BodyStream::open(std::string(address), DOWNLOAD_SECS);
    if (!body) return unavailable(fmt::format("{} could not be downloaded: {}", label, body.error()));
    if (body->status() >= 400)
        return unavailable(fmt::format("the website answered {} for {}", body->status(), label));

    const std::filesystem::path folder = kept.parent_path();
    if (folder.empty()) return unavailable(fmt::format("{} has no folder", kept.string()));
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return unavailable(fmt::format("cannot make {}: {}", folder.string(), made.message()));

    std::filesystem::path part = kept;
    part += ".part";
    auto copied = copy_body(*body, part, label);
    if (auto* answer = std::get_if<KeptFile>(&copied)) return std::move(*answer);
    const auto [got_sha, count] = std::get<std::pair<std::string, std::uint64_t>>(copied);
    // The download's own hash decides before anything is put in place, so
    // another build never reaches the kept path.
    const auto wrong = [&](const std::string& sha) {
        return KeptFile{
            KeptFile::Wrong{fmt::format("{} from {} is not the {} this game was built with (sha256 {}, "
                                        "wanted {})",
                                        kept.string(), address, label, sha, wanted_sha)}};
    };
    if (got_sha != wanted_sha) {
        remove_quietly(part);
        return wrong(got_sha);
    }
    std::error_code moved;
    std::filesystem::rename(part, kept, moved);
    if (moved) return unavailable(fmt::format("cannot put {} in place: {}", kept.string(), moved.message()));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    common::log::info(KEPT_LOG, "fetched {} ({} MB) in {:.1f} s", label, count / 1'000'000, secs);

    auto back = read_whole(kept);
    if (!back) return unavailable(fmt::format("cannot read {}: {}", kept.string(), back.error()));
    if (const std::string sha = hex_of(*back); sha != wanted_sha) {
        remove_quietly(kept);
        return wrong(sha);
    }
    return KeptFile{KeptFile::Bytes{std::move(*back)}};
}

}  // namespace client::content::track_files
