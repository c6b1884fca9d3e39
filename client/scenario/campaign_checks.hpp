#pragma once
// The campaign scenarios' own verdicts: the ghost's name tag, the ghosts the
// player's runs raced, the first track fetched (again) and the whole
// campaign flow from the first finish back to the menu. Each reads the
// runner's facts only and gives (passed, message).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/account/replies.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "game/race/race_time.hpp"

namespace client::scenario {

struct ScenarioFacts;

// The ghost that raced beside one of the player's runs.
struct RaceGhost {
    std::string kind;  // "own", "kept" or "shipped"
    std::optional<std::string> name;
    std::optional<game::race::RaceTime> time;
    bool operator==(const RaceGhost&) const = default;
};

// One of the player's runs: how far the car and its ghost went, and the
// latest ghost seen beside it.
struct RunGhost {
    std::uint32_t run = 0;
    float car_metres = 0.0f;
    float ghost_metres = 0.0f;
    std::optional<RaceGhost> ghost;
};

// The runs and where the car and the ghost were on the last tick recorded.
struct RunGhostFacts {
    std::vector<RunGhost> runs;
    std::optional<glm::dvec3> car_at;
    std::optional<glm::dvec3> ghost_at;
};

// What a tick shows of the ghost: who it is and where its car is.
struct GhostSeen {
    RaceGhost ghost;
    glm::dvec3 position{0.0};
};

// One simulation tick of run `run`, the car at `car`, with the ghost beside
// it when there is one.
void record_run_ghost(RunGhostFacts& facts, std::uint32_t run, glm::dvec3 car,
                      const std::optional<GhostSeen>& ghost);

// The track a check is about: its folder ("campaign/0001") and its title.
struct CampaignTrack {
    std::string folder;
    std::string name;
};

using Verdict = std::pair<bool, std::string>;

Verdict ghost_named(const client::session::frame::GhostTagFacts& tags, std::string_view wanted);
Verdict ghosts_raced(const ScenarioFacts& facts, const std::vector<GhostWanted>& wanted);
Verdict refetches_track(const ScenarioFacts& facts, const CampaignTrack& first);
Verdict fetches_track(const ScenarioFacts& facts, const CampaignTrack& first);
Verdict campaign_flow(const ScenarioFacts& facts, const CampaignTrack& first, const CampaignTrack& next);

// The folder records name a campaign track by ("campaign/0001" for "0001");
// an id the campaign does not list is kept as it is.
std::string campaign_folder(std::string_view id);

// The campaign's first track and the one after it in its cup; the program
// stops when the first has none after it.
std::pair<CampaignTrack, CampaignTrack> first_two_tracks();

}  // namespace client::scenario
