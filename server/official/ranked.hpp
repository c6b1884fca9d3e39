#pragma once
// What a ranked-call thread sends back to the server loop: the ratings the
// records service holds for drivers entering the ranked queue, or the rating
// changes of a finished match. A start call, and a call that failed, send
// nothing. The calls themselves are made over the official link.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace server::official {

// One driver's rating as the records service keeps it.
struct RatedDriver {
    std::string name;
    double mu = 0;     // the rating's mean
    double sigma = 0;  // the rating's deviation
    std::string division;
    std::int64_t display = 0;  // the rating as drivers see it

    bool operator==(const RatedDriver&) const = default;
};

struct RatingChange {
    std::string name;
    RatedDriver before;
    RatedDriver after;

    bool operator==(const RatingChange&) const = default;
};

struct RankedAnswer {
    struct Ratings {
        std::vector<RatedDriver> ratings;  // in the service's order
        bool operator==(const Ratings&) const = default;
    };
    struct Result {
        std::string match_key;
        std::vector<RatingChange> changes;  // in the service's order
        bool operator==(const Result&) const = default;
    };

    std::variant<Ratings, Result> value;

    bool operator==(const RankedAnswer&) const = default;
};

}  // namespace server::official
