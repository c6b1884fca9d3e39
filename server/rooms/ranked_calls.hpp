#pragma once
// What the ranked rooms ask of the records service and what it answers. The
// ranked step returns the calls; on an official server each is made on a
// thread of its own, whose answer comes back to the server loop over a
// channel and is taken in at the next room step. A neutral server drops the
// calls unmade.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace server::rooms {

struct RankedCall {
    // The ratings of drivers new to the queue.
    struct Ratings {
        std::vector<std::string> names;
        bool operator==(const Ratings&) const = default;
    };
    // A match began.
    struct Start {
        std::string match_key;
        std::vector<std::string> drivers;
        bool operator==(const Start&) const = default;
    };
    // A match is over: each driver with their rank (0 best, ties shared), in
    // the match's driver order.
    struct Result {
        std::string match_key;
        std::vector<std::pair<std::string, std::uint32_t>> ranks;
        bool operator==(const Result&) const = default;
    };

    std::variant<Ratings, Start, Result> call;

    bool operator==(const RankedCall&) const = default;
};

// One driver's rating as the records service gives it.
struct RatedDriver {
    std::string name;
    double mu = 0.0;
    double sigma = 0.0;
    std::string division;      // the name of the division the rating falls in
    std::int64_t display = 0;  // the rating as drivers are shown it

    bool operator==(const RatedDriver&) const = default;
};

// A driver's rating before and after a match.
struct RatingChange {
    std::string name;
    RatedDriver before;
    RatedDriver after;

    bool operator==(const RatingChange&) const = default;
};

struct RankedAnswer {
    // A ratings call answered: the drivers the service rated, in its order.
    struct Ratings {
        std::vector<RatedDriver> drivers;
        bool operator==(const Ratings&) const = default;
    };
    // A result call answered: the match's key and the changes, in the
    // service's order.
    struct Result {
        std::string match_key;
        std::vector<RatingChange> changes;
        bool operator==(const Result&) const = default;
    };

    std::variant<Ratings, Result> answer;

    bool operator==(const RankedAnswer&) const = default;
};

}  // namespace server::rooms
