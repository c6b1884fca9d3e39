#include "server/official/official.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace server::official {
namespace {

constexpr std::string_view LOG_TARGET = "server";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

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
        common::log::info(LOG_TARGET,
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
    if (!url.starts_with("http://")) {
        common::panic(fmt::format(
            "--records-url {} must be a plain http:// address of the records service on this machine or a "
            "private network",
            url));
    }

    const std::filesystem::path& secret_path = *config.secret_file;
    std::ifstream file(secret_path, std::ios::binary);
    std::ostringstream content;
    if (file) content << file.rdbuf();
    if (!file || file.bad()) {
        common::panic(
            fmt::format("cannot read the server secret {}: {}", secret_path.string(), std::strerror(errno)));
    }
    const std::string secret(trim(content.str()));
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
    common::log::info(LOG_TARGET,
                      "official server: drivers are named by their sign-in tickets for {}, redeemed at {}",
                      fmt::join(link->public_addrs, ", "), url);
    return std::shared_ptr<const Official>(std::move(link));
}

}  // namespace server::official
