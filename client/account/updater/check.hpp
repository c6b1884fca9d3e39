#pragma once
// The update check: one GET of the website's manifest, judged against this
// build. Runs on the "update-check" thread; the verdict is one message.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "client/account/updater/msg.hpp"
#include "client/https/https.hpp"

namespace client::account::updater::desktop {

// A manifest body longer than this is refused.
inline constexpr std::size_t MANIFEST_LIMIT = std::size_t{10} << 20;
inline constexpr std::uint64_t CHECK_TIMEOUT_SECS = 5;

// Why a request came to nothing: an answer's error status, or else the
// transport's own description of its failure.
struct HttpError {
    std::uint16_t status = 0;  // 0: no answer came
    std::string transport = {};
};

// "the website answered {}" for an error status, the transport's
// description otherwise.
std::string http_error(const HttpError& error);

// A GET whose answer has a status below 400, or the `http_error` text.
std::expected<https::BodyStream, std::string> get(const std::string& url,
                                                  const https::BodyStream::Times& times);

// The whole check: `Checked` with the manifest when it is offered to this
// build, `Checked` with nothing when not, `Failed` with the reason.
Msg check(const std::string& address, std::string_view build_id, std::uint64_t build_time);

}  // namespace client::account::updater::desktop
