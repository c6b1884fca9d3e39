// The shots, flicks and ball hits the pieces report for their sounds, from
// pieces set up by hand: a cannon ball piece fired by a turret pool and by a
// plain pool, and a bat pushed by a thruster.

#include <gtest/gtest.h>

#include <memory>

#include "client/effects/piece_tells/piece_events.hpp"

namespace {

namespace pt = client::effects::piece_tells;
namespace gb = game::sim::bodies;
namespace gf = game::sim::features;
using game::sim::Fixed;

game::sim::Vec3 vec(double x, double y, double z) {
    return {Fixed::from_f64(x), Fixed::from_f64(y), Fixed::from_f64(z)};
}

struct Track {
    gb::Pieces pieces;
    gb::PiecesRun run;

    Track() {
        // Piece 0: one ball; piece 1: a bat.
        gb::BodySpec ball;
        ball.shape = gb::BodyShape::Sphere;
        ball.piece = 0;
        gb::BodySpec bat;
        bat.shape = gb::BodyShape::Bat;
        bat.piece = 1;
        pieces.bodies = {ball, bat};
        gb::PieceSpec balls;
        balls.name = std::make_shared<const std::string>("cannon_ball");
        balls.bodies = {0, 1};
        gb::PieceSpec flipper;
        flipper.name = std::make_shared<const std::string>("flipper");
        flipper.bodies = {1, 2};
        pieces.pieces = {balls, flipper};
        gf::PoolSpec turret;
        turret.piece = 0;
        turret.position = vec(0, 2, 0);
        turret.turret = gf::TurretSpec{};
        turret.turret->reach = Fixed::from_f64(3.0);
        gf::PoolSpec plain = turret;
        plain.turret.reset();
        pieces.features.pools = {turret, plain};
        gf::ThrusterSpec push;
        push.body = 1;
        push.piece = 1;
        pieces.features.thrusters = {push};

        gb::PieceRun ball_run;
        ball_run.bodies.resize(1);
        gb::PieceRun bat_run;
        bat_run.bodies.resize(1);
        bat_run.bodies[0].position = vec(5, 0, 7);
        run.pieces = {game::sim::Shared<gb::PieceRun>(ball_run), game::sim::Shared<gb::PieceRun>(bat_run)};
        gf::FeaturesRun features;
        features.pools.resize(2);
        features.pools[0].aim = vec(0, 0, 2);
        features.thrusters.resize(1);
        run.features = game::sim::Shared<gf::FeaturesRun>(features);
    }
    gf::FeaturesRun& features() { return run.features.make_unique(); }
    gb::BodyState& ball() { return run.pieces[0].make_unique().bodies[0]; }
};

TEST(PieceEvents, OnlyANewShotOfATurretIsHeard) {
    Track t;
    pt::CannonShots shots;
    t.features().pools[0].last_shot = 100;
    // The first call only looks.
    EXPECT_TRUE(shots.fired(t.pieces, t.run, 0).empty());
    EXPECT_TRUE(shots.fired(t.pieces, t.run, 0).empty());  // unchanged
    t.features().pools[0].last_shot = 500;
    t.features().pools[1].last_shot = 500;  // no turret: no shot
    const auto fired = shots.fired(t.pieces, t.run, 0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], glm::vec3(0, 2, 3));
    // A change of run reports nothing, then new shots again.
    t.features().pools[0].last_shot = 900;
    EXPECT_TRUE(shots.fired(t.pieces, t.run, 1).empty());
    t.features().pools[0].last_shot = 950;
    t.features().pools[0].aim = {};
    const auto along_z = shots.fired(t.pieces, t.run, 1);
    ASSERT_EQ(along_z.size(), 1u);
    EXPECT_EQ(along_z[0], glm::vec3(0, 2, 3));
}

TEST(PieceEvents, AFlickIsHeardWhereItsBatIs) {
    Track t;
    pt::FlipperFlicks flicks;
    EXPECT_TRUE(flicks.flicked(t.pieces, t.run, 0).empty());
    t.features().thrusters[0].started = true;
    t.features().thrusters[0].start = 40;
    const auto flicked = flicks.flicked(t.pieces, t.run, 0);
    ASSERT_EQ(flicked.size(), 1u);
    EXPECT_EQ(flicked[0], glm::vec3(5, 0, 7));
    EXPECT_TRUE(flicks.flicked(t.pieces, t.run, 0).empty());
    // A thruster pushing anything but a bat flicks nothing.
    t.pieces.bodies[1].shape = gb::BodyShape::Box;
    t.features().thrusters[0].start = 80;
    EXPECT_TRUE(flicks.flicked(t.pieces, t.run, 0).empty());
}

TEST(PieceEvents, ABallInPlayBothFramesIsHitByItsChangeOfVelocity) {
    Track t;
    pt::BallHits hits;
    t.ball().velocity = vec(3, 0, 0);
    EXPECT_TRUE(hits.hits(t.pieces, t.run, 0).empty());  // the first call only looks
    // The turret pool and the plain pool fire the same cannon piece: two watches.
    ASSERT_EQ(hits.watch.size(), 2u);
    const auto at_rest = hits.hits(t.pieces, t.run, 0);
    ASSERT_EQ(at_rest.size(), 2u);
    EXPECT_EQ(at_rest[0].second, 0.0f);
    t.ball().velocity = vec(0, 4, 0);
    t.ball().position = vec(1, 2, 3);
    const auto hit = hits.hits(t.pieces, t.run, 0);
    ASSERT_EQ(hit.size(), 2u);
    EXPECT_FLOAT_EQ(hit[0].second, 5.0f);
    EXPECT_EQ(hit[0].first, glm::vec3(1, 2, 3));
    // Lost in this frame, and still lost in the next: no hit either time.
    t.ball().lost = true;
    EXPECT_TRUE(hits.hits(t.pieces, t.run, 0).empty());
    EXPECT_TRUE(hits.hits(t.pieces, t.run, 0).empty());
    // A new tag only looks.
    t.ball().lost = false;
    EXPECT_TRUE(hits.hits(t.pieces, t.run, 1).empty());
    EXPECT_EQ(hits.hits(t.pieces, t.run, 1).size(), 2u);
}

}  // namespace
