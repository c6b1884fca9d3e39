#include "game/sim/car/step/drivetrain.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::car::step {

namespace drivetrain {

std::array<Fixed, 4> torque_split(const CarParams& params, const std::array<bool, 4>& skis) {
    std::array<bool, 4> drives{};
    bool any = false;
    bool any_ski = false;
    for (std::size_t w = 0; w < 4; ++w) {
        drives[w] = params.wheels[w].driven && !skis[w];
        any = any || drives[w];
        any_ski = any_ski || skis[w];
    }
    if (!any) {
        for (std::size_t w = 0; w < 4; ++w) drives[w] = !skis[w];
    }
    const Fixed split = params.drivetrain.front_split;
    std::array<Fixed, 4> shares{};
    for (std::size_t w = 0; w < 4; ++w) {
        if (!drives[w]) continue;
        if (params.drivetrain.layout == 2) {
            shares[w] = w < 2 ? split * Fixed(0.5) : (Fixed(1.0) - split) * Fixed(0.5);
        } else {
            shares[w] = Fixed(0.5);
        }
    }
    if (!any_ski) return shares;
    const Fixed total = (((shares[0] + Fixed(0.0)) + shares[1]) + shares[2]) + shares[3];
    if (total > Fixed(0.0)) {
        for (Fixed& s : shares) s = s / total;
    }
    return shares;
}

}  // namespace drivetrain

namespace driveline {

DriveRow axle_row(const Differential& differential, std::span<const solver::Body> bodies,
                  std::span<const solver::Spinner> spinners, const std::array<Vec3, 4>& axles,
                  std::span<const std::pair<std::size_t, Fixed>> pairs, Fixed share) {
    solver::Row row;
    for (const auto& [w, k] : pairs) {
        if (w >= 4) common::panic(fmt::format("index out of bounds: the len is 4 but the index is {}", w));
        const Vec3 a = axles[w] * k;
        row.add(solver::Term::ang(w + 1, a)).add(solver::Term::ang(0, -a));
    }
    row.prepare(bodies, spinners);
    return {differential, row, share};
}

}  // namespace driveline

}  // namespace game::sim::car::step
