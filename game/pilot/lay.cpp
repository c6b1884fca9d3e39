// Laying a line for one skill: each point placed between the drawn path and
// the racing line, the whole shifted towards a lane, the road's normal taken
// as the up, and the surface, pads and gates under each point read for the
// speed plan. Every lay starts again from the drawn points.

#include "game/pilot/line.hpp"

#include "game/sim/effects/effect_kind.hpp"
#include "game/track/track.hpp"

namespace game::pilot {

namespace {

bool lay_in_box(const track::Obb& box, Vec3 p) {
    const Vec3 d = p - box.center;
    return box.axis0.dot(d).abs() <= box.half0 && box.axis1.dot(d).abs() <= box.half1 &&
           box.axis2.dot(d).abs() <= box.half2;
}

std::size_t nearest_laid(const Line& line, Vec3 p) {
    std::size_t best = 0;
    Fixed best_d = (line.points[0] - p).length_squared();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Fixed d = (line.points[i] - p).length_squared();
        if (d.cmp(best_d) < 0) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

void shift_to_lane(Line& line) {
    const std::size_t n = line.size();
    const bool plus = line.lane > Fixed(0.0);
    const Fixed share = line.lane.abs();
    const auto free_width = [&](std::size_t k) {
        return plus ? line.road_room[k].hi - line.offsets[k] : line.offsets[k] - line.road_room[k].lo;
    };
    std::vector<Fixed> b(n);
    for (std::size_t r = 0; r < n; ++r) {
        const Fixed cur = free_width(r);
        const Fixed before = free_width(r == 0 ? 0 : r - 1);
        const Fixed after = free_width(r + 1 < n ? r + 1 : n - 1);
        b[r] = share * cur.max(before.min(after));
    }
    // The shift changes by at most 5 cm a metre.
    std::vector<Fixed> a(n > 0 ? n - 1 : 0);
    for (std::size_t k = 0; k + 1 < n; ++k)
        a[k] = Fixed(0.05) * (line.drawn_points[k + 1] - line.drawn_points[k]).length();
    for (std::size_t k = 0; k + 1 < n; ++k) b[k + 1] = b[k + 1].min(b[k] + a[k]);
    for (std::size_t k = n - 1; k-- > 0;) b[k] = b[k].min(b[k + 1] + a[k]);
    const std::ptrdiff_t ni = static_cast<std::ptrdiff_t>(n);
    for (std::ptrdiff_t j = 0; j < ni; ++j) {
        Fixed sum{0.0};
        std::size_t count = 0;
        for (std::ptrdiff_t k = j - 8; k <= j + 8; ++k) {
            std::ptrdiff_t at = k;
            if (line.closed) {
                at = ((k % ni) + ni) % ni;
            } else if (k < 0 || k >= ni) {
                continue;
            }
            sum += b[static_cast<std::size_t>(at)];
            ++count;
        }
        const Fixed x = sum / Fixed(static_cast<double>(count));
        const std::size_t i = static_cast<std::size_t>(j);
        line.offsets[i] = plus ? line.offsets[i] + x : line.offsets[i] - x;
    }
}

}  // namespace

common::Result<void> Line::lay(Line& line, const track::Track& track, const sim::car::CarParams& params) {
    const Car car = Car::of(params);
    const std::size_t n = line.drawn_points.size();
    const Fixed r = line.racing_line;

    line.offsets.assign(n, Fixed(0.0));
    for (std::size_t i = 0; i < n; ++i) {
        const Fixed x = line.racing_offsets[i] * (r + (Fixed(1.0) - r) * line.gap_pulls[i]);
        line.offsets[i] = x < line.road_room[i].lo ? line.road_room[i].lo : x.min(line.road_room[i].hi);
    }
    if (!(line.lane == Fixed(0.0))) shift_to_lane(line);

    // No laid point may fall on the one before it.
    const auto laid = [&](std::size_t k) { return line.drawn_points[k] + line.sides[k] * line.offsets[k]; };
    for (std::size_t i = 1; i < n; ++i) {
        while ((laid(i) - laid(i - 1)).length() <= Fixed(0.001) && !(line.offsets[i] == Fixed(0.0)))
            line.offsets[i] =
                line.offsets[i].abs() < Fixed(0.001) ? Fixed(0.0) : line.offsets[i] / Fixed(2.0);
    }
    line.points.resize(n);
    for (std::size_t i = 0; i < n; ++i) line.points[i] = laid(i);
    line.ups = line.drawn_ups;
    if (auto measured = line.measure(); !measured) return measured;

    // The road under each laid point.
    line.grips.assign(n, std::nullopt);
    line.slip_factors.assign(n, Fixed(1.0));
    const auto& surfaces = params.surfaces;
    for (std::size_t i = 0; i < n; ++i) {
        const auto hit =
            track.collision.raycast(line.points[i] + line.ups[i] * Fixed(2.0), -line.ups[i], Fixed(8.0));
        if (!hit) continue;
        if (hit->normal.dot(line.ups[i]) >= Fixed(0.866)) line.ups[i] = hit->normal;
        const auto& props = surfaces[static_cast<std::size_t>(hit->surface)];
        line.slip_factors[i] = props.slip_stiffness;
        Fixed g = props.grip.min(props.side_grip);
        Fixed depth{0.0};
        for (const auto& water : track.collision.water) depth = depth.max(water.depth_at(hit->point));
        if (depth > Fixed(0.0)) g = g * params.water.wet_grip;
        line.grips[i] = g;
    }
    if (line.mover_points) {
        for (const auto& [i, kind] : *line.mover_points) {
            if (line.grips[i]) continue;
            const auto& props = surfaces[static_cast<std::size_t>(kind)];
            line.grips[i] = props.grip.min(props.side_grip);
        }
    }

    for (std::size_t k = 0; k < 4; ++k) {
        line.launch_speeds[k] = params.spring.lift[k];
        line.launch_rises[k] = params.spring.lift_gain[k];
    }
    line.spring_bump = params.spring.bump;

    line.pads.assign(n, std::nullopt);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 probe = line.points[i] + line.ups[i] * Fixed(0.3);
        for (const auto& zone : track.effect_zones) {
            const auto kind = static_cast<std::uint8_t>(zone.kind);
            const auto first = static_cast<std::uint8_t>(sim::EffectKind::Spring1);
            const auto last = static_cast<std::uint8_t>(sim::EffectKind::Spring4);
            if (kind < first || kind > last || !lay_in_box(zone.box, probe)) continue;
            line.pads[i] = static_cast<std::uint8_t>(kind - first + 1);
            break;
        }
    }

    // The gates a flight is tested against: of each checkpoint the gate
    // nearest the laid line, then the finish.
    line.boxes.assign(n, std::nullopt);
    for (const auto& checkpoint : track.checkpoints) {
        if (checkpoint.gates.empty()) return common::fail("a checkpoint with no gate");
        std::size_t chosen = 0;
        Fixed chosen_d{0.0};
        for (std::size_t g = 0; g < checkpoint.gates.size(); ++g) {
            const Vec3 c = checkpoint.gates[g].center;
            const Fixed d = (line.points[nearest_laid(line, c)] - c).length();
            if (g == 0 || d.cmp(chosen_d) < 0) {
                chosen = g;
                chosen_d = d;
            }
        }
        const auto& gate = checkpoint.gates[chosen];
        line.boxes[nearest_laid(line, gate.center)] = GateBox{gate, 0};
    }
    line.boxes[nearest_laid(line, track.finish.center)] = GateBox{track.finish, 1};

    plan(line, car);
    line.car = car;
    return {};
}

}  // namespace game::pilot
