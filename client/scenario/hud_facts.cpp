#include "client/scenario/hud_facts.hpp"

#include <limits>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "common/panic.hpp"
#include "game/race/campaign.hpp"
#include "game/race/circuit.hpp"

namespace client::scenario {

namespace hud_facts_detail {

void count(std::uint32_t& counter, std::string_view what) {
    if (counter == std::numeric_limits<std::uint32_t>::max())
        common::panic(fmt::format("the scenario's {} counter overflowed", what));
    ++counter;
}

std::string debug_text(const client::hud::Rect& r) {
    return fmt::format("Rect {{ x: {}, y: {}, width: {}, height: {} }}", r.x, r.y, r.width, r.height);
}

// The circuit must sit on the screen, under the track's name, and above the
// medal table when that shows.
bool circuit_fits(const HudShown& shown, glm::vec2 screen) {
    const client::hud::Rect& c = shown.circuit_at;
    if (c.x < 0.0f || c.y < 0.0f || c.x + c.width > screen.x || c.y + c.height > screen.y) return false;
    if (c.y < shown.map_at.y + shown.map_at.height) return false;
    return shown.medals.empty() || !(shown.medals_at.y < c.y + c.height);
}

void check_circuit(HudFacts& facts, const HudShown& shown, glm::vec2 screen,
                   const std::function<std::vector<std::string>()>& day_titles) {
    count(facts.circuit_checks, "circuit check");
    if (!circuit_fits(shown, screen))
        facts.hud_layout_faults.push_back(
            fmt::format("circuit at {} on a {} screen, the name at {}, the medal table at {}",
                        debug_text(shown.circuit_at), fmt::format("[{}, {}]", screen.x, screen.y),
                        debug_text(shown.map_at), debug_text(shown.medals_at)));
    facts.circuit_seen = CircuitSeen{shown.circuit, shown.track_title, day_titles()};
}

}  // namespace hud_facts_detail

void note_hud(HudFacts& facts, const HudShown& shown, bool online, glm::vec2 screen, float now,
              const std::function<std::vector<std::string>()>& day_titles) {
    using namespace hud_facts_detail;
    if (!online || shown.circuit.empty()) {
        facts.circuit_frames = 0;
    } else {
        const std::uint32_t before = facts.circuit_frames;
        count(facts.circuit_frames, "circuit frame");
        if (before >= CIRCUIT_SETTLE_STEPS) check_circuit(facts, shown, screen, day_titles);
    }
    if (!shown.effects.empty()) facts.notices.emplace(shown.effects, shown.effects_detail);
    if (!shown.finish.empty()) facts.finish_line = shown.finish;
    const bool same = !facts.award_log.empty() && facts.award_log.back().award == shown.award &&
                      facts.award_log.back().line == shown.award_line;
    if (!same && (!shown.award.empty() || !shown.award_line.empty()))
        facts.award_log.push_back({shown.award, now, shown.award_line});
}

std::vector<std::string> neutral_circuit_titles(std::uint64_t game_ms) {
    constexpr std::uint64_t DAY_MS = 86'400'000;
    std::vector<std::string> titles =
        game::race::circuit::neutral(game_ms / DAY_MS, game::race::circuit::tiers());
    const auto& maps = client::content::campaign::maps();
    for (std::string& track : titles)
        if (const std::optional<std::uint32_t> index = client::content::campaign::index_of_id(track))
            track = maps[*index].name;
    return titles;
}

}  // namespace client::scenario
