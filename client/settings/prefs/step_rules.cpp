#include "client/settings/prefs/step_rules.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/settings/prefs/palette.hpp"
#include "common/numeric.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"

namespace client::settings::prefs {
namespace {

// Half away from zero, saturated into 32 bits.
std::int64_t grid_point(double x) {
    return common::saturating_cast<std::int32_t>(std::round(x));
}

std::int64_t wrap_or_clamp(std::int64_t value, std::int64_t low, std::int64_t high, bool wrap) {
    if (wrap) {
        const std::int64_t span = high - low + 1;
        const std::int64_t r = (value - low) % span;
        return low + (r < 0 ? r + span : r);
    }
    return std::clamp(value, low, high);
}

const std::vector<std::string_view>& car_flags() {
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> l{""};
        for (const auto& special : game::wire::style::SPECIAL_FLAGS) l.push_back(special.id);
        for (const auto& country : game::wire::style::COUNTRIES) l.push_back(country.code);
        return l;
    }();
    return list;
}

const std::vector<std::string_view>& name_flags() {
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> l{"", "none"};
        for (const auto& country : game::wire::style::COUNTRIES) l.push_back(country.code);
        return l;
    }();
    return list;
}

}  // namespace

std::int32_t step_index(std::int32_t position, std::int32_t count, std::int32_t steps, bool wrap) {
    if (count <= 0) return 0;
    const std::int64_t moved = static_cast<std::int64_t>(position) + steps;
    return static_cast<std::int32_t>(wrap_or_clamp(moved, 0, count - 1, wrap));
}

float step_number(float value, double step, double min, double max, std::int32_t steps, bool wrap) {
    const std::int64_t low = grid_point(min / step);
    const std::int64_t high = grid_point(max / step);
    const std::int64_t current = std::isfinite(value) ? grid_point(static_cast<double>(value) / step) : low;
    const std::int64_t point = wrap_or_clamp(current + steps, low, high, wrap);
    // Multiplied in double and rounded once to float, so a grid point lands
    // on the float of its decimal value (20 × 0.05 is exactly 1).
    return static_cast<float>(step * static_cast<double>(point));
}

std::uint8_t step_u8(std::uint8_t value, std::uint8_t step, std::uint8_t min, std::uint8_t max,
                     std::int32_t steps, bool wrap) {
    const std::int32_t count = (max - min) / step + 1;
    const std::int32_t position = (std::clamp(value, min, max) - min) / step;
    return static_cast<std::uint8_t>(min + step * step_index(position, count, steps, wrap));
}

std::int32_t step_permille(std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t steps,
                           bool wrap) {
    const std::int64_t moved = static_cast<std::int64_t>(value) + 10 * static_cast<std::int64_t>(steps);
    if (wrap && value == max && moved > max) return min;
    if (wrap && value == min && moved < min) return max;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, min, max));
}

game::wire::style::Color step_colour(game::wire::style::Color colour, std::int32_t steps, bool wrap) {
    std::int32_t position = 0;
    if (colour)
        if (const auto found = palette_index(*colour)) position = static_cast<std::int32_t>(*found) + 1;
    const std::int32_t next =
        step_index(position, static_cast<std::int32_t>(PALETTE.size()) + 1, steps, wrap);
    if (next == 0) return std::nullopt;
    return PALETTE[static_cast<std::size_t>(next - 1)].rgb;
}

std::int32_t list_position(std::span<const std::string_view> list, std::string_view text,
                           std::int32_t unknown) {
    const auto found = std::find(list.begin(), list.end(), text);
    return found == list.end() ? unknown : static_cast<std::int32_t>(found - list.begin());
}

std::string step_list(std::span<const std::string_view> list, std::string_view text, std::int32_t steps,
                      bool wrap, std::int32_t unknown) {
    const std::int32_t count = static_cast<std::int32_t>(list.size());
    const std::int32_t next = step_index(list_position(list, text, unknown), count, steps, wrap);
    return std::string(list[static_cast<std::size_t>(next)]);
}

std::string step_car_flag(std::string_view current, std::int32_t steps, bool wrap) {
    return step_list(car_flags(), current, steps, wrap);
}

std::string step_flag(std::string_view current, std::int32_t steps, bool wrap) {
    return step_list(name_flags(), current, steps, wrap);
}

}  // namespace client::settings::prefs
