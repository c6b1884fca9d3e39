#include "game/sim/car/params.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::car {
namespace {

using game::tests::v;

Fixed next_up(Fixed x) {
    return Fixed(std::nextafter(x.to_f64(), 1e300));
}

TEST(GtV10, HullsAndTheBoxAroundThem) {
    const CarParams car = CarParams::gt_v10();
    EXPECT_EQ(car.body_max(), v(0.794, 0.99, 1.85));
    EXPECT_EQ(car.hull.faces.size(), 26u);
    EXPECT_EQ(car.hull.radius, Fixed(0.04));

    struct Corners {
        Vec3 from;
        Vec3 to;
    };
    const Corners expected[] = {
        {v(-0.4, 0.22, -1.85), v(0.4, 0.8, 1.85)},        {v(-0.15, 0.52, -1.35), v(0.15, 0.99, -0.12)},
        {v(-0.64, 0.22, -1.15), v(0.64, 0.74, 0.25)},     {v(-0.57, 0.55, -1.65), v(0.57, 0.78, -1.05)},
        {v(-0.794, 0.785, -2.05), v(0.794, 0.96, -1.47)},
    };
    ASSERT_EQ(car.extra_hulls.size(), 4u);
    for (std::size_t i = 0; i < 5; ++i) {
        const Hull& h = i == 0 ? car.hull : car.extra_hulls[i - 1];
        for (int axis = 0; axis < 3; ++axis) {
            const auto pick = [axis](Vec3 p) { return (axis == 0 ? p.x : axis == 1 ? p.y : p.z).to_f64(); };
            EXPECT_NEAR(pick(h.from), pick(expected[i].from), 1e-12) << "hull " << i;
            EXPECT_NEAR(pick(h.to), pick(expected[i].to), 1e-12) << "hull " << i;
        }
        EXPECT_GE(h.core.size(), 4u);
    }
    EXPECT_NEAR(car.body_half_size.x.to_f64(), 0.794, 1e-12);
    EXPECT_NEAR(car.body_half_size.y.to_f64(), 0.385, 1e-12);
    EXPECT_NEAR(car.body_half_size.z.to_f64(), 1.95, 1e-12);
}

TEST(GtV10, ReferenceLoadsShareTheWeightByAxlePosition) {
    const CarParams car = CarParams::gt_v10();
    const double share = 1.38 / (1.62 + 1.38);
    EXPECT_DOUBLE_EQ(share, 0.46);
    EXPECT_DOUBLE_EQ(car.wheels[0].reference_load.to_f64(), 35 * 9.81 + share * 950 * 9.81 * 0.5);
    EXPECT_DOUBLE_EQ(car.wheels[3].reference_load.to_f64(), 35 * 9.81 + (1 - share) * 950 * 9.81 * 0.5);
    EXPECT_EQ(car.wheels[0].reference_load, car.wheels[1].reference_load);
    EXPECT_NEAR(car.wheels[0].reference_load.to_f64(), 2486.835, 1e-9);
    EXPECT_NEAR(car.wheels[2].reference_load.to_f64(), 2859.615, 1e-9);
}

TEST(GtV10, StockTables) {
    const CarParams car = CarParams::gt_v10();
    using track::SurfaceKind;
    const auto surface = [&](SurfaceKind k) { return car.surfaces[static_cast<std::size_t>(k)]; };
    for (std::size_t k = 0; k < car.surfaces.size(); ++k) {
        const SurfaceProps& s = car.surfaces[k];
        EXPECT_TRUE(s.soft_depth >= Fixed(0.0) && s.soft_pressure >= Fixed(0.0) &&
                    s.soft_exponent > Fixed(0.0));
        EXPECT_EQ(s.side_rub > Fixed(0.0), k == static_cast<std::size_t>(SurfaceKind::Wall));
    }
    EXPECT_EQ(surface(SurfaceKind::Ice).roughness, Fixed(0.0));
    EXPECT_EQ(surface(SurfaceKind::Mud).soft_exponent, Fixed(0.8));
    EXPECT_EQ(surface(SurfaceKind::Snow).coat_shed_length, Fixed(10.0));
    EXPECT_EQ(car.materials[9].surface, SurfaceKind::Metal);     // iron
    EXPECT_EQ(car.materials[4].surface, SurfaceKind::Concrete);  // stone
    EXPECT_EQ(car.materials[7].rolling, Fixed(0.05));            // ice
}

TEST(CarParams, CopiesAreDeepAndEqualityIsExact) {
    const CarParams stock = CarParams::gt_v10();
    CarParams copy = stock;
    EXPECT_EQ(copy, stock);
    EXPECT_EQ(CarParams::gt_v10(), stock);
    EXPECT_NE(copy.hull.points.data(), stock.hull.points.data());

    copy.wheels[2].toe = next_up(copy.wheels[2].toe);
    EXPECT_NE(copy, stock);

    copy = stock;
    copy.extra_hulls[3].core[0].z = next_up(copy.extra_hulls[3].core[0].z);
    EXPECT_NE(copy, stock);

    copy = stock;
    copy.hull.faces.push_back(copy.hull.faces.back());
    EXPECT_NE(copy, stock);

    // −0 where the stock car has 0 keeps them equal.
    copy = stock;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(copy.wheels[0].toe.to_f64()), 0u);
    copy.wheels[0].toe = Fixed(-0.0);
    copy.aero.drag_height = Fixed(-0.0);
    EXPECT_EQ(copy, stock);

    copy = stock;
    copy.name = "GT V10 ";
    EXPECT_NE(copy, stock);
}

TEST(CarParams, DifferentialsCompareByKindAndItsNumbers) {
    Differential open;
    Differential open_with_leftovers{Differential::Kind::open, Fixed(1.0), Fixed(2.0), Fixed(3.0),
                                     Fixed(4.0)};
    EXPECT_EQ(open, open_with_leftovers);
    Differential locked;
    locked.kind = Differential::Kind::locked;
    EXPECT_NE(open, locked);
    const Differential lsd = Differential::limited_slip(Fixed(1.0), Fixed(0.2), Fixed(0.3), Fixed(4.0));
    EXPECT_EQ(lsd, Differential::limited_slip(Fixed(1.0), Fixed(0.2), Fixed(0.3), Fixed(4.0)));
    EXPECT_NE(lsd, Differential::limited_slip(Fixed(1.0), Fixed(0.2), Fixed(0.3), Fixed(4.5)));
}

}  // namespace
}  // namespace game::sim::car
