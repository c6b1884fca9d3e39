#pragma once
// The ranked calls of an official server: the ratings of drivers entering
// the queue, the start of a match and its result. Each runs on a
// "ranked-call" thread of its own (see session/room_step.cpp) and sends at
// most one answer back; a failure is logged and answers nothing.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "server/official/official.hpp"
#include "server/rooms/ranked_calls.hpp"
#include "server/session/ranked_calls.hpp"

namespace server::identity {

// The request bodies, compact, keys in alphabetical order.
std::string start_body(const rooms::RankedCall::Start& start);
std::string result_body(const rooms::RankedCall::Result& result);

// The replies: {"ratings": [RatedDriver]} and {"changes": [RatingChange]}.
common::Result<std::vector<rooms::RatedDriver>> ratings_from_json(std::string_view text);
common::Result<std::vector<rooms::RatingChange>> changes_from_json(std::string_view text);

// Makes one call over the link and gives its answer, if any; logs every failure.
std::optional<rooms::RankedAnswer> make_ranked_call(const official::Official& link,
                                                    const rooms::RankedCall& call);

// The caller the session starts its ranked-call threads with.
session::RankedCaller ranked_caller(std::shared_ptr<const official::Official> link);

}  // namespace server::identity
