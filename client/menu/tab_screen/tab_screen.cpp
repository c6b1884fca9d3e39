#include "client/menu/tab_screen/tab_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/menu/text.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/muted.hpp"

namespace client::menu::tab_screen {

using common::OwnText;

namespace tab_detail {

using game::wire::messages::DriverStatus;
using game::wire::messages::StandingRow;
using game::wire::messages::Standings;

constexpr std::uint32_t no_driver = 4294967295U;

enum class Align : std::uint8_t { Left, Right };
enum class Col : std::uint8_t { Team, Name, Points, Last, Seed, Best, Gap, Status, Ping };

struct Column {
    Col col;
    std::size_t width;
    Align align;
    OwnText header;
};

const Column team_col{Col::Team, 5, Align::Left, "Team"};
const Column name_col{Col::Name, 22, Align::Left, "Driver"};
const Column points_col{Col::Points, 4, Align::Right, "Pts"};
const Column last_col{Col::Last, 5, Align::Right, "Last"};
const Column seed_col{Col::Seed, 4, Align::Right, "Seed"};
const Column best_col{Col::Best, 9, Align::Right, "Best"};
const Column gap_col{Col::Gap, 8, Align::Right, "Gap"};
const Column status_col{Col::Status, 16, Align::Left, "Status"};
const Column ping_col{Col::Ping, 5, Align::Right, "Ping"};

// The cells after the place, by the standings kind.
std::vector<Column> columns(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return {name_col, best_col, gap_col, status_col, ping_col};
        case 2:
            return {team_col, name_col, points_col, last_col, best_col, status_col, ping_col};
        case 3:
            return {name_col, seed_col, best_col, status_col, ping_col};
        default:
            return {name_col, points_col, last_col, best_col, status_col, ping_col};
    }
}

OwnText cell(const OwnText& content, const Column& column) {
    return column.align == Align::Left ? content.padded_right(column.width) : content.padded_left(column.width);
}

// The place cell, then the others: two spaces after the place and before the
// status, one elsewhere.
template <typename Content>
OwnText layout(const OwnText& place, std::uint8_t kind, Content content) {
    OwnText line = place.padded_left(3);
    line += "  ";
    bool first = true;
    for (const Column& column : columns(kind)) {
        if (!first) line += column.col == Col::Status ? OwnText("  ") : OwnText(" ");
        first = false;
        line += cell(content(column), column);
    }
    return line;
}

OwnText best_text(const std::optional<game::race::RaceTime>& time) {
    if (!time) return "-:--.---";
    const std::uint64_t t = time->units;
    return OwnText::format("{}:{:02}.{:03}", t / 600000, (t / 10000) % 60, (t / 10) % 1000);
}

OwnText team_name(std::uint8_t team) {
    return team == 0 ? OwnText("Red") : OwnText("Blue");
}

Rgb team_colour(std::uint8_t team) {
    return team == 0 ? red_team : blue_team;
}

Rgb status_colour(const DriverStatus& status) {
    switch (status.kind) {
        case DriverStatus::Kind::Watching:
        case DriverStatus::Kind::KnockedOut:
        case DriverStatus::Kind::Away:
            return grey;
        case DriverStatus::Kind::Winner:
            return gold;
        default:
            return light;
    }
}

OwnText row_cell(const StandingRow& row, Col col, std::optional<game::race::RaceTime> leader) {
    switch (col) {
        case Col::Team:
            return row.team ? team_name(*row.team) : OwnText();
        case Col::Name:
            // The row keeps the name as the room sent it; the cell shows its cut.
            return settings::shown_badge(row.flag, common::ShownText::cut(clean_name(common::ShownText::cut(row.name).view())))
                .truncated(22);
        case Col::Points:
            return row.points ? OwnText::format("{}", *row.points) : OwnText();
        case Col::Last:
            return row.gained ? OwnText::format("+{}", *row.gained) : OwnText();
        case Col::Seed:
            return row.cup_points ? OwnText::format("{}", *row.cup_points) : OwnText();
        case Col::Best:
            return best_text(row.time);
        case Col::Gap: {
            if (!row.time || !leader || *row.time <= *leader) return {};
            const std::uint64_t d = row.time->units - leader->units;
            return OwnText::format("+{}.{:03}", d / 10000, (d / 10) % 1000);
        }
        case Col::Status:
            return status_words(row.status);
        case Col::Ping:
            return row.player.value == no_driver ? OwnText() : OwnText::format("{}", row.ping_ms);
    }
    return {};
}

}  // namespace tab_detail

void push_line(OwnText& text, std::vector<ColorRange>& ranges, const OwnText& line, Rgb colour) {
    const std::size_t start = text.chars();
    ranges.push_back({start, start + line.chars(), colour});
    text += line;
    text += "\n";
}

OwnText status_words(const game::wire::messages::DriverStatus& status) {
    using K = game::wire::messages::DriverStatus::Kind;
    switch (status.kind) {
        case K::Loading:
            return "loading";
        case K::Driving:
            return "driving";
        case K::Finished:
            return "finished";
        case K::DidNotFinish:
            return "did not finish";
        case K::Watching:
            return "watching";
        case K::WaterBreak:
            return "water break";
        case K::In:
            return "in";
        case K::KnockedOut:
            return OwnText::format("out in round {}", status.knocked_out_round);
        case K::Winner:
            return "WINNER";
        case K::Away:
            return "away";
        case K::Queued:
            return "in the queue";
    }
    return "loading";
}

TabScreen render(const TabInput& input) {
    using namespace tab_detail;
    const Standings& standings = input.standings;
    const std::uint8_t kind = standings.mode;
    TabScreen out;

    if (kind == 2 && !standings.teams.empty()) {
        bool first = true;
        for (const auto& team : standings.teams) {
            if (!first) out.text += "     ";
            first = false;
            const OwnText entry =
                OwnText::format("{} {} points ({} drivers)", team_name(team.team), team.points, team.drivers);
            const std::size_t start = out.text.chars();
            out.ranges.push_back({start, start + entry.chars(), team_colour(team.team)});
            out.text += entry;
        }
        out.text += "\n";
    }
    push_line(out.text, out.ranges, "", green);
    push_line(out.text, out.ranges,
              "  " + layout("", kind, [](const Column& c) { return c.header; }), green);

    const std::size_t size = input.rows_per_page < 3 ? 2 : input.rows_per_page;
    const std::size_t count = standings.rows.size();
    out.pages = std::max<std::size_t>(1, (count + size - 1) / size);
    out.page = std::min(input.page, out.pages - 1);
    for (std::size_t i = out.page * size; i < std::min(count, (out.page + 1) * size); ++i)
        out.shown.push_back(i);

    std::optional<std::size_t> own;
    if (input.me && input.me->value != no_driver) {
        for (std::size_t i = 0; i < count; ++i) {
            if (standings.rows[i].player == *input.me) {
                own = i;
                break;
            }
        }
    }
    if (own && std::find(out.shown.begin(), out.shown.end(), *own) == out.shown.end()) {
        if (out.shown.size() == size) out.shown.pop_back();
        out.shown.push_back(*own);
    }

    std::optional<game::race::RaceTime> leader;
    for (const auto& row : standings.rows) {
        if (row.time && (!leader || *row.time < *leader)) leader = row.time;
    }

    for (std::size_t n = 0; n < out.shown.size(); ++n) {
        const std::size_t i = out.shown[n];
        if (n > 0 && i != out.shown[n - 1] + 1) push_line(out.text, out.ranges, "  ...", grey);
        const StandingRow& row = standings.rows[i];
        const bool is_own = own && *own == i;
        const bool is_picked = input.picked && *input.picked == i;
        OwnText line = is_own ? OwnText(">") : is_picked ? OwnText("*") : OwnText(" ");
        line += " ";
        line += layout(OwnText::format("{}", i + 1), kind,
                       [&](const Column& c) { return row_cell(row, c.col, leader); });
        if (settings::is_muted(input.muted, row.name)) line += "  muted";
        const Rgb colour = is_picked ? picked_colour : is_own ? own_colour : status_colour(row.status);
        const std::size_t line_start = out.text.chars();
        push_line(out.text, out.ranges, line, colour);
        if (kind == 2 && row.team && !is_own) {
            const std::size_t start = line_start + 7;
            out.ranges.push_back({start, start + team_name(*row.team).chars(), team_colour(*row.team)});
        }
    }

    push_line(out.text, out.ranges, "", green);
    push_line(out.text, out.ranges, input.hint, grey);
    if (out.pages > 1) {
        push_line(out.text, out.ranges, "", green);
        push_line(out.text, out.ranges,
                  OwnText::format("page {} of {}, Page Up and Page Down or the mouse wheel turn it", out.page + 1,
                              out.pages),
                  grey);
    }
    out.text = out.text.trimmed_end();
    return out;
}

OwnText room_line(std::uint8_t kind, const game::wire::messages::RoomState* room, std::uint64_t elapsed_ms,
                  const OwnText& title, const common::ShownText& note) {
    using game::wire::messages::RoomPhase;
    OwnText label = "Time attack";
    switch (kind) {
        case 1:
            label = "Rounds";
            break;
        case 2:
            label = "Teams";
            break;
        case 3:
            label = "Cup of the day";
            break;
        case 4:
            label = "Ranked";
            break;
        default:
            break;
    }
    if (room == nullptr) return label;
    auto left = [&](std::uint64_t ms) {
        const std::uint64_t rest = ms > elapsed_ms ? ms - elapsed_ms : 0;
        return duration_text((rest + 999) / 1000);
    };
    // Counted in 64 bits, so the last race index still has a number.
    const OwnText race =
        OwnText::format("race {} of {}", static_cast<std::uint64_t>(room->race) + 1, room->races);
    OwnText phase;
    switch (room->phase) {
        case RoomPhase::FreeDrive:
            phase = OwnText::format("next track in {}", left(room->slot_left_ms));
            break;
        case RoomPhase::Loading:
            phase = OwnText::format("first race in {}", left(room->phase_left_ms));
            break;
        case RoomPhase::Grid:
            phase = OwnText::format("{}, green light in {}", race, left(room->start_left_ms));
            break;
        case RoomPhase::Race:
            phase = OwnText::format("{}, time left {}", race, left(room->phase_left_ms));
            break;
        case RoomPhase::Results:
            phase = OwnText::format("{} results, next in {}", race, left(room->phase_left_ms));
            break;
        case RoomPhase::WaterBreak:
            phase = OwnText::format("Water break, next track in {}: {}", left(room->slot_left_ms), title);
            break;
        case RoomPhase::Queue:
            phase = OwnText::format("in the queue, next track in {}", left(room->slot_left_ms));
            break;
        case RoomPhase::Warmup:
            phase = OwnText::format("Warm-up, first race in {}", left(room->phase_left_ms));
            break;
    }
    OwnText line = OwnText::format("{}   {}", label, phase);
    if (!note.empty()) {
        line += "\n";
        line += note;
    }
    return line.trimmed_end();
}

OwnText duration_text(std::uint64_t seconds) {
    if (seconds < 60) return OwnText::format("{} s", seconds);
    if (seconds < 3600) return OwnText::format("{} min {} s", seconds / 60, seconds % 60);
    return OwnText::format("{} h {} min", seconds / 3600, (seconds % 3600) / 60);
}

}  // namespace client::menu::tab_screen
