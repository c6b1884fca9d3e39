#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/bodies/kicks.hpp"
#include "game/tests/sim/bodies/body_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::BodyScene;
using testing::v;

TEST(SpinKicks, ThrowTheCarAlongTheSwingOnce) {
    // A bat turning at 2 rad/s about a vertical pivot, its centre 1 m out
    // along x, where its swing points along −z.
    struct Case {
        std::string name;
        Vec3 bat_centre;
        Vec3 car_velocity;
        Vec3 normal;
        double separation;
        std::optional<double> kick_z;
    };
    const std::vector<Case> cases{
        {"struck at rest", v(1, 0.5, 0), v(0, 0, 0), v(0, 0, -1), 0.0, -4.0},
        {"already faster than the swing", v(1, 0.5, 0), v(0, 0, -5), v(0, 0, -1), 0.0, std::nullopt},
        {"pushed from behind", v(1, 0.5, 0), v(0, 0, 0), v(0, 0, 1), 0.0, std::nullopt},
        {"centre too near the pivot", v(0.4, 0.5, 0), v(0, 0, 0), v(0, 0, -1), 0.0, std::nullopt},
        {"too far apart", v(1, 0.5, 0), v(0, 0, 0), v(0, 0, -1), 0.05, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto bat = scene.add_box(v(0.1, 0.1, 1), Fixed(8), c.bat_centre);
        scene.solver.spinning.push_back({scene.solver.slots[bat].body, v(0, 0.5, 0), v(0, 2, 0)});
        solver::Contact contact;
        contact.other = bat;
        contact.normal = c.normal;
        contact.separation0 = Fixed(c.separation);
        // The car 2 m out from the pivot: the swing there is 4 m/s.
        const auto kick = spin_kick(scene.solver, contact, v(2, 0.5, 0), c.car_velocity, Fixed(0.02));
        ASSERT_EQ(kick.has_value(), c.kick_z.has_value());
        if (!kick) continue;
        EXPECT_EQ(kick->z.to_f64(), *c.kick_z);
        // A second kick by the same body lists it once.
        spin_kick(scene.solver, contact, v(2, 0.5, 0), c.car_velocity, Fixed(0.02));
        EXPECT_EQ(scene.solver.kicked, std::vector<std::uint64_t>{0});
    }
}

}  // namespace
}  // namespace game::sim::bodies
