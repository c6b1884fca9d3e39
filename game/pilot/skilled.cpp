// Copies of a read line for one skill.

#include "common/panic.hpp"
#include "game/pilot/line.hpp"

namespace game::pilot {

common::Result<Line> Line::skilled(const Line& line, const track::Track& track,
                                   const sim::car::CarParams& params, const Skill& skill) {
    Line copy = line;
    const std::size_t n = copy.size();
    copy.planned.assign(n, true);
    copy.corner_gains.assign(n, skill.corners - Fixed(1.0));
    copy.braking = skill.braking;
    if (skill.racing_line == copy.racing_line && skill.lane == copy.lane) {
        if (!copy.car) common::panic("a line is skilled only once its road is read");
        plan(copy, *copy.car);
        return copy;
    }
    copy.racing_line = skill.racing_line;
    copy.lane = skill.lane;
    if (auto laid = lay(copy, track, params); !laid) return std::unexpected(laid.error());
    return copy;
}

}  // namespace game::pilot
