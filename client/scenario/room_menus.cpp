#include "client/scenario/room_menus.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/scenario/runner.hpp"
#include "common/text.hpp"

namespace client::scenario {

namespace room_menus_detail {

std::string rows_text(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + common::debug_quoted(rows[i]);
    return out + "]";
}

std::string optional_rows(const std::optional<std::vector<std::string>>& rows) {
    return rows ? fmt::format("Some({})", rows_text(*rows)) : std::string("None");
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return lines;
}

// The circuit block's rows as the player reads them: the HUD breaks a row
// too wide for its room beside the timer at its spaces, so a line that does
// not open a track's row ("  " or "> ") goes on the row above it.
std::vector<std::string> circuit_rows_of(std::string_view text) {
    std::vector<std::string> rows;
    for (std::string& line : lines_of(text)) {
        const bool opens = rows.empty() || line.starts_with("  ") || line.starts_with(">");
        if (opens)
            rows.push_back(std::move(line));
        else
            rows.back() += " " + line;
    }
    return rows;
}

bool four_digits(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

std::string trimmed_end(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace room_menus_detail

std::pair<bool, std::string> room_menus_check(const ScenarioFacts& facts) {
    using namespace room_menus_detail;
    const RoomMenuFacts& f = facts.room_menus;
    const HudFacts& hud = facts.hud;
    std::vector<std::string> problems;
    const auto starts = [](const std::string& row, std::string_view with) { return row.starts_with(with); };
    if (!f.paused_in_room) {
        problems.emplace_back("the race was never paused in the room");
    } else {
        const auto& rows = *f.paused_in_room;
        if (rows.size() < 2 || !starts(rows[0], "Resume") || rows[1] != "Leave the room")
            problems.push_back(
                fmt::format("the pause menu in the room did not open with Resume and Leave the room: {}",
                            rows_text(rows)));
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const std::string& row) { return starts(row, "Time attack "); }))
            problems.push_back(
                fmt::format("the pause menu in the room offered the room again: {}", rows_text(rows)));
    }
    if (!f.finish_rows) {
        problems.emplace_back("no finish menu was built in the room");
    } else {
        std::vector<std::string> rows;
        for (const std::string& row : *f.finish_rows) rows.push_back(trimmed_end(row));
        const bool right = rows.size() >= 3 && rows[0] == "Drive again" && rows[1] == "Leave the room" &&
                           std::all_of(rows.begin() + 2, rows.end(),
                                       [&](const std::string& row) { return starts(row, "Rate "); });
        if (!right)
            problems.push_back(
                fmt::format("the finish menu in the room offered {}, wanted Drive again, Leave the room and "
                            "the rows that rate "
                            "the track",
                            rows_text(rows)));
    }
    std::optional<std::string> circuit;
    if (hud.circuit_seen) circuit = hud.circuit_seen->circuit;
    if (!circuit) {
        problems.emplace_back("the HUD never showed the circuit in the room");
    } else {
        const std::vector<std::string> lines = circuit_rows_of(*circuit);
        const std::vector<std::string>& day = hud.circuit_seen->day_titles;
        const std::string& room_track = hud.circuit_seen->track_title;
        if (lines.empty() || !lines[0].starts_with("Time attack   next track in "))
            problems.push_back(fmt::format(
                "the circuit block has no heading with the room and the time to the next track: {}",
                rows_text(lines)));
        const std::vector<std::string> rest(lines.empty() ? lines.end() : lines.begin() + 1, lines.end());
        bool listed = rest.size() == 5 && day.size() == 5;
        for (std::size_t i = 0; listed && i < 5; ++i) listed = rest[i].ends_with(day[i]);
        if (!listed)
            problems.push_back(
                fmt::format("the circuit block does not list the day's five tracks {} in order: {}",
                            rows_text(day), rows_text(rest)));
        std::vector<std::string> marked;
        for (const std::string& line : rest)
            if (line.starts_with(">")) marked.push_back(line);
        if (marked.size() != 1 || !marked[0].ends_with(room_track))
            problems.push_back(fmt::format("the circuit block marks {}, wanted the room's track {} alone",
                                           rows_text(marked), common::debug_quoted(room_track)));
        if (four_digits(*circuit))
            problems.push_back(
                fmt::format("the circuit block shows a track's number: {}", common::debug_quoted(*circuit)));
    }
    const std::size_t misplaced = hud.hud_layout_faults.size();
    if (hud.circuit_checks == 0 || misplaced * 20 > hud.circuit_checks)
        problems.push_back(fmt::format(
            "the circuit block was judged on {} frames and misplaced on {}: {}", hud.circuit_checks,
            misplaced,
            misplaced ? fmt::format("Some({})", common::debug_quoted(hud.hud_layout_faults.front()))
                      : std::string("None")));
    if (!f.paused_alone) {
        problems.emplace_back("no track driven alone was paused");
    } else {
        const auto& rows = *f.paused_alone;
        const bool way_in = std::any_of(rows.begin(), rows.end(),
                                        [&](const std::string& row) { return starts(row, "Time attack "); });
        const bool leave = std::find(rows.begin(), rows.end(), "Leave the room") != rows.end();
        if (!way_in || leave)
            problems.push_back(fmt::format(
                "the pause menu of a track driven alone had no way into the room: {}", rows_text(rows)));
    }
    if (f.stage < 4 || facts.welcomes < 2)
        problems.push_back(
            fmt::format("the walk got to stage {} of 4 and the room welcomed the driver {} times, wanted "
                        "back in through the "
                        "Circuit row",
                        f.stage, facts.welcomes));
    std::string said = "all as wanted";
    if (!problems.empty()) {
        said.clear();
        for (std::size_t i = 0; i < problems.size(); ++i) said += (i ? ". " : "") + problems[i];
    }
    return {
        problems.empty(),
        fmt::format("RoomMenus: {}. Paused in the room {}, finish menu {}, circuit {}, paused alone {}", said,
                    optional_rows(f.paused_in_room), optional_rows(f.finish_rows),
                    circuit ? fmt::format("Some({})", common::debug_quoted(*circuit)) : std::string("None"),
                    optional_rows(f.paused_alone))};
}

}  // namespace client::scenario
