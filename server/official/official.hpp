#pragma once
// The official link: what makes a room server official. Made once at
// start-up from the three official options and shared read-only, by
// reference counting, with the session and the worker threads that talk to
// the records service.
//
// The calls over the link (tickets, boards, ranked calls, circuit draws) are
// made through `RecordsRequest`, the one function that performs an HTTP
// exchange: libcurl behind a loaded link (server/identity/http_request.hpp),
// a table or a stand-in in tests.
//
// The secret and the tickets travel in clear text over http://, so a plain
// address must lead to this machine or a private network; https:// may lead
// anywhere. The secret is never logged.

#include <cstdint>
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
// The most a secret file may hold.
inline constexpr std::uint64_t MAX_SECRET_FILE_BYTES = 64 << 10;

// One reply of the records service: any status, with its body.
struct RecordsReply {
    int status = 0;
    std::string body;
    // Why the body could not be read (cut short, too long), when it could not.
    std::optional<std::string> unreadable;
};

// Performs one HTTP exchange: method ("GET", "POST"), the whole URL, the
// body to send (sent as JSON) or none, and the bearer credential or none.
// Redirects are never followed. A failure is a call that got no reply.
using RecordsRequest = std::function<common::Result<RecordsReply>(
    std::string_view method, std::string_view url, std::optional<std::string_view> body,
    std::optional<std::string_view> bearer)>;

// What one call over the link came to: a reply, or the failure of a call
// that got none.
using RecordsOutcome = common::Result<RecordsReply>;

// Bodies quoted in error sentences are cut to this many characters.
inline constexpr std::size_t QUOTED_BODY_CHARS = 200;

struct Official {
    std::string redeem_url;  // base_url + "/api/game/ticket/redeem"
    std::string base_url;    // the records URL without trailing slashes
    std::string secret;      // never logged
    std::vector<std::string> public_addrs;
    RecordsRequest request;

    // The link the configuration asks for, or none for a neutral server.
    // Writes the official or the neutral line; every bad option stops the
    // program with its sentence.
    static std::optional<std::shared_ptr<const Official>> load(const ServerConfig& config);

    // The body of a successful reply, or the error sentence that names the
    // call (`call`, e.g. "the circuit of a day"): a call that got no reply,
    // a status of 400 or more (its body quoted, escaped and cut short), or a
    // body that is not UTF-8 text.
    static common::Result<std::string> answer(const RecordsOutcome& outcome, std::string_view call);

    // Makes one call through `request`; a link without a request function
    // fails as a call that got no reply.
    RecordsOutcome call(std::string_view method, std::string_view url, std::optional<std::string_view> body,
                        std::optional<std::string_view> bearer) const;
};

// A body as error sentences quote it: in double quotes, escaped, cut to
// QUOTED_BODY_CHARS characters.
std::string quoted_body(std::string_view body);

// The public-address option split at commas, pieces trimmed, empty ones
// dropped.
std::vector<std::string> split_public_addrs(std::string_view text);

// The host of a URL ("http://user@[::1]:9/x" → "::1"), or empty.
std::string url_host(std::string_view url);

// Whether every address the host resolves to is on this machine or a
// private network (loopback, 10/8, 172.16/12, 192.168/16, 169.254/16, and
// IPv6 loopback, unique-local and link-local); false when it resolves to
// nothing.
bool resolves_only_locally(const std::string& host);

}  // namespace server::official
