// The drive hash against streams written out independently of this code
// (drive_hash_reference.py beside this file prints the expected digests).

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/track/drive_hash.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::track {
namespace {

using sim::Fixed;
using sim::Vec3;

using game::tests::v;

Obb box_of(Vec3 center, Vec3 halves) {
    return {center, v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), halves.x, halves.y, halves.z};
}

std::string hex(const DriveHash& h) {
    std::string out;
    for (const std::uint8_t b : h) out += fmt::format("{:02x}", b);
    return out;
}

// The same content as small_track() in drive_hash_reference.py.
Gathered small_track() {
    using namespace sim::movers;
    Gathered g;
    Builder& b = g.builder;
    b.triangles.push_back({v(0, 0, 0), v(0, 0, 4), v(4, 0, 0), SurfaceKind::Asphalt});
    b.starts.push_back({"Start", {v(1, 0.5, 1), v(0, 0, -1)}});
    b.gates.push_back({2, 'b', "Checkpoint_2b", box_of(v(2, 1, 0), v(1, 2, 0.25))});
    b.finishes.push_back(box_of(v(0, 1, 3), v(3, 2, 0.5)));
    b.effect_zones.push_back(
        {{sim::EffectSpan::Tag::ticks, 200}, box_of(v(0, 0, 1), v(1, 0.5, 1)), sim::EffectKind::Turbo});

    sim::WaterVolume water;
    water.center = v(5, -1, 5);
    water.axis_a = v(1, 0, 0);
    water.axis_b = v(0, 0, 1);
    water.half_a = Fixed(2.0);
    water.half_height = Fixed(1.0);
    water.half_b = Fixed(3.0);
    water.round = true;
    water.flow = v(0, 0, 0.5);
    water.min = v(-100, -100, -100);  // the quick-test box is not hashed
    b.water.push_back(water);

    b.surface_zones.push_back(
        {sim::SurfaceZone::Kind::Conveyor, 1, v(0, 1, 0), box_of(v(9, 0, 0), v(1, 1, 1))});
    b.surface_zones.push_back(
        {sim::SurfaceZone::Kind::Bumper, 0, v(0, 0, 0), box_of(v(-9, 0, 0), v(1, 1, 1))});
    b.air_zones.push_back({box_of(v(0, 5, 0), v(2, 2, 2)), v(0, 0, 7.5)});

    Profile p;
    p.stages[0] = {StageKind::Hold, 10, Fixed(9.0), Fixed(9.0), 9};  // a hold writes its ticks alone
    p.stages[1] = {StageKind::Shake, 20, Fixed(0.5), Fixed(0.125), 3};
    p.stages[2] = {StageKind::Ease, 10, Fixed(0.0), Fixed(0.0), 0};
    p.count = 3;
    MoverSpec m;
    m.name = "Press_mover_stamp";
    m.triangles.push_back({v(0, 0, 0), v(1, 0, 0), v(0, 0, -1), SurfaceKind::Metal});
    m.motion = Stamp{p};
    m.axis = v(0, 1, 0);
    m.pivot = v(3, 0, 3);
    m.period = 40;
    m.phase = 6;
    b.movers.push_back(m);
    return g;
}

// The same pieces as with_pieces() in drive_hash_reference.py.
Gathered with_pieces() {
    using namespace sim::bodies;
    Gathered g;
    Pieces& p = g.builder.pieces;
    BodySpec box;
    box.mass = Fixed(10.0);
    box.shape = BodyShape::Box;
    box.dims = {Fixed(0.5), Fixed(0.25), Fixed(1.0), Fixed(0.0)};
    box.inv_mass = Fixed(0.1);
    box.material = Material::Wood;
    box.position = v(1, 2, 3);
    box.orientation = sim::Quat::identity();
    BodySpec ball = box;
    ball.mass = Fixed(2.0);
    ball.shape = BodyShape::Sphere;
    ball.dims = {Fixed(0.75), Fixed(0.0), Fixed(0.0), Fixed(0.0)};
    ball.inv_mass = Fixed(0.5);
    ball.material = Material::Iron;
    ball.position = v(1, 4, 3);
    p.bodies = {box, ball};

    JointSpec hinge;
    hinge.a = 0;
    hinge.b = 1;
    hinge.first = {v(0, 0, 1), v(1, 0, 1), v(2, 0, 1)};
    hinge.second = {v(3, 0, 1), v(4, 0, 1), v(5, 0, 1)};
    hinge.kind = HingeSpec{Limits{Fixed(-0.5), Fixed(2147483648.0)}, std::nullopt,
                           Motor{Fixed(3.0), Fixed(40.0)}, Fixed(0.25)};
    hinge.breaks_tire = Fixed(900.0);
    hinge.breaks_tire_above = Fixed(1.5);
    p.joints = {hinge};

    PieceSpec gate;
    gate.name = std::make_shared<const std::string>("phys_piece_gate");
    gate.bodies = {0, 2};
    gate.joints = {0, 1};
    gate.release = Release{200, 20};
    p.pieces = {gate};

    sim::features::TimerSpec timer;
    timer.at = 400;
    timer.after = sim::features::After{sim::features::After::Kind::Timer, 0};
    timer.delay = 10;
    p.features.timers = {timer};
    sim::features::ZoneSpec zone;
    zone.box = box_of(v(0, 1, 0), v(1, 2, 3));
    zone.push = v(0, 5, 0);
    zone.fade = Fixed(0.5);
    zone.bodies = false;
    zone.on = 100;
    zone.timer = 0;
    p.features.zones = {zone};
    Float floating;
    floating.volume = Fixed(0.5);
    floating.area = Fixed(0.75);
    p.features.floats = {floating};
    p.features.breaks = {sim::features::BreakSpec{0, 0, 0}};
    return g;
}

TEST(DriveHash, MatchesTheStreamWrittenOutByHand) {
    EXPECT_EQ(hex(DriveHasher::of(Gathered{})),
              "d956a1fcd1b5e621f7c07a3acb141d0d0be343d61792fce8202c1e596345f702");
    EXPECT_EQ(hex(DriveHasher::of(small_track())),
              "7d9abe7345d8582ee23d844bb7f2b6934ad541a98685f5adcf16d7e7ac5a0a1e");
    EXPECT_EQ(hex(DriveHasher::of(with_pieces())),
              "f266da2c58d4e26107e88920313c2ceae7b1adc3b33c5d591fe489e6dbc203a0");
}

TEST(DriveHash, LeavesOutNamesAndStillWater) {
    const DriveHash base = DriveHasher::of(small_track());

    Gathered renamed = small_track();
    renamed.builder.starts[0].node_name = "Start.001";
    renamed.builder.gates[0].node_name = "gate";
    renamed.builder.movers[0].name = "Other";
    renamed.builder.sun = Sun{};
    renamed.builder.problems.push_back("ignored");
    EXPECT_EQ(DriveHasher::of(renamed), base);

    // -0.0 is still water too.
    Gathered still = small_track();
    still.builder.water[0].flow = v(0, 0, 0);
    Gathered negative_zero = small_track();
    negative_zero.builder.water[0].flow = v(0, 0, -0.0);
    EXPECT_EQ(DriveHasher::of(still), DriveHasher::of(negative_zero));
    EXPECT_NE(DriveHasher::of(still), base);

    // Every number counts to its last bit, the sign of zero included.
    Gathered nudged = small_track();
    nudged.builder.triangles[0].b.z = Fixed::from_bits(nudged.builder.triangles[0].b.z.to_bits() + 1);
    EXPECT_NE(DriveHasher::of(nudged), base);
    Gathered signed_zero = small_track();
    signed_zero.builder.triangles[0].a.x = Fixed(-0.0);
    EXPECT_NE(DriveHasher::of(signed_zero), base);
}

TEST(DriveHash, ACarriedBodyIsNoTrackMover) {
    Gathered g = small_track();
    g.builder.movers[0].motion = sim::movers::Carried{};
    common::PanicCatcher catcher;
    try {
        (void)DriveHasher::of(g);
        ADD_FAILURE() << "no panic";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "a track file never holds a carried body as a mover");
    }
}

}  // namespace
}  // namespace game::track
