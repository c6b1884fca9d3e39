#include "game/race/points.hpp"

#include <array>
#include <limits>

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace game::race::modes {
namespace {

constexpr const char* points_overflow = "race points overflow 32 bits";

constexpr std::array<std::uint32_t, 4> podium_bonus = {0, 3, 2, 1};  // by place; none for place 0

}  // namespace

std::uint32_t points(std::size_t place, std::uint32_t beaten, std::size_t field) {
    // One more weight for every ten drivers started on: 1 up to 10, 2 up to 20…
    std::size_t weight = field / 10 + (field % 10 != 0 ? 1 : 0);
    if (weight == 0) weight = 1;
    if (weight > std::numeric_limits<std::uint32_t>::max()) common::panic(points_overflow);
    const std::uint32_t bonus = place < podium_bonus.size() ? podium_bonus[place] : 0;
    const std::uint32_t taking_part = common::checked_add<std::uint32_t>(beaten, 1, points_overflow);
    return common::checked_add(
        taking_part, common::checked_mul(bonus, static_cast<std::uint32_t>(weight), points_overflow),
        points_overflow);
}

}  // namespace game::race::modes
