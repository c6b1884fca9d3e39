#include "server/official/official.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "server/identity/http_request.hpp"
#include "server/session/guards.hpp"

namespace server::official {
namespace {

constexpr std::string_view SERVER_LOG_TARGET = "server";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

bool local_ipv4(std::uint32_t a) {
    const auto byte = [&](int i) { return (a >> (24 - 8 * i)) & 0xFF; };
    return byte(0) == 127 || byte(0) == 10 || (byte(0) == 172 && (byte(1) & 0xF0) == 16) ||
           (byte(0) == 192 && byte(1) == 168) || (byte(0) == 169 && byte(1) == 254);
}

bool local_address(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        return local_ipv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    }
    if (address->sa_family != AF_INET6) return false;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a)) return true;
    if ((a.s6_addr[0] & 0xFE) == 0xFC) return true;  // unique local, fc00::/7
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
        const std::uint32_t v4 = (std::uint32_t(a.s6_addr[12]) << 24) | (std::uint32_t(a.s6_addr[13]) << 16) |
                                 (std::uint32_t(a.s6_addr[14]) << 8) | std::uint32_t(a.s6_addr[15]);
        return local_ipv4(v4);
    }
    return false;
}

// The secret file readable by others than its owner deserves a word: the
// secret lets anyone speak for this server to the records service.
void warn_if_others_read(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
    common::log::warn(SERVER_LOG_TARGET,
                      "the server secret {} can be read by other users of this machine: make it readable by "
                      "its owner alone (chmod 600)",
                      path.string());
}

}  // namespace

std::string url_host(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        return std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, std::min(rest.find(':'), rest.size())));
}

bool resolves_only_locally(const std::string& host) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool local = true;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) local = local && local_address(a->ai_addr);
    ::freeaddrinfo(found);
    return local;
}

std::vector<std::string> split_public_addrs(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = trim(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

std::optional<std::shared_ptr<const Official>> Official::load(const ServerConfig& config) {
    const int given = int(config.records_url.has_value()) + int(config.secret_file.has_value()) +
                      int(config.public_addr.has_value());
    if (given == 0) {
        common::log::info(SERVER_LOG_TARGET,
                          "not an official server: drivers' names are taken on trust, and the circuit is the "
                          "neutral draw");
        return std::nullopt;
    }
    if (given != 3) {
        common::panic(
            "--records-url, --secret-file and --public-addr make a server official together: give all three "
            "or none");
    }

    const std::string& url = *config.records_url;
    // The secret and the tickets go over a plain address in clear text: it
    // must stay on this machine or a private network. A secure address may
    // lead anywhere.
    const bool secure = url.starts_with("https://");
    if (!secure && !(url.starts_with("http://") && resolves_only_locally(url_host(url)))) {
        common::panic(fmt::format(
            "--records-url {} must be a plain http:// address of the records service on this machine or a "
            "private network",
            url));
    }

    const std::filesystem::path& secret_path = *config.secret_file;
    const auto unreadable = [&](std::string_view reason) {
        common::panic(fmt::format("cannot read the server secret {}: {}", secret_path.string(), reason));
    };
    // Read as every file an operator names is: a folder, a pipe or a device
    // is refused at once, and no secret is longer than a few lines.
    const auto content = common::read_whole_text(secret_path, MAX_SECRET_FILE_BYTES);
    if (!content) unreadable(content.error().message);
    if (!common::is_utf8(*content)) unreadable("it is not UTF-8 text");
    warn_if_others_read(secret_path);
    const std::string secret(trim(*content));
    if (secret.size() < MIN_SECRET_BYTES) {
        common::panic(fmt::format("the server secret in {} is {} characters, and must be at least {}",
                                  secret_path.string(), secret.size(), MIN_SECRET_BYTES));
    }

    std::vector<std::string> addrs = split_public_addrs(*config.public_addr);
    if (addrs.empty()) {
        common::panic(
            "--public-addr names no address: give every host:port players dial this server by, separated by "
            "commas");
    }

    auto link = std::make_shared<Official>();
    link->base_url = url;
    while (link->base_url.ends_with('/')) link->base_url.pop_back();
    link->redeem_url = link->base_url + "/api/game/ticket/redeem";
    link->secret = secret;
    link->public_addrs = std::move(addrs);
    link->request = identity::http_request();
    common::log::info(SERVER_LOG_TARGET,
                      "official server: drivers are named by their sign-in tickets for {}, redeemed at {}",
                      fmt::join(link->public_addrs, ", "), url);
    return std::shared_ptr<const Official>(std::move(link));
}

common::Result<std::string> Official::answer(const RecordsOutcome& outcome, std::string_view call) {
    if (!outcome) {
        return common::fail(fmt::format("the records service did not answer {}: {}", call,
                                        session::outside_text(outcome.error().message, QUOTED_BODY_CHARS)));
    }
    const RecordsReply& reply = *outcome;
    const bool text = !reply.unreadable && common::is_utf8(reply.body);
    if (reply.status >= 400) {
        return common::fail(fmt::format("the records service answered {} to {}: {}", reply.status, call,
                                        text ? session::outside_text(reply.body, QUOTED_BODY_CHARS) : ""));
    }
    if (reply.unreadable) {
        return common::fail(fmt::format("the records service's answer to {} could not be read: {}", call,
                                        session::outside_text(*reply.unreadable, QUOTED_BODY_CHARS)));
    }
    if (!text) {
        return common::fail(
            fmt::format("the records service's answer to {} could not be read: it is not UTF-8 text", call));
    }
    return reply.body;
}

RecordsOutcome Official::call(std::string_view method, std::string_view url,
                              std::optional<std::string_view> body,
                              std::optional<std::string_view> bearer) const {
    if (!request) return common::fail("this build has no HTTP client to call it with");
    return request(method, url, body, bearer);
}

std::string quoted_body(std::string_view body) {
    // Cut at a character boundary, then quoted with every special character escaped.
    std::size_t chars = 0;
    std::size_t end = 0;
    while (end < body.size() && chars < QUOTED_BODY_CHARS) {
        end += std::max<std::size_t>(1, common::utf8_sequence_length(body.substr(end)));
        ++chars;
    }
    std::string quoted = common::debug_quoted(body.substr(0, std::min(end, body.size())));
    if (end < body.size()) quoted += "…";
    return quoted;
}

}  // namespace server::official
