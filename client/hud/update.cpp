#include "client/hud/update.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/hud/from_menu.hpp"
#include "client/hud/keep_apart.hpp"
#include "client/hud/meters.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"
#include "game/track/surface_kind.hpp"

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

float speed_stack_room(const Hud& h) {
    float room = h.widest_digits("speed", "000");
    for (std::string_view unit : {"km/h", "mph"})
        room = std::max(room, h.width_in("speed_unit", speed_text(0.0f, unit).unit.view()));
    for (std::uint8_t surface = 0; surface < game::track::surface_kind_count; ++surface) {
        const WheelGround wet{true, surface, true};
        const std::array<WheelGround, 4> wheels{wet, wet, wet, wet};
        const std::string line(rpm_line(surface_text(wheels), 0.99f, 0.99f).text.view());
        for (std::size_t start = 0; start <= line.size();) {
            const std::size_t end = std::min(line.find('\n', start), line.size());
            room = std::max(room, h.width_in("rpm", std::string_view(line).substr(start, end - start)));
            start = end + 1;
        }
    }
    return room;
}

float diagram_left(const Hud& h) {
    const float k = h.scale;
    return std::max(300.0f * k, (110.0f + 85.0f + 16.0f) * k + speed_stack_room(h));
}

float top_right_room(const Hud& h, glm::vec2 screen) {
    const float k = h.scale;
    const float middle =
        std::max({h.widest_digits("timer", "00:00.0000"), h.widest_digits("checkpoints", "Checkpoint 00/00"),
                  h.widest_digits("split", "-00:00.000")});
    return screen.x / 2.0f - middle / 2.0f - (12.0f + 24.0f) * k;
}

float meter_label_room(const Hud& h) {
    float label = 0.0f;
    for (std::size_t kind = 0; kind < game::sim::effect_kind_count; ++kind)
        label = std::max(label, h.width_in("effects_detail",
                                           effect_label(static_cast<game::sim::EffectKind>(kind)).view()));
    return label;
}

// A third of the HUD's room's width, in units: the chat's region at the
// least beside the effect meters.
inline constexpr float CHAT_THIRD = 0.35f * HUD_ROOM.x;

float chat_room(const Hud& h, glm::vec2 screen) {
    const float k = h.scale;
    const float middle =
        std::max({h.widest_digits("timer", "00:00.0000"), h.widest_digits("checkpoints", "Checkpoint 00/00"),
                  h.widest_digits("split", "-00:00.000")});
    // Clear of the effect meters' widest label (right-aligned 12 units left
    // of their bars) where that leaves the chat a third of the HUD's room
    // or more; where it does not (the window at the HUD's room), the chat
    // takes that third and the meters make way for it (meters.cpp), so that
    // the room's talk reads in rows a player can follow.
    const float beside_meters =
        std::max(screen.x / 2.0f - (110.0f + 12.0f + 4.0f) * k - meter_label_room(h), CHAT_THIRD * k);
    const float right =
        std::min({0.35f * screen.x, screen.x / 2.0f - middle / 2.0f - 12.0f * k, beside_meters});
    return std::max(right - 24.0f * k, 0.25f * screen.x);
}

namespace {

// The region the room's talk keeps at the left, in pixels: its twelve
// rows as wide as the chat's rows are broken to.
Rect chat_region(const Hud& h, glm::vec2 screen) {
    const float k = h.scale;
    const float top = screen.y - CHAT_TOP_ABOVE_BOTTOM * k;
    return {24.0f * k, top, chat_room(h, screen), (CHAT_TOP_ABOVE_BOTTOM - CHAT_BOTTOM_ABOVE_BOTTOM) * k};
}

}  // namespace

float beside_chat_strip(const Hud& h, glm::vec2 screen) {
    const float k = h.scale;
    return std::max(screen.x - 2.0f * (24.0f * k + chat_room(h, screen) + 12.0f * k), 0.25f * screen.x);
}

// The detail line's own row, and the room each active effect takes in it,
// at HUD scale 1.
inline constexpr float DETAIL_ROW = 170.0f;
inline constexpr float DETAIL_PER_EFFECT = 20.0f;

float effects_strip(const Hud& h, glm::vec2 screen, std::size_t effects) {
    const float k = h.scale;
    if (effects == 0) return 0.0f;
    // The region reaches up beside the effects' line, above the detail's row.
    const float chat_top = screen.y - CHAT_TOP_ABOVE_BOTTOM * k;
    return chat_top < DETAIL_ROW * k ? beside_chat_strip(h, screen) : 0.0f;
}

float medal_table_room(const Hud& h) {
    const float k = h.scale;
    float labels = 0.0f;
    for (std::string_view label : {"AUTHOR", "SILVER", "BRONZE", "PB"})
        labels = std::max(labels, h.width_in("medals", label));
    labels = std::max(labels, h.width_in("medals", "0  mmmmmmmmmmmm"));
    const float times = h.medal_times_room();
    return labels + 14.0f * k + times;
}

float finish_card_room_beside(const Hud& h, glm::vec2 screen) {
    const float k = h.scale;
    return std::max(screen.x - 24.0f * k - medal_table_room(h) - 12.0f * k - 24.0f * k, 0.0f);
}

bool finish_card_fits_beside(const Hud& h, glm::vec2 screen, std::uint32_t columns) {
    const float k = h.scale;
    const float size = 28.0f * k;
    const float smallest = std::min(1.0f, std::max(menu_text_floor(screen), 1.0f) / size);
    const float least =
        static_cast<float>(std::max<std::uint32_t>(columns, 1)) * size * smallest * MONO_ADVANCE +
        2.0f * 24.0f * k;
    return least <= finish_card_room_beside(h, screen);
}

float centre_room(const Hud& h, glm::vec2 screen, bool table, bool circuit) {
    const float k = h.scale;
    float side = 0.0f;
    if (table) side = std::max(side, medal_table_room(h));
    if (circuit) side = std::max(side, top_right_room(h, screen));
    const float whole = screen.x - 48.0f * k;
    if (side <= 0.0f) return whole;
    return std::clamp(screen.x - 2.0f * (24.0f * k + side + 12.0f * k), 0.25f * screen.x, whole);
}

float side_columns_bottom(const Hud& h, const UserInterface& ui) {
    float bottom = 0.0f;
    for (std::string_view side : {"medals", "medal_times", "circuit"}) {
        if (h.drawn(ui, side).empty()) continue;
        const Rect r = h.bounds(ui, side);
        bottom = std::max(bottom, r.y + r.height);
    }
    // The effect meters' rows that stand under the medal table (a narrow
    // window) are the column's too.
    const float columns = bottom;
    for (const MeterRow& row : h.meter_rows)
        if (row.block && columns > 0.0f && row.block->y >= columns)
            bottom = std::max(bottom, row.block->y + row.block->height);
    return bottom;
}

// The countdown's banner shows the start's count (a number or GO), or its
// last count going out.
bool counts_the_start(const Banner& countdown) {
    const auto counts = [](const std::string& text) {
        return headline_motion::countdown_digit(text, 0) || text == "GO";
    };
    return counts(countdown.current.text) ||
           (countdown.current.text.empty() && countdown.previous && counts(countdown.previous->text));
}

namespace hud_public_detail {
std::optional<Rect> dial_block(const Hud& h, const UserInterface& ui, glm::vec2 screen);
// The tachometer's ring (open at the bottom, its lowest lamps 45° under
// its centre) with the gear in it, and the speed stack right of it, by the
// sizes the UI last laid them out at; none while it is hidden.
struct DialParts {
    std::optional<Rect> ring;
    std::optional<Rect> stack;
};
DialParts dial_parts(const Hud& h, const UserInterface& ui, glm::vec2 screen);
// Whether `r` crosses the ring or the speed stack, each by its own block.
bool crosses_the_dial(const Hud& h, const UserInterface& ui, glm::vec2 screen, const Rect& r);
}  // namespace hud_public_detail

bool talk_shows(const Hud& h, const UserInterface& ui) {
    return h.drawn(ui, "chat").find_first_not_of(" \n") != std::string::npos;
}

AwardBeside award_beside(const Hud& h, glm::vec2 screen, bool table, bool circuit) {
    const float k = h.scale;
    float side = 0.0f;
    if (table) side = std::max(side, medal_table_room(h));
    if (circuit) side = std::max(side, top_right_room(h, screen));
    const float room = std::max(screen.x - 24.0f * k - side - 12.0f * k - 24.0f * k, 0.0f);
    return {24.0f * k + room / 2.0f, room};
}

std::optional<float> headline_drop(Hud& h, const UserInterface& ui, glm::vec2 screen, Banner& banner, float y,
                                   float under, bool table, bool circuit) {
    const float k = h.scale;
    banner.room = 0.0f;
    // The start's count stands where its widest word, GO, stands: its
    // numbers do not stay between the columns to drop under them at GO.
    const bool count = &banner == &h.banners.at("countdown") && counts_the_start(banner);
    const std::optional<Rect> whole = count ? h.headline_whole(banner, "GO", 0, -1.0f, y, screen)
                                            : h.banner_whole(banner, -1.0f, y, screen);
    const float bottom = side_columns_bottom(h, ui);
    if (!whole || (!table && !circuit) || bottom <= 0.0f) return 0.0f;
    const float top = bottom + 12.0f * k;
    // (Between the columns where it fits their room and crosses none of
    // them as they are drawn: the room has a floor the columns may not.)
    const bool crosses_a_column = std::ranges::any_of(
        std::array{"medals", "medal_times", "circuit"},
        [&](const char* side) { return !h.drawn(ui, side).empty() && cross(*whole, h.bounds(ui, side)); });
    if (whole->y >= top || (whole->width <= centre_room(h, screen, table, circuit) && !crosses_a_column))
        return 0.0f;
    // With what goes under it above the window's bottom margin, and above
    // the hint's row where that stands under it (the hint never moves for
    // a headline, and the line keeps under its headline); and the headline
    // clear of the tachometer with its speed stack, and of the car diagram
    // beside them, where its row reaches over them.
    if (top + whole->height + under > screen.y - 24.0f * k) return std::nullopt;
    if (const std::optional<Rect>& hint = h.hint_at;
        under > 0.0f && hint && hint->x < whole->x + whole->width && whole->x < hint->x + hint->width &&
        hint->y > top && top + whole->height + under > hint->y - 4.0f * k)
        return std::nullopt;
    if (h.tach_colors) {
        const Rect dropped{whole->x, top, whole->width, whole->height + 4.0f * k};
        const Rect diagram{diagram_left(h), screen.y - 128.0f * k, 56.0f * k, 92.0f * k};
        if (crosses_the_dial(h, ui, screen, dropped) || cross(dropped, diagram)) return std::nullopt;
    }
    return top - whole->y;
}

float award_line_room(Hud& h, const UserInterface& ui, glm::vec2 screen, bool table, bool circuit,
                      bool talk) {
    if (const std::optional<AwardOverTheTalk> over = award_over_the_talk(h, ui, screen, table, circuit, talk))
        return over->room;
    const float k = h.scale;
    const client::hud::MovingAnchors moving = client::hud::moving_anchors(screen.y, k, true, 0, 0);
    const std::optional<float> drop = headline_drop(h, ui, screen, h.banners.at("award"), moving.award * k,
                                                    AWARD_LINE_UNDER * k, table, circuit);
    // Under a headline moved below the columns, or a row that stands there.
    if ((drop && *drop > 0.0f) || moving.award_line * k >= side_columns_bottom(h, ui) + 4.0f * k)
        return screen.x - 48.0f * k;
    // Beside the columns, where the headline stands with no room under them.
    if (!drop && !talk_shows(h, ui)) return award_beside(h, screen, table, circuit).room;
    return centre_room(h, screen, table, circuit);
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
    const glm::vec2 origin{diagram_left(h), screen.y - 128.0f * k};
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

DialParts dial_parts(const Hud& h, const UserInterface& ui, glm::vec2 screen) {
    if (!h.tach_colors) return {};
    const float k = h.scale;
    const glm::vec2 centre{110.0f * k, screen.y - client::hud::TACH_CENTRE_ABOVE_BOTTOM * k};
    const float reach = client::hud::TACH_REACH * k;
    DialParts parts;
    parts.ring =
        Rect{centre.x - reach, centre.y - reach, 2.0f * reach,
             reach + (0.70710678f * client::hud::TACH_LAMP_RADIUS + client::hud::TACH_LAMP_SIZE / 2.0f) * k};
    // The stack as wide as its widest texts, whatever it shows now.
    float height = 0.0f;
    bool stacked_any = false;
    for (std::string_view stacked : {"speed", "speed_unit", "rpm"}) {
        height += h.bounds(ui, stacked).height;
        stacked_any = stacked_any || !h.drawn(ui, stacked).empty();
    }
    if (stacked_any)
        parts.stack = Rect{centre.x + 85.0f * k, centre.y - height / 2.0f, speed_stack_room(h), height};
    return parts;
}

bool crosses_the_dial(const Hud& h, const UserInterface& ui, glm::vec2 screen, const Rect& r) {
    const DialParts dial = dial_parts(h, ui, screen);
    return (dial.ring && cross(r, *dial.ring)) || (dial.stack && cross(r, *dial.stack));
}

// The tachometer's block: the ring (open at the bottom, its lowest lamps
// 45° under its centre), the gear in it and the speed stack right of it, by
// the sizes the UI last laid them out at; none while it is hidden.
std::optional<Rect> dial_block(const Hud& h, const UserInterface& ui, glm::vec2 screen) {
    const DialParts parts = dial_parts(h, ui, screen);
    if (!parts.ring) return std::nullopt;
    return parts.stack ? united(*parts.ring, *parts.stack) : *parts.ring;
}

// The small car seen from above, while it shows.
std::optional<Rect> diagram_block(const Hud& h, glm::vec2 screen, const RaceFigures& race) {
    if (!race.tyres) return std::nullopt;
    const float k = h.scale;
    return Rect{diagram_left(h), screen.y - 128.0f * k, 56.0f * k, 92.0f * k};
}

// The tachometer's block with the car diagram while they show, from the
// window's left edge to the block's right: what a centred line low in the
// window keeps clear of.
std::optional<Rect> dial_block(const Hud& h, const UserInterface& ui, glm::vec2 screen,
                               const RaceFigures& race) {
    std::optional<Rect> dial = dial_block(h, ui, screen);
    if (!dial) return std::nullopt;
    Rect block{0.0f, dial->y, dial->x + dial->width, dial->height};
    if (const std::optional<Rect> diagram = diagram_block(h, screen, race)) block = united(block, *diagram);
    return block;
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

// The hint's row: where its anchor would put it across the tachometer, its
// speed stack or the car diagram, it keeps to the bottom of the window,
// under them, or where the window has no room there, right above them. So
// the hint has a row of its own in every state: it never goes looking for
// room, and a notice or a headline that comes moves it nowhere.
Placement hint_row(Hud& h, UserInterface& ui, glm::vec2 screen, const client::hud::MovingAnchors& moving,
                   const RaceFigures& race) {
    const float k = h.scale;
    const Placement anchored{"hint", -1, moving.hint};
    if (h.drawn(ui, "hint").empty()) return anchored;
    const std::optional<Rect> dial = dial_block(h, ui, screen, race);
    if (!dial) return anchored;
    const Rect r = h.bounds(ui, "hint");
    const float left = (screen.x - r.width) / 2.0f;
    const float top = top_of(moving.hint, screen, k);
    const bool crosses =
        left < dial->x + dial->width && top < dial->y + dial->height && top + r.height > dial->y;
    if (!crosses) return anchored;
    const float gap = 4.0f * k;
    if (screen.y - gap - r.height >= dial->y + dial->height + gap) return {"hint", -1, -(r.height + gap) / k};
    return {"hint", -1, (dial->y - gap - r.height) / k};
}

// The tachometer's block and the car diagram together, by their own
// places, not where their lines last stood (they may be waiting under the
// finish card).
std::optional<Rect> dial_and_diagram(const Hud& h, const UserInterface& ui, glm::vec2 screen,
                                     const RaceFigures& race) {
    std::optional<Rect> dial = dial_block(h, ui, screen);
    if (const std::optional<Rect> diagram = diagram_block(h, screen, race))
        dial = dial ? united(*dial, *diagram) : *diagram;
    return dial;
}

// The height the lines the player must read (a refused run's notice, an
// unchecked run's status) take while they show, at their whole width.
float rows_to_read(Hud& h, UserInterface& ui) {
    float rows = 0.0f;
    for (std::string_view read : {"notice", "status"}) {
        if (h.drawn(ui, read).find_first_not_of(" \n") == std::string::npos) continue;
        const glm::vec2 whole = h.breaks_of(ui, read).whole;
        rows += (whole.y > 0.0f ? whole.y : h.bounds(ui, read).height) + 4.0f * h.scale;
    }
    return rows;
}

// The finish table's lines: its page's, or for a text set in the line
// without a page (no rows to follow, so never windowed) its lines as
// drawn; none while it shows nothing.
std::optional<std::uint32_t> finish_lines(Hud& h, UserInterface& ui) {
    const Styled& block = h.styled.at("finish");
    if (!block.page.text.empty()) return block.page.line_count;
    const std::string drawn = h.drawn(ui, "finish");
    if (drawn.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(std::ranges::count(drawn, '\n')) + 1;
}

// How many of a page's lines that hold words a card of `room` lines
// shows, through the window that follows its selected row; a text set
// without a page, its lines held.
int words_shown(const Styled& block, std::uint32_t room) {
    if (block.page.text.empty()) return static_cast<int>(room);
    const client::hud::PageWindow window = client::hud::follow_selected(block.page, room, block.window.first);
    const std::string_view page = block.page.text.view();
    int worded = 0;
    std::size_t start = 0;
    for (std::uint32_t line = 0; start <= page.size(); ++line) {
        const std::size_t end = std::min(page.find('\n', start), page.size());
        if (window.shows(line) &&
            page.substr(start, end - start).find_first_not_of(' ') != std::string_view::npos)
            ++worded;
        start = end + 1;
    }
    return worded;
}

// The bottom of the checkpoints' row under the time, at HUD scale 1, and
// a gap.
inline constexpr float UNDER_THE_CHECKPOINTS = 76.0f + 26.4f + 8.0f;

// The assists line at its own place (at the left, under the split's row),
// by its size: where it stood last step may be where the rule moved it.
// None while it shows nothing.
std::optional<Rect> assists_at_home(Hud& h, UserInterface& ui, glm::vec2 screen) {
    const float k = h.scale;
    if (h.drawn(ui, "assists").find_first_not_of(" \n") == std::string::npos) return std::nullopt;
    const Placement& own = *std::ranges::find_if(
        anchored_placements(), [](const Placement& e) { return std::string_view(e.name) == "assists"; });
    const Rect r = h.bounds(ui, "assists");
    return Rect{own.x * k, top_of(own.y, screen, k), r.width, r.height};
}

// Where a piece `width` pixels wide, centred on `axis` (the window's
// middle when none is given), keeps its edge to stand clear under the
// assists line; none while that line shows nothing or stands beside it.
std::optional<float> under_the_assists(Hud& h, UserInterface& ui, glm::vec2 screen, float width,
                                       float axis = -1.0f) {
    if (axis < 0.0f) axis = screen.x / 2.0f;
    const std::optional<Rect> r = assists_at_home(h, ui, screen);
    if (!r || r->x >= axis + width / 2.0f || r->x + r->width <= axis - width / 2.0f) return std::nullopt;
    return r->y + r->height + 4.0f * h.scale;
}

// The least share of its whole size a headline the player must read is
// drawn at: its capitals (72 units whole) no shorter than the time's (28
// of its 40), a pixel's rounding aside.
inline constexpr float HEADLINE_LEAST = 0.39f;

// Where a headline reads while the finish card is up.
std::optional<HeadlineBand> headline_band(Hud& h, UserInterface& ui, glm::vec2 screen,
                                          const RaceFigures& race, float shrink, bool with_line = true);

// How the finish card fits above a limit: the share of its size, its top,
// how many of its lines it holds and whether its page is read whole.
struct FinishFit {
    float factor = 1.0f;
    float top = 0.0f;
    float held = 0.0f;
    bool whole = true;
};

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
    const std::optional<std::uint32_t> count = finish_lines(h, ui);
    h.over_the_card.reset();
    if (!count) {
        h.set_finish_factor(ui, 1.0f);
        return {"finish", -1, y};
    }
    const float margin = 24.0f * k;  // the card round the table, and the card from the window's edges
    const float size = 28.0f * k;
    const float smallest = std::min(1.0f, std::max(client::hud::menu_text_floor(screen), 1.0f) / size);
    const float columns = static_cast<float>(std::max<std::uint32_t>(h.finish_columns, 1));
    const float lines = static_cast<float>(std::max<std::uint32_t>(*count, 1));
    float across = std::max(screen.x - 4.0f * margin, 0.0f) / (columns * size * MONO_ADVANCE);
    // The medal table keeps its column at the right while the card is up:
    // the card stands in the room left of it where it fits there whole at
    // the smallest letters; where it does not, the table stands under the
    // card (`second_entries`).
    const bool table = !h.drawn(ui, "medals").empty();
    const bool beside = table && finish_card_fits_beside(h, screen, h.finish_columns);
    const float room_beside = finish_card_room_beside(h, screen);
    if (beside) across = std::min(across, (room_beside - 2.0f * margin) / (columns * size * MONO_ADVANCE));
    const float wide = std::max(std::min(1.0f, across), smallest);
    const float card_width = columns * size * wide * MONO_ADVANCE + 2.0f * margin;
    // Centred in the window, or in the room beside the table where the
    // centred card would reach into its column.
    float card_left = (screen.x - card_width) / 2.0f;
    if (beside && card_left + card_width > margin + room_beside)
        card_left = margin + std::max(room_beside - card_width, 0.0f) / 2.0f;
    const bool centred = card_left == (screen.x - card_width) / 2.0f;
    const float line = size * MONO_LINE;
    // The card keeps under the time and the checkpoints, which stand; and
    // over a watched recording's end, under its assists line (at the left,
    // under the split's row), which stands where it stood while the
    // recording ran, and with it the split of the finish line. Where that
    // leaves the card too few of its lines, it takes their room instead.
    float highest = UNDER_THE_CHECKPOINTS * k + margin;
    constexpr float FEWEST = 3.0f;  // the card's lines held at the least, so that its rows still read
    bool under_a_line = false;
    if (const std::optional<float> under = under_the_assists(h, ui, screen, card_width)) {
        if (screen.y - *under - 2.0f * margin >= FEWEST * line * smallest && *under + margin > highest) {
            highest = *under + margin;
            under_a_line = true;
        }
    }
    // Under a headline that shows while the card is up, in its band, where
    // that leaves the card clear of the dial.
    const float highest_alone = highest;
    std::optional<HeadlineBand> band = headline_band(h, ui, screen, race, 0.0f);
    if (band) highest = std::max(highest, band->top + band->height + 4.0f * k + margin);
    // Fitted above `limit`, the card's lowest edge.
    const auto fitted = [&](float limit) {
        FinishFit f{wide};
        const float room = std::max(limit - margin - highest, 0.0f);  // between the checkpoints and the limit
        if (lines * line * f.factor > room) f.factor = std::max(smallest, 0.999f * room / (lines * line));
        const float height = lines * line * f.factor;
        f.top = std::max(highest, std::min(top_of(y, screen, k), limit - margin - height));
        const float space = std::max(limit - margin - f.top, 0.0f);
        f.held = 0.999f * space / (line * f.factor);
        // A shade of rounding left over from shrinking to the room is no
        // line short of the page.
        f.whole = height <= space + 0.5f;
        return f;
    };
    // Above the dial it would cross; but where the page is not read whole
    // there, it takes the window's height, and the dial waits under it (the
    // card takes the keys).
    // The dial and the car diagram by their own places, not where their
    // lines last stood (they may be waiting under the card).
    const std::optional<Rect> dial = dial_and_diagram(h, ui, screen, race);
    // The lines the player must read keep their rows under the card: it
    // leaves them room above its lowest edge, drawn through a window of its
    // lines if it must.
    const float reserve = rows_to_read(h, ui);
    // Where the medal table stands under the card, the card's lowest edge
    // leaves it its rows in the window, and 8 units under them above the
    // window's bottom edge.
    float lowest = screen.y;
    if (table && !beside) {
        float rows = 0.0f;
        for (std::string_view side : {"medals", "medal_times"})
            if (!h.drawn(ui, side).empty()) rows = std::max(rows, h.bounds(ui, side).height);
        lowest = screen.y - rows - (24.0f + 12.0f + 8.0f) * k + margin;
    }
    // Kept under a line or a headline or over lines to read, it is drawn
    // through a window of its lines above the dial rather than hide the dial.
    const auto pick = [&](bool keeps_clear) -> std::pair<FinishFit, bool> {
        FinishFit f = fitted(std::min(screen.y - reserve, lowest));
        if (reserve > 0.0f && f.held < FEWEST) f = fitted(lowest);
        if (dial && card_left < dial->x + dial->width) {
            const FinishFit above = fitted(std::min(dial->y - 8.0f * k - reserve, lowest));
            if (above.whole || (keeps_clear && above.held >= FEWEST)) return {above, true};
            return {f, false};
        }
        return {f, true};
    };
    auto [f, clear] = pick(reserve > 0.0f || under_a_line || band.has_value());
    if (band && (!f.whole || !clear)) {
        // The card would be read through a window of its lines under the
        // band: the headline is drawn smaller, down to the least size it
        // reads at, as far as that lets the card show more of its page's
        // words (its page whole where it can) and no further. Where no size
        // leaves the card clear with the award's line in the band, the line
        // finds its own place.
        constexpr int STEPS = 8;
        const auto read = [&](const FinishFit& fit, bool kept_clear) {
            if (!kept_clear) return -1;
            if (fit.whole) return std::numeric_limits<int>::max();
            return words_shown(block, std::max(static_cast<std::uint32_t>(fit.held), 1u));
        };
        struct Tried {
            HeadlineBand band;
            FinishFit fit;
            bool clear = false;
        };
        for (const bool with_line : {true, false}) {
            std::vector<Tried> tried;
            for (int step = 0; step <= STEPS; ++step) {
                const std::optional<HeadlineBand> smaller =
                    headline_band(h, ui, screen, race, static_cast<float>(step) / STEPS, with_line);
                if (!smaller) break;
                highest = std::max(highest_alone, smaller->top + smaller->height + 4.0f * k + margin);
                const auto [fit, kept_clear] = pick(true);
                tried.push_back({*smaller, fit, kept_clear});
            }
            int most = -1;
            for (const Tried& t : tried) most = std::max(most, read(t.fit, t.clear));
            if (tried.empty() || (most < 0 && with_line)) continue;
            const Tried& chosen =
                *std::ranges::find_if(tried, [&](const Tried& t) { return read(t.fit, t.clear) == most; });
            band = chosen.band;
            f = chosen.fit;
            clear = chosen.clear;
            break;
        }
        highest = std::max(highest_alone, band->top + band->height + 4.0f * k + margin);
    }
    if (band && !clear) {
        // No room for both: the card as it stands alone, the headline
        // waiting under it.
        band.reset();
        highest = highest_alone;
        f = pick(reserve > 0.0f || under_a_line).first;
    }
    h.over_the_card = band;
    h.set_finish_factor(ui, f.factor);
    if (!block.page.text.empty())
        h.fit_page(ui, "finish", f.whole ? 0u : std::max(static_cast<std::uint32_t>(f.held), 1u));
    return {"finish", centred ? -1.0f : (card_left + margin) / k, f.top / k};
}

// The anchors of the lines, at HUD scale 1 (the layout multiplies them).
// How far the effects' lines and their meter rows stand under their own
// rows to keep clear under the split's row, with 2 units between, at HUD
// scale 1.
float effects_under_the_split(const Hud& h) {
    const auto row = [](std::string_view name) {
        return std::ranges::find_if(anchored_placements(),
                                    [&](const Placement& e) { return std::string_view(e.name) == name; })
            ->y;
    };
    return std::max(row("split") + h.row_height("split") / h.scale + 2.0f - row("effects"), 0.0f);
}

std::vector<Placement> first_entries(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race) {
    const float k = h.scale;
    const client::hud::MovingAnchors moving =
        client::hud::moving_anchors(screen.y, k, race.award_shown, race.effects, race.meter_rows);
    // The lines the table anchors at their own points, then those placed
    // where the race and the window put them (the countdown and the award
    // are pictures, not lines).
    std::vector<Placement> entries = anchored_placements();
    const auto worked_out = std::to_array<Placement>(
        {{"countdown", -1, -2},
         {"menu", h.menu_left, client::hud::menu_top(h.menu_logo)},
         clear_of_the_dial(h, ui, screen, moving, race, "notice", moving.notice),
         hint_row(h, ui, screen, moving, race),
         {"tuning", -1, moving.tuning},
         {"award", -1, moving.award},
         clear_of_the_dial(h, ui, screen, moving, race, "award_line", moving.award_line),
         fit_finish_table(h, ui, screen, moving.finish, race),
         {"loading_map", -1, 0.42f * screen.y / k + 70.0f}});
    entries.insert(entries.end(), worked_out.begin(), worked_out.end());
    // The effects' lines under the split's row, whether a split shows or
    // not: the split a checkpoint brings moves nothing under it.
    if (const float shift = effects_under_the_split(h); shift > 0.0f)
        for (std::string_view name : {"effects", "effects_detail"})
            for (Placement& e : entries)
                if (std::string_view(e.name) == name) e.y += shift;
    return entries;
}

// The logo: across the middle while loading, over the card in the menu.
void place_logo(Hud& h, UserInterface& ui, glm::vec2 screen, LogoMode logo) {
    const float k = h.scale;
    if (logo == LogoMode::None) {
        h.put(ui, h.logo, sent::Visible{false});
        return;
    }
    const bool loading = logo == LogoMode::Loading;
    // Across the loading page no wider than the window within its margins
    // (a HUD size the window cannot hold), centred on its row.
    const float across = loading ? std::min(k, std::max(screen.x - 48.0f * k, 0.0f) / 678.44525f) : k;
    const glm::vec2 size = loading ? glm::vec2(678.44525f * across, 120.0f * across)
                                   : glm::vec2(418.37457f * k, 74.0f * k) * h.menu_logo;
    const glm::vec2 at = loading ? glm::vec2((screen.x - size.x) / 2.0f, 0.42f * screen.y - 60.0f * across)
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
    if (!h.tach_colors || h.dial_waits) {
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

// The right column, top down in this order: the track's title, the circuit
// of the day when that shows and the medal table, each under the rows of
// the one above it (the title takes a second row while a run is watched).
std::array<Placement, 4> second_entries(Hud& h, UserInterface& ui, glm::vec2 screen,
                                        const RaceFigures& race) {
    const float k = h.scale;
    const client::hud::Rect map = h.bounds(ui, "map");
    const float circuit_y =
        h.drawn(ui, "map").empty() ? 56.0f : std::max(56.0f, (map.y + map.height) / k + 6.0f);
    float medals_y = circuit_y;
    if (race.circuit) {
        const client::hud::Rect circuit = h.bounds(ui, "circuit");
        if (circuit.y + circuit.height > 0.0f) medals_y = (circuit.y + circuit.height) / k + 18.0f;
    }
    // In a window with no room for the finish card beside the medal table,
    // the table (its medals and the personal best alone) stands under the
    // card while it is up, clear of the card's margin.
    if (!h.drawn(ui, "finish").empty() && !finish_card_fits_beside(h, screen, h.finish_columns)) {
        const client::hud::Rect card = h.bounds(ui, "finish");
        if (card.height > 0.0f) medals_y = std::max(medals_y, (card.y + card.height) / k + 24.0f + 12.0f);
    }
    return {{{"map", -2, 24},
             {"circuit", h.circuit_width > 0.0f ? (screen.x - 24.0f * k - h.circuit_width) / k : -2.0f,
              circuit_y},
             {"medal_times", -10, medals_y},
             {"medals", -9, medals_y}}};
}

// What of the race the rule looks at, highest priority first, and how each
// may make way: the finish card and the scoreboard, which take the keys or
// lie over the race for a moment, then the instruments, the time, the
// banners, what tells the player something now, and last what is there to
// look up. The menu, the loading text and the debug overlay are not the
// race's and lie over it.
struct Ranked {
    std::string_view name;
    Moves moves;
    bool shrinks = false;  // drawn smaller rather than wait, as a banner is
};
inline constexpr auto RANKED_LINES = std::to_array<Ranked>({
    // The right column stands first: the track's title, the circuit of the
    // day under it and the medal table under that never move nor wait, and
    // the centred lines and headlines keep between the side columns.
    {"map", Moves::Stands},
    {"circuit", Moves::Stands},
    {"medals", Moves::Stands},
    // Then the time and the checkpoints under it, which stand at their
    // places in every state: what else is centred makes way for them.
    {"timer", Moves::Stands},
    {"checkpoints", Moves::Stands},
    // The headlines stand at their own places, within the room between
    // the side columns: the start's count, FINISH or the announcer's words
    // in the countdown's banner, and the award.
    {"countdown", Moves::Stands},
    {"finish headline", Moves::Stands},
    {"award", Moves::Stands},
    // Chat keeps its region at the left, its rows broken within it: what
    // tells the player something now comes and goes beside it.
    {"chat", Moves::Anywhere},
    {"notice", Moves::Anywhere},
    {"status", Moves::Anywhere},
    {"split", Moves::Anywhere},
    {"spectate", Moves::Anywhere},
    {"hint", Moves::Anywhere},
    {"meters", Moves::Never},
    {"effects", Moves::Anywhere},
    {"effects_detail", Moves::Anywhere},
    {"award_line", Moves::Anywhere},
    {"assists", Moves::Anywhere},
    {"tuning", Moves::Anywhere},
});

// What waits this step, for `apply_waits`.
struct Waiting {
    std::vector<std::string_view> lines;
    // The share of its size each line the rule looked at is drawn at.
    std::vector<std::pair<std::string_view, float>> fits;
    std::vector<std::string_view> banners;
    std::array<bool, 8> meter_rows{};
    bool dial = false;
    bool diagram = false;
};

// The rule over this step's race: every piece measured where its place
// puts it (a line at its entry's point by the size the UI last laid it out
// at, a banner by the block its headlines would stand in at its own place
// at their whole size), moved where it must be (a line's entry rewritten in
// pixels, a banner drawn at the share and the point the rule gave it) or
// set waiting.
Waiting keep_the_race_apart(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                            std::vector<Placement>& entries) {
    const float k = h.scale;
    std::vector<Piece> pieces;
    // Which entry a piece moves (two for the medal table), or a banner's.
    struct Source {
        std::vector<std::size_t> entries;
        std::optional<std::size_t> meter_row;
    };
    std::vector<Source> sources;
    const auto entry_of = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (std::string_view(entries[i].name) == name) return i;
        return std::nullopt;
    };
    const auto planned = [&](std::size_t i) -> Rect {
        const Placement& e = entries[i];
        if (auto banner = h.banners.find(e.name); banner != h.banners.end()) {
            // The headline it shows this step, at its whole size, whatever
            // share and place it was drawn at.
            return h.banner_whole(banner->second, e.x, h.point_of(ui, screen, e).y, screen).value_or(Rect{});
        }
        const HudText& l = h.lines.at(std::string(e.name));
        if (!l.last_text || l.last_text->empty()) return {};
        const kelvane_ui::Widget* w = ui.try_get(l.text);
        if (w == nullptr) return {};
        // At its whole size, where it is drawn smaller.
        const glm::vec2 size = w->actual_size / l.fit;
        const glm::vec2 at = h.point_of(ui, screen, e, size);
        return Rect{at.x, at.y, size.x, size.y};
    };
    // A banner is drawn smaller rather than wait, as far as half the size
    // its letters have at the HUD's size 1 in this window: at a larger HUD
    // size the banner has that much more to give.
    const float banner_least = 0.5f * std::max(screen.y / 1620.0f, 1.0f) / std::max(k, 1e-3f);
    // Where the rule moved each piece last step.
    const auto before = [&](std::string_view name) -> std::optional<Kept> {
        const auto kept = h.kept.find(name);
        return kept == h.kept.end() ? std::nullopt : std::optional<Kept>(kept->second);
    };
    // The rooms a line's narrower breaks are drawn at, by piece.
    std::vector<std::vector<float>> rooms;
    const auto add_line = [&](std::string_view name, Moves moves, bool others_wait = false,
                              bool shrinks = false) {
        const std::optional<std::size_t> i = entry_of(name);
        if (!i) return;
        const bool banner = h.banners.contains(name);
        Piece piece{name,        planned(*i),       moves,
                    others_wait, shrinks || banner, banner ? std::min(banner_least, 0.5f) : 0.5f};
        piece.before = before(name);
        std::vector<float> broken_at;
        if (Hud::rebreaks(name) && piece.r.width > 0.0f) {
            // Measured as it was set, whatever break it is drawn in now.
            const Hud::Breaks breaks = h.breaks_of(ui, name);
            if (breaks.whole.x > 0.0f) {
                const glm::vec2 at = h.point_of(ui, screen, entries[*i], breaks.whole);
                piece.r = Rect{at.x, at.y, breaks.whole.x, breaks.whole.y};
                for (const auto& [room, size] : breaks.narrower) {
                    piece.narrower.push_back(size);
                    broken_at.push_back(room);
                }
            }
        }
        pieces.push_back(std::move(piece));
        sources.push_back({{*i}, std::nullopt});
        rooms.resize(pieces.size());
        rooms.back() = std::move(broken_at);
    };

    // The finish card: its table and the margin round it.
    if (const std::optional<std::size_t> i = entry_of("finish")) {
        Rect r = planned(*i);
        if (r.width > 0.0f) {
            const float m = 24.0f * k;
            r.width = std::max(r.width, 28.0f * k * h.finish_factor * MONO_ADVANCE * float(h.finish_columns));
            r = Rect{r.x - m, r.y - m, r.width + 2.0f * m, r.height + 2.0f * m};
        }
        pieces.push_back({"finish", r, Moves::Stands});
        sources.push_back({{*i}, std::nullopt});
    }
    add_line("tab", Moves::Stands, true);
    // The dial by its ring and its speed stack, each its own block: what
    // passes over the corner above the stack crosses neither.
    const DialParts dial = dial_parts(h, ui, screen);
    const std::size_t dial_at = pieces.size();
    pieces.push_back({"dial", dial.ring.value_or(Rect{}), Moves::Stands});
    sources.push_back({});
    pieces.push_back({"car diagram", diagram_block(h, screen, race).value_or(Rect{}), Moves::Stands});
    sources.push_back({});
    pieces.push_back({"speed stack", dial.stack.value_or(Rect{}), Moves::Stands});
    sources.push_back({});
    bool leaving = false;
    for (const Ranked& ranked : RANKED_LINES) {
        if (ranked.name == "meters") {
            for (std::size_t row = 0; row < h.meter_rows.size(); ++row) {
                pieces.push_back({"meter row", h.meter_rows[row].block.value_or(Rect{}), Moves::Never});
                sources.push_back({{}, row});
            }
            continue;
        }
        if (ranked.name == "medals") {
            const std::optional<std::size_t> labels = entry_of("medals");
            const std::optional<std::size_t> times = entry_of("medal_times");
            if (!labels || !times) continue;
            const Rect a = planned(*labels);
            const Rect b = planned(*times);
            const Rect both = a.width <= 0.0f ? b : b.width <= 0.0f ? a : united(a, b);
            pieces.push_back({"medals", both, ranked.moves});
            sources.push_back({{*labels, *times}, std::nullopt});
            continue;
        }
        // The start's count ranks high; once it says FINISH or the
        // announcer's words, the countdown's banner ranks under the lines.
        if (ranked.name == "countdown" || ranked.name == "finish headline") {
            // Its last count going out ranks as it did while it showed.
            const Banner& countdown = h.banners.at("countdown");
            const bool counting = counts_the_start(countdown);
            // FINISH or the announcer's words going out fade where they
            // stood, under what comes in (the award): they hold no room,
            // and are weighed last, below.
            leaving = !counting && countdown.current.text.empty();
            if (counting == (ranked.name == "countdown") && !leaving) add_line("countdown", ranked.moves);
            continue;
        }
        add_line(ranked.name, ranked.moves, false, ranked.shrinks);
        // The talk's region beside and under its rows while the room talks:
        // what ranks under the talk keeps clear of the room its rows have
        // not yet filled, so that a message that comes, or a wider row,
        // moves nothing beside it (the effect meters make way for the
        // region as it does, meters.cpp).
        if (ranked.name == "chat" && race.chat && talk_shows(h, ui))
            if (const std::optional<std::size_t> i = entry_of("chat")) {
                const Rect region = chat_region(h, screen);
                const Rect rows = planned(*i);
                const float right = region.x + region.width;
                const float top = std::max(rows.y, region.y);
                const float under = std::max(rows.y + rows.height, region.y);
                const float bottom = region.y + region.height;
                const float beside = rows.x + rows.width;
                for (const Rect& free :
                     {Rect{beside, top, right - beside, bottom - top},
                      Rect{region.x, under, region.width, bottom - under}}) {
                    pieces.push_back({"talk's region",
                                      free.width > 0.0f && free.height > 0.0f ? free : Rect{}, Moves::Stands});
                    sources.push_back({});
                }
            }
    }
    // What goes out fades where it stood, over or under what else stands
    // there, but waits under the scoreboard (a room's results): weighed
    // last, it takes no line's room.
    const std::size_t going_out = pieces.size();
    if (leaving) add_line("countdown", Moves::Never);

    std::vector<Standing> at = keep_apart(pieces, screen, 4.0f * k);
    if (going_out < pieces.size() && !at[going_out].shown) {
        const Rect& out = pieces[going_out].r;
        at[going_out].shown = std::ranges::none_of(
            std::views::iota(std::size_t{0}, going_out),
            [&](std::size_t q) { return pieces[q].others_wait && at[q].shown && cross(pieces[q].r, out); });
    }
    rooms.resize(pieces.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const std::string_view name = pieces[p].name;
        if (const auto kept = h.kept.find(name); !at[p].kept) {
            if (kept != h.kept.end()) h.kept.erase(kept);
        } else if (kept == h.kept.end()) {
            h.kept.emplace(std::string(name), *at[p].kept);
        } else {
            kept->second = *at[p].kept;
        }
        // A line drawn in a narrower break of its rows, or back in its own.
        if (Hud::rebreaks(name) && h.lines.contains(name)) {
            const std::size_t form = at[p].shown ? at[p].form : 0;
            h.break_within(ui, name, form > 0 && form <= rooms[p].size() ? rooms[p][form - 1] : 0.0f);
        }
    }
    // A headline's motion grows it no further than the room the rule left
    // it: clear of whatever stands clear of its block.
    for (auto& [name, banner] : h.banners) banner.clear_of.clear();
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const auto banner = h.banners.find(pieces[p].name);
        if (banner == h.banners.end() || !at[p].shown) continue;
        for (std::size_t q = 0; q < pieces.size(); ++q)
            if (q != p && at[q].shown && at[q].r.width > 0.0f && at[q].r.height > 0.0f &&
                !cross(at[q].r, at[p].r))
                banner->second.clear_of.push_back(at[q].r);
    }
    Waiting waiting;
    waiting.dial = !at[dial_at].shown || !at[dial_at + 2].shown;
    waiting.diagram = !at[dial_at + 1].shown;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Source& source = sources[p];
        if (source.meter_row) {
            waiting.meter_rows[*source.meter_row] = !at[p].shown;
            continue;
        }
        const bool one_line =
            source.entries.size() == 1 && !h.banners.contains(entries[source.entries[0]].name);
        for (const std::size_t i : source.entries) {
            Placement& e = entries[i];
            const bool banner = h.banners.contains(e.name);
            const float fit = at[p].shown ? at[p].fit : 1.0f;
            if (banner) {
                // Drawn at the share and in the rectangle the rule gave it:
                // the top middle of its block where the rule put the top
                // middle of its rectangle, whichever way it moved.
                Banner& b = h.banners.at(std::string(e.name));
                b.fit = fit;
                const Rect& r = at[p].r;
                b.moved_to = at[p].shown && !(r == pieces[p].r)
                                 ? std::optional<glm::vec2>(glm::vec2(r.x + r.width / 2.0f, r.y))
                                 : std::nullopt;
            }
            if (one_line) waiting.fits.push_back({e.name, fit});
            if (!at[p].shown) {
                (banner ? waiting.banners : waiting.lines).push_back(e.name);
                continue;
            }
            if (banner) continue;
            // A line stands at the rule's rectangle itself, in pixels from the
            // window's top left: its own code (centred, from the right or the
            // bottom edge) would place it again by the size the UI laid it
            // out at, not the size the rule placed.
            const glm::vec2 point = one_line
                                        ? glm::vec2(at[p].r.x, at[p].r.y)
                                        : h.point_of(ui, screen, e) +
                                              glm::vec2(at[p].r.x - pieces[p].r.x, at[p].r.y - pieces[p].r.y);
            // A line that may be broken again stands at its rule's point
            // whatever form it took: the UI has not laid out a new break yet.
            if (one_line && at[p].r == pieces[p].r && h.lines.at(std::string(e.name)).fit == 1.0f &&
                !Hud::rebreaks(std::string_view(e.name)))
                continue;
            if (!one_line && at[p].r == pieces[p].r) continue;
            e = Placement{e.name, std::max(point.x, 0.0f) / k, std::max(point.y, 0.0f) / k};
        }
    }
    if (waiting.dial)
        for (std::string_view name : {"gear", "speed", "speed_unit", "rpm"}) waiting.lines.push_back(name);
    return waiting;
}

// Hides what waits and shows again what no longer does, its text kept.
// Each line is drawn again with the text it holds; a banner's headlines go
// on running unseen. The effect meters are drawn afresh each step, their
// label only when it changes: a waiting row is hidden after its drawing,
// and its label shown again once it is free.
void apply_waits(Hud& h, UserInterface& ui, const Waiting& waiting) {
    const auto waits = [](std::span<const std::string_view> names, std::string_view name) {
        return std::ranges::find(names, name) != names.end();
    };
    for (const auto& [name, fit] : waiting.fits) h.set_fit(ui, name, fit);
    for (auto& [name, l] : h.lines) {
        if (h.styled.contains(name)) continue;
        const bool covered = waits(waiting.lines, name);
        if (covered != l.covered) h.cover(ui, name, covered);
    }
    for (auto& [name, banner] : h.banners) {
        const bool covered = waits(waiting.banners, name);
        if (covered != banner.covered) h.cover_banner(ui, banner, covered);
    }
    for (std::size_t i = 0; i < h.meter_rows.size(); ++i) {
        MeterRow& row = h.meter_rows[i];
        const bool covered = waiting.meter_rows[i] && row.block;
        if (covered) {
            for (WidgetHandle bar : row.bars) h.send(ui, bar, kelvane_ui::msg::Visibility{false});
            for (const HudText* l : {&row.label, &row.value}) {
                h.send(ui, l->text, kelvane_ui::msg::Visibility{false});
                for (WidgetHandle w : l->outlines) h.send(ui, w, kelvane_ui::msg::Visibility{false});
            }
        } else if (row.covered && row.block) {
            h.send(ui, row.label.text, kelvane_ui::msg::Visibility{true});
            for (WidgetHandle w : row.label.outlines) h.send(ui, w, kelvane_ui::msg::Visibility{true});
        }
        row.covered = covered;
    }
}

}  // namespace hud_public_detail

namespace {

// The entry of the line `name`, if the step places it.
Placement* entry_named(std::vector<Placement>& entries, std::string_view name) {
    for (Placement& e : entries)
        if (std::string_view(e.name) == name) return &e;
    return nullptr;
}

// The award's line under the award's block moved down by `drop` units (the
// award's own), further while it would stand less than 4 units under the
// block's bottom at `block_bottom` units; the notice under it as far.
void lower_under_the_award(std::vector<Placement>& entries, float drop, float block_bottom) {
    Placement* line = entry_named(entries, "award_line");
    if (line == nullptr || line->y < 0.0f) return;
    const float lower = std::max(drop, block_bottom + 4.0f - line->y);
    line->y += lower;
    if (Placement* notice = entry_named(entries, "notice"); notice != nullptr && notice->y >= 0.0f)
        notice->y += lower;
}

// Where a centred headline whose block's top stands at `y` keeps clear of
// the chat's region: centred where it does not reach into it (its own
// place, -1), else centred in the room right of it to the window's right
// margin; above the tachometer's block and the car diagram it would reach
// over. As the art's origin in units; none where it has no room there.
std::optional<float> beside_the_chat(Hud& h, const UserInterface& ui, glm::vec2 screen,
                                     const RaceFigures& race, Banner& banner, float y) {
    const float k = h.scale;
    const std::optional<Rect> centred = h.banner_whole(banner, -1.0f, y, screen);
    const std::optional<Rect> at_zero = h.banner_whole(banner, 0.0f, y, screen);
    if (!centred || !at_zero) return -1.0f;
    const Rect chat = chat_region(h, screen);
    if (!cross(*centred, chat)) return -1.0f;
    const float left = chat.x + chat.width + 12.0f * k;
    const float right = screen.x - 24.0f * k;
    if (centred->width > right - left) return std::nullopt;
    Rect block = *centred;
    block.x = left + (right - left - block.width) / 2.0f;
    for (const std::optional<Rect>& low : {dial_block(h, ui, screen), diagram_block(h, screen, race)})
        if (low && cross(block, *low)) return std::nullopt;
    return (block.x - at_zero->x) / k;
}

// The award's line, as it is broken now, centred on the award's `axis`
// (pixels) rather than the window's middle.
void centre_under_the_award(Hud& h, const UserInterface& ui, std::vector<Placement>& entries, float axis) {
    Placement* line = entry_named(entries, "award_line");
    if (line == nullptr || h.drawn(ui, "award_line").empty()) return;
    line->x = std::max(axis - h.bounds(ui, "award_line").width / 2.0f, 0.0f) / h.scale;
}

// Every headline the award can show at its whole size within the
// window's margins, centred at the row `y`: its block, its letters' height
// in pixels and how far its block's middle stands off the axis its art is
// centred on (the flag reaches left of the lettering). The award's places
// and its letters are weighed by them, so that they are the window's and
// the lines', whichever headline shows.
struct AwardHeadline {
    Rect whole;
    float letters = 0.0f;
    float off_axis = 0.0f;
};
std::vector<AwardHeadline> award_headlines(Hud& h, const Banner& award, float y, glm::vec2 screen) {
    std::vector<AwardHeadline> out;
    Banner centred = award;
    centred.room = 0.0f;
    centred.axis = 0.0f;
    for (const KnownHeadline& known : std::span(KNOWN_HEADLINES).subspan(5)) {
        const std::optional<Rect> block = h.headline_whole(centred, known.text, known.tint, -1.0f, y, screen);
        const std::shared_ptr<const Painted> art =
            h.art_within(known.text, known.tint, screen.x - 48.0f * h.scale);
        if (block && art && art->art.size > 0.0f)
            out.push_back({*block, art->art.size, block->x + block->width / 2.0f - screen.x / 2.0f});
    }
    return out;
}

// The widest of them.
std::optional<AwardHeadline> widest_award(std::span<const AwardHeadline> all) {
    if (all.empty()) return std::nullopt;
    return *std::ranges::max_element(all, {}, [](const AwardHeadline& a) { return a.whole.width; });
}

// The room that draws the headline the award shows with letters `letters`
// pixels tall (or at its whole size within the window's margins, if that
// is smaller).
float award_room_for(Hud& h, const Banner& award, float letters, float y, glm::vec2 screen) {
    const bool current = !award.current.text.empty();
    if (!current && !award.previous) return 0.0f;
    const std::string& text = current ? award.current.text : award.previous->text;
    const std::uint8_t tint = current ? award.current.tint : award.previous->tint;
    Banner centred = award;
    centred.room = 0.0f;
    centred.axis = 0.0f;
    const std::optional<Rect> block = h.headline_whole(centred, text, tint, -1.0f, y, screen);
    const std::shared_ptr<const Painted> art = h.art_within(text, tint, screen.x - 48.0f * h.scale);
    if (!block || !art || art->art.size <= 0.0f) return 0.0f;
    // A hair over, so that rounding down to whole pixels keeps the letters.
    return std::min(block->width, block->width * letters / art->art.size * 1.0001f);
}

// The top, in pixels, of the band under the lines at the top: under the
// checkpoints, and under the split while it shows.
float under_the_top_lines(Hud& h, const UserInterface& ui, glm::vec2 screen) {
    const float k = h.scale;
    float top = UNDER_THE_CHECKPOINTS * k;
    if (h.drawn(ui, "split").find_first_not_of(" \n") != std::string::npos) {
        const Placement& split = *std::ranges::find_if(
            anchored_placements(), [](const Placement& e) { return std::string_view(e.name) == "split"; });
        top = std::max(top, top_of(split.y, screen, k) + h.bounds(ui, "split").height + 4.0f * k);
    }
    return top;
}

// The award's line's rows, at scale 1 (its 44-unit face).
inline constexpr float AWARD_LINE_ROW = 52.8f;

}  // namespace

std::optional<AwardOverTheTalk> award_over_the_talk(Hud& h, const UserInterface& ui, glm::vec2 screen,
                                                    bool table, bool circuit, bool talk) {
    const float k = h.scale;
    const Banner& award = h.banners.at("award");
    // While its headline shows, or goes out where it stood.
    if ((award.current.text.empty() && !award.previous) || h.over_the_card ||
        counts_the_start(h.banners.at("countdown")) || !talk)
        return std::nullopt;
    // Where the widest headline stands at its whole size without the talk:
    // at its own row, or under the side columns.
    const client::hud::MovingAnchors moving = client::hud::moving_anchors(screen.y, k, true, 0, 0);
    const float own = moving.award * k;
    const std::optional<AwardHeadline> whole = widest_award(award_headlines(h, award, own, screen));
    if (!whole) return std::nullopt;
    Banner probe = award;
    const std::optional<float> drop =
        headline_drop(h, ui, screen, probe, own, AWARD_LINE_UNDER * k, table, circuit);
    Rect at = whole->whole;
    at.y += drop.value_or(0.0f);
    // Its line under it, centred in the room between the columns.
    const float between = centre_room(h, screen, table, circuit);
    const Rect line{(screen.x - between) / 2.0f, at.y + at.height + 4.0f * k, between, AWARD_LINE_ROW * k};
    const Rect chat = chat_region(h, screen);
    if (!cross(at, chat) && !cross(line, chat)) return std::nullopt;
    // Under the lines at the top, left of the columns, as large as that
    // room lets the widest headline stand.
    const AwardBeside beside = award_beside(h, screen, table, circuit);
    const float top = under_the_top_lines(h, ui, screen);
    const std::vector<AwardHeadline> headlines = award_headlines(h, award, top, screen);
    const std::optional<AwardHeadline> widest = widest_award(headlines);
    if (!widest || widest->whole.width <= 0.0f) return std::nullopt;
    const float share = std::min(1.0f, beside.room / widest->whole.width);
    const float letters = widest->letters * share;
    float tallest = 0.0f;
    for (const AwardHeadline& one : headlines)
        tallest = std::max(tallest, one.whole.height * std::min(1.0f, letters / one.letters));
    return AwardOverTheTalk{top, letters, beside.axis, beside.room, top + tallest + 4.0f * k};
}

std::size_t award_line_rows(std::string_view line) {
    if (line.find_first_not_of(" \n") == std::string_view::npos) return 0;
    return static_cast<std::size_t>(std::ranges::count(line, '\n')) + 1;
}

std::size_t chat_rows_under_the_award(Hud& h, const UserInterface& ui, glm::vec2 screen, bool table,
                                      bool circuit, bool talk, std::size_t line_rows) {
    const std::optional<AwardOverTheTalk> over = award_over_the_talk(h, ui, screen, table, circuit, talk);
    if (!over) return CHAT_ROWS;
    const float k = h.scale;
    const Rect chat = chat_region(h, screen);
    const float line_bottom = over->line_top + static_cast<float>(line_rows) * AWARD_LINE_ROW * k;
    const float rows = std::floor((chat.y + chat.height - line_bottom - 4.0f * k) / (CHAT_ROW_HEIGHT * k));
    return static_cast<std::size_t>(std::clamp(rows, 1.0f, static_cast<float>(CHAT_ROWS)));
}

namespace {

// A headline that shows while the finish card is up (FINISH, or the award
// that follows it) reads in a band of its own between the lines that stand
// at the top (the time, the checkpoints, a split, a watched run's assists
// line) and the card, which stands under it: centred in the room the card
// takes left of the medal table, at the size the widest of the award's
// headlines has room for there, so that FINISH and every award stand alike
// and the card does not move between them. Where the medal table stands
// under the card, the band takes the window's width (left of the circuit
// of the day's column while that shows) and the card is kept between the
// band and the table. None while the card is not up or no headline shows,
// or where that room would draw the headlines under the least size they
// read at.
}  // namespace

namespace hud_public_detail {
std::optional<HeadlineBand> headline_band(Hud& h, UserInterface& ui, glm::vec2 screen,
                                          const RaceFigures& race, float shrink, bool with_line) {
    const float k = h.scale;
    if (!finish_lines(h, ui)) return std::nullopt;
    const Banner& award = h.banners.at("award");
    const Banner& countdown = h.banners.at("countdown");
    if (award.current.text.empty() && (countdown.current.text.empty() || counts_the_start(countdown)))
        return std::nullopt;
    if (!race.medals) return std::nullopt;
    const bool beside = finish_card_fits_beside(h, screen, h.finish_columns);
    const AwardBeside room = beside || race.circuit ? award_beside(h, screen, beside, race.circuit)
                                                    : AwardBeside{screen.x / 2.0f, screen.x - 48.0f * k};
    float top = under_the_top_lines(h, ui, screen);
    const std::optional<AwardHeadline> widest = widest_award(award_headlines(h, award, top, screen));
    if (!widest || widest->whole.width <= 0.0f || widest->letters <= 0.0f) return std::nullopt;
    const float largest = std::min(1.0f, room.room / widest->whole.width);
    const float least = HEADLINE_LEAST * float(headline_pixels(k)) / widest->letters;
    if (largest < least) return std::nullopt;
    const float share = largest - (largest - least) * std::clamp(shrink, 0.0f, 1.0f);
    // Where the band, as wide as its headlines, would reach over a watched
    // run's assists line: beside it, centred in the room right of it, where
    // that room holds it; else under it.
    const float width = widest->whole.width * share;
    float axis = room.axis;
    if (const std::optional<float> under = under_the_assists(h, ui, screen, width, axis)) {
        const Rect assists = *assists_at_home(h, ui, screen);
        const float left = assists.x + assists.width + 12.0f * k;
        const float right = room.axis + room.room / 2.0f;
        if (width <= right - left)
            axis = (left + right) / 2.0f;
        else
            top = std::max(top, *under);
    }
    // The award's line under the headline, within the band.
    const float line = with_line && h.drawn(ui, "award_line").find_first_not_of(" \n") != std::string::npos
                           ? h.bounds(ui, "award_line").height + 4.0f * k
                           : 0.0f;
    return HeadlineBand{top, widest->whole.height * share + line, axis, widest->letters * share, line};
}
}  // namespace hud_public_detail

namespace {

// A wide window keeps the effect meters' rows centred under the effects'
// lines, in the room beside the columns where the award stands at its own
// row: there the award is drawn smaller, down to the least a headline reads
// at, as far as its block then stands clear of the rows under its top.
// Where even the least size crosses them, the award stands under the rows
// instead, at the size it had, its line and the notice as far down, where
// the window holds it there above the dial; the answer is how far, in
// pixels (0 where it stays at its row).
float clear_of_the_meters(Hud& h, UserInterface& ui, glm::vec2 screen, Banner& award, float y,
                          float letters) {
    const float k = h.scale;
    const float whole = letters;
    const float least = std::min(letters, HEADLINE_LEAST * float(headline_pixels(k)));
    const float step = 0.02f * letters;
    const float gap = 4.0f * k;
    const auto under_its_top = [&](const Rect& block) {
        // The rule's gap kept under the block.
        const Rect kept{block.x, block.y, block.width, block.height + gap};
        return std::ranges::any_of(h.meter_rows, [&](const MeterRow& row) {
            return row.block && row.block->y > block.y && cross(*row.block, kept);
        });
    };
    for (;;) {
        const std::optional<Rect> block = h.banner_whole(award, -1.0f, y, screen);
        if (!block) return 0.0f;
        if (!under_its_top(*block)) return 0.0f;
        if (letters <= least) break;
        letters = std::max(letters - step, least);
        award.room = award_room_for(h, award, letters, y, screen);
    }
    const float room = award.room;
    award.room = award_room_for(h, award, whole, y, screen);
    const std::optional<Rect> block = h.banner_whole(award, -1.0f, y, screen);
    float rows_bottom = 0.0f;
    for (const MeterRow& row : h.meter_rows)
        if (row.block && block && row.block->y > block->y && row.block->x < block->x + block->width &&
            block->x < row.block->x + row.block->width)
            rows_bottom = std::max(rows_bottom, row.block->y + row.block->height);
    if (block && rows_bottom > 0.0f) {
        Rect lowered = *block;
        lowered.y = rows_bottom + gap;
        const std::optional<Rect> dial = dial_block(h, ui, screen);
        if (lowered.y + lowered.height + AWARD_LINE_UNDER * k <= screen.y - 24.0f * k &&
            (!dial || !cross(lowered, *dial)))
            return lowered.y - block->y;
    }
    award.room = room;
    return 0.0f;
}

// The announcer's words in the countdown's banner while the award shows:
// where the award's block at `y` would reach into theirs, the award stands
// under them. How much further down, in pixels: 0 where it stands clear of
// them (or they show nothing), none where the window has no room for it
// and its line there above the dial.
std::optional<float> under_the_words(Hud& h, UserInterface& ui, glm::vec2 screen,
                                     const std::vector<Placement>& entries, Banner& award, float x_code,
                                     float y) {
    const float k = h.scale;
    const auto words_at = std::ranges::find_if(
        entries, [](const Placement& e) { return std::string_view(e.name) == "countdown"; });
    Banner& words = h.banners.at("countdown");
    if (words_at == entries.end() || h.over_the_card || words.current.text.empty() ||
        counts_the_start(words) || award.current.text.empty())
        return 0.0f;
    const std::optional<Rect> said =
        h.banner_whole(words, words_at->x, h.point_of(ui, screen, *words_at).y, screen);
    const std::optional<Rect> block = h.banner_whole(award, x_code, y, screen);
    const float gap = 4.0f * k;
    if (!said || !block || !cross(*block, Rect{said->x, said->y, said->width, said->height + gap}))
        return 0.0f;
    Rect lowered = *block;
    lowered.y = said->y + said->height + gap;
    if (lowered.y + lowered.height + AWARD_LINE_UNDER * k > screen.y - 24.0f * k) return std::nullopt;
    if (crosses_the_dial(h, ui, screen, lowered)) return std::nullopt;
    return lowered.y - block->y;
}

// A headline that has no room whole under the side columns, drawn there
// within the largest room that keeps its block above the window's bottom
// margin, the hint's row, the tachometer with its speed stack and the car
// diagram, where that room is wider than the one between the columns
// (`banner.room`, set). Its new row (`y` moved so), in pixels; none where
// it stays between the columns (the room untouched).
std::optional<float> smaller_under_the_columns(Hud& h, const UserInterface& ui, glm::vec2 screen,
                                               const RaceFigures& race, Banner& banner, float y) {
    const float k = h.scale;
    const float between = banner.room;
    const float bottom = side_columns_bottom(h, ui);
    banner.room = 0.0f;
    const std::optional<Rect> whole = h.banner_whole(banner, -1.0f, y, screen);
    banner.room = between;
    if (!whole || bottom <= 0.0f || whole->width <= between) return std::nullopt;
    const float top = bottom + 12.0f * k;
    const std::optional<Rect> diagram = diagram_block(h, screen, race);
    const std::optional<Rect>& hint = h.hint_at;
    // A twentieth narrower at a time, down to the room between the columns.
    for (int twentieths = 19; static_cast<float>(twentieths) / 20.0f * whole->width > between; --twentieths) {
        banner.room = static_cast<float>(twentieths) / 20.0f * whole->width;
        const std::optional<Rect> at = h.banner_whole(banner, -1.0f, y, screen);
        if (!at) break;
        const Rect dropped{at->x, top, at->width, at->height + 4.0f * k};
        const bool clear = top + at->height <= screen.y - 24.0f * k &&
                           !crosses_the_dial(h, ui, screen, dropped) &&
                           !(diagram && cross(dropped, *diagram)) && !(hint && cross(dropped, *hint));
        if (clear) return top - (at->y - y);
    }
    banner.room = between;
    return std::nullopt;
}

// Each headline at its whole size: one the side columns leave too little
// room at its row stands under their lowest edge, the award's line and the
// notice under it moving as far; where the window has no room for it
// there, it is drawn within the room between them.
void headlines_under_the_columns(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                                 std::vector<Placement>& entries) {
    const float k = h.scale;
    const std::optional<HeadlineBand>& band = h.over_the_card;
    for (std::string_view name : {"countdown", "award"}) {
        Placement* e = entry_named(entries, name);
        Banner& banner = h.banners.at(std::string(name));
        if (e == nullptr) {
            banner.room = 0.0f;
            banner.axis = 0.0f;
            continue;
        }
        if (band && !banner.current.text.empty() && !counts_the_start(banner)) {
            // Over the finish card, in the band it leaves.
            banner.axis = band->axis;
            banner.room = award_room_for(h, banner, band->letters, e->y * k, screen);
            if (const std::optional<Rect> block = h.banner_whole(banner, -1.0f, e->y * k, screen))
                e->y += (band->top - block->y) / k;
            // The award's line right under the headline, on its axis.
            if (Placement* line = entry_named(entries, "award_line");
                name == "award" && line != nullptr && band->line > 0.0f) {
                line->y = (band->top + band->height - band->line + 4.0f * k) / k;
                centre_under_the_award(h, ui, entries, band->axis);
            }
            continue;
        }
        const bool award = name == "award";
        if (const std::optional<AwardOverTheTalk> over =
                award ? award_over_the_talk(h, ui, screen, race.medals, race.circuit, race.chat)
                      : std::nullopt) {
            // Over the room's talk, under the lines at the top, its line
            // under it on its axis, and the talk's rows under the line.
            banner.axis = over->axis;
            banner.room = award_room_for(h, banner, over->letters, e->y * k, screen);
            if (const std::optional<Rect> block = h.banner_whole(banner, -1.0f, e->y * k, screen))
                e->y += (over->top - block->y) / k;
            lower_under_the_award(entries, std::numeric_limits<float>::lowest(), over->line_top / k - 4.0f);
            centre_under_the_award(h, ui, entries, over->axis);
            const std::size_t rows =
                chat_rows_under_the_award(h, ui, screen, race.medals, race.circuit, race.chat,
                                          award_line_rows(h.drawn(ui, "award_line")));
            if (Placement* chat = entry_named(entries, "chat"))
                chat->y = -(CHAT_BOTTOM_ABOVE_BOTTOM + static_cast<float>(rows) * CHAT_ROW_HEIGHT);
            continue;
        }
        banner.axis = 0.0f;
        std::optional<float> drop =
            headline_drop(h, ui, screen, banner, h.point_of(ui, screen, *e).y,
                          award ? AWARD_LINE_UNDER * k : 0.0f, race.medals, race.circuit);
        // Where the announcer's words stand under the columns already, the
        // award goes under them, or where it has no room there, beside the
        // columns at its own row.
        if (award && drop && *drop > 0.0f) {
            const std::optional<float> more =
                under_the_words(h, ui, screen, entries, banner, -1.0f, h.point_of(ui, screen, *e).y + *drop);
            if (more)
                *drop += *more;
            else
                drop.reset();
        }
        if (!drop && award && !talk_shows(h, ui)) {
            // At its own row, centred in the room left of the columns, as
            // large as that room lets it; its line under it on that axis.
            // (The room's talk keeps its region at the left: there the
            // award stays between the columns.)
            const AwardBeside beside = award_beside(h, screen, race.medals, race.circuit);
            const float y = h.point_of(ui, screen, *e).y;
            const std::optional<AwardHeadline> widest = widest_award(award_headlines(h, banner, y, screen));
            const float letters =
                widest ? widest->letters * std::min(1.0f, beside.room / widest->whole.width) : 0.0f;
            banner.room = widest ? award_room_for(h, banner, letters, y, screen) : beside.room;
            banner.axis = beside.axis;
            if (const float drop = widest ? clear_of_the_meters(h, ui, screen, banner, y, letters) : 0.0f;
                drop > 0.0f) {
                e->y = (y + drop) / k;
                if (const std::optional<Rect> block = h.banner_whole(banner, -1.0f, y + drop, screen))
                    lower_under_the_award(entries, drop / k, (block->y + block->height) / k);
            }
            centre_under_the_award(h, ui, entries, beside.axis);
            continue;
        }
        if (!drop) {
            banner.room = centre_room(h, screen, race.medals, race.circuit);
            // FINISH or the announcer's words, with no room whole under the
            // columns: there, as large as the room above the dial lets
            // them stand, where that is larger than between the columns.
            if (!award && !race.chat && !counts_the_start(banner))
                if (const std::optional<float> y =
                        smaller_under_the_columns(h, ui, screen, race, banner, h.point_of(ui, screen, *e).y))
                    e->y = *y / k;
            continue;
        }
        if (*drop <= 0.0f) continue;
        const float dropped_y = h.point_of(ui, screen, *e).y + *drop;
        if (!award && race.chat && !counts_the_start(banner)) {
            // FINISH or the announcer's words under the columns keep out of
            // the chat's region, right of it; where they have no room there,
            // they are drawn within the room between the columns.
            const std::optional<float> x = beside_the_chat(h, ui, screen, race, banner, dropped_y);
            if (!x) {
                banner.room = centre_room(h, screen, race.medals, race.circuit);
                continue;
            }
            e->x = *x;
        }
        e->y = dropped_y / k;
        if (!award) continue;
        // The award's line under the headline's block, the notice as far.
        const std::optional<Rect> block = h.banner_whole(banner, -1.0f, e->y * k, screen);
        if (block) lower_under_the_award(entries, *drop / k, (block->y + block->height) / k);
    }
}

// The award's line right under the award's block, whose bottom stands at
// `block_bottom` units, the notice moving as far.
void line_under_the_award(std::vector<Placement>& entries, float block_bottom) {
    lower_under_the_award(entries, std::numeric_limits<float>::lowest(), block_bottom);
}

// The award at its own row under the announcer's words, where they cross,
// its line and the notice as far down.
void award_under_the_words(Hud& h, UserInterface& ui, glm::vec2 screen, std::vector<Placement>& entries) {
    const float k = h.scale;
    Placement* award_at = entry_named(entries, "award");
    if (award_at == nullptr) return;
    Banner& award = h.banners.at("award");
    const float y = h.point_of(ui, screen, *award_at).y;
    const std::optional<float> drop = under_the_words(h, ui, screen, entries, award, award_at->x, y);
    if (!drop || *drop <= 0.0f) return;
    award_at->y = (y + *drop) / k;
    if (const std::optional<Rect> block = h.banner_whole(award, award_at->x, y + *drop, screen))
        lower_under_the_award(entries, *drop / k, (block->y + block->height) / k);
}

// A headline at a watched run's end (FINISH) stands clear under the
// recording's assists line, which keeps its own place at the left under
// the split's row: where its block would reach over that line, it moves
// down as far, where the window has room for it there above the dial.
void headline_under_the_assists(Hud& h, UserInterface& ui, glm::vec2 screen,
                                std::vector<Placement>& entries) {
    const float k = h.scale;
    Placement* e = entry_named(entries, "countdown");
    Banner& banner = h.banners.at("countdown");
    if (e == nullptr || h.over_the_card || banner.current.text.empty() || counts_the_start(banner)) return;
    const std::optional<Rect> home = assists_at_home(h, ui, screen);
    if (!home) return;
    const float y = h.point_of(ui, screen, *e).y;
    const std::optional<Rect> block = h.banner_whole(banner, e->x, y, screen);
    if (!block) return;
    const float gap = 4.0f * k;
    if (!cross(*block, Rect{home->x, home->y, home->width, home->height + gap})) return;
    const float drop = home->y + home->height + gap - block->y;
    Rect lowered = *block;
    lowered.y += drop;
    if (lowered.y + lowered.height > screen.y - 24.0f * k) return;
    if (const std::optional<Rect> dial = dial_block(h, ui, screen); dial && cross(lowered, *dial)) return;
    e->y = (y + drop) / k;
}

// An award that shows while the start's count stands (F9's preview) is read
// with its line beside the count, which stays where it stands: at the
// largest size at which the award's block and its line, centred on one
// axis, stand clear of the count (at its widest word, GO), the side
// columns, the tachometer's block and the car diagram, under the
// checkpoints, the count or the side columns and inside the window's
// margins. The places are weighed by the pieces' own places, so the award
// stands in one place for the window and the lines that show while the
// count goes on.
void award_under_the_count(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                           std::vector<Placement>& entries) {
    const float k = h.scale;
    Placement* count_at = entry_named(entries, "countdown");
    Placement* award_at = entry_named(entries, "award");
    Banner& count = h.banners.at("countdown");
    Banner& award = h.banners.at("award");
    if (count_at == nullptr || award_at == nullptr || !counts_the_start(count)) return;
    const float count_y = h.point_of(ui, screen, *count_at).y;
    const std::optional<Rect> counted = h.banner_whole(count, count_at->x, count_y, screen);
    const std::optional<Rect> go = h.headline_whole(count, "GO", 0, count_at->x, count_y, screen);
    const float award_y = h.point_of(ui, screen, *award_at).y;
    // Its headlines at their whole size within the window's margins,
    // centred, to scale from; where it finds no place, the award keeps the
    // one it had.
    const std::vector<AwardHeadline> headlines = award_headlines(h, award, award_y, screen);
    const std::optional<AwardHeadline> widest = widest_award(headlines);
    if (!counted || !widest || widest->whole.height <= 0.0f) return;
    const Rect count_block = go ? united(*counted, *go) : *counted;
    // The line as it is broken now.
    const Rect line = h.drawn(ui, "award_line").empty() ? Rect{} : h.bounds(ui, "award_line");
    // Kept apart from them by the rule's own gap; under the count by a unit
    // and a half only (its art rests inside its block, and is drawn within
    // a pixel's rounding of the block worked out here), where it stands
    // there.
    struct Obstacle {
        Rect r;
        float gap;
    };
    const float gap = 4.0f * k;
    const float under_the_count = 1.5f * k;
    std::vector<Obstacle> obstacles{{count_block, under_the_count}};
    for (const std::optional<Rect>& low : {dial_block(h, ui, screen), diagram_block(h, screen, race)})
        if (low) obstacles.push_back({*low, gap});
    for (std::string_view side : {"map", "circuit", "medals", "medal_times"})
        if (!h.drawn(ui, side).empty()) obstacles.push_back({h.bounds(ui, side), gap});
    if (talk_shows(h, ui)) obstacles.push_back({h.bounds(ui, "chat"), gap});
    const auto clear = [&](const Rect& r) {
        if (r.width <= 0.0f || r.height <= 0.0f) return true;
        if (r.x < 24.0f * k || r.x + r.width > screen.x - 24.0f * k || r.y + r.height > screen.y - 24.0f * k)
            return false;
        return std::ranges::none_of(obstacles, [&](const Obstacle& o) {
            return r.x < o.r.x + o.r.width + o.gap && o.r.x < r.x + r.width + o.gap &&
                   r.y < o.r.y + o.r.height + o.gap && o.r.y < r.y + r.height + o.gap;
        });
    };
    const std::array<float, 3> tops{UNDER_THE_CHECKPOINTS * k, count_block.y + count_block.height + under_the_count,
                                    side_columns_bottom(h, ui) + 12.0f * k};
    struct Found {
        float share;
        float top;
        float axis;
    };
    std::optional<Found> found;
    const float step = 4.0f * k;
    // The least share of the size within the window's margins: the least
    // of its whole size.
    const float least = std::min(1.0f, HEADLINE_LEAST * float(headline_pixels(k)) / widest->letters);
    for (float next = 1.0f; !found && next > 0.0f;
         next = next > least ? std::max(next - 0.02f, least) : 0.0f) {
        const float share = next;
        const float letters = widest->letters * share;
        // Each headline's block at those letters, as far off the axis as
        // its flag reaches; the line under the tallest.
        float tallest = 0.0f;
        float half = line.width / 2.0f;
        for (const AwardHeadline& one : headlines) {
            const float f = std::min(1.0f, letters / one.letters);
            tallest = std::max(tallest, one.whole.height * f);
            half = std::max(half, one.whole.width * f / 2.0f + std::abs(one.off_axis) * f);
        }
        const auto all_clear = [&](float top, float axis) {
            for (const AwardHeadline& one : headlines) {
                const float f = std::min(1.0f, letters / one.letters);
                const Rect block{axis + one.off_axis * f - one.whole.width * f / 2.0f, top,
                                 one.whole.width * f, one.whole.height * f};
                if (!clear(block)) return false;
            }
            return clear(Rect{axis - line.width / 2.0f, top + tallest + 4.0f * k, line.width, line.height});
        };
        for (const float top : tops) {
            if (found) break;
            // From the window's middle outwards, so that it stands as near
            // the middle as the pieces let it.
            for (float out = 0.0f; !found && out <= screen.x / 2.0f; out += step)
                for (const float axis : {screen.x / 2.0f - out, screen.x / 2.0f + out}) {
                    if (axis - half < 24.0f * k || axis + half > screen.x - 24.0f * k) continue;
                    if (all_clear(top, axis)) {
                        found = Found{share, top, axis};
                        break;
                    }
                }
        }
    }
    if (!found) return;
    award.room = award_room_for(h, award, widest->letters * found->share, award_y, screen);
    award.axis = found->axis;
    const std::optional<Rect> block = h.banner_whole(award, award_at->x, award_y, screen);
    if (!block) return;
    // The block's top at the row; the art's origin stands above its block
    // by what the flag and the lettering reach over it.
    const float drop = found->top - block->y;
    award_at->y = (award_y + drop) / k;
    line_under_the_award(entries, (block->y + drop + block->height) / k);
    centre_under_the_award(h, ui, entries, found->axis);
}

// A line's rectangle where its entry puts it, by the size the UI laid its
// text out at; none while it shows nothing.
std::optional<Rect> planned_line(Hud& h, const UserInterface& ui, glm::vec2 screen, const Placement& e) {
    if (h.drawn(ui, e.name).find_first_not_of(" \n") == std::string::npos) return std::nullopt;
    const Rect r = h.bounds(ui, e.name);
    const glm::vec2 at = h.point_of(ui, screen, e, glm::vec2(r.width, r.height));
    return Rect{at.x, at.y, r.width, r.height};
}

// Beside the chat's region the effects' lines, their meter rows and the
// notice stand in the strip right of it, in that order, each under the
// rows of the one above: the detail line under the effects' line where
// that is broken into two rows, the meter rows under the detail line
// where it is broken into more rows than one an effect; and so beside the
// circuit of the day, within whose room they are broken. How far the
// meter rows stand under their own, in pixels.
float effects_beside_the_chat(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                              std::vector<Placement>& entries) {
    const float k = h.scale;
    const bool beside_the_talk = race.chat && effects_strip(h, screen, race.effects) > 0.0f;
    if (!beside_the_talk && h.circuit_width <= 0.0f) return 0.0f;
    Placement* effects = entry_named(entries, "effects");
    Placement* detail = entry_named(entries, "effects_detail");
    if (effects == nullptr || detail == nullptr) return 0.0f;
    const std::optional<Rect> line = planned_line(h, ui, screen, *effects);
    if (line) detail->y = std::max(detail->y, (line->y + line->height) / k + 2.0f);
    const std::optional<Rect> below = planned_line(h, ui, screen, *detail);
    if (!below) return 0.0f;
    const float own_bottom = (DETAIL_ROW + DETAIL_PER_EFFECT * static_cast<float>(race.effects)) * k;
    return std::max(below->y + below->height - own_bottom, 0.0f);
}

// While the start's count stands (GO, when a pad lies at the start line),
// the effects' lines and with them their meter rows stand under the
// count's block, so that none of them waits for it or is sent far from
// the others; once the count has gone out they stand at their own rows.
// How far the meter rows stand under their own for it, in pixels.
struct UnderTheCount {
    float lower = 0.0f;  // pixels
    // The rows, in units, the count's, the effects' and their detail's
    // entries stood at before.
    float count_y = 0.0f;
    float effects_y = 0.0f;
    float detail_y = 0.0f;
};
UnderTheCount effects_under_the_count(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                                      std::vector<Placement>& entries) {
    const float k = h.scale;
    Banner& count = h.banners.at("countdown");
    Placement* count_at = entry_named(entries, "countdown");
    Placement* effects = entry_named(entries, "effects");
    Placement* detail = entry_named(entries, "effects_detail");
    if (race.effects == 0 || count_at == nullptr || effects == nullptr || detail == nullptr ||
        !counts_the_start(count))
        return {};
    const UnderTheCount before{0.0f, count_at->y, effects->y, detail->y};
    const float count_y = h.point_of(ui, screen, *count_at).y;
    // (Where the count drops under the side columns, the effects' lines
    // stand over it at their own rows.)
    const std::optional<float> drop =
        headline_drop(h, ui, screen, count, count_y, 0.0f, race.medals, race.circuit);
    if (!drop || *drop != 0.0f) return {};
    const std::optional<Rect> counted = h.banner_whole(count, count_at->x, count_y, screen);
    const std::optional<Rect> go = h.headline_whole(count, "GO", 0, count_at->x, count_y, screen);
    const std::optional<Rect> line = planned_line(h, ui, screen, *effects);
    if (!counted || !line) return {};
    Rect block = go ? united(*counted, *go) : *counted;
    if (line->x >= block.x + block.width || block.x >= line->x + line->width) return {};
    // The count stands right under the checkpoints for it, where its own
    // row is lower, so that the effects' rows have their room under it.
    if (const float up = block.y - UNDER_THE_CHECKPOINTS * k; up > 0.0f) {
        count_at->y = (count_y - up) / k;
        block.y -= up;
    }
    const float lower = std::max(block.y + block.height + 4.0f * k - line->y, 0.0f);
    effects->y += lower / k;
    detail->y += lower / k;
    return {lower, before.count_y, before.effects_y, before.detail_y};
}

// Whether every meter row placed keeps clear of the tachometer, the car
// diagram and the hint, and above the window's bottom margin.
bool meters_clear_of_the_bottom(const Hud& h, const UserInterface& ui, glm::vec2 screen,
                                const RaceFigures& race) {
    const float k = h.scale;
    const float gap = 4.0f * k;
    const DialParts dial = dial_parts(h, ui, screen);
    std::vector<Rect> low;
    for (const std::optional<Rect>& r : {dial.ring, dial.stack, diagram_block(h, screen, race), h.hint_at})
        if (r) low.push_back(*r);
    return std::ranges::all_of(h.meter_rows, [&](const MeterRow& row) {
        if (!row.block) return true;
        const Rect r{row.block->x - gap, row.block->y - gap, row.block->width + 2.0f * gap,
                     row.block->height + 2.0f * gap};
        return row.block->y + row.block->height <= screen.y - 24.0f * k &&
               std::ranges::none_of(low, [&](const Rect& o) { return cross(r, o); });
    });
}

// The notice under the effects' detail line and their meter rows (placed)
// where its own row would cross them, so that neither waits for it: they
// stand while the effects last, the notice comes and goes.
void notice_under_the_effects(Hud& h, UserInterface& ui, glm::vec2 screen, const RaceFigures& race,
                              std::vector<Placement>& entries) {
    const float k = h.scale;
    if (race.effects == 0) return;
    Placement* notice = entry_named(entries, "notice");
    if (notice == nullptr || notice->y < 0.0f) return;
    std::optional<Rect> at = planned_line(h, ui, screen, *notice);
    if (!at) return;
    std::vector<Rect> above;
    if (const Placement* detail = entry_named(entries, "effects_detail"))
        if (const std::optional<Rect> r = planned_line(h, ui, screen, *detail)) above.push_back(*r);
    for (const MeterRow& row : h.meter_rows)
        if (row.block) above.push_back(*row.block);
    std::ranges::sort(above, {}, &Rect::y);
    const float own = at->y;
    for (const Rect& r : above)
        if (cross(*at, r)) at->y = r.y + r.height + 4.0f * k;
    if (at->y != own) notice->y = at->y / k;
}

}  // namespace

void place_lines(Hud& h, UserInterface& ui, glm::vec2 screen, LogoMode logo, const RaceFigures& race) {
    // This step's texts laid out first: every place below is worked out
    // from the size a line takes with the text it shows now, not the one
    // it showed a step ago (a notice that has just come is no empty line).
    ui.update(screen, 0.0f);
    std::vector<Placement> entries = first_entries(h, ui, screen, race);
    const Placement* hint = entry_named(entries, "hint");
    h.hint_at = hint != nullptr && logo == LogoMode::None ? planned_line(h, ui, screen, *hint) : std::nullopt;
    const std::array<Placement, 4> second = second_entries(h, ui, screen, race);
    entries.insert(entries.end(), second.begin(), second.end());
    // The meters keep clear of the medal table where it was drawn; placed
    // first, they stand where they are drawn this step.
    const UnderTheCount under_the_count = effects_under_the_count(h, ui, screen, race, entries);
    float lower = std::max(effects_beside_the_chat(h, ui, screen, race, entries),
                           effects_under_the_split(h) * h.scale + under_the_count.lower);
    client::hud::meters::place_effect_meters(h, ui, screen, lower);
    // Where the meter rows under the count would reach over the dial, the
    // car diagram or the hint (the effects' lines broken into many rows
    // beside a room's talk), all stand at their own rows after all.
    if (under_the_count.lower > 0.0f && !meters_clear_of_the_bottom(h, ui, screen, race)) {
        entry_named(entries, "countdown")->y = under_the_count.count_y;
        entry_named(entries, "effects")->y = under_the_count.effects_y;
        entry_named(entries, "effects_detail")->y = under_the_count.detail_y;
        lower = std::max(effects_beside_the_chat(h, ui, screen, race, entries),
                         effects_under_the_split(h) * h.scale);
        client::hud::meters::place_effect_meters(h, ui, screen, lower);
    }
    notice_under_the_effects(h, ui, screen, race, entries);
    // The race's pieces make way for each other; the menu screens' lines
    // keep the places of their own.
    // The headlines keep their whole size, under the side columns where
    // they do not fit between them.
    if (logo == LogoMode::None) {
        headlines_under_the_columns(h, ui, screen, race, entries);
        award_under_the_count(h, ui, screen, race, entries);
        headline_under_the_assists(h, ui, screen, entries);
        award_under_the_words(h, ui, screen, entries);
    } else
        for (auto& [name, banner] : h.banners) {
            banner.room = 0.0f;
            banner.axis = 0.0f;
        }
    Waiting waiting;
    if (logo == LogoMode::None) {
        // And the finish table as its fit above left it.
        ui.update(screen, 0.0f);
        waiting = keep_the_race_apart(h, ui, screen, race, entries);
    }
    h.dial_waits = waiting.dial;
    h.layout(ui, screen, entries);
    place_logo(h, ui, screen, logo);
    place_dial(h, ui, screen);
    place_car_diagram(h, ui, screen, waiting.diagram ? std::nullopt : race.tyres);
    place_cards(h, ui, logo);
    apply_waits(h, ui, waiting);
}

}  // namespace client::hud
