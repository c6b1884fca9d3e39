#pragma once
// The judge of a scenario: every assertion in order over the recorded facts
// and the player's run on screen (if any), one verdict line each and a
// result line. It changes nothing.

#include <optional>
#include <string>
#include <vector>

#include "client/scenario/catalogue.hpp"
#include "client/scenario/runner.hpp"
#include "game/race/run_state.hpp"

namespace client::scenario {

struct Judged {
    std::vector<std::string> lines;      // "[ASSERT:PASS] ...", ..., "[RESULT] PASS"
    std::optional<std::string> failure;  // the first failed assertion's message; none when passed
};

// Judges without printing.
Judged judge(const std::vector<Assertion>& assertions, const ScenarioFacts& facts,
             const game::race::RunState* run);

// Judges, prints the lines to standard output and gives the failure message.
std::optional<std::string> check(const std::vector<Assertion>& assertions, const ScenarioFacts& facts,
                                 const game::race::RunState* run);

// A race time as the verdicts write it; "none" when absent.
std::string shown(const std::optional<game::race::RaceTime>& time);

}  // namespace client::scenario
