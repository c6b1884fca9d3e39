#include "game/wire/style/decal_check.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"
#include "game/wire/style/percent_text.hpp"

namespace game::wire::style {
namespace {

constexpr std::int16_t MOVE_LIMIT = 500;  // permille either way
constexpr std::uint16_t MIN_SIZE = 20;    // permille
constexpr std::uint16_t MAX_SIZE = 1000;
constexpr unsigned MIN_STRETCH = 10;  // percent
constexpr unsigned MAX_STRETCH = 250;
constexpr unsigned MIN_FRAME_SIZE = 25;  // percent of the stock frame
constexpr unsigned MAX_FRAME_SIZE = 250;

bool outside(unsigned value, unsigned low, unsigned high) {
    return value < low || value > high;
}

std::optional<std::string> check_tables(const CarDecal& d) {
    const unsigned shape = d.shape;
    if (shape >= DECAL_SHAPES.size())
        return fmt::format("its shape is number {}, and there are {}", shape, DECAL_SHAPES.size());
    if (shape == LOGO_SHAPE && d.logo >= LOGOS.size())
        return fmt::format("its logo is number {}, and the game has {}", d.logo, LOGOS.size());
    if (shape != LOGO_SHAPE && d.logo != 0)
        return fmt::format("it is a {} and names logo {}", DECAL_SHAPES[shape], d.logo);
    if (d.font >= DECAL_FONTS.size())
        return fmt::format("its font is number {}, and the game has {}", unsigned{d.font},
                           DECAL_FONTS.size());
    if (d.frame >= DECAL_FRAMES.size())
        return fmt::format("its frame is number {}, and there are {}", unsigned{d.frame},
                           DECAL_FRAMES.size());
    if (d.projection >= DECAL_PROJECTIONS.size())
        return fmt::format("its projection is number {}, and there are {}", unsigned{d.projection},
                           DECAL_PROJECTIONS.size());
    return std::nullopt;
}

std::optional<std::string> check_placement(const CarDecal& d) {
    const std::array<std::pair<std::int16_t, const char*>, 3> moves = {{
        {d.along_permille, "along"},
        {d.up_permille, "up"},
        {d.across_permille, "across"},
    }};
    for (const auto& [value, word] : moves) {
        if (value < -MOVE_LIMIT || value > MOVE_LIMIT)
            return fmt::format("it is moved {} percent {} the car, and must be from {} to {}",
                               percent_text(value), word, percent_text(-MOVE_LIMIT),
                               percent_text(MOVE_LIMIT));
    }
    if (outside(d.size_permille, MIN_SIZE, MAX_SIZE))
        return fmt::format("its size is {} percent, and must be from {} to {}", percent_text(d.size_permille),
                           percent_text(MIN_SIZE), percent_text(MAX_SIZE));
    if (outside(d.stretch_up_percent, MIN_STRETCH, MAX_STRETCH))
        return fmt::format("its vertical stretch is {} percent, and must be from {} to {}",
                           unsigned{d.stretch_up_percent}, MIN_STRETCH, MAX_STRETCH);
    if (outside(d.stretch_across_percent, MIN_STRETCH, MAX_STRETCH))
        return fmt::format("its horizontal stretch is {} percent, and must be from {} to {}",
                           unsigned{d.stretch_across_percent}, MIN_STRETCH, MAX_STRETCH);
    if (outside(d.frame_size_percent, MIN_FRAME_SIZE, MAX_FRAME_SIZE))
        return fmt::format("its frame is {} percent of its stock size, and must be from {} to {}",
                           unsigned{d.frame_size_percent}, MIN_FRAME_SIZE, MAX_FRAME_SIZE);
    if (d.angle_degrees > 359)
        return fmt::format("it is turned {} degrees, and must be below 360", d.angle_degrees);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check(const CarDecal& decal) {
    if (auto problem = check_tables(decal)) return problem;
    return check_placement(decal);
}

}  // namespace game::wire::style
