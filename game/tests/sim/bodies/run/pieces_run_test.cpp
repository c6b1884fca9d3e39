#include "game/sim/bodies/pieces_run.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "game/sim/bodies/links.hpp"
#include "game/tests/sim/bodies/run/pieces_fixture.hpp"

namespace game::sim::bodies {
namespace {

using testing::add_piece;
using testing::at;
using testing::cube;

// Two free cubes, a cube on a rope of four links to a point 2 m above it,
// and a held cube let go at race tick 10 after a delay of 5.
Pieces four_pieces() {
    Pieces p;
    add_piece(p, {cube(0.5, at(0, 0.5, 0)), cube(0.5, at(0, 1.5, 0))});
    add_piece(p, {cube(0.25, at(10, 1, 0))});
    add_piece(p, {cube(0.25, at(20, 1, 0))},
              {testing::rope_joint(3, std::nullopt, at(20, 3, 0), 2.0, {}, 4)});
    add_piece(p, {cube(0.5, at(30, 0.5, 0))}, {}, Release{10, 5}, true);
    return p;
}

TEST(PiecesRun, StartsFromTheDescription) {
    const Pieces p = four_pieces();
    const PiecesRun run = PiecesRun::at_start(p);
    ASSERT_EQ(run.pieces.size(), 4u);
    const PieceRun& stack = *run.pieces[0];
    EXPECT_EQ(stack.bodies[1].position, at(0, 1.5, 0));
    EXPECT_EQ(stack.bodies[1].orientation, Quat::identity());
    EXPECT_FALSE(stack.awake || stack.released || stack.held);
    // The box holds each cube's bounding sphere.
    const Fixed r = p.bodies[0].polytope.radius;
    EXPECT_EQ(stack.bounds_min, (Vec3{-r, Fixed(0.5) - r, -r}));
    EXPECT_EQ(stack.bounds_max, (Vec3{r, Fixed(1.5) + r, r}));

    // Five points, straight from the cube to the fixed end.
    const PieceRun& roped = *run.pieces[2];
    ASSERT_EQ(roped.links.size(), 5u);
    EXPECT_EQ(roped.joints[0].length, Fixed(2.0));
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(roped.links[k].position, at(20, 1, 0) + at(0, 2, 0) * (Fixed(double(k)) / Fixed(4.0)));
        EXPECT_EQ(roped.links[k].velocity, Vec3{});
    }
    EXPECT_TRUE(run.pieces[3]->held);

    std::vector<BodyPose> poses(7);
    run.poses_into(poses);
    ASSERT_EQ(poses.size(), 5u);
    EXPECT_EQ(poses[4].first, at(30, 0.5, 0));
}

TEST(PiecesRun, APieceWithoutBodiesHasAnEmptyBoxThatMeetsNothing) {
    Pieces p;
    add_piece(p, {});
    const PiecesRun run = PiecesRun::at_start(p);
    const PieceRun& piece = *run.pieces[0];
    EXPECT_EQ(piece.bounds_min, (Vec3{far_bound, far_bound, far_bound}));
    EXPECT_EQ(piece.bounds_max, (Vec3{-far_bound, -far_bound, -far_bound}));
    EXPECT_FALSE(boxes_meet(piece.bounds_min, piece.bounds_max, at(-1e9, -1e9, -1e9), at(1e9, 1e9, 1e9)));
}

TEST(PiecesRun, AnEmptyRunIsSaneAndHasNoPoses) {
    const PiecesRun run = PiecesRun::at_start(Pieces{});
    EXPECT_EQ(run.insanity(), std::nullopt);
    std::vector<BodyPose> poses(3);
    run.poses_into(poses);
    EXPECT_TRUE(poses.empty());
}

TEST(Release, NothingBeforeTheCountdownEndsThenOnceAtItsTime) {
    Pieces p;
    add_piece(p, {cube(0.5, at(0, 0.5, 0))}, {}, Release{0, 0}, true);
    add_piece(p, {cube(0.5, at(5, 0.5, 0))}, {}, Release{10, 5}, true);
    PiecesRun run = PiecesRun::at_start(p);
    const PiecesRun before = run;
    for (const std::uint64_t tick : {0ull, 100ull, 239ull}) {
        release(p.pieces, run.pieces, tick);
        EXPECT_EQ(run.pieces[0].get(), before.pieces[0].get()) << tick;
    }
    release(p.pieces, run.pieces, 240);
    const PieceRun& let_go = *run.pieces[0];
    EXPECT_TRUE(let_go.released && let_go.awake && !let_go.held);
    EXPECT_TRUE(before.pieces[0]->held);  // the clone kept its own
    EXPECT_EQ(run.pieces[1].get(), before.pieces[1].get());

    // Not let go a second time: a later call writes nothing.
    const PiecesRun after = run;
    release(p.pieces, run.pieces, 241);
    EXPECT_EQ(run.pieces[0].get(), after.pieces[0].get());

    // Race tick 15 is 240 + 10 + 5.
    release(p.pieces, run.pieces, 254);
    EXPECT_FALSE(run.pieces[1]->released);
    release(p.pieces, run.pieces, 255);
    EXPECT_TRUE(run.pieces[1]->released);
}

struct SanityCase {
    const char* name;
    Vec3 velocity;
    Vec3 angular_velocity;
    const char* problem;  // the message's start, or "" for none
};

TEST(PiecesRun, InsanityNamesTheFirstImpossibleBody) {
    const double inf = std::numeric_limits<double>::infinity();
    const SanityCase cases[] = {
        {"500 m/s is possible", at(500, 0, 0), Vec3{}, ""},
        {"just above 500 m/s", at(500.0000001, 0, 0), Vec3{}, "body 1 of piece 0 moves impossibly fast: "},
        {"500 rad/s is possible", Vec3{}, at(0, 0, -500), ""},
        {"spinning just above 500 rad/s", Vec3{}, at(0, 300, 400.0000001),
         "body 1 of piece 0 moves impossibly fast: "},
        {"infinite spin is not a number", Vec3{}, at(0, inf, 0), "body 1 of piece 0 is not a number: "},
    };
    const Pieces p = four_pieces();
    for (const SanityCase& c : cases) {
        PiecesRun run = PiecesRun::at_start(p);
        BodyState& b = run.pieces[0].make_unique().bodies[1];
        b.velocity = c.velocity;
        b.angular_velocity = c.angular_velocity;
        const auto problem = run.insanity();
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(problem.has_value()) << c.name;
            EXPECT_EQ(problem->rfind(c.problem, 0), 0u) << c.name << ": " << *problem;
        }
    }
}

TEST(PiecesRun, InsanityMessagesCarryTheWholeState) {
    Pieces p = four_pieces();
    PiecesRun run = PiecesRun::at_start(p);
    run.pieces[1].make_unique().bodies[0].velocity = at(0, -600, 0);
    EXPECT_EQ(
        run.insanity(),
        "body 0 of piece 1 moves impossibly fast: BodyState { position: Vec3 { x: 10.000000, y: 1.000000, "
        "z: 0.000000 }, orientation: Quat { x: 0.000000, y: 0.000000, z: 0.000000, w: 1.000000 }, velocity: "
        "Vec3 { x: 0.000000, y: -600.000000, z: 0.000000 }, angular_velocity: Vec3 { x: 0.000000, y: "
        "0.000000, z: 0.000000 }, lost: false, asleep: false, on_track: false, quiet: 0 }");
}

TEST(PiecesRun, ARopePointThatIsNotANumberIsWrappedWithItsPiece) {
    // A fourth piece with a rope of five links: its sixth point breaks.
    Pieces p;
    for (int i = 0; i < 3; ++i) add_piece(p, {cube(0.5, at(10 * i, 0.5, 0))});
    add_piece(p, {cube(0.25, at(40, 1, 0))},
              {testing::rope_joint(3, std::nullopt, at(40, 3, 0), 2.0, {}, 5)});
    PiecesRun run = PiecesRun::at_start(p);
    ASSERT_EQ(run.pieces[3]->links.size(), 6u);
    run.pieces[3].make_unique().links[5].velocity.y = Fixed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(
        run.insanity(),
        "piece 3: rope point 5 is not a number: LinkState { position: Vec3 { x: 40.000000, y: 3.000000, z: "
        "0.000000 }, velocity: Vec3 { x: 0.000000, y: NaN, z: 0.000000 } }");
}

TEST(PiecesRun, ResettingAPristineRunCopiesNothing) {
    const Pieces p = four_pieces();
    PiecesRun run = PiecesRun::at_start(p);
    const PiecesRun clone = run;
    run.reset(p);
    for (std::size_t i = 0; i < run.pieces.size(); ++i)
        EXPECT_EQ(run.pieces[i].get(), clone.pieces[i].get()) << i;
}

TEST(PiecesRun, ResetRewritesOnlyWhatChanged) {
    const Pieces p = four_pieces();
    const PiecesRun start = PiecesRun::at_start(p);
    PiecesRun run = start;
    {
        PieceRun& roped = run.pieces[2].make_unique();
        roped.bodies[0].position = at(21, 0, 0);
        roped.links[2].velocity = at(0, -1, 0);
        roped.joints[0].broken = true;
        roped.awake = true;
        roped.quiet_ticks = 7;
    }
    release(p.pieces, run.pieces, 1000);
    ASSERT_TRUE(run.pieces[3]->released);
    const PiecesRun moved = run;
    run.reset(p);
    EXPECT_EQ(run.pieces[0].get(), start.pieces[0].get());
    EXPECT_EQ(run.pieces[1].get(), start.pieces[1].get());
    for (const std::size_t i : {2u, 3u}) {
        EXPECT_NE(run.pieces[i].get(), start.pieces[i].get()) << i;
        EXPECT_EQ(*run.pieces[i], *start.pieces[i]) << i;
        EXPECT_NE(*moved.pieces[i], *start.pieces[i]) << i;  // the other owner kept its state
    }
}

TEST(Shared, WritesCopyOnlyWhatIsShared) {
    Shared<std::vector<int>> a(std::vector<int>{1, 2});
    const std::vector<int>* alone = a.get();
    a.make_unique().push_back(3);  // no other owner: written in place
    EXPECT_EQ(a.get(), alone);
    Shared<std::vector<int>> b = a;
    EXPECT_TRUE(a.shared());
    EXPECT_EQ(a.get(), b.get());
    b.make_unique()[0] = 9;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ((*a)[0], 1);
    EXPECT_EQ((*b)[0], 9);
    EXPECT_FALSE(a.shared());
}

}  // namespace
}  // namespace game::sim::bodies
