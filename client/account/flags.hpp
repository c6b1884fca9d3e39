#pragma once
// Two small records the account keeps from what the services tell it: the
// country flag each driver flies, and the players' opinions of the tracks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/race/tier_votes.hpp"
#include "game/wire/likes/vote.hpp"

namespace client::account {

// The two-letter codes of the countries a driver may fly, in the order of
// their English names.
extern const std::array<std::string_view, 143> COUNTRY_CODES;

// The flag each driver flies, as the services and the room tell it. Every
// board, record and room message teaches it, so it keeps at most
// MOST_DRIVERS names: learning one more lets go of the one learnt longest
// ago, never the signed-in driver's own (`keep`). A name longer than any
// service gives (MOST_NAME_BYTES) is not learnt at all.
class DriverFlags {
public:
    static constexpr std::size_t MOST_DRIVERS = 1024;
    static constexpr std::size_t MOST_NAME_BYTES = 1024;

    // Records the flag when, trimmed and in upper case, it is a country's
    // code; anything else makes the driver flagless.
    void learn(std::string_view driver, std::string_view flag);
    // The driver's code, or the empty text.
    std::string of(std::string_view driver) const;
    // The signed-in driver, whose flag no other driver's learning lets go.
    void keep(std::string_view driver) { kept_ = driver; }
    std::size_t size() const { return codes_.size(); }

private:
    struct Entry {
        std::string code;
        std::list<std::string>::iterator learnt;  // its place in `learnt_`
    };
    void forget(std::unordered_map<std::string, Entry>::iterator entry);

    std::unordered_map<std::string, Entry> codes_;
    std::list<std::string> learnt_;  // the names, learnt longest ago first
    std::string kept_;
};

struct Likes {
    std::uint32_t up = 0;
    std::uint32_t down = 0;
    bool operator==(const Likes&) const = default;
};

using TierVotes = game::race::tier_votes::TierVotes;

struct Ratings {
    std::map<std::string, Likes, std::less<>> likes;
    std::optional<std::map<std::string, game::wire::likes::Vote, std::less<>>> mine;
    std::map<std::string, TierVotes, std::less<>> tier_counts;
    std::map<std::string, std::size_t, std::less<>> my_tiers;

    // The track's difficulty by the players' votes once ten exist (the lower
    // median), else `fallback`.
    std::size_t tier(std::string_view track, std::size_t fallback) const;
    std::optional<std::size_t> my_tier(std::string_view track) const;
};

}  // namespace client::account
