#pragma once
// The official link: what makes a room server official. Made once at
// start-up from the three official options and shared read-only, by
// reference counting, with the session and the worker threads that talk to
// the records service.
//
// The calls over the link (tickets, boards, ranked calls, circuit draws) are
// made through `RecordsRequest`, the one function that performs an HTTP
// exchange. This build has no HTTP client behind it yet: a server given the
// three options refuses to start (see server::run).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "server/config/server_config.hpp"

namespace server::official {

// The secret must be at least this long, in bytes.
inline constexpr std::size_t MIN_SECRET_BYTES = 32;

// One reply of the records service: any status, with its body.
struct RecordsReply {
    int status = 0;
    std::string body;
};

// Performs one HTTP exchange: method ("GET", "POST"), the whole URL, the
// body to send (sent as JSON) or none, and the bearer credential or none.
// Redirects are never followed. A failure is a call that got no reply.
using RecordsRequest = std::function<common::Result<RecordsReply>(
    std::string_view method, std::string_view url, std::optional<std::string_view> body,
    std::optional<std::string_view> bearer)>;

struct Official {
    std::string redeem_url;  // base_url + "/api/game/ticket/redeem"
    std::string base_url;    // the records URL without trailing slashes
    std::string secret;      // never logged
    std::vector<std::string> public_addrs;
    RecordsRequest request;  // empty until an HTTP client is built in

    // The link the configuration asks for, or none for a neutral server.
    // Writes the official or the neutral line; every bad option stops the
    // program with its sentence.
    static std::optional<std::shared_ptr<const Official>> load(const ServerConfig& config);
};

// The public-address option split at commas, pieces trimmed, empty ones
// dropped.
std::vector<std::string> split_public_addrs(std::string_view text);

}  // namespace server::official
