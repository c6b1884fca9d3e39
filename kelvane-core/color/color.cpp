#include "kelvane-core/color/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/numeric.hpp"

namespace kelvane_core::color {

namespace {

// Sorted by name for the binary search in `from_str`.
constexpr std::array<NamedColor, 140> names_table{{
    {"ALICE_BLUE", Color::opaque(240, 248, 255)},
    {"ANTIQUE_WHITE", Color::opaque(250, 235, 215)},
    {"AQUA", Color::opaque(0, 255, 255)},
    {"AQUA_MARINE", Color::opaque(127, 255, 212)},
    {"AZURE", Color::opaque(240, 255, 255)},
    {"BEIGE", Color::opaque(245, 245, 220)},
    {"BISQUE", Color::opaque(255, 228, 196)},
    {"BLACK", Color::opaque(0, 0, 0)},
    {"BLANCHED_ALMOND", Color::opaque(255, 235, 205)},
    {"BLUE", Color::opaque(0, 0, 255)},
    {"BLUE_VIOLET", Color::opaque(138, 43, 226)},
    {"BROWN", Color::opaque(165, 42, 42)},
    {"BURLY_WOOD", Color::opaque(222, 184, 135)},
    {"CADET_BLUE", Color::opaque(95, 158, 160)},
    {"CHARTREUSE", Color::opaque(127, 255, 0)},
    {"CHOCOLATE", Color::opaque(210, 105, 30)},
    {"CORAL", Color::opaque(255, 127, 80)},
    {"CORN_FLOWER_BLUE", Color::opaque(100, 149, 237)},
    {"CORN_SILK", Color::opaque(255, 248, 220)},
    {"CRIMSON", Color::opaque(220, 20, 60)},
    {"CYAN", Color::opaque(0, 255, 255)},
    {"DARK_BLUE", Color::opaque(0, 0, 139)},
    {"DARK_CYAN", Color::opaque(0, 139, 139)},
    {"DARK_GOLDEN_ROD", Color::opaque(184, 134, 11)},
    {"DARK_GRAY", Color::opaque(169, 169, 169)},
    {"DARK_GREEN", Color::opaque(0, 100, 0)},
    {"DARK_KHAKI", Color::opaque(189, 183, 107)},
    {"DARK_MAGENTA", Color::opaque(139, 0, 139)},
    {"DARK_OLIVE_GREEN", Color::opaque(85, 107, 47)},
    {"DARK_ORANGE", Color::opaque(255, 140, 0)},
    {"DARK_ORCHID", Color::opaque(153, 50, 204)},
    {"DARK_RED", Color::opaque(139, 0, 0)},
    {"DARK_SALMON", Color::opaque(233, 150, 122)},
    {"DARK_SEA_GREEN", Color::opaque(143, 188, 143)},
    {"DARK_SLATE_BLUE", Color::opaque(72, 61, 139)},
    {"DARK_SLATE_GRAY", Color::opaque(47, 79, 79)},
    {"DARK_TURQUOISE", Color::opaque(0, 206, 209)},
    {"DARK_VIOLET", Color::opaque(148, 0, 211)},
    {"DEEP_PINK", Color::opaque(255, 20, 147)},
    {"DEEP_SKY_BLUE", Color::opaque(0, 191, 255)},
    {"DIM_GRAY", Color::opaque(105, 105, 105)},
    {"DODGER_BLUE", Color::opaque(30, 144, 255)},
    {"FIREBRICK", Color::opaque(178, 34, 34)},
    {"FLORAL_WHITE", Color::opaque(255, 250, 240)},
    {"FOREST_GREEN", Color::opaque(34, 139, 34)},
    {"GAINSBORO", Color::opaque(220, 220, 220)},
    {"GHOST_WHITE", Color::opaque(248, 248, 255)},
    {"GOLD", Color::opaque(255, 215, 0)},
    {"GOLDEN_ROD", Color::opaque(218, 165, 32)},
    {"GRAY", Color::opaque(128, 128, 128)},
    {"GREEN", Color::opaque(0, 255, 0)},
    {"GREEN_YELLOW", Color::opaque(173, 255, 47)},
    {"HONEYDEW", Color::opaque(240, 255, 240)},
    {"HOT_PINK", Color::opaque(255, 105, 180)},
    {"INDIAN_RED", Color::opaque(205, 92, 92)},
    {"INDIGO", Color::opaque(75, 0, 130)},
    {"IVORY", Color::opaque(255, 255, 240)},
    {"KHAKI", Color::opaque(240, 230, 140)},
    {"LAVENDER", Color::opaque(230, 230, 250)},
    {"LAVENDER_BLUSH", Color::opaque(255, 240, 245)},
    {"LAWN_GREEN", Color::opaque(124, 252, 0)},
    {"LEMON_CHIFFON", Color::opaque(255, 250, 205)},
    {"LIGHT_BLUE", Color::opaque(173, 216, 230)},
    {"LIGHT_CORAL", Color::opaque(240, 128, 128)},
    {"LIGHT_CYAN", Color::opaque(224, 255, 255)},
    {"LIGHT_GOLDEN_ROD_YELLOW", Color::opaque(250, 250, 210)},
    {"LIGHT_GRAY", Color::opaque(211, 211, 211)},
    {"LIGHT_GREEN", Color::opaque(144, 238, 144)},
    {"LIGHT_PINK", Color::opaque(255, 182, 193)},
    {"LIGHT_SALMON", Color::opaque(255, 160, 122)},
    {"LIGHT_SEA_GREEN", Color::opaque(32, 178, 170)},
    {"LIGHT_SKY_BLUE", Color::opaque(135, 206, 250)},
    {"LIGHT_SLATE_GRAY", Color::opaque(119, 136, 153)},
    {"LIGHT_STEEL_BLUE", Color::opaque(176, 196, 222)},
    {"LIGHT_YELLOW", Color::opaque(255, 255, 224)},
    {"LIME", Color::opaque(0, 255, 0)},
    {"LIME_GREEN", Color::opaque(50, 205, 50)},
    {"LINEN", Color::opaque(250, 240, 230)},
    {"MAGENTA", Color::opaque(255, 0, 255)},
    {"MAROON", Color::opaque(128, 0, 0)},
    {"MEDIUM_AQUA_MARINE", Color::opaque(102, 205, 170)},
    {"MEDIUM_BLUE", Color::opaque(0, 0, 205)},
    {"MEDIUM_ORCHID", Color::opaque(186, 85, 211)},
    {"MEDIUM_PURPLE", Color::opaque(147, 112, 219)},
    {"MEDIUM_SEA_GREEN", Color::opaque(60, 179, 113)},
    {"MEDIUM_SLATE_BLUE", Color::opaque(123, 104, 238)},
    {"MEDIUM_SPRING_GREEN", Color::opaque(0, 250, 154)},
    {"MEDIUM_TURQUOISE", Color::opaque(72, 209, 204)},
    {"MEDIUM_VIOLET_RED", Color::opaque(199, 21, 133)},
    {"MIDNIGHT_BLUE", Color::opaque(25, 25, 112)},
    {"MINT_CREAM", Color::opaque(245, 255, 250)},
    {"MISTY_ROSE", Color::opaque(255, 228, 225)},
    {"MOCCASIN", Color::opaque(255, 228, 181)},
    {"NAVAJO_WHITE", Color::opaque(255, 222, 173)},
    {"NAVY", Color::opaque(0, 0, 128)},
    {"OLD_LACE", Color::opaque(253, 245, 230)},
    {"OLIVE", Color::opaque(128, 128, 0)},
    {"OLIVE_DRAB", Color::opaque(107, 142, 35)},
    {"ORANGE", Color::opaque(255, 165, 0)},
    {"ORANGE_RED", Color::opaque(255, 69, 0)},
    {"ORCHID", Color::opaque(218, 112, 214)},
    {"PALE_GOLDEN_ROD", Color::opaque(238, 232, 170)},
    {"PALE_GREEN", Color::opaque(152, 251, 152)},
    {"PALE_TURQUOISE", Color::opaque(175, 238, 238)},
    {"PALE_VIOLET_RED", Color::opaque(219, 112, 147)},
    {"PAPAYA_WHIP", Color::opaque(255, 239, 213)},
    {"PEACH_PUFF", Color::opaque(255, 218, 185)},
    {"PERU", Color::opaque(205, 133, 63)},
    {"PINK", Color::opaque(255, 192, 203)},
    {"PLUM", Color::opaque(221, 160, 221)},
    {"POWDER_BLUE", Color::opaque(176, 224, 230)},
    {"PURPLE", Color::opaque(128, 0, 128)},
    {"RED", Color::opaque(255, 0, 0)},
    {"ROSY_BROWN", Color::opaque(188, 143, 143)},
    {"ROYAL_BLUE", Color::opaque(65, 105, 225)},
    {"SADDLE_BROWN", Color::opaque(139, 69, 19)},
    {"SALMON", Color::opaque(250, 128, 114)},
    {"SANDY_BROWN", Color::opaque(244, 164, 96)},
    {"SEA_GREEN", Color::opaque(46, 139, 87)},
    {"SEA_SHELL", Color::opaque(255, 245, 238)},
    {"SIENNA", Color::opaque(160, 82, 45)},
    {"SILVER", Color::opaque(192, 192, 192)},
    {"SKY_BLUE", Color::opaque(135, 206, 235)},
    {"SLATE_BLUE", Color::opaque(106, 90, 205)},
    {"SLATE_GRAY", Color::opaque(112, 128, 144)},
    {"SNOW", Color::opaque(255, 250, 250)},
    {"SPRING_GREEN", Color::opaque(0, 255, 127)},
    {"STEEL_BLUE", Color::opaque(70, 130, 180)},
    {"TAN", Color::opaque(210, 180, 140)},
    {"TEAL", Color::opaque(0, 128, 128)},
    {"THISTLE", Color::opaque(216, 191, 216)},
    {"TOMATO", Color::opaque(255, 99, 71)},
    {"TRANSPARENT", Color{0, 0, 0, 0}},
    {"TURQUOISE", Color::opaque(64, 224, 208)},
    {"VIOLET", Color::opaque(238, 130, 238)},
    {"WHEAT", Color::opaque(245, 222, 179)},
    {"WHITE", Color::opaque(255, 255, 255)},
    {"WHITE_SMOKE", Color::opaque(245, 245, 245)},
    {"YELLOW", Color::opaque(255, 255, 0)},
    {"YELLOW_GREEN", Color::opaque(154, 205, 50)},
}};

static_assert(std::ranges::is_sorted(names_table, {}, &NamedColor::name));

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t channel(float percent) {
    const float unit = std::clamp(percent * 0.01f, 0.0f, 1.0f);
    return common::saturating_cast<std::uint8_t>(std::clamp(unit * 255.0f, 0.0f, 255.0f));
}

std::uint8_t blend(std::uint8_t from, std::uint8_t to, float t) {
    const auto d = static_cast<float>(static_cast<int>(to) - static_cast<int>(from));
    const std::int64_t sum = static_cast<std::int64_t>(from) + common::saturating_cast<std::int32_t>(t * d);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum, 0, 255));
}

}  // namespace

std::span<const NamedColor> named_colors() {
    return names_table;
}

std::expected<std::uint8_t, std::string> hex_to_u8(std::string_view text, std::size_t start,
                                                   std::size_t end) {
    if (start > end || end > text.size()) return std::unexpected(std::string(text));
    std::string_view digits = text.substr(start, end - start);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(std::string(text));
    unsigned value = 0;
    for (char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::unexpected(std::string(text));
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (value > 255) return std::unexpected(std::string(text));
    return static_cast<std::uint8_t>(value);
}

std::expected<Color, std::string> Color::from_hex_str(std::string_view text) {
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        auto byte = hex_to_u8(text, 1 + 2 * i, 3 + 2 * i);
        if (!byte) return std::unexpected(std::move(byte.error()));
        rgb[i] = *byte;
    }
    if (text.size() == 7) return Color::opaque(rgb[0], rgb[1], rgb[2]);
    if (text.size() == 9) {
        auto alpha = hex_to_u8(text, 7, 9);
        if (!alpha) return std::unexpected(std::move(alpha.error()));
        return Color{rgb[0], rgb[1], rgb[2], *alpha};
    }
    return std::unexpected(std::string(text));
}

std::expected<Color, std::string> Color::from_str(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string());
    if (text.front() == '#') return from_hex_str(text);
    std::string key(text);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == ' ') c = '_';
    }
    const auto found = std::ranges::lower_bound(names_table, std::string_view(key), {}, &NamedColor::name);
    if (found == names_table.end() || found->name != key) return std::unexpected(std::string(text));
    return found->color;
}

Color Color::from(const Hsv& hsv) {
    // fmax/fmin pass a number over not-a-number, so a not-a-number hue is 0.
    const float h = std::fmin(std::fmax(hsv.hue, 0.0f), 360.0f);
    const int sector = static_cast<int>(std::fmod(h / 60.0f, 6.0f));
    const float f = std::fmod(h, 60.0f) / 60.0f;
    const float v = hsv.brightness;
    const float p = (100.0f - hsv.saturation) * v / 100.0f;
    const float t = p + f * (v - p);
    const float q = v - f * (v - p);
    float r = v, g = t, b = p;
    switch (sector) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
    }
    return Color::opaque(channel(r), channel(g), channel(b));
}

Hsv Hsv::from(const Color& color) {
    const float r = static_cast<float>(color.r) / 255.0f;
    const float g = static_cast<float>(color.g) / 255.0f;
    const float b = static_cast<float>(color.b) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    float hue = 0.0f;
    if (max != min) {
        const float range = max - min;
        if (max == r) {
            hue = (g - b) * 60.0f / range;
            if (g < b) hue += 360.0f;
        } else if (max == g) {
            hue = (b - r) * 60.0f / range + 120.0f;
        } else {
            hue = (r - g) * 60.0f / range + 240.0f;
        }
    }
    const float saturation = max == 0.0f ? 0.0f : (1.0f - min / max) * 100.0f;
    return Hsv{hue, saturation, max * 100.0f};
}

Color Color::lerp(const Color& other, float t) const {
    return Color{blend(r, other.r, t), blend(g, other.g, t), blend(b, other.b, t), blend(a, other.a, t)};
}

VisitResult Color::visit(std::string_view region_name, Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto res = kv::visit(r, "R", visitor); !res) return res;
    if (auto res = kv::visit(g, "G", visitor); !res) return res;
    if (auto res = kv::visit(b, "B", visitor); !res) return res;
    return kv::visit(a, "A", visitor);
}

VisitResult Hsv::visit(std::string_view region_name, Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto res = kv::visit(hue, "Hue", visitor); !res) return res;
    if (auto res = kv::visit(saturation, "Saturation", visitor); !res) return res;
    return kv::visit(brightness, "Brightness", visitor);
}

}  // namespace kelvane_core::color
