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
                    bool curtain, const std::string& status) {
    static constexpr std::array<std::string_view, 3> keep{"menu", "status", "tuning"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    h.put(ui, h.blackout, sent::Visible{curtain});
    h.set_text_floor(ui, client::hud::menu_text_floor(screen));
    // A page the window cannot hold at the menu's size (its list already
    // as short as it goes) is drawn smaller, so that it stays on its card,
    // the card inside the window and above the status line.
    const std::uint32_t longest = client::hud::longest_line(look.text);
    client::hud::MenuRoom room = client::hud::menu_room(screen, h.scale);
    float factor = client::hud::menu_fit(room, longest, look.line_count);
    // From 640 x 360 up the text is never drawn under the smallest letters;
    // a smaller window shrinks the page as a whole to fit.
    const float floor = client::hud::menu_text_floor(screen);
    const bool held = floor >= client::hud::SMALLEST_LETTERS_PX;
    const float smallest = std::min(1.0f, floor / (28.0f * h.scale));
    const float least = held ? smallest : 0.0f;
    // A page that would be drawn under them for want of height takes the
    // room of half the logo first.
    h.menu_logo = 1.0f;
    if (factor < smallest) {
        const client::hud::MenuRoom roomier = client::hud::menu_room(screen, h.scale, 0.5f);
        const float fit = client::hud::menu_fit(roomier, longest, look.line_count);
        if (fit > factor) {
            h.menu_logo = 0.5f;
            factor = fit;
            room = roomier;
        }
    }
    // Then, still too tall, it is drawn through a window of the lines the
    // card holds at the smallest letters.
    factor = std::max(factor, least);
    // A page wider than the window holds at that size moves left, its card
    // to the window's edge at most; then it is drawn smaller, but never
    // under capitals 9 pixels tall.
    h.menu_left = 60.0f;
    const float column = 28.0f * h.scale * MONO_ADVANCE;
    const float wide = static_cast<float>(longest) * column;
    const float beside = 48.0f * h.scale;  // the card's margin right of the text and its own from the edge
    if (held && wide > 0.0f && 60.0f * h.scale + wide * factor + beside > screen.x) {
        constexpr float NEAREST = 30.0f;  // the text's left edge, its card 6 units inside the window
        h.menu_left = std::max(NEAREST, (screen.x - beside - wide * factor) / h.scale);
        const float nine = std::min(least, NINE_PIXEL_CAPITALS_PX / (28.0f * h.scale));
        factor = std::max(std::min(factor, (screen.x - beside - NEAREST * h.scale) / wide), nine);
    }
    const float card_lines = 0.999f * room.lines / factor;
    const std::uint32_t lines = card_lines >= 1.0f ? static_cast<std::uint32_t>(card_lines) : 1u;
    h.show_page(ui, "menu", look, lines);
    h.set_menu_factor(ui, factor);
    // The card is 86 columns wide, or the page's longest line, but held
    // inside a window too narrow for 86 (the card takes the wider of the two).
    const std::uint32_t columns =
        client::hud::menu_card_columns(longest, screen.x, h.menu_left * h.scale, h.scale, factor);
    h.menu_columns = {columns, columns};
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

// The tachometer's block while it shows: the ring (open at the bottom, its
// lowest lamps 45° under its centre), the speed stack right of it and the
// car diagram, from the window's left edge to the block's right.
std::optional<Rect> dial_block(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race) {
    if (!h.tach_colors) return std::nullopt;
    const float k = h.scale;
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
    return Rect{0.0f, dial_top, right, dial_bottom - dial_top};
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
    if (!moving.low || h.drawn(ui, name).empty()) return centred;
    const std::optional<Rect> dial = dial_block(h, ui, screen, race);
    if (!dial) return centred;
    const Rect r = h.bounds(ui, name);
    const float left = (screen.x - r.width) / 2.0f;
    const float top = top_of(y, screen, k);
    const float right = dial->x + dial->width;
    if (left >= right || top + r.height <= dial->y || top >= dial->y + dial->height) return centred;
    const float x = std::min(right + 12.0f * k, screen.x - 24.0f * k - r.width);
    return x > left ? Placement{name, x / k, y} : centred;
}

// The finish table (the finish menu's page) on its card, centred: as wide
// as the window holds and no smaller than the smallest letters, under its
// anchor and above the tachometer where the card would cross it. A table
// too tall for the room under its anchor moves up, to the window's top
// margin at most; then it is drawn smaller, down to the smallest letters;
// and what still does not fit is drawn through a window of the lines the
// card holds, which follows the selected row.
Placement fit_finish_table(Hud& h, UserInterface& ui, glm::vec2 screen, float y, const RaceFigures& race) {
    const float k = h.scale;
    const Styled& block = h.styled.at("finish");
    // A text set in the line without a page (no rows to follow) is fitted
    // by its lines as drawn, and never windowed.
    const std::string drawn = block.page.text.empty() ? h.drawn(ui, "finish") : std::string();
    if (block.page.text.empty() && drawn.empty()) {
        h.set_finish_factor(ui, 1.0f);
        return {"finish", -1, y};
    }
    const std::uint32_t count = block.page.text.empty()
                                    ? static_cast<std::uint32_t>(std::ranges::count(drawn, '\n')) + 1
                                    : block.page.line_count;
    const float margin = 24.0f * k;  // the card round the table, and the card from the window's edges
    const float size = 28.0f * k;
    const float smallest = std::min(1.0f, std::max(client::hud::menu_text_floor(screen), 1.0f) / size);
    const float columns = static_cast<float>(std::max<std::uint32_t>(h.finish_columns, 1));
    const float lines = static_cast<float>(std::max<std::uint32_t>(count, 1));
    const float across = std::max(screen.x - 4.0f * margin, 0.0f) / (columns * size * MONO_ADVANCE);
    float factor = std::max(std::min(1.0f, across), smallest);
    const float card_width = columns * size * factor * MONO_ADVANCE + 2.0f * margin;
    // The card's lowest edge: the window's, or over the dial it would cross.
    float limit = screen.y;
    if (const std::optional<Rect> dial = dial_block(h, ui, screen, race);
        dial && (screen.x - card_width) / 2.0f < dial->x + dial->width)
        limit = std::min(limit, dial->y - 8.0f * k);
    const float line = size * MONO_LINE;
    const float room = std::max(limit - 2.0f * margin, 0.0f);  // between the top margin and the limit
    if (lines * line * factor > room) factor = std::max(smallest, 0.999f * room / (lines * line));
    const float height = lines * line * factor;
    const float top = std::max(margin, std::min(top_of(y, screen, k), limit - margin - height));
    const float space = std::max(limit - margin - top, 0.0f);
    const float held = 0.999f * space / (line * factor);
    h.set_finish_factor(ui, factor);
    // A shade of rounding left over from shrinking to the room is no line
    // short of the page.
    const bool whole = height <= space + 0.5f;
    if (!block.page.text.empty())
        h.fit_page(ui, "finish", whole ? 0u : std::max(static_cast<std::uint32_t>(held), 1u));
    return {"finish", -1, top / k};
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
         {"menu", h.menu_left, client::hud::menu_top(h.menu_logo)},
         clear_of_the_dial(h, ui, screen, moving, race, "notice", moving.notice),
         clear_of_the_dial(h, ui, screen, moving, race, "hint", moving.hint),
         {"tuning", -1, moving.tuning},
         {"award", -1, moving.award},
         clear_of_the_dial(h, ui, screen, moving, race, "award_line", moving.award_line),
         fit_finish_table(h, ui, screen, moving.finish, race),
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
                                 : glm::vec2(h.menu_left * k, 44.0f * k);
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
            ? std::optional<client::hud::Rect>(client::hud::Rect{
                  std::round(h.menu_left * k), std::round(44.0f * k),
                  std::round(418.37457f * k * h.menu_logo), std::round(74.0f * k * h.menu_logo)})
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
