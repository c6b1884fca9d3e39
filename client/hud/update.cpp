#include "client/hud/update.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "client/hud/from_menu.hpp"
#include "client/hud/meters.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"

namespace client::hud {

namespace hud_public_detail {
using client::hud::Placement;
using client::hud::UserInterface;
namespace sent = client::hud::sent;
}  // namespace hud_public_detail

using namespace hud_public_detail;

void show_menu_page(Hud& h, UserInterface& ui, const client::hud::MenuLook& look, glm::vec2 screen,
                    bool curtain, const common::OwnText& status) {
    static constexpr std::array<std::string_view, 3> keep{"menu", "status", "tuning"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    h.put(ui, h.blackout, sent::Visible{curtain});
    h.set(ui, "menu", look.text);
    h.set_text_floor(ui, client::hud::menu_text_floor(screen));
    const float left = 60.0f * h.scale;
    // A page the window cannot hold at the menu's size (its list already
    // as short as it goes) is drawn smaller, so that it stays on its card,
    // the card inside the window and above the status line.
    const std::uint32_t longest = client::hud::longest_line(look.text);
    float factor = client::hud::menu_fit(client::hud::menu_room(screen, h.scale), longest, look.line_count);
    // A page that would be drawn under the smallest letters for want of
    // height takes the room of half the logo first.
    h.menu_logo = 1.0f;
    if (28.0f * h.scale * factor < client::hud::menu_text_floor(screen)) {
        const float roomier =
            client::hud::menu_fit(client::hud::menu_room(screen, h.scale, 0.5f), longest, look.line_count);
        if (roomier > factor) {
            h.menu_logo = 0.5f;
            factor = roomier;
        }
    }
    h.set_menu_factor(ui, factor);
    // The card is 86 columns wide, or the page's longest line, but held
    // inside a window too narrow for 86 (the card takes the wider of the two).
    const std::uint32_t columns = client::hud::menu_card_columns(longest, screen.x, left, h.scale, factor);
    h.menu_columns = {columns, columns};
    h.set_look(ui, "menu", look);
    h.set(ui, "status", status);
}

namespace hud_public_detail {

// Where each of the 24 lamps stands on the dial's 270° arc, as a unit
// vector from its centre.
const std::array<glm::vec2, 24>& lamp_directions() {
    static const std::array<glm::vec2, 24> directions = [] {
        std::array<glm::vec2, 24> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float angle = 2.3561945f + static_cast<float>(i) * 0.20488648f;
            out[i] = glm::vec2(std::cos(angle), std::sin(angle));
        }
        return out;
    }();
    return directions;
}

// The small car seen from above, its tyres coloured by how hard they work
// and turned with the steering.
void place_car_diagram(Hud& h, UserInterface& ui, glm::vec2 screen,
                       const std::optional<std::array<TyreReading, 4>>& tyres) {
    if (!tyres) {
        for (client::hud::WidgetHandle w : h.plates) h.put(ui, w, sent::Visible{false});
        for (client::hud::WidgetHandle w : h.tiles) h.put(ui, w, sent::Visible{false});
        return;
    }
    const float k = h.scale;
    const glm::vec2 origin{300.0f * k, screen.y - 128.0f * k};
    static constexpr std::array<std::array<float, 4>, 5> body{
        {{16, 0, 24, 5}, {24, 5, 8, 30}, {15, 35, 26, 44}, {8, 84, 40, 8}, {12, 17, 32, 2}}};
    static constexpr std::array<std::array<float, 4>, 4> wheels{
        {{0, 8, 12, 20}, {44, 8, 12, 20}, {0, 60, 14, 22}, {42, 60, 14, 22}}};
    const auto place = [&](client::hud::WidgetHandle w, const std::array<float, 4>& r) {
        h.put(ui, w, sent::Position{origin + glm::vec2(r[0], r[1]) * k});
        h.put(ui, w, sent::Width{r[2] * k});
        h.put(ui, w, sent::Height{r[3] * k});
        h.put(ui, w, sent::Visible{true});
    };
    for (std::size_t i = 0; i < body.size(); ++i) place(h.plates[i], body[i]);
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const TyreReading& t = (*tyres)[i];
        place(h.tiles[i], wheels[i]);
        h.put(ui, h.tiles[i], sent::Background{client::hud::tyre_colour(t.slip, t.on_ground)});
        // Turned about its own centre.
        const glm::vec2 c = glm::vec2(wheels[i][2], wheels[i][3]) * k / 2.0f;
        const float cs = std::cos(t.steer), sn = std::sin(t.steer);
        glm::mat3 turn(1.0f);
        turn[0][0] = cs;
        turn[0][1] = sn;
        turn[1][0] = -sn;
        turn[1][1] = cs;
        turn[2][0] = c.x - (cs * c.x - sn * c.y);
        turn[2][1] = c.y - (sn * c.x + cs * c.y);
        h.put(ui, h.tiles[i], sent::Transform{turn});
    }
}

}  // namespace hud_public_detail

namespace hud_public_detail {

// The lines the table anchors at their own points, at HUD scale 1.
const std::vector<Placement>& anchored_placements() {
    static const std::vector<Placement> anchored = [] {
        std::vector<Placement> out;
        out.reserve(ANCHORED_LINES);
        for (const LineSpec& line : LINES)
            if (line.anchored) out.push_back({LineName{line.name}, line.x, line.y});
        return out;
    }();
    return anchored;
}

// The top of a line placed at `y` (at scale 1, or a code), in pixels.
float top_of(float y, glm::vec2 screen, float k) {
    if (y == -4.0f) return 0.5f * screen.y;
    return y < 0.0f ? screen.y + y * k : y * k;
}

// A centred line at `y` in a window too low for the lines above the
// tachometer to clear it: where it would cross the dial, its speed stack or
// the car diagram, it moves right of them, as far as the window's right
// margin allows.
Placement clear_of_the_dial(Hud& h, UserInterface& ui, glm::vec2 screen,
                            const client::hud::MovingAnchors& moving, const RaceFigures& race, LineName name,
                            float y) {
    const float k = h.scale;
    const Placement centred{name, -1, y};
    if (!moving.low || !h.tach_colors || h.drawn(ui, name).empty()) return centred;
    const Rect r = h.bounds(ui, name);
    const float left = (screen.x - r.width) / 2.0f;
    const float top = top_of(y, screen, k);
    // The dial's block: the ring (open at the bottom, its lowest lamps 45°
    // under its centre), the speed stack right of it and the car diagram.
    float right = (110.0f + client::hud::TACH_REACH) * k;
    const float centre = screen.y - client::hud::TACH_CENTRE_ABOVE_BOTTOM * k;
    float dial_top = centre - client::hud::TACH_REACH * k;
    float dial_bottom =
        centre + (0.70710678f * client::hud::TACH_LAMP_RADIUS + client::hud::TACH_LAMP_SIZE / 2.0f) * k;
    for (std::string_view stacked : {"speed", "speed_unit", "rpm"}) {
        if (h.drawn(ui, stacked).empty()) continue;
        const Rect s = h.bounds(ui, stacked);
        right = std::max(right, (110.0f + 85.0f) * k + s.width);
        dial_top = std::min(dial_top, s.y);
        dial_bottom = std::max(dial_bottom, s.y + s.height);
    }
    if (race.tyres) {
        right = std::max(right, 356.0f * k);
        dial_top = std::min(dial_top, screen.y - 128.0f * k);
        dial_bottom = std::max(dial_bottom, screen.y - 36.0f * k);
    }
    if (left >= right || top + r.height <= dial_top || top >= dial_bottom) return centred;
    const float x = std::min(right + 12.0f * k, screen.x - 24.0f * k - r.width);
    return x > left ? Placement{name, x / k, y} : centred;
}

// A finish table taller than the window under its anchor is drawn smaller,
// down to the smallest letters, and then moved up so that its card ends
// inside the window.
Placement fit_finish_table(Hud& h, UserInterface& ui, glm::vec2 screen, float y) {
    const float k = h.scale;
    if (h.drawn(ui, "finish").empty()) {
        h.set_finish_factor(ui, 1.0f);
        return {"finish", -1, y};
    }
    const float height = h.bounds(ui, "finish").height;
    const float margin = 24.0f * k;  // the card round the table
    const float top = top_of(y, screen, k);
    const float usual = height / h.finish_factor;
    const float room = screen.y - top - margin;
    const float smallest = std::min(1.0f, client::hud::SMALLEST_LETTERS_PX / (28.0f * k));
    h.set_finish_factor(ui, usual > room ? std::clamp(room / usual, smallest, 1.0f) : 1.0f);
    if (top + height + margin <= screen.y) return {"finish", -1, y};
    return {"finish", -1, std::max(margin, screen.y - height - margin) / k};
}

// The anchors of the lines, at HUD scale 1 (the layout multiplies them).
void first_layout(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race) {
    const float k = h.scale;
    const client::hud::MovingAnchors moving =
        client::hud::moving_anchors(screen.y, k, race.award_shown, race.effects, race.meter_rows);
    // The lines the table anchors at their own points, then those placed
    // where the race and the window put them (the countdown and the award
    // are pictures, not lines).
    const auto worked_out = std::to_array<Placement>(
        {{"countdown", -1, -2},
         {"menu", 60, client::hud::menu_top(h.menu_logo)},
         clear_of_the_dial(h, ui, screen, moving, race, "notice", moving.notice),
         clear_of_the_dial(h, ui, screen, moving, race, "hint", moving.hint),
         {"tuning", -1, moving.tuning},
         {"award", -1, moving.award},
         clear_of_the_dial(h, ui, screen, moving, race, "award_line", moving.award_line),
         fit_finish_table(h, ui, screen, moving.finish),
         {"loading_map", -1, 0.42f * screen.y / k + 70.0f}});
    h.layout(ui, screen, anchored_placements());
    h.layout(ui, screen, worked_out);
}

// The logo: across the middle while loading, over the card in the menu.
void place_logo(Hud& h, UserInterface& ui, glm::vec2 screen, LogoMode logo) {
    const float k = h.scale;
    if (logo == LogoMode::None) {
        h.put(ui, h.logo, sent::Visible{false});
        return;
    }
    const bool loading = logo == LogoMode::Loading;
    const glm::vec2 size =
        loading ? glm::vec2(678.44525f * k, 120.0f * k) : glm::vec2(418.37457f * k, 74.0f * k) * h.menu_logo;
    const glm::vec2 at = loading ? glm::vec2((screen.x - size.x) / 2.0f, 0.42f * screen.y - 60.0f * k)
                                 : glm::vec2(60.0f * k, 44.0f * k);
    h.put(ui, h.logo, sent::Position{{std::round(at.x), std::round(at.y)}});
    h.put(ui, h.logo, sent::Width{std::round(size.x)});
    h.put(ui, h.logo, sent::Height{std::round(size.y)});
    h.put(ui, h.logo, sent::Visible{true});
}

}  // namespace hud_public_detail

void place_dial(Hud& h, UserInterface& ui, glm::vec2 screen) {
    const float k = h.scale;
    const glm::vec2 centre{110.0f * k, screen.y - client::hud::TACH_CENTRE_ABOVE_BOTTOM * k};
    if (!h.tach_colors) {
        h.lamps_placed.reset();
        for (client::hud::WidgetHandle lamp : h.lamps) h.put(ui, lamp, sent::Visible{false});
        return;
    }
    const std::vector<client::hud::Color>& colours = *h.tach_colors;
    const bool placed = h.lamps_placed && h.lamps_placed->centre == centre && h.lamps_placed->scale == k &&
                        h.lamps_placed->colours == colours;
    for (std::size_t i = 0; i < h.lamps.size() && !placed; ++i) {
        if (i >= colours.size()) {
            h.put(ui, h.lamps[i], sent::Visible{false});
            continue;
        }
        const glm::vec2 c = centre + client::hud::TACH_LAMP_RADIUS * k * lamp_directions()[i];
        h.put(ui, h.lamps[i], sent::Position{c - glm::vec2(client::hud::TACH_LAMP_SIZE / 2.0f * k)});
        h.put(ui, h.lamps[i], sent::Width{client::hud::TACH_LAMP_SIZE * k});
        h.put(ui, h.lamps[i], sent::Height{client::hud::TACH_LAMP_SIZE * k});
        h.put(ui, h.lamps[i], sent::Background{colours[i]});
        h.put(ui, h.lamps[i], sent::Visible{true});
    }
    if (!placed) h.lamps_placed = Hud::LampsPlaced{centre, k, colours};
    const client::hud::Rect gear = h.bounds(ui, "gear");
    h.put_text(ui, "gear", centre - glm::vec2(gear.width, gear.height) / 2.0f);
    static constexpr std::array<std::string_view, 3> stack{"speed", "speed_unit", "rpm"};
    float height = 0.0f;
    for (std::string_view name : stack) height += h.bounds(ui, name).height;
    float y = centre.y - height / 2.0f;
    for (std::string_view name : stack) {
        h.put_text(ui, name, {centre.x + 85.0f * k, y});
        y += h.bounds(ui, name).height;
    }
}

namespace hud_public_detail {

// The rounded cards and their bars behind the menu and the finish table.
void place_cards(Hud& h, UserInterface& ui, LogoMode logo) {
    const float k = h.scale;
    const std::optional<client::hud::Rect> logo_rect =
        logo == LogoMode::Menu
            ? std::optional<client::hud::Rect>(client::hud::Rect{std::round(60.0f * k), std::round(44.0f * k),
                                                                 std::round(418.37457f * k * h.menu_logo),
                                                                 std::round(74.0f * k * h.menu_logo)})
            : std::nullopt;
    const std::optional<client::hud::Rect> card =
        h.card_round(ui, h.cards[0], "menu", logo_rect, h.menu_columns[0], h.menu_columns[1]);
    h.place_bar(ui, "menu", card);
    const std::optional<client::hud::Rect> finish =
        h.card_round(ui, h.cards[1], "finish", std::nullopt, h.finish_columns, h.finish_columns);
    h.place_bar(ui, "finish", finish);
}

// The medal table stands under the circuit of the day when that shows.
void second_layout(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race) {
    const float k = h.scale;
    float medals_y = 56.0f;
    if (race.circuit) {
        const client::hud::Rect circuit = h.bounds(ui, "circuit");
        if (circuit.y + circuit.height > 0.0f) medals_y = (circuit.y + circuit.height) / k + 18.0f;
    }
    const std::array<Placement, 4> second{
        {{"map", -2, 24}, {"circuit", -2, 56}, {"medal_times", -2, medals_y}, {"medals", -9, medals_y}}};
    h.layout(ui, screen, second);
}

// Whether two rectangles share any area (touching edges do not).
bool cross(const Rect& a, const Rect& b) {
    return a.width > 0.0f && a.height > 0.0f && b.width > 0.0f && b.height > 0.0f && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// While the scoreboard is up, every line, banner and effect meter its table
// crosses is hidden under it, text and all kept, and shown again once the
// table goes or stands clear of it. The menu and the finish table are
// blocks on cards of their own and stay as they are. Each line is measured
// where this step placed it, at the size the UI last laid it out: a hidden
// line is not laid out again, so its own bounds stay where it was last
// drawn.
void clear_the_scoreboard(Hud& h, UserInterface& ui) {
    const HudText& tab = h.lines.at("tab");
    const bool up = tab.last_text && !tab.last_text->empty();
    const Rect table = up ? h.bounds(ui, "tab") : Rect{};
    const auto crosses_table = [&](std::string_view name) {
        const HudText& l = h.lines.at(std::string(name));
        if (!up || !l.last_text || l.last_text->empty()) return false;
        Rect r = h.bounds(ui, name);
        if (l.placed) {
            r.x = (*l.placed)[0];
            r.y = (*l.placed)[1];
        }
        return cross(r, table);
    };
    // The medal table's names and times go together: half a table reads
    // as times of nothing.
    const bool medal_table = crosses_table("medals") || crosses_table("medal_times");
    for (auto& [name, l] : h.lines) {
        if (name == "tab" || h.styled.contains(name)) continue;
        const bool crosses = name == "medals" || name == "medal_times" ? medal_table : crosses_table(name);
        if (crosses != l.covered) h.cover(ui, name, crosses);
    }
    for (auto& [name, banner] : h.banners) {
        const bool crosses = up && banner.block && cross(*banner.block, table);
        if (crosses != banner.covered) h.cover_banner(ui, banner, crosses);
    }
    // The effect meters are drawn afresh each step, their label only when
    // it changes: a row under the table is hidden after its drawing, and
    // its label shown again once it is clear.
    for (MeterRow& row : h.meter_rows) {
        const bool crosses = up && row.block && cross(*row.block, table);
        if (crosses) {
            for (WidgetHandle bar : row.bars) h.send(ui, bar, kelvane_ui::msg::Visibility{false});
            for (const HudText* l : {&row.label, &row.value}) {
                h.send(ui, l->text, kelvane_ui::msg::Visibility{false});
                for (WidgetHandle w : l->outlines) h.send(ui, w, kelvane_ui::msg::Visibility{false});
            }
        } else if (row.covered && row.block) {
            h.send(ui, row.label.text, kelvane_ui::msg::Visibility{true});
            for (WidgetHandle w : row.label.outlines) h.send(ui, w, kelvane_ui::msg::Visibility{true});
        }
        row.covered = crosses;
    }
}

}  // namespace hud_public_detail

void place_lines(Hud& h, UserInterface& ui, glm::vec2 screen, LogoMode logo, const RaceFigures& race) {
    first_layout(h, ui, screen, race);
    place_logo(h, ui, screen, logo);
    place_dial(h, ui, screen);
    place_car_diagram(h, ui, screen, race.tyres);
    place_cards(h, ui, logo);
    second_layout(h, ui, screen, race);
    // The meters keep clear of the medal table, placed just before.
    client::hud::meters::place_effect_meters(h, ui, screen);
    // Last, so that nothing placed above draws through the scoreboard.
    clear_the_scoreboard(h, ui);
}

}  // namespace client::hud
