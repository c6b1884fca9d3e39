#include "client/account/updater/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "client/account/updater/check.hpp"
#include "client/account/updater/relaunch.hpp"
#include "client/account/updater/swap.hpp"
#include "client/content/track_files.hpp"
#include "game/track/sha256.hpp"

namespace client::account::updater::desktop {

namespace download_detail {

namespace fs = std::filesystem;

std::string system_error(int code) {
    return std::system_category().message(code);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::expected<void, std::string> write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return std::unexpected(fmt::format("writing the download: {}", system_error(errno)));
        done += static_cast<std::size_t>(put);
    }
    return {};
}

}  // namespace download_detail

std::string archive_address(std::string_view site_base) {
    return fmt::format("{}/downloads/velarkin-{}.zip", site_base, "linux");
}

std::expected<void, std::string> download_and_install(const std::string& site_base, const Manifest& offer,
                                                      const MsgSender& sender,
                                                      const std::filesystem::path& root,
                                                      const UnpackLimits& limits) {
    using namespace download_detail;
    const fs::path scratch = root / SCRATCH_FOLDER;
    const fs::path archive = scratch / "payload.zip";
    const fs::path unpacked = scratch / "unpacked";
    const fs::path tree = unpacked / BUILD_FOLDER;

    std::error_code error;
    if (fs::symlink_status(scratch, error).type() != fs::file_type::not_found) {
        fs::remove_all(scratch, error);
        if (error) return std::unexpected(fmt::format("clearing {}: {}", scratch.string(), error.message()));
    }
    fs::create_directories(scratch, error);
    if (error) return std::unexpected(fmt::format("making {}: {}", scratch.string(), error.message()));

    auto body = get(archive_address(site_base),
                    {.connect_secs = DOWNLOAD_CONNECT_SECS, .stall_secs = DOWNLOAD_STALL_SECS});
    if (!body) return std::unexpected(body.error());

    Fd out{::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        return std::unexpected(fmt::format("making {}: {}", archive.string(), system_error(errno)));

    const auto buffer = std::make_unique<std::uint8_t[]>(DOWNLOAD_PIECE);
    game::track::Sha256 digest;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    for (;;) {
        auto got = body->read(std::span(buffer.get(), DOWNLOAD_PIECE));
        if (!got) return std::unexpected(fmt::format("downloading: {}", got.error()));
        if (*got == 0) break;
        // A body longer than the manifest says is not the build offered:
        // it is not read on, lest a hostile site fill the disk.
        if (*got > offer.bytes - received)
            return std::unexpected(
                fmt::format("the download is more than the {} bytes the manifest says", offer.bytes));
        digest.update(std::span(buffer.get(), *got));
        if (auto put = write_all(out.fd, buffer.get(), *got); !put) return std::unexpected(put.error());
        received += *got;
        if (received - reported >= PROGRESS_EVERY) {
            const float share = static_cast<float>(received) / static_cast<float>(offer.bytes);
            (void)sender.send(msg::Progress{std::min(share, 1.0f)});
            reported = received;
        }
    }
    if (::close(std::exchange(out.fd, -1)) != 0)
        return std::unexpected(fmt::format("writing the download: {}", system_error(errno)));

    if (received != offer.bytes)
        return std::unexpected(
            fmt::format("the download is {} bytes and the manifest says {}", received, offer.bytes));
    const std::string hashed = content::sha_hex(digest.finish());
    if (hashed != offer.sha256)
        return std::unexpected(
            fmt::format("the download hashes to {} and the manifest says {}", hashed, offer.sha256));
    (void)sender.send(msg::Downloaded{});

    if (auto opened = unpack(archive, unpacked, limits); !opened) return std::unexpected(opened.error());
    if (fs::symlink_status(tree, error).type() != fs::file_type::directory)
        return std::unexpected(fmt::format("the download has no `{}` folder in it", BUILD_FOLDER));

    swap_into_place(root, tree);
    fs::remove_all(scratch, error);  // the next start clears what stays
    return {};
}

}  // namespace client::account::updater::desktop
