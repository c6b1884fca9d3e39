#include "client/hud/race_texts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/hud/utf8.hpp"

namespace client::hud {

using common::OwnText;

namespace race_texts_detail {

const std::array<OwnText, 15> SURFACE_NAMES{"asphalt", "concrete", "curb",    "dirt", "gravel",
                                                         "grass",   "turf",     "sand",    "ice",  "snow",
                                                         "metal",   "wood",     "plastic", "wall", "mud"};

constexpr Color SURFACE_COLOUR{170, 176, 170, 255};
constexpr Color STEER_COLOUR{180, 230, 255, 255};
constexpr Color THROTTLE_COLOUR{255, 220, 150, 255};
constexpr Color UNLIT_LAMP{0, 0, 0, 46};
constexpr std::array<Color, 3> DEFAULT_LAMPS{{{90, 255, 110, 255}, {255, 210, 40, 255}, {255, 60, 50, 255}}};

OwnText surface_name(std::uint8_t surface) {
    return surface < SURFACE_NAMES.size() ? SURFACE_NAMES[surface] : OwnText("air");
}

void append(Colored& line, const OwnText& piece, Color colour) {
    const auto begin = static_cast<std::uint32_t>(count_characters(line.text));
    line.text += piece;
    line.colors.push_back({begin, begin + static_cast<std::uint32_t>(count_characters(piece)), colour});
}

// Which of the three lamp colours an engine speed shows in gear g.
struct Zones {
    bool guided = false;
    bool has_shift = false;
    float shift = 0.0f;  // S
    float early = 0.0f;  // E
    float top = 0.0f;    // t = S - 500

    int zone(float o) const {
        if (!guided) return 0;
        o = std::max(o, 1.0f);
        if (has_shift && o >= top) return 2;
        if (early > 0.0f) return o >= (top - early) * 0.8f + early ? 1 : 0;
        return o >= shift - 1200.0f ? 1 : 0;
    }
};

}  // namespace race_texts_detail

OwnText surface_word(std::uint8_t surface) {
    return race_texts_detail::surface_name(surface);
}

SpeedText speed_text(float metres_per_second, std::string_view speed_unit) {
    const bool mph = speed_unit == "mph";
    const float shown = mph ? metres_per_second * 3600.0f / 1609.344f : metres_per_second * 3.6f;
    const float whole = std::nearbyint(std::fabs(shown));  // ties to even
    return {OwnText::format("{:>3}", static_cast<std::uint64_t>(whole)), mph ? OwnText("mph") : OwnText("km/h")};
}

OwnText gear_text(std::int8_t gear) {
    if (gear == 0) return "N";
    if (gear == -1) return "R";
    return OwnText::format("{}", static_cast<int>(gear));
}

OwnText surface_text(std::span<const WheelGround, 4> wheels) {
    using namespace race_texts_detail;
    std::array<std::uint32_t, 256> count{};
    std::optional<std::uint8_t> most;
    bool water = false;
    for (const WheelGround& w : wheels) {
        water = water || w.in_water;
        if (!w.on_ground) continue;
        ++count[w.surface];
        if (!most || count[w.surface] > count[*most]) most = w.surface;
    }
    const OwnText name = most ? surface_name(*most) : OwnText("air");
    return water ? OwnText::format("water over {}", name) : name;
}

Colored rpm_line(const OwnText& surface, float steer_lock, float throttle_cap) {
    using namespace race_texts_detail;
    Colored line;
    append(line, surface, SURFACE_COLOUR);
    // The assists on a row of their own under the surface, so the stack
    // right of the dial stays narrow.
    OwnText gap = "\n";
    if (steer_lock < 1.0f) {
        append(line, OwnText::format("{}steer {:.0f}%", gap, steer_lock * 100.0f), STEER_COLOUR);
        gap = "   ";
    }
    if (throttle_cap < 1.0f)
        append(line, OwnText::format("{}throttle {:.0f}%", gap, throttle_cap * 100.0f), THROTTLE_COLOUR);
    return line;
}

std::array<Color, 24> tach_lamps(float rpm, float max_rpm, std::int8_t gear,
                                 const std::optional<ShiftGuide>& guide,
                                 const std::array<game::wire::style::Color, 3>& colours) {
    using namespace race_texts_detail;
    Zones z;
    z.shift = max_rpm;
    if (guide) {
        z.guided = true;
        const std::size_t gears = guide->shift.size();
        const std::size_t g =
            gear >= 1 && static_cast<std::size_t>(gear) <= gears ? static_cast<std::size_t>(gear) : 1;
        if (g <= gears && guide->shift[g - 1] > 0.0f) {
            z.has_shift = true;
            z.shift = guide->shift[g - 1];
        }
        if (g <= guide->early.size()) z.early = guide->early[g - 1];
    }
    z.top = z.shift - 500.0f;

    float lowest = z.early > 0.0f ? std::min(z.early, (z.top - z.early) * 0.8f + z.early)
                                  : std::min(z.shift - 3000.0f, z.shift - 1200.0f);
    if (z.has_shift) lowest = std::min(lowest, z.top);
    float band = 0.6f * max_rpm;
    for (int i = 1; i <= 199; ++i) {
        const float v = static_cast<float>(i) * max_rpm / 200.0f;
        if (v >= lowest) {
            band = v;
            break;
        }
    }

    std::array<Color, 3> lit = DEFAULT_LAMPS;
    for (std::size_t i = 0; i < 3; ++i)
        if (colours[i]) lit[i] = Color{colours[i]->red, colours[i]->green, colours[i]->blue, 255};
    std::array<Color, 24> lamps{};
    for (std::size_t k = 0; k < lamps.size(); ++k) {
        const float kf = static_cast<float>(k);
        const float at = k <= 2 ? kf * band / 3.0f : band + (max_rpm - band) * (kf - 3.0f) / 21.0f;
        lamps[k] = at <= rpm ? lit[static_cast<std::size_t>(z.zone(at))] : UNLIT_LAMP;
    }
    return lamps;
}

std::uint32_t longest_line(std::string_view text) {
    std::uint32_t widest = 0;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = text.find('\n', begin);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view row = text.substr(begin, end - begin);
        if (!last && !row.empty() && row.back() == '\r') row.remove_suffix(1);
        widest = std::max(widest, static_cast<std::uint32_t>(count_characters(row)));
        if (last) return widest;
        begin = end + 1;
    }
}

std::uint32_t menu_card_columns(std::uint32_t longest, float window_width, float left, float scale,
                                float factor) {
    constexpr std::uint32_t usual = 86;
    const float column = 28.0f * scale * factor * MONO_ADVANCE;
    // The card reaches 24 units past the text on either side and keeps the
    // layout's 24-unit margin from the window's right edge.
    const float room = window_width - left - 48.0f * scale;
    const float fit = room > 0.0f ? std::floor(room / column) : 0.0f;
    const std::uint32_t held = fit >= static_cast<float>(usual) ? usual : static_cast<std::uint32_t>(fit);
    return std::max(longest, held);
}

namespace menu_room_detail {
constexpr float LEFT = 60.0f;          // the text's left edge
constexpr float TOP = 138.0f;          // the text's top, under the logo
constexpr float LOGO_HEIGHT = 74.0f;   // the logo over the page
constexpr float CARD_MARGIN = 24.0f;   // the card round the text
constexpr float EDGE_MARGIN = 24.0f;   // the card from the window's right edge
constexpr float STATUS_ABOVE = 34.0f;  // the status line's top over the bottom edge
constexpr float STATUS_GAP = 8.0f;     // between the card and the status line
}  // namespace menu_room_detail

std::size_t MenuRoom::whole_lines() const {
    return lines >= 1.0f ? static_cast<std::size_t>(lines) : 1;
}

std::size_t MenuRoom::whole_columns() const {
    return columns >= 1.0f ? static_cast<std::size_t>(columns) : 1;
}

std::size_t MenuRoom::whole_readable_columns() const {
    if (readable_columns <= 0.0f) return 0;
    return readable_columns >= 1.0f ? static_cast<std::size_t>(readable_columns) : 1;
}

float menu_top(float logo) {
    using namespace menu_room_detail;
    return TOP - LOGO_HEIGHT * (1.0f - logo);
}

MenuRoom menu_room(glm::vec2 screen, float scale, float logo) {
    using namespace menu_room_detail;
    const float size = 28.0f * scale;
    const float width = std::max(screen.x - (LEFT + CARD_MARGIN + EDGE_MARGIN) * scale, 0.0f);
    const float height = screen.y - (menu_top(logo) + CARD_MARGIN + STATUS_GAP + STATUS_ABOVE) * scale;
    // Below the smallest window the floor holds in whole, a line is as wide
    // as the page makes it.
    const float floor = menu_text_floor(screen);
    const float smallest = std::min(size, floor);
    const bool held = floor >= SMALLEST_LETTERS_PX && smallest > 0.0f;
    return {width / (size * MONO_ADVANCE), std::max(height, 0.0f) / (size * MONO_LINE),
            held ? width / (smallest * MONO_ADVANCE) : 0.0f};
}

float menu_fit(const MenuRoom& room, std::uint32_t longest, std::uint32_t lines) {
    float factor = 1.0f;
    if (longest > 0) factor = std::min(factor, room.columns / static_cast<float>(longest));
    if (lines > 0) factor = std::min(factor, room.lines / static_cast<float>(lines));
    // A shade under the exact fit, so that rounding in the text's layout
    // never leaves the last line or column a pixel outside; never so small
    // that the font has no size.
    return factor >= 1.0f ? 1.0f : std::max(factor * 0.999f, 0.05f);
}

}  // namespace client::hud
