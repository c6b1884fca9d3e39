#include "client/menu/tab_screen/tab_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/menu/text.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/muted.hpp"

namespace client::menu::tab_screen {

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
    std::string_view header;
};

constexpr Column team_col{Col::Team, 5, Align::Left, "Team"};
constexpr Column name_col{Col::Name, 22, Align::Left, "Driver"};
constexpr Column points_col{Col::Points, 4, Align::Right, "Pts"};
constexpr Column last_col{Col::Last, 5, Align::Right, "Last"};
constexpr Column seed_col{Col::Seed, 4, Align::Right, "Seed"};
constexpr Column best_col{Col::Best, 9, Align::Right, "Best"};
constexpr Column gap_col{Col::Gap, 8, Align::Right, "Gap"};
constexpr Column status_col{Col::Status, 16, Align::Left, "Status"};
constexpr Column ping_col{Col::Ping, 5, Align::Right, "Ping"};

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

std::string cell(std::string_view content, const Column& column) {
    return column.align == Align::Left ? pad_right(content, column.width) : pad_left(content, column.width);
}

// The place cell, then the others: two spaces after the place and before the
// status, one elsewhere.
template <typename Content>
std::string layout(std::string_view place, std::uint8_t kind, Content content) {
    std::string line = pad_left(place, 3);
    line += "  ";
    bool first = true;
    for (const Column& column : columns(kind)) {
        if (!first) line += column.col == Col::Status ? "  " : " ";
        first = false;
        line += cell(content(column), column);
    }
    return line;
}

std::string best_text(const std::optional<game::race::RaceTime>& time) {
    if (!time) return "-:--.---";
    const std::uint64_t t = time->units;
    return fmt::format("{}:{:02}.{:03}", t / 600000, (t / 10000) % 60, (t / 10) % 1000);
}

std::string_view team_name(std::uint8_t team) {
    return team == 0 ? "Red" : "Blue";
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

std::string row_cell(const StandingRow& row, Col col, std::optional<game::race::RaceTime> leader) {
    switch (col) {
        case Col::Team:
            return row.team ? std::string(team_name(*row.team)) : std::string();
        case Col::Name:
            // The row keeps the name as the room sent it; the cell shows its cut.
            return truncate(settings::badged(row.flag, clean_name(common::ShownText::cut(row.name).view())),
                            22);
        case Col::Points:
            return row.points ? fmt::format("{}", *row.points) : std::string();
        case Col::Last:
            return row.gained ? fmt::format("+{}", *row.gained) : std::string();
        case Col::Seed:
            return row.cup_points ? fmt::format("{}", *row.cup_points) : std::string();
        case Col::Best:
            return best_text(row.time);
        case Col::Gap: {
            if (!row.time || !leader || *row.time <= *leader) return {};
            const std::uint64_t d = row.time->units - leader->units;
            return fmt::format("+{}.{:03}", d / 10000, (d / 10) % 1000);
        }
        case Col::Status:
            return status_words(row.status);
        case Col::Ping:
            return row.player.value == no_driver ? std::string() : fmt::format("{}", row.ping_ms);
    }
    return {};
}

}  // namespace tab_detail

void push_line(std::string& text, std::vector<ColorRange>& ranges, std::string_view line, Rgb colour) {
    const std::size_t start = char_count(text);
    ranges.push_back({start, start + char_count(line), colour});
    text += line;
    text += '\n';
}

std::string status_words(const game::wire::messages::DriverStatus& status) {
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
            return fmt::format("out in round {}", status.knocked_out_round);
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
            const std::string entry =
                fmt::format("{} {} points ({} drivers)", team_name(team.team), team.points, team.drivers);
            const std::size_t start = char_count(out.text);
            out.ranges.push_back({start, start + char_count(entry), team_colour(team.team)});
            out.text += entry;
        }
        out.text += '\n';
    }
    push_line(out.text, out.ranges, "", green);
    push_line(out.text, out.ranges,
              "  " + layout("", kind, [](const Column& c) { return std::string(c.header); }), green);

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
        std::string line = is_own ? ">" : is_picked ? "*" : " ";
        line += ' ';
        line += layout(fmt::format("{}", i + 1), kind,
                       [&](const Column& c) { return row_cell(row, c.col, leader); });
        if (settings::is_muted(input.muted, row.name)) line += "  muted";
        const Rgb colour = is_picked ? picked_colour : is_own ? own_colour : status_colour(row.status);
        const std::size_t line_start = char_count(out.text);
        push_line(out.text, out.ranges, line, colour);
        if (kind == 2 && row.team && !is_own) {
            const std::size_t start = line_start + 7;
            out.ranges.push_back({start, start + char_count(team_name(*row.team)), team_colour(*row.team)});
        }
    }

    push_line(out.text, out.ranges, "", green);
    push_line(out.text, out.ranges, input.hint, grey);
    if (out.pages > 1) {
        push_line(out.text, out.ranges, "", green);
        push_line(out.text, out.ranges,
                  fmt::format("page {} of {}, Page Up and Page Down or the mouse wheel turn it", out.page + 1,
                              out.pages),
                  grey);
    }
    out.text = trim_end(std::move(out.text));
    return out;
}

std::string room_line(std::uint8_t kind, const game::wire::messages::RoomState* room,
                      std::uint64_t elapsed_ms, std::string_view title, const common::ShownText& note) {
    using game::wire::messages::RoomPhase;
    std::string_view label = "Time attack";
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
    if (room == nullptr) return std::string(label);
    auto left = [&](std::uint64_t ms) {
        const std::uint64_t rest = ms > elapsed_ms ? ms - elapsed_ms : 0;
        return duration_text((rest + 999) / 1000);
    };
    // Counted in 64 bits, so the last race index still has a number.
    const std::string race =
        fmt::format("race {} of {}", static_cast<std::uint64_t>(room->race) + 1, room->races);
    std::string phase;
    switch (room->phase) {
        case RoomPhase::FreeDrive:
            phase = fmt::format("next track in {}", left(room->slot_left_ms));
            break;
        case RoomPhase::Loading:
            phase = fmt::format("first race in {}", left(room->phase_left_ms));
            break;
        case RoomPhase::Grid:
            phase = fmt::format("{}, green light in {}", race, left(room->start_left_ms));
            break;
        case RoomPhase::Race:
            phase = fmt::format("{}, time left {}", race, left(room->phase_left_ms));
            break;
        case RoomPhase::Results:
            phase = fmt::format("{} results, next in {}", race, left(room->phase_left_ms));
            break;
        case RoomPhase::WaterBreak:
            phase = fmt::format("Water break, next track in {}: {}", left(room->slot_left_ms), title);
            break;
        case RoomPhase::Queue:
            phase = fmt::format("in the queue, next track in {}", left(room->slot_left_ms));
            break;
        case RoomPhase::Warmup:
            phase = fmt::format("Warm-up, first race in {}", left(room->phase_left_ms));
            break;
    }
    std::string line = fmt::format("{}   {}", label, phase);
    if (!note.empty()) {
        line += '\n';
        line += note.view();
    }
    return trim_end(std::move(line));
}

std::string duration_text(std::uint64_t seconds) {
    if (seconds < 60) return fmt::format("{} s", seconds);
    if (seconds < 3600) return fmt::format("{} min {} s", seconds / 60, seconds % 60);
    return fmt::format("{} h {} min", seconds / 3600, (seconds % 3600) / 60);
}

}  // namespace client::menu::tab_screen
