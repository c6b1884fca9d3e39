#include "client/hud/meters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "client/hud/run_lines.hpp"
#include "client/hud/update.hpp"

namespace client::hud::meters {

void place(Hud& hud, UserInterface& ui, WidgetHandle bar, float x, float width, std::optional<Color> colour,
           const BarRow& row) {
    namespace msg = kelvane_ui::msg;
    const bool shown = width > 0.5f;
    hud.send(ui, bar, msg::Visibility{shown});
    if (!shown) return;
    hud.send(ui, bar, msg::DesiredPosition{{x, row.y}});
    hud.send(ui, bar, msg::Width{width});
    hud.send(ui, bar, msg::Height{row.height});
    hud.send(ui, bar,
             msg::CornerRadius{(std::isnan(row.height) ? width : std::min(width, row.height)) * 0.5f});
    hud.send(ui, bar, msg::Opacity{row.opacity});
    if (colour) hud.send(ui, bar, msg::Background{kelvane_ui::brush::Solid{*colour}});
}

void set_text(Hud& hud, UserInterface& ui, const HudText& line, const common::OwnText& text) {
    namespace msg = kelvane_ui::msg;
    const bool shown = !text.empty();
    hud.send_text(ui, line.text, text);
    hud.send(ui, line.text, msg::Visibility{shown});
    for (WidgetHandle w : line.outlines) {
        hud.send_text(ui, w, text);
        hud.send(ui, w, msg::Visibility{shown});
    }
}

void put(Hud& hud, UserInterface& ui, const HudText& line, glm::vec2 point, float a, float opacity) {
    namespace msg = kelvane_ui::msg;
    hud.send(ui, line.text, msg::DesiredPosition{point});
    hud.send(ui, line.text, msg::Opacity{opacity});
    const std::array<glm::vec2, 8> offsets = outline_offsets(line.outline * a);
    for (std::size_t i = 0; i < 8; ++i) {
        hud.send(ui, line.outlines[i], msg::DesiredPosition{point + offsets[i]});
        hud.send(ui, line.outlines[i], msg::Opacity{opacity});
    }
}

namespace meters_detail {

constexpr float TICKS_PER_SECOND = 200.0f;

EffectMeter timed(game::sim::EffectKind kind, std::uint32_t left, std::uint32_t total) {
    EffectMeter m;
    m.kind = static_cast<std::uint8_t>(kind);
    m.value = static_cast<float>(left) / TICKS_PER_SECOND;
    m.maximum = static_cast<float>(total) / TICKS_PER_SECOND;
    return m;
}

EffectMeter untimed(game::sim::EffectKind kind) {
    EffectMeter m;
    m.kind = static_cast<std::uint8_t>(kind);
    m.until_reset = true;
    return m;
}

Color lifted(Color c, float p) {
    const auto lift = [p](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::round((255.0f - float(v)) * p + float(v)));
    };
    return {lift(c.r), lift(c.g), lift(c.b), c.a};
}

void hide_row(Hud& hud, UserInterface& ui, MeterRow& row) {
    for (WidgetHandle bar : row.bars) place(hud, ui, bar, 0.0f, 0.0f, std::nullopt, {});
    set_text(hud, ui, row.label, "");
    set_text(hud, ui, row.value, "");
}

glm::vec2 size_of(const UserInterface& ui, WidgetHandle w) {
    const kelvane_ui::Widget* widget = ui.try_get(w);
    return widget ? widget->actual_size : glm::vec2(0.0f);
}

}  // namespace meters_detail

std::vector<EffectMeter> effect_meters(const game::sim::Effects& effects) {
    using game::sim::effect_until_reset;
    using game::sim::EffectKind;
    using namespace meters_detail;
    // A timer as a meter: a total of 0 takes the kind's default, and the
    // total is never below what is left; none for a timer that is out or
    // has no end (drawn as lasting until a reset).
    const auto timer = [](EffectKind kind, std::uint32_t left, std::uint32_t total, std::uint32_t fallback) {
        if (total == 0) total = fallback;
        if (left == 0 || left == effect_until_reset || total == effect_until_reset) return untimed(kind);
        return timed(kind, left, std::max(total, left));
    };
    std::vector<EffectMeter> out;
    for (const EffectKind kind : effects.active()) {
        switch (kind) {
            case EffectKind::Turbo:
            case EffectKind::SuperTurbo:
                out.push_back(timer(kind, effects.turbo_left, effects.turbo_total, 400));
                break;
            case EffectKind::RocketBooster:
                out.push_back(timer(kind, effects.rocket_left, effects.rocket_total, 1200));
                break;
            case EffectKind::Overdrive:
                out.push_back(timer(kind, effects.overdrive_left, effects.overdrive_total, 800));
                break;
            case EffectKind::SkisFront:
            case EffectKind::SkisRear: {
                const std::size_t end = kind == EffectKind::SkisRear ? 1 : 0;
                out.push_back(timer(kind, effects.skis_left[end], effects.skis_total[end], 0));
                break;
            }
            case EffectKind::SkisAll: {
                // The skis that come off first; the front ones when both end together.
                const std::array<std::uint32_t, 2>& left = effects.skis_left;
                std::size_t end = left[0] > 0 ? 0 : 1;
                if (left[0] > 0 && left[1] > 0 && left[1] < left[0]) end = 1;
                out.push_back(timer(kind, left[end], effects.skis_total[end], 0));
                break;
            }
            default:
                out.push_back(untimed(kind));
                break;
        }
    }
    return out;
}

common::OwnText effects_detail(const game::sim::Effects& effects, std::span<const game::sim::EffectKind> active) {
    // The simulation words what an effect does in a text of its own.
    if (active.size() == 1) return common::ShownText::cut(effects.described(active[0]));
    common::OwnText text;
    for (const game::sim::EffectKind kind : active) {
        if (!text.empty()) text += "\n";
        text += common::OwnText::format("{}: {}", effect_label(kind), common::ShownText::cut(effects.described(kind)));
    }
    return text;
}

namespace meters_detail {

struct Span {
    float middle = 0.0f;
    float width = 0.0f;
    float y = 0.0f;
};

// The widest value a row shows, in the value's face (italic, 20 units).
float value_room(const Hud& hud) {
    return std::max(hud.width_in("timer", "until reset"), hud.widest_digits("timer", "00.0 s")) *
           (20.0f / 40.0f);
}

inline constexpr std::array<std::string_view, 2> SIDE_COLUMNS{"medals", "circuit"};
inline constexpr std::array<std::string_view, 1> CIRCUIT{"circuit"};

// The left edge of the side column beside a row at `y` (the medal table or
// the circuit of the day), or the window's right margin.
float right_of_the_row(Hud& hud, UserInterface& ui, glm::vec2 screen, float y, float half,
                       std::span<const std::string_view> sides = SIDE_COLUMNS) {
    float end = screen.x - 24.0f * hud.scale;
    for (std::string_view side : sides) {
        if (hud.drawn(ui, side).empty()) continue;
        const Rect r = hud.bounds(ui, side);
        if (y + half > r.y && y - half < r.y + r.height) end = std::min(end, r.x - 12.0f * hud.scale);
    }
    return end;
}

// A row centred in the window, but clear of the circuit of the day beside
// it (reaching towards the middle of a wide window; the medal table has
// room under it for the rows that would cross it, below): where
// its widest value would run under the column, the row moves left as far
// as the window's margin lets its widest label stand, and its bar is
// shortened, down to half its length, by what is still missing. Laid out by
// the widest label and value, so a value's digits move nothing.
Span clear_of_the_side(Hud& hud, UserInterface& ui, glm::vec2 screen, float y, float middle, float width) {
    const float k = hud.scale;
    const float gap = 12.0f * k;
    const float half = 14.0f * k;
    const float end = right_of_the_row(hud, ui, screen, y, half, CIRCUIT) - value_room(hud) - gap;
    if (middle + width / 2.0f <= end) return {middle, width, y};
    const float start = 24.0f * k + meter_label_room(hud) + gap;
    const float shortened = std::clamp(end - start, 0.5f * width, width);
    const float right = std::min(middle + width / 2.0f, std::max(end, start + shortened));
    return {right - shortened / 2.0f, shortened, y};
}

// Where the i-th row's bar goes: centred in the window under the effects'
// lines. Beside the room's chat, whose region at the left the rows would
// cross where the window is narrow, the rows start right of it: the
// labels' column as wide as the widest label, the bar as long as the room
// left before the values' column and the side column beside it (or the
// window's margin). Where its value would run under the medal table beside
// it (a narrow window), and the chat leaves the bar less than half its
// length, the rows stand under the medal table, right of the tachometer,
// its speed stack and the car diagram, their bars shortened to what is
// left between those and the window's right margin.
Span clear_span(Hud& hud, UserInterface& ui, glm::vec2 screen, const MeterRow& row, std::size_t i, float y,
                float middle, float width) {
    const float k = hud.scale;
    const Span centred = clear_of_the_side(hud, ui, screen, y, middle, width);
    const glm::vec2 label = size_of(ui, row.label.text);
    const glm::vec2 value = size_of(ui, row.value.text);
    const float gap = 12.0f * k;
    const float half = std::max(label.y, value.y) / 2.0f;
    std::optional<Span> by_the_chat;
    if (!hud.drawn(ui, "chat").empty()) {
        const float top = screen.y - CHAT_TOP_ABOVE_BOTTOM * k;
        const float bottom = screen.y - CHAT_BOTTOM_ABOVE_BOTTOM * k;
        const float start = 24.0f * k + chat_room(hud, screen) + gap + meter_label_room(hud) + gap;
        if (y + half > top && y - half < bottom && start > middle - width / 2.0f) {
            const float end = right_of_the_row(hud, ui, screen, y, half) - value_room(hud) - gap;
            const float shortened = std::clamp(end - start, 0.0f, width);
            by_the_chat = Span{start + shortened / 2.0f, shortened, y};
            if (shortened >= 0.5f * width) return *by_the_chat;
        }
    }
    const Span beside_chat = by_the_chat.value_or(centred);
    if (hud.drawn(ui, "medals").empty()) return beside_chat;
    const Rect medals = hud.bounds(ui, "medals");
    const bool beside = y + half > medals.y && y - half < medals.y + medals.height;
    if (!beside || centred.middle + centred.width / 2.0f + gap + value.x + gap <= medals.x) {
        if (!by_the_chat || !beside) return beside_chat;
    }
    float start = 24.0f * k;
    if (hud.tach_colors) start = (110.0f + TACH_REACH) * k;
    const bool stacked =
        std::ranges::any_of(std::array<std::string_view, 3>{"speed", "speed_unit", "rpm"},
                            [&](std::string_view name) { return !hud.drawn(ui, name).empty(); });
    if (stacked) start = std::max(start, (110.0f + 85.0f) * k + speed_stack_room(hud));
    const kelvane_ui::Widget* diagram = ui.try_get(hud.plates[0]);
    if (diagram != nullptr && diagram->visible) start = std::max(start, diagram_left(hud) + 56.0f * k);
    start += gap;
    const float end = screen.x - 24.0f * k;
    const float room = end - start - label.x - value.x - 2.0f * gap;
    const float shortened = std::clamp(room, 0.0f, width);
    const float row_y = medals.y + medals.height + gap + half + 28.0f * k * static_cast<float>(i);
    // Under the medal table only where the window holds the row there.
    if (by_the_chat && row_y + half > screen.y - 4.0f * k) return *by_the_chat;
    return {start + label.x + gap + shortened / 2.0f, shortened, row_y};
}

}  // namespace meters_detail

void place_effect_meters(Hud& hud, UserInterface& ui, glm::vec2 screen, float lower) {
    using namespace meters_detail;
    const float k = hud.scale;
    const float middle = screen.x / 2.0f;
    for (std::size_t i = 0; i < hud.meter_rows.size(); ++i) {
        MeterRow& row = hud.meter_rows[i];
        row.block.reset();
        if (i >= hud.meters_held.size()) {
            if (!row.fresh) hide_row(hud, ui, row);
            row.fresh = true;
            continue;
        }
        HeldMeter& held = hud.meters_held[i];
        const MeterFade fade = meter_fade(hud.meters_now, held.start, held.ending_at);
        if (fade.opacity < 0.003f) {
            hide_row(hud, ui, row);
            held.written_kind.reset();
            row.fresh = false;
            continue;
        }
        row.fresh = false;
        const auto kind = static_cast<game::sim::EffectKind>(held.meter.kind);
        const float e = fade.appear, d = fade.vanish;
        const Span span = clear_span(hud, ui, screen, row, i, (held.row_y + 12.0f) * k + lower, middle,
                                     (0.35f + 0.65f * e) * 220.0f * k);
        const float y = span.y - (10.0f * (1.0f - e) + 6.0f * d * d) * k;
        const float width = span.width;
        const float left = span.middle - width / 2.0f;
        const BarRow bars{y - 3.5f * k, 7.0f * k, fade.opacity};
        const EffectMeter& m = held.meter;
        float fill = 1.0f;
        Color colour = effect_colour(kind);
        if (!m.until_reset) {
            fill = m.maximum > 0.0f ? std::clamp(m.value / m.maximum, 0.0f, 1.0f) : 0.0f;
            // The last second brightens the bar towards white.
            if (m.value < 1.0f) colour = lifted(colour, std::clamp(1.0f - m.value, 0.0f, 1.0f) * 0.55f);
        }
        place(hud, ui, row.bars[0], left, width, std::nullopt, bars);
        place(hud, ui, row.bars[1], left, width * fill, colour, bars);
        const float marker = std::min(width, 3.0f * k);
        place(hud, ui, row.bars[2], left + width * fill - marker / 2.0f,
              fill > 0.0f && fill < 1.0f ? marker : 0.0f, std::nullopt, bars);

        if (held.written_kind != held.meter.kind) {
            set_text(hud, ui, row.label, effect_label(kind));
            hud.send(ui, row.label.text, kelvane_ui::msg::Foreground{kelvane_ui::brush::Solid{colour}});
            held.written_kind = held.meter.kind;
        }
        set_text(hud, ui, row.value,
                 m.until_reset ? common::OwnText("until reset") : common::OwnText::format("{:.1f} s", m.value));
        const glm::vec2 label = size_of(ui, row.label.text);
        const glm::vec2 value = size_of(ui, row.value.text);
        const glm::vec2 label_at{left - 12.0f * k - label.x, y - label.y / 2.0f - 0.96f * k};
        const glm::vec2 value_at{left + width + 12.0f * k, y - value.y / 2.0f - 1.2f * k};
        put(hud, ui, row.label, label_at, k, fade.opacity);
        put(hud, ui, row.value, value_at, k, fade.opacity);
        const float top = std::min({bars.y, label_at.y, value_at.y});
        const float bottom = std::max({bars.y + bars.height, label_at.y + label.y, value_at.y + value.y});
        row.block = Rect{label_at.x, top, value_at.x + value.x - label_at.x, bottom - top};
    }
}

}  // namespace client::hud::meters
