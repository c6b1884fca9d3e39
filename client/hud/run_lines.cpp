#include "client/hud/run_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/hud/texts.hpp"
#include "client/hud/utf8.hpp"
#include "client/menu/text.hpp"
#include "client/settings/game_settings.hpp"

namespace client::hud {

using common::OwnText;

namespace run_lines_detail {

constexpr Color PLACE_COLOUR{200, 225, 255, 255};
constexpr Color BEST_COLOUR{156, 242, 58, 255};
constexpr Color BOARD_COLOUR{215, 225, 235, 255};
constexpr Color UNEARNED_COLOUR{170, 176, 170, 255};
constexpr Color PB_COLOUR{230, 230, 230, 255};
constexpr double PREVIEW_S = 4.0;
constexpr double AWARD_S = 10.0;
constexpr std::uint64_t GO_TICKS = 200;

using common::OwnText;

struct PreviewRow {
    OwnText banner;
    std::uint8_t kind;
};
const std::array<PreviewRow, AWARD_PREVIEWS> PREVIEWS{
    {{"WORLD RECORD", 5}, {"AUTHOR MEDAL", 1}, {"GOLD MEDAL", 2}, {"SILVER MEDAL", 3}, {"BRONZE MEDAL", 4}}};

struct MedalRow {
    OwnText label;
    Color colour;
};
// author, gold, silver, bronze: the order of the session's medal times
const std::array<MedalRow, 4> MEDAL_ROWS{{{"AUTHOR", {156, 242, 58, 255}},
                                              {"GOLD", {255, 215, 60, 255}},
                                              {"SILVER", {215, 215, 225, 255}},
                                              {"BRONZE", {215, 140, 80, 255}}}};

struct EffectRow {
    OwnText label;
    Color colour;
};
constexpr Color SPRING_COLOUR{156, 242, 58, 255};
const std::array<EffectRow, game::sim::effect_kind_count> EFFECT_ROWS{
    {{"TURBO", {255, 135, 30, 255}},
     {"SUPER TURBO", {255, 70, 55, 255}},
     {"ROCKET BOOSTER", {45, 180, 255, 255}},
     {"RESET", SPRING_COLOUR},
     {"SPRING", SPRING_COLOUR},
     {"OVERDRIVE", {110, 135, 255, 255}},
     {"FRONT SKIS", {140, 185, 255, 255}},
     {"REAR SKIS", {100, 140, 255, 255}},
     {"SKIS", {225, 238, 255, 255}},
     {"SPRING 1 LEVEL", SPRING_COLOUR},
     {"SPRING 2 LEVELS", SPRING_COLOUR},
     {"SPRING 3 LEVELS", SPRING_COLOUR},
     {"SPRING 4 LEVELS", SPRING_COLOUR}}};

void add_piece(Colored& to, const OwnText& piece, Color colour) {
    const auto begin = static_cast<std::uint32_t>(count_characters(to.text));
    to.text += piece;
    const auto end = static_cast<std::uint32_t>(count_characters(to.text));
    if (end > begin) to.colors.push_back({begin, end, colour});
}

void medal_row(MedalTable& table, const OwnText& label, Color label_colour, const OwnText& value,
               Color value_colour) {
    add_piece(table.labels, label, label_colour);
    table.labels.text += "\n";
    add_piece(table.values, value, value_colour);
    table.values.text += "\n";
}

std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0f, 255.0f));
}

float clamp01(double v) {
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace run_lines_detail

AwardShown award_for(const FinishResult& r) {
    using namespace run_lines_detail;
    AwardShown shown;
    if (r.world_place == 1u) {
        shown.banner = "WORLD RECORD";
        shown.kind = 5;
        return shown;
    }
    if (r.medal >= 1 && r.medal <= 4) {
        static const std::array<OwnText, 4> names{"BRONZE", "SILVER", "GOLD", "AUTHOR"};
        shown.banner = OwnText::format("{} MEDAL", names[r.medal - 1]);
        shown.kind = static_cast<std::uint8_t>(5 - r.medal);
    }
    if (r.world_place && *r.world_place >= 2 && *r.world_place <= 5) {
        const std::uint64_t p = *r.world_place;
        const OwnText suffix = p == 2 ? OwnText("ND") : p == 3 ? OwnText("RD") : OwnText("TH");
        add_piece(shown.line, OwnText::format("{}{} IN THE WORLD", p, suffix), PLACE_COLOUR);
    } else if (r.medal == 0 && r.personal_best) {
        add_piece(shown.line, "PERSONAL BEST", BEST_COLOUR);
    }
    return shown;
}

AwardStep award_step(const AwardInputs& in) {
    using namespace run_lines_detail;
    AwardStep step;
    if (in.result && in.result->run_number == in.run_number && in.finished)
        step.award = award_for(*in.result);
    bool previewing = false;
    if (in.preview) {
        if (in.now - in.preview->started_at < PREVIEW_S) {
            const PreviewRow& row = PREVIEWS[std::min<std::size_t>(in.preview->index, PREVIEWS.size() - 1)];
            step.award = AwardShown{row.banner, row.kind, Colored{"preview (F9)", {}}};
            previewing = true;
        } else {
            step.preview_over = true;
        }
    }
    step.clock_ran_out = in.award_clock && in.now - *in.award_clock > AWARD_S;
    if (step.clock_ran_out && !previewing) step.award.reset();
    if (in.room_race && step.award && step.award->kind != 5) step.award.reset();
    return step;
}

OwnText countdown_text(const CountdownInputs& in) {
    using namespace run_lines_detail;
    using game::race::Phase;
    switch (in.phase) {
        case Phase::Finished:
            if (in.clock_ran_out || in.award_has_banner || in.held_time) return {};
            return "FINISH";
        case Phase::Racing:
            return in.racing_ticks < GO_TICKS ? OwnText("GO") : OwnText();
        case Phase::Countdown: {
            if (in.suppressed) return {};
            const std::uint64_t n = count_left(in.ticks, in.wait_seconds);
            if (in.online && !in.solo_rules && n >= 4) return {};
            return OwnText::format("{}", n);
        }
    }
    return {};
}

OwnText truncate_name(const OwnText& own, std::size_t most) {
    const std::string_view name = own;
    if (count_characters(name) <= most) return own;
    if (most == 0) return {};
    // Cut after most − 1 characters, counting lead bytes only.
    std::size_t kept = 0;
    std::size_t at = 0;
    for (; at < name.size(); ++at) {
        if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) continue;
        if (kept == most - 1) break;
        ++kept;
    }
    return own.piece(0, at) + "\u2026";
}

MedalTable medal_table(std::span<const BoardRow> board, const std::array<RaceTime, 4>& medals,
                       std::optional<RaceTime> personal_best) {
    using namespace run_lines_detail;
    MedalTable table;
    std::size_t place = 0;
    for (const BoardRow& row : board) {
        if (++place > 5) break;
        const OwnText name = settings::shown_badge(row.flag, truncate_name(row.name, 12));
        medal_row(table, OwnText::format("{}  {}", place, name), BOARD_COLOUR, OwnText::format("{}", row.time),
                  BOARD_COLOUR);
    }
    if (!board.empty()) medal_row(table, "", BOARD_COLOUR, "", BOARD_COLOUR);
    for (std::size_t i = 0; i < medals.size(); ++i) {
        const bool earned = personal_best && personal_best->units <= medals[i].units;
        const OwnText value = OwnText::format("{}", medals[i]) + (earned ? OwnText("  \u2713") : OwnText());
        medal_row(table, MEDAL_ROWS[i].label, MEDAL_ROWS[i].colour, value,
                  earned ? MEDAL_ROWS[i].colour : UNEARNED_COLOUR);
    }
    medal_row(table, "PB", PB_COLOUR,
              personal_best ? OwnText::format("{}", *personal_best) : OwnText("-:--.----"), PB_COLOUR);
    // Without the line break after the last row.
    table.labels.text = table.labels.text.piece(0, table.labels.text.size() - 1);
    table.values.text = table.values.text.piece(0, table.values.text.size() - 1);
    return table;
}

OwnText off_map_notice(bool finished, const OwnText& respawn_key, const OwnText& restart_key) {
    return finished ? OwnText::format("Off the map: {} to drive again", restart_key)
                    : OwnText::format("Off the map: {} to respawn", respawn_key);
}

OwnText shift_hint_notice(const OwnText& up_key, const OwnText& down_key) {
    return OwnText::format("MANUAL SHIFTING ONLY, use {} to shift up and {} to shift down", up_key, down_key);
}

std::vector<OwnText> text_rows(const OwnText& text, std::size_t letters) {
    return common::own_rows(text, letters);
}

namespace {

// The last `most` rows, one a line.
OwnText joined_rows(const std::vector<OwnText>& rows, std::size_t most) {
    const std::size_t first = rows.size() > most ? rows.size() - most : 0;
    return OwnText::join(std::span(rows).subspan(first), "\n");
}

}  // namespace

OwnText broken_text(const OwnText& text, std::size_t letters) {
    const std::vector<OwnText> rows = text_rows(text, letters);
    return joined_rows(rows, rows.size());
}

OwnText chat_text(const std::deque<ChatLine>& lines, double now, const std::optional<OwnText>& typed,
                  std::size_t most, const ChatRows& rows_of) {
    most = std::clamp<std::size_t>(most, 1, CHAT_ROWS);
    // A line wider than a row is broken into rows; the newest whole lines
    // that fit are shown, so that the top row names its sender.
    const auto broken = [&rows_of](const common::ShownText& line) {
        return rows_of ? rows_of(OwnText(line)) : text_rows(line, CHAT_ROW_LETTERS);
    };
    // The chat never shrinks over an evening in a room: an open input lays
    // out only the newest lines.
    const std::size_t room = typed ? std::min(OPEN_CHAT_LINES, most - 1) : most;
    std::vector<std::vector<OwnText>> shown;  // newest first
    std::size_t rows = 0;
    for (std::size_t i = lines.size(); i > 0 && shown.size() < room; --i) {
        const ChatLine& line = lines[i - 1];
        if (!typed && now - line.at >= 12.0) break;
        std::vector<OwnText> line_rows = broken(line.text);
        if (line_rows.empty()) continue;
        if (rows + line_rows.size() > room) {
            // A line taller than the rows left shows its first rows, its
            // sender's among them, the last cut.
            line_rows.resize(room - rows);
            if (!line_rows.empty()) {
                OwnText& last = line_rows.back();
                if (!last.view().ends_with("…")) {
                    // Its last letter makes way for the mark, so the row keeps its width.
                    std::size_t end = last.size();
                    while (end > 0 && (static_cast<unsigned char>(last.view()[end - 1]) & 0xC0) == 0x80) --end;
                    last = last.piece(0, end > 0 ? end - 1 : 0) + "…";
                }
                shown.push_back(std::move(line_rows));
            }
            break;
        }
        rows += line_rows.size();
        shown.push_back(std::move(line_rows));
    }
    std::vector<OwnText> ordered;
    for (auto line = shown.rbegin(); line != shown.rend(); ++line)
        for (OwnText& row : *line) ordered.push_back(std::move(row));
    OwnText text = OwnText::join(ordered, "\n");
    if (typed) text = (ordered.empty() ? OwnText() : text + "\n") + "> " + *typed + "_";
    return text;
}

bool chat_visible(bool session, std::optional<bool> override_shown, std::string_view setting, bool spectating,
                  bool own_run, bool running) {
    if (!session) return true;
    if (override_shown) return *override_shown;
    if (setting == "off") return false;
    if (setting == "always") return true;
    if (spectating || !own_run) return true;
    return !running;
}

OwnText map_line(const OwnText& title, const std::optional<std::pair<OwnText, RaceTime>>& watched) {
    const OwnText shown_title = truncate_name(title, MAP_TITLE_LETTERS);
    if (!watched) return shown_title;
    return OwnText::format("{}   watching {} {}", shown_title, truncate_name(watched->first, MAP_DRIVER_LETTERS),
                           watched->second);
}

OwnText tuning_line(std::uint32_t physics, std::uint32_t sound, bool tuned_run, bool panel_open,
                    const OwnText& panel_key) {
    if (physics > 0 || tuned_run)
        return OwnText::format(
            "TUNING   {} physics and {} sound knobs changed   this run is unranked   {} for the panel",
            physics, sound, panel_key);
    if (sound > 0 || panel_open)
        return OwnText::format("TUNING   {} sound knobs changed   {} for the panel", sound, panel_key);
    return {};
}

OwnText finish_hint(bool finished, bool watching, bool held_time, bool results_race, bool next_track,
                    const HintKeys& keys) {
    if (!finished) return {};
    if (watching) return OwnText::format("{} watch it again, {} menu", keys.restart, keys.menu);
    if (held_time || results_race) return {};
    if (next_track)
        return OwnText::format("{} next track, {} drive again, {} menu", keys.next_track, keys.restart,
                               keys.menu);
    return OwnText::format("{} drive again, {} menu", keys.restart, keys.menu);
}

OwnText effect_label(game::sim::EffectKind kind) {
    return run_lines_detail::EFFECT_ROWS[static_cast<std::size_t>(kind)].label;
}

Color effect_colour(game::sim::EffectKind kind) {
    return run_lines_detail::EFFECT_ROWS[static_cast<std::size_t>(kind)].colour;
}

OwnText effects_line(std::span<const game::sim::EffectKind> active) {
    OwnText text;
    for (const game::sim::EffectKind kind : active) {
        if (!text.empty()) text += "  ";
        text += effect_label(kind);
    }
    return text;
}

Color tyre_colour(float slip, bool on_ground) {
    using run_lines_detail::channel;
    if (!on_ground) return {238, 238, 238, 60};
    const float v = std::max(slip, 0.0f);
    if (v < 0.5f) {
        const float c = std::min((2.0f * v) * (2.0f * v), 1.0f);
        return {channel(156.0f + 99.0f * c), channel(242.0f - 52.0f * c), channel(58.0f + 2.0f * c), 255};
    }
    const float c = std::clamp(2.0f * (v - 0.5f), 0.0f, 1.0f);
    return {255, channel(190.0f - 130.0f * c), channel(60.0f - 10.0f * c), 255};
}

MeterFade meter_fade(double now, double start, std::optional<double> ending_at) {
    using run_lines_detail::clamp01;
    MeterFade f;
    const float rise = 1.0f - clamp01((now - start) / 0.28);
    f.appear = 1.0f - rise * rise * rise;
    f.vanish = ending_at ? clamp01((now - *ending_at) / 0.4) : 0.0f;
    f.opacity = (1.0f - f.vanish * f.vanish) * f.appear;
    return f;
}

MovingAnchors moving_anchors(float window_height, float s, bool award_shown, std::size_t effects,
                             std::size_t meter_rows) {
    MovingAnchors a;
    a.award = 0.3f * window_height / s;
    a.award_line = a.award + 116.96f;
    a.notice = award_shown ? 52.8f + a.award_line : 210.0f;
    const float ring_top = window_height / s - TACH_CENTRE_ABOVE_BOTTOM - TACH_REACH;
    const float under_ring = window_height / s - TACH_CENTRE_ABOVE_BOTTOM + TACH_REACH;
    a.low = 210.0f + NOTICE_ROOM > ring_top;
    if (!award_shown && a.low) a.notice = under_ring;
    if (a.low) a.hint = under_ring;
    const float rows = meter_rows > 0 ? static_cast<float>(meter_rows - 1) : 0.0f;
    a.tuning = 28.0f * rows + (effects > 0 ? 20.0f * static_cast<float>(effects) + 212.0f : 210.0f);
    a.finish = award_shown ? std::max(0.5f * window_height / s, a.award_line + 97.2f) : -4.0f;
    return a;
}

}  // namespace client::hud
