#pragma once
// What a running scenario learns from the HUD each update step: whether the
// circuit of the day keeps clear of the track's name and the medal table
// while driving online, which effects lines showed, the last finish line
// and every change of the award. The checks read them afterwards.
//
//   note_hud(facts.hud, shown_now, online, screen, now, day_titles);

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "client/hud/hud.hpp"

namespace client::scenario {

// The circuit line as the last layout check saw it, beside the session's
// track title and the titles of the day's circuit.
struct CircuitSeen {
    std::string circuit;
    std::string track_title;
    std::vector<std::string> day_titles;
};

struct AwardSeen {
    std::string award;
    float at = 0.0f;  // s of the client's running time
    std::string line;
};

struct HudFacts {
    std::uint32_t circuit_frames = 0;  // consecutive steps with the circuit shown online
    std::uint32_t circuit_checks = 0;
    std::vector<std::string> hud_layout_faults;
    std::optional<CircuitSeen> circuit_seen;
    // The effect notices shown: the effects line (titles) and its detail
    // (explanations), as pairs in order.
    std::set<std::pair<std::string, std::string>> notices;
    std::string finish_line;
    std::vector<AwardSeen> award_log;
};

// The lines the facts read, as the HUD shows them this step; a line that
// shows nothing is empty.
struct HudShown {
    std::string circuit;
    std::string medals;
    std::string effects;
    std::string effects_detail;
    std::string finish;
    std::string award;
    std::string award_line;
    client::hud::Rect circuit_at;
    client::hud::Rect map_at;
    client::hud::Rect medals_at;
    std::string track_title;  // the session's, which the map line shows
};

// The circuit's layout is first checked on this many steps in a row.
inline constexpr std::uint32_t CIRCUIT_SETTLE_STEPS = 5;

// One step's facts. `online` is a drive in a room (a session with a link,
// not the menu's backdrop); `day_titles` names the day's circuit, asked
// only when a layout check runs.
void note_hud(HudFacts& facts, const HudShown& shown, bool online, glm::vec2 screen, float now,
              const std::function<std::vector<std::string>()>& day_titles);

// The titles of the day's neutral circuit: campaign tracks by their names,
// any other by its id.
std::vector<std::string> neutral_circuit_titles(std::uint64_t game_ms);

}  // namespace client::scenario
