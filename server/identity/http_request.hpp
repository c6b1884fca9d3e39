#pragma once
// The HTTP client behind the official link: one libcurl handle per call,
// made and dropped with it, so that no connection outlives its call.
//
// A call speaks http or https only, follows no redirect (a 3xx is a reply
// like any other), gives up after its overall time-out, and reads at most
// MAX_BODY_BYTES of a reply's body; a longer body, or one cut short after the
// status arrived, is a reply whose body could not be read.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/official/official.hpp"

namespace server::identity {

// Connecting, sending and reading the whole reply.
inline constexpr std::chrono::milliseconds CALL_TIMEOUT{10'000};
inline constexpr std::size_t MAX_BODY_BYTES = 1 << 20;

// The request function every official link makes its calls with. Tests may
// give a shorter time-out.
official::RecordsRequest http_request(std::chrono::milliseconds timeout = CALL_TIMEOUT);

}  // namespace server::identity
