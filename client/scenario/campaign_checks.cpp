#include "client/scenario/campaign_checks.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/scenario/check.hpp"
#include "client/scenario/runner.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"

namespace client::scenario {

namespace campaign_checks_detail {

// A run counts as raced, and a ghost as driving, from this many metres.
constexpr float RACED_METRES = 60.0f;
constexpr float FAR_PX = 40.0f;

std::string in_quotes(std::string_view text) {
    return common::debug_quoted(text);
}

std::string optional_text(const std::optional<std::string>& text) {
    return text ? fmt::format("Some({})", in_quotes(*text)) : std::string("None");
}

template <class T, class F>
std::string listed(const T& items, F each, std::string_view open = "[", std::string_view close = "]") {
    std::string out(open);
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        out += each(item);
    }
    out += close;
    return out;
}

std::string in_quotes_list(const std::vector<std::string>& items) {
    return listed(items, [](const std::string& s) { return in_quotes(s); });
}

// The part of a name after its last blank: "Ann recordholder" is
// "recordholder"'s, "recordholderX" is not.
std::string_view last_word(std::string_view name) {
    const std::size_t blank = name.rfind(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

std::string time_text(std::uint64_t units) {
    return shown(game::race::RaceTime{units});
}

std::string outcome_text(const std::optional<client::account::RunOutcome>& outcome) {
    if (!outcome) return "None";
    const client::account::RunOutcome& o = *outcome;
    return fmt::format(
        "Some(RunOutcome {{ time: {}, previous_best: {}, personal_best: {}, place: {}, drivers: {}, kept: {} "
        "}})",
        time_text(o.time), o.previous_best ? fmt::format("Some({})", time_text(*o.previous_best)) : "None",
        o.personal_best ? "true" : "false", o.place ? fmt::format("Some({})", *o.place) : "None", o.drivers,
        o.kept ? "true" : "false");
}

std::optional<std::pair<std::string, game::race::RaceTime>> finish_on(const ScenarioFacts& f,
                                                                      std::string_view folder) {
    for (const auto& finish : f.finishes)
        if (finish.first == folder) return finish;
    return std::nullopt;
}

std::optional<client::account::RunOutcome> outcome_on(const ScenarioFacts& f, std::string_view folder) {
    for (const auto& [track, outcome] : f.checked)
        if (track == folder) return outcome;
    return std::nullopt;
}

std::string finish_text(const std::optional<std::pair<std::string, game::race::RaceTime>>& finish) {
    return finish ? fmt::format("Some(({}, {}))", in_quotes(finish->first), shown(finish->second)) : "None";
}

std::string refused_text(const ScenarioFacts& f) {
    return listed(f.refused, [](const auto& r) {
        return fmt::format("({}, {})", in_quotes(r.first), in_quotes(r.second));
    });
}

bool outcome_matches(const std::optional<client::account::RunOutcome>& outcome,
                     const std::optional<std::pair<std::string, game::race::RaceTime>>& finish) {
    return outcome && finish && outcome->time == finish->second.units;
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The first line of the text that holds `name`, or empty.
std::string line_with(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find(name) != std::string_view::npos) return std::string(line);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return {};
}

}  // namespace campaign_checks_detail

void record_run_ghost(RunGhostFacts& facts, std::uint32_t run, glm::dvec3 car,
                      const std::optional<GhostSeen>& ghost) {
    if (facts.runs.empty() || facts.runs.back().run != run) {
        facts.runs.push_back(RunGhost{run, 0.0f, 0.0f, std::nullopt});
        facts.car_at.reset();
        facts.ghost_at.reset();
    }
    RunGhost& last = facts.runs.back();
    if (facts.car_at) last.car_metres += static_cast<float>(glm::distance(*facts.car_at, car));
    facts.car_at = car;
    if (!ghost) {
        facts.ghost_at.reset();
        return;
    }
    if (facts.ghost_at)
        last.ghost_metres += static_cast<float>(glm::distance(*facts.ghost_at, ghost->position));
    facts.ghost_at = ghost->position;
    if (last.ghost != ghost->ghost) last.ghost = ghost->ghost;
}

Verdict ghost_named(const client::session::frame::GhostTagFacts& tags, std::string_view wanted) {
    using namespace campaign_checks_detail;
    const bool names_fit = !tags.names.empty() &&
                           std::all_of(tags.names.begin(), tags.names.end(), [&](const std::string& name) {
                               return name == wanted || last_word(name) == wanted;
                           });
    const bool passed = names_fit && tags.tagged_frames >= 2 &&
                        static_cast<std::uint64_t>(tags.tagged_frames) >= 4ull * tags.far_frames;
    std::string drawn = "None", hung = "None", frame = "None";
    if (tags.first_far) {
        const auto& far = *tags.first_far;
        drawn = fmt::format("Some(Rect {{ x: {}, y: {}, width: {}, height: {} }})", far.drawn.x, far.drawn.y,
                            far.drawn.width, far.drawn.height);
        hung = fmt::format("Some([{}, {}])", far.hung_from.x, far.hung_from.y);
        frame = fmt::format("Some({})", far.frame);
    }
    return {passed,
            fmt::format(
                "GhostNamed: names {} over the ghost in {} frames (at least {} wanted), at most {:.1f} px "
                "off the point it hangs from, more than {} px off in {} frames (first: drawn at {}, hung "
                "from {}, frame {})",
                listed(
                    tags.names, [](const std::string& s) { return in_quotes(s); }, "{", "}"),
                tags.tagged_frames, 2, tags.max_off, FAR_PX, tags.far_frames, drawn, hung, frame)};
}

Verdict ghosts_raced(const ScenarioFacts& facts, const std::vector<GhostWanted>& wanted) {
    using namespace campaign_checks_detail;
    std::vector<const RunGhost*> raced;
    for (const RunGhost& r : facts.run_ghosts.runs)
        if (r.car_metres >= RACED_METRES) raced.push_back(&r);
    std::vector<std::uint32_t> idle;
    std::vector<std::pair<std::string, std::optional<std::string>>> sequence;
    std::vector<std::string> runs;
    for (const RunGhost* r : raced) {
        if (!r->ghost || r->ghost_metres < RACED_METRES) idle.push_back(r->run);
        if (r->ghost) {
            std::pair<std::string, std::optional<std::string>> pair{r->ghost->kind, r->ghost->name};
            if (sequence.empty() || sequence.back() != pair) sequence.push_back(std::move(pair));
            runs.push_back(fmt::format("run {}: {} ghost {} at {}, the car drove {} m and the ghost {} m",
                                       r->run, r->ghost->kind, optional_text(r->ghost->name),
                                       shown(r->ghost->time), r->car_metres, r->ghost_metres));
        } else {
            runs.push_back(fmt::format("run {}: no ghost, the car drove {} m", r->run, r->car_metres));
        }
    }
    bool matches = sequence.size() == wanted.size();
    for (std::size_t i = 0; matches && i < wanted.size(); ++i) {
        const auto& [kind, name] = sequence[i];
        if (wanted[i].own)
            matches = kind == "own" && !name;
        else if (wanted[i].name)
            matches = kind == "kept" && name && last_word(*name) == *wanted[i].name;
        else
            matches = kind == "kept" && !name;
    }
    const bool passed = !raced.empty() && idle.empty() && matches;
    std::string joined;
    for (std::size_t i = 0; i < runs.size(); ++i) joined += (i ? "; " : "") + runs[i];
    const std::string wanted_text = listed(wanted, [](const GhostWanted& g) -> std::string {
        if (g.own) return "Own";
        if (!g.name) return "Kept(None)";
        return fmt::format("Kept(Some({}))", in_quotes(*g.name));
    });
    const std::string sequence_text = listed(sequence, [](const auto& p) {
        return fmt::format("({}, {})", in_quotes(p.first), optional_text(p.second));
    });
    return {passed,
            fmt::format("GhostsRaced: wanted {}, raced {}, runs with no ghost driving {}, the runs: {}, "
                        "Race against picked {}",
                        wanted_text, sequence_text,
                        listed(idle, [](std::uint32_t n) { return fmt::format("{}", n); }), joined,
                        in_quotes_list(facts.race_against_set))};
}

Verdict refetches_track(const ScenarioFacts& facts, const CampaignTrack& first) {
    using namespace campaign_checks_detail;
    const auto finish = finish_on(facts, first.folder);
    const auto outcome = outcome_on(facts, first.folder);
    const bool passed = facts.downloaded_again == std::vector<std::string>{first.folder} &&
                        outcome_matches(outcome, finish) && facts.warnings.empty() && facts.refused.empty();
    return {passed,
            fmt::format("RefetchesTrack: downloaded again {}, warnings {}, finish {}, checked {}, refused {}",
                        in_quotes_list(facts.downloaded_again), in_quotes_list(facts.warnings),
                        finish_text(finish), outcome_text(outcome), refused_text(facts))};
}

Verdict fetches_track(const ScenarioFacts& facts, const CampaignTrack& first) {
    using namespace campaign_checks_detail;
    const auto finish = finish_on(facts, first.folder);
    const auto outcome = outcome_on(facts, first.folder);
    const bool copy_refused = !facts.refused.empty() && finish &&
                              std::all_of(facts.refused.begin(), facts.refused.end(), [](const auto& r) {
                                  return r.second.find("copy of a run") != std::string::npos;
                              });
    const bool records = (facts.refused.empty() && outcome_matches(outcome, finish)) || copy_refused;
    const bool downloaded =
        std::find(facts.downloaded.begin(), facts.downloaded.end(), first.folder) != facts.downloaded.end();
    const bool passed = downloaded && records && facts.signed_in_as.has_value();
    return {passed,
            fmt::format("FetchesTrack: signed in as {}, downloaded {}, finish {}, checked {}, refused {}",
                        optional_text(facts.signed_in_as), in_quotes_list(facts.downloaded),
                        finish_text(finish), outcome_text(outcome), refused_text(facts))};
}

Verdict campaign_flow(const ScenarioFacts& facts, const CampaignTrack& first, const CampaignTrack& next) {
    using namespace campaign_checks_detail;
    const auto outcome = outcome_on(facts, first.folder);
    const bool recorded = !facts.finishes.empty() && outcome &&
                          outcome->time == facts.finishes.front().second.units && outcome->personal_best &&
                          outcome->place.has_value();
    const std::string menu_line = line_with(facts.main_menu_text, first.name);
    const bool menu_shows_time =
        outcome && facts.main_menu_text.find(time_text(outcome->time)) != std::string::npos;
    const bool ghost_right = facts.record_ghost && facts.record_ghost->first == first.folder &&
                             facts.record_ghost->second == "recordholder";
    const auto& awards = facts.hud.award_log;
    // A world record shows where it is one: called at the line only when the
    // game held the track's board by the finish, and standing once the
    // records service places the run first. Placed lower, the first award
    // past a record called at the line is the medal.
    const bool placed_first = outcome && outcome->place == 1u;
    const bool record_shown = std::any_of(awards.begin(), awards.end(),
                                          [](const AwardSeen& a) { return a.award == "WORLD RECORD"; });
    const auto first_run = std::find_if(facts.voice.runs.begin(), facts.voice.runs.end(),
                                        [](const VoiceRun& r) { return r.known.has_value(); });
    const bool board_held = first_run != facts.voice.runs.end() && first_run->known->board.has_value();
    const auto first_award = std::find_if(awards.begin(), awards.end(),
                                          [](const AwardSeen& a) { return a.award != "WORLD RECORD"; });
    const bool medal = placed_first ? !awards.empty() && awards.back().award == "WORLD RECORD"
                                    : first_award != awards.end() && first_award->award.ends_with(" MEDAL");
    const bool record_right = !record_shown || placed_first || board_held;
    const bool next_offered = facts.finish_menu_text.find("> Next track   " + next.name) != std::string::npos;
    const bool two_played = facts.maps_played == std::vector<std::string>{first.name, next.name};
    const bool finished_first = !facts.finishes.empty() && facts.finishes.front().first == first.folder;
    const bool passed = medal && record_right && next_offered && two_played && finished_first &&
                        facts.signed_in_as &&
                        recorded && facts.refused.empty() && menu_shows_time && ghost_right &&
                        facts.back_on_menu;
    const std::string finishes = listed(facts.finishes, [](const auto& f) {
        return fmt::format("({}, {})", in_quotes(f.first), shown(f.second));
    });
    const std::string ghost = facts.record_ghost
                                  ? fmt::format("Some(({}, {}))", in_quotes(facts.record_ghost->first),
                                                in_quotes(facts.record_ghost->second))
                                  : std::string("None");
    const std::string award_list = listed(awards, [](const AwardSeen& a) {
        return fmt::format("({}, {}, {})", a.at, in_quotes(a.award), in_quotes(a.line));
    });
    return {
        passed,
        fmt::format(
            "CampaignFlow: signed in as {}, maps played {}, campaign finishes {}, recorded by the server "
            "{}, refused {}, record ghost {}, award {}, board held at the finish {}, finish menu {}, back on "
            "the menu {}, the menu's line for the track {}",
            optional_text(facts.signed_in_as), in_quotes_list(facts.maps_played), finishes,
            outcome_text(outcome), refused_text(facts), ghost, award_list, board_held ? "true" : "false",
            in_quotes(facts.finish_menu_text),
            facts.back_on_menu ? "true" : "false", in_quotes(trimmed(menu_line)))};
}

std::string campaign_folder(std::string_view id) {
    const std::optional<std::uint32_t> index = client::content::campaign::index_of_id(id);
    return index ? client::content::campaign::maps()[*index].folder : std::string(id);
}

std::pair<CampaignTrack, CampaignTrack> first_two_tracks() {
    const auto& maps = client::content::campaign::maps();
    const std::optional<std::uint32_t> next =
        maps.empty() ? std::nullopt : client::content::campaign::next_in_cup(0);
    if (!next) common::panic("the campaign's first track has a track after it in its cup");
    return {CampaignTrack{maps[0].folder, maps[0].name}, CampaignTrack{maps[*next].folder, maps[*next].name}};
}

}  // namespace client::scenario
