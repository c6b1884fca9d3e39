#pragma once
// One install attempt, on the "update-install" thread: the release archive
// is fetched into the scratch folder `.velarkin-update` in the install
// root, trusted only when its size and then its SHA-256 are the manifest's,
// unpacked there and swapped into the install. The caller starts the new
// build afterwards (see `relaunch`), once the game has written what it
// holds.
//
// The body streams through one 256 KiB buffer into the archive file and
// the digest at once; `Progress` goes out at most once per 1,000,000 bytes
// and `Downloaded` once both checks pass. A failure is one sentence; what
// the attempt wrote stays until the next attempt or start clears it.

#include <expected>
#include <filesystem>
#include <string>

#include "client/account/updater/manifest.hpp"
#include "client/account/updater/msg.hpp"
#include "client/account/updater/unpack.hpp"

namespace client::account::updater::desktop {

inline constexpr std::uint64_t DOWNLOAD_CONNECT_SECS = 15;
inline constexpr std::uint64_t DOWNLOAD_STALL_SECS = 60;
inline constexpr std::size_t DOWNLOAD_PIECE = 262'144;
inline constexpr std::uint64_t PROGRESS_EVERY = 1'000'000;

// The archive's address under the website's base.
std::string archive_address(std::string_view site_base);

std::expected<void, std::string> download_and_install(const std::string& site_base, const Manifest& offer,
                                                      const MsgSender& sender,
                                                      const std::filesystem::path& root,
                                                      const UnpackLimits& limits = {});

}  // namespace client::account::updater::desktop
