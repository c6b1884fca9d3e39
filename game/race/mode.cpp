#include "game/race/mode.hpp"

#include <array>
#include <utility>

namespace game::race::modes {
namespace {

constexpr std::array<std::pair<Mode, std::string_view>, 5> words = {{
    {Mode::TimeAttack, "time_attack"},
    {Mode::Rounds, "rounds"},
    {Mode::Teams, "teams"},
    {Mode::Cup, "cup"},
    {Mode::Ranked, "ranked"},
}};

}  // namespace

std::string_view word(Mode mode) {
    for (const auto& [m, w] : words) {
        if (m == mode) return w;
    }
    return "unknown";
}

std::optional<Mode> mode_named(std::string_view word) {
    for (const auto& [m, w] : words) {
        if (w == word) return m;
    }
    return std::nullopt;
}

}  // namespace game::race::modes
