#include "game/race/hull_box.hpp"

namespace game::race {

using sim::Fixed;
using sim::Vec3;

sim::collision::Box hull_box(const sim::car::CarParams& params, const sim::car::CarState& car, Fixed margin) {
    sim::collision::Box box = sim::collision::Box::empty();
    auto grow_by = [&](const sim::car::Hull& hull) {
        for (const Vec3& corner : hull.points) box.grow(car.orientation.rotate(corner) + car.position);
    };
    grow_by(params.hull);
    for (const sim::car::Hull& hull : params.extra_hulls) grow_by(hull);
    const Vec3 grow{margin, margin, margin};
    box.min -= grow;
    box.max += grow;
    return box;
}

}  // namespace game::race
