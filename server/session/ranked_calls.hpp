#pragma once
// The ranked calls of an official server: each call the ranked step asks
// for is made on a detached thread named "ranked-call", by the caller the
// official link provides; the caller sends at most one answer back over the
// ranked-answer channel, which the room step drains without waiting. A
// neutral server makes no call.

#include <functional>

#include "server/rooms/ranked_calls.hpp"
#include "server/session/channel.hpp"

namespace server::session {

// Makes one call to the records service and sends its answer, if any. Runs
// on a "ranked-call" thread of its own; the loop never waits for it.
using RankedCaller = std::function<void(rooms::RankedCall call, Sender<rooms::RankedAnswer> answers)>;

// Both ends of the unbounded channel on which ranked-call threads answer.
struct RankedAnswers {
    Sender<rooms::RankedAnswer> tx;
    Receiver<rooms::RankedAnswer> rx;

    RankedAnswers() : RankedAnswers(channel<rooms::RankedAnswer>()) {}

private:
    explicit RankedAnswers(std::pair<Sender<rooms::RankedAnswer>, Receiver<rooms::RankedAnswer>> ends)
        : tx(std::move(ends.first)), rx(std::move(ends.second)) {}
};

}  // namespace server::session
