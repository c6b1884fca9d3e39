#pragma once
// The one HTTPS layer of the client: every exchange with the website and the
// records service is a single request on a short-lived thread of its own,
// whose outcome comes back over a one-shot channel that the main thread
// polls once per update step. Nothing here blocks the caller, retries, keeps
// state between calls or logs.
//
//   Call c = send("GET", url, token, "", {}, 30);
//   if (auto outcome = c.poll()) { ... }        // each update step
//
// Certificates are always verified, redirects are never followed (a 3xx is
// an answer like any other), plain http is allowed only to this machine, and
// a reply body larger than MAX_BODY_BYTES is refused.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace client::https {

inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{32} << 20;

using Bytes = std::vector<std::uint8_t>;

// What came back for one request, whatever its status.
struct Answer {
    std::uint16_t status = 0;
    Bytes body;
    std::optional<double> retry_after;  // s, from the first Retry-After header

    // The text to show for an answer that is not a success: the `error` of
    // an error reply, else "the server answered {status}".
    std::string error() const;
    std::string_view text() const { return {reinterpret_cast<const char*>(body.data()), body.size()}; }
};

// An answer, or the sentence saying why none was had.
using Outcome = std::expected<Answer, std::string>;

// One call in flight. Dropping it abandons the outcome; the request still
// runs to its end on its own thread.
class Call {
public:
    struct Channel;

    explicit Call(std::shared_ptr<Channel> channel);
    Call(Call&&) noexcept;
    Call& operator=(Call&&) noexcept;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();

    // The outcome once it has arrived, else nothing; never waits. A call
    // delivers once: the owner empties its slot after an outcome.
    std::optional<Outcome> poll();
    // Whether an outcome waits to be taken by `poll`; never waits itself.
    bool arrived() const;

private:
    std::shared_ptr<Channel> channel_;
};

// Starts one request on a thread named "account-call". Every method other
// than "GET" carries `content_type` and `body`; a token goes as
// "Authorization: Bearer {token}". `timeout_secs` bounds the whole exchange.
Call send(std::string method, std::string url, std::optional<std::string> token, std::string content_type,
          Bytes body, std::uint64_t timeout_secs);

// The request made on the caller's thread, for `send` and the tests.
Outcome perform(const std::string& method, const std::string& url, const std::optional<std::string>& token,
                const std::string& content_type, const Bytes& body, std::uint64_t timeout_secs);

// A GET whose body is taken piece by piece as it arrives, for downloads that
// may be larger than MAX_BODY_BYTES; the layer's other rules hold (no
// redirects, plain http only to this machine, certificates verified).
// `timeout_secs` bounds the whole exchange, body included. At most about a
// megabyte waits in memory: the transfer pauses until the reader catches up.
// One thread uses it at a time.
class BodyStream {
public:
    struct Transfer;

    // The bounds of one stream, in seconds; 0 leaves a bound off. `stall`
    // ends a transfer that moved no byte for that long, however long the
    // whole of it takes.
    struct Times {
        std::uint64_t connect_secs = 0;
        std::uint64_t stall_secs = 0;
        std::uint64_t total_secs = 0;
    };

    // Sends the request and waits for the reply's head; nothing when no head
    // came (the sentence says why).
    static std::expected<BodyStream, std::string> open(const std::string& url, std::uint64_t timeout_secs);
    static std::expected<BodyStream, std::string> open(const std::string& url, const Times& times);

    BodyStream(BodyStream&&) noexcept;
    BodyStream& operator=(BodyStream&&) noexcept;
    ~BodyStream();

    std::uint16_t status() const;
    // Up to `out.size()` bytes of the body; 0 once it has ended whole; the
    // transfer's error when it broke off (a body shorter than its length,
    // a time-out).
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out);

private:
    explicit BodyStream(std::unique_ptr<Transfer> transfer);
    std::unique_ptr<Transfer> transfer_;
};

// Percent-encoding for form bodies and query values (common/text.hpp).
using common::form_encode;

// Whether the address is plain http to a host that is not this machine.
bool plain_http_away(std::string_view url);

// Tests that serve https from their own authority point the layer at its
// certificate; the system's store serves every other run. Each request
// takes the file set when it starts. Checking stays on either way.
void set_test_ca_file(std::optional<std::string> path);

Bytes bytes_of(std::string_view text);

}  // namespace client::https
