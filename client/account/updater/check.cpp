#include "client/account/updater/check.hpp"

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace client::account::updater::desktop {

std::string http_error(const HttpError& error) {
    if (error.status >= 400) return fmt::format("the website answered {}", error.status);
    return error.transport;
}

std::expected<https::BodyStream, std::string> get(const std::string& url,
                                                  const https::BodyStream::Times& times) {
    auto stream = https::BodyStream::open(url, times);
    if (!stream) return std::unexpected(http_error({.transport = stream.error()}));
    if (stream->status() >= 400) return std::unexpected(http_error({.status = stream->status()}));
    return stream;
}

Msg check(const std::string& address, std::string_view build_id, std::uint64_t build_time) {
    auto stream = get(address, {.connect_secs = CHECK_TIMEOUT_SECS, .total_secs = CHECK_TIMEOUT_SECS});
    if (!stream) return msg::Failed{stream.error()};

    std::string text;
    char piece[16384];
    for (;;) {
        auto got = stream->read(std::span(reinterpret_cast<std::uint8_t*>(piece), sizeof piece));
        if (!got) return msg::Failed{fmt::format("reading the manifest: {}", got.error())};
        if (*got == 0) break;
        if (text.size() + *got > MANIFEST_LIMIT)
            return msg::Failed{
                fmt::format("reading the manifest: it is longer than {} bytes", MANIFEST_LIMIT)};
        text.append(piece, *got);
    }
    if (!common::is_utf8(text)) return msg::Failed{std::string("reading the manifest: it is not UTF-8 text")};

    auto manifest = parse_manifest(text);
    if (!manifest) return msg::Failed{manifest.error()};
    if (!offered(*manifest, build_id, build_time)) return msg::Checked{};
    return msg::Checked{std::move(*manifest)};
}

}  // namespace client::account::updater::desktop
