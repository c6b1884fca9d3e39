#pragma once
// The knockout of one cup in one cup room. The room's drivers at the cup's
// start are seeded from the qualifying and dealt into divisions of 64; each
// round is one race, and after each race the slowest of every division go
// out, a few at a time, until each division has its winner. The winner of
// division 1 is the cup's champion.
//
// Names are the only identity: a driver who leaves stays in the knockout.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/rooms/qualifying.hpp"
#include "server/rooms/race.hpp"
#include "server/rooms/slot_info.hpp"

namespace server::rooms {

inline constexpr std::size_t division_size = 64;
inline constexpr std::size_t cup_slots = 5;

// How many races each of the cup's five slots holds, from the tracks the
// circuit plays in them.
using RacesPerSlot = std::array<std::uint32_t, cup_slots>;

// The races of the five slots from `cup_start_s` on, as the circuit of
// `slot` lays them out.
RacesPerSlot cup_races_per_slot(std::uint64_t cup_start_s, const SlotInfo& slot);

struct Knockout {
    std::vector<std::string> seeds;                   // seed 1 first
    std::vector<std::vector<std::string>> divisions;  // seeds cut into groups of 64
    std::vector<std::vector<std::uint32_t>> plans;    // per division: how many go out in each round
    std::vector<std::uint32_t> outs;                  // division 1's plan, or zeros; its length is the rounds
    std::array<std::uint32_t, cup_slots> first_rounds{};  // the first round raced in each of the cup's slots
    std::vector<Race> races;                              // one per round, created at its grid
    std::vector<std::optional<std::string>> winners;      // per division, once decided
    std::optional<std::string> champion;
    std::map<std::string, std::uint32_t, std::less<>>
        knocked_out;           // name → the round (from 1) they went out after
    std::uint32_t judged = 0;  // races judged so far

    // The knockout of the cup starting at `cup_start_s` among `entrants`
    // (player order), seeded from their qualifying bests. Logs its plan and,
    // when it is decided from the start, its champion.
    static Knockout start(std::span<const std::string> entrants, const QualifyingBest& best,
                          std::uint64_t cup_start_s, const RacesPerSlot& races_per_slot);

    // The seeds not knocked out, in seed order.
    std::vector<std::string> still_in() const;
    // The number of rounds.
    std::uint32_t rounds() const { return static_cast<std::uint32_t>(outs.size()); }
    // Names the champion once every division is decided.
    void crown();
    // Creates the race of race `race` of the cup's slot `cup_slot` (0 to 4)
    // when it is exactly the next round and nobody is crowned yet.
    void open_round(const SlotInfo& slot, std::uint32_t cup_slot, std::uint32_t race);
    // Judges, in order, every race whose results are over; the number judged.
    std::uint32_t judge(std::uint64_t now_ms);
    // The seed position of a name, from 0; none when unseeded.
    std::optional<std::size_t> seed_of(std::string_view name) const;
};

}  // namespace server::rooms
