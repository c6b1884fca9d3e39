// The track's per-frame effects: the bumpers' kick, flash and pop, the
// shared loudness and pan of the track's sounds, the cannon's and the
// ball's own rules, blinks and crossing lines of ambient life, the smoke
// plume drawn from the clock and the turntable arrows' ring.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/audio/tune/sound_tune.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::session::frame {
namespace {

namespace ks = kelvane_impl::scene;
using settings::look_tune::LookTune;

TEST(TrackEffectsKick, RisesLinearlyOverTheSnapThenEasesBackSquared) {
    struct Case {
        const char* what;
        float snap_ms, return_ms, elapsed_ms;
        float kick;
    };
    const std::vector<Case> cases = {
        {"at the hit", 22.0f, 170.0f, 0.0f, 0.0f},
        {"a quarter into the snap", 22.0f, 170.0f, 5.5f, 0.25f},
        {"halfway into the snap", 22.0f, 170.0f, 11.0f, 0.5f},
        {"the snap's end is the deepest", 22.0f, 170.0f, 22.0f, 1.0f},
        {"halfway back", 22.0f, 170.0f, 22.0f + 85.0f, 0.25f},
        {"back at rest", 22.0f, 170.0f, 22.0f + 170.0f, 0.0f},
        {"long after", 22.0f, 170.0f, 5000.0f, 0.0f},
        {"a hit stamped ahead of the clock counts as now", 22.0f, 170.0f, -30.0f, 0.0f},
        {"no snap starts on the falling branch", 0.0f, 170.0f, 0.0f, 1.0f},
        {"no snap and no return is at rest at once after", 0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LookTune look;
        look.bumper_kick_snap_ms = c.snap_ms;
        look.bumper_kick_return_ms = c.return_ms;
        EXPECT_NEAR(kick_of(c.elapsed_ms, look).kick, c.kick, 1e-5f) << c.what;
    }
}

TEST(TrackEffectsKick, FlashFadesFromTheKnobAndSnapsToZeroBelowAThousandth) {
    LookTune look;
    look.bumper_flash = 3.0f;
    look.bumper_flash_fade_ms = 650.0f;
    EXPECT_FLOAT_EQ(kick_of(0.0f, look).flash, 3.0f);
    EXPECT_NEAR(kick_of(650.0f, look).flash, 3.0f * std::exp(-4.6f), 1e-5f);
    // exp(−4.6 e / 650) × 3 < 0.001 from about 1130 ms on.
    EXPECT_GT(kick_of(1100.0f, look).flash, 0.0f);
    EXPECT_EQ(kick_of(1200.0f, look).flash, 0.0f);
    // A fade under 1 ms counts as 1 ms: no division by zero.
    look.bumper_flash_fade_ms = 0.0f;
    EXPECT_NEAR(kick_of(1.0f, look).flash, 3.0f * std::exp(-4.6f), 1e-5f);
}

TEST(TrackEffectsSound, GainIsFullWithin8MetresAndSilentFrom90) {
    struct Case {
        float distance, gain;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 1.0f},
                                           {8.0f, 1.0f},
                                           {49.0f, std::pow(0.5f, 1.5f)},
                                           {89.0f, std::pow(1.0f / 82.0f, 1.5f)},
                                           {90.0f, 0.0f},
                                           {500.0f, 0.0f}})
        EXPECT_NEAR(heard_gain(c.distance), c.gain, 1e-5f) << c.distance << " m";
    EXPECT_NEAR(heard_gain(49.0f), 0.354f, 5e-4f);
    EXPECT_EQ(heard_gain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(TrackEffectsSound, PanFollowsTheListenersRightAxis) {
    const glm::vec3 eye(10.0f, 2.0f, -4.0f);
    struct Case {
        const char* what;
        glm::vec3 offset, right;
        float pan;
    };
    const std::vector<Case> cases = {
        {"to the right", {5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f},
        {"to the left", {-5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, -1.0f},
        {"ahead", {0.0f, 0.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, 0.0f},
        {"half right", {3.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, std::sqrt(0.5f)},
        {"a turned listener", {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, -1.0f}, 1.0f},
        {"on the listener", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f},
        {"no right axis", {5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        const Heard h = heard(eye + c.offset, eye, c.right);
        EXPECT_NEAR(h.pan, c.pan, 1e-5f) << c.what;
        EXPECT_NEAR(h.gain, heard_gain(glm::length(c.offset)), 1e-6f) << c.what;
    }
}

TEST(TrackEffectsSound, StrengthsRunFromTheQuietSpeedToTheFullOne) {
    ::audio::SoundTune tune;
    tune.bumper_quiet_ms = 1.0f;
    tune.bumper_full_ms = 25.0f;
    tune.ball_hit_from = 4.0f;
    tune.ball_hit_full = 30.0f;
    struct Case {
        const char* what;
        float speed, pop, ball;
    };
    const std::vector<Case> cases = {
        {"standing", 0.0f, 0.0f, 0.0f},
        {"at the quiet speed", 1.0f, 0.0f, 0.0f},
        {"at the ball's from", 4.0f, 3.0f / 24.0f, 0.0f},
        {"halfway", 13.0f, 0.5f, 9.0f / 26.0f},
        {"at full", 25.0f, 1.0f, 21.0f / 26.0f},
        {"beyond", 80.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(pop_strength(c.speed, tune), c.pop, 1e-5f) << c.what;
        EXPECT_NEAR(ball_strength(c.speed, tune), c.ball, 1e-5f) << c.what;
    }
    // Quiet and full equal: the span counts as 0.1 m/s, not a step.
    tune.bumper_full_ms = tune.bumper_quiet_ms;
    EXPECT_EQ(pop_strength(1.0f, tune), 0.0f);
    EXPECT_NEAR(pop_strength(1.05f, tune), 0.5f, 1e-4f);
    EXPECT_EQ(pop_strength(1.2f, tune), 1.0f);
}

TEST(TrackEffectsSound, ACannonIsFullToItsNearDistanceAndSilentFromEarshot) {
    ::audio::SoundTune tune;
    tune.cannon_near_m = 20.0f;
    tune.cannon_earshot_m = 300.0f;
    tune.cannon_falloff = 2.0f;
    EXPECT_EQ(cannon_gain(5.0f, tune), 1.0f);
    EXPECT_EQ(cannon_gain(20.0f, tune), 1.0f);
    EXPECT_NEAR(cannon_gain(160.0f, tune), 0.25f, 1e-5f);
    EXPECT_EQ(cannon_gain(300.0f, tune), 0.0f);
    EXPECT_EQ(cannon_gain(1000.0f, tune), 0.0f);
    // A far edge nearer than the near distance spans at least 1 m.
    tune.cannon_earshot_m = 10.0f;
    tune.cannon_falloff = 1.0f;
    EXPECT_NEAR(cannon_gain(20.5f, tune), 0.5f, 1e-5f);
}

TEST(TrackEffectsLife, BlinksShowForTheirShareOfEachPeriod) {
    struct Case {
        const char* what;
        game::scenery::Blink blink;
        std::vector<float> shown_at, hidden_at;
    };
    const std::vector<Case> cases = {
        {"on 0 never shows", {2.0f, 0.0f, 0.0f}, {}, {0.0f, 0.5f, 1.0f, 1.999f, 123.4f, -3.0f}},
        {"on 1 always shows", {2.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 1.999f, 123.4f, -3.0f, -1e-8f}, {}},
        {"half on", {2.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 2.1f}, {1.0f, 1.5f, 3.9f}},
        {"a phase shifts it", {2.0f, 0.5f, 0.5f}, {1.0f, 1.5f}, {0.0f, 0.5f}},
        {"before the clock's start", {2.0f, 0.5f, 0.0f}, {-1.5f}, {-0.5f}},
    };
    for (const Case& c : cases) {
        for (float t : c.shown_at) EXPECT_TRUE(blink_shown(c.blink, t)) << c.what << " at " << t;
        for (float t : c.hidden_at) EXPECT_FALSE(blink_shown(c.blink, t)) << c.what << " at " << t;
    }
}

TEST(TrackEffectsLife, ALineCrossesItsTravelOncePerPeriodFacingAlongIt) {
    const glm::vec3 place(100.0f, 5.0f, -20.0f);
    const glm::quat rest(1.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float heading, phase, t;
        glm::vec3 offset;
    };
    // travel 10, period 8: a quarter period is 2.5 m along.
    const std::vector<Case> cases = {
        {"phase 0 at t 0 sits at −travel/2", 0.0f, 0.0f, 0.0f, {-5.0f, 0.0f, 0.0f}},
        {"a quarter on", 0.0f, 0.0f, 2.0f, {-2.5f, 0.0f, 0.0f}},
        {"half a period is the middle", 0.0f, 0.0f, 4.0f, {0.0f, 0.0f, 0.0f}},
        {"the next period starts again", 0.0f, 0.0f, 8.0f, {-5.0f, 0.0f, 0.0f}},
        {"heading 90 runs toward −z", 90.0f, 0.0f, 0.0f, {0.0f, 0.0f, 5.0f}},
        {"a phase of a half starts in the middle", 0.0f, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        game::scenery::Line line{c.heading, 10.0f, 8.0f, c.phase, 0.0f, 3.0f};
        const LifePose pose = line_pose(line, place, rest, c.t);
        EXPECT_NEAR(glm::length(pose.position - (place + c.offset)), 0.0f, 1e-4f) << c.what;
        // Its −Z looks the way it travels.
        const float h = glm::radians(c.heading);
        const glm::vec3 travel(std::cos(h), 0.0f, -std::sin(h));
        EXPECT_NEAR(glm::dot(pose.rotation * glm::vec3(0.0f, 0.0f, -1.0f), travel), 1.0f, 1e-5f) << c.what;
    }
    // The bob rises a quarter into its own period.
    game::scenery::Line bobbing{0.0f, 10.0f, 8.0f, 0.0f, 0.4f, 2.0f};
    EXPECT_NEAR(line_pose(bobbing, place, rest, 0.5f).position.y, place.y + 0.4f, 1e-5f);
}

TEST(TrackEffectsSmoke, APlumeFadesInFromTransparentAndRisesWithTheDrift) {
    SmokeSource source{{1.0f, 2.0f, 3.0f}, 2.0f, 10.0f, 0.0f, 200, 150, 100};
    SmokeSource other = source;
    other.position = {50.0f, 0.0f, 0.0f};
    other.phase = 0.25f;
    const SmokeSource both[] = {source, other};
    const SmokeDrift drift{{1.0f, 0.0f, 0.0f}, 5.0f};
    const auto particles = smoke_particles(both, drift, 0.0f);
    ASSERT_EQ(particles.size(), 2 * smoke_per_source);

    // j = 0 of the first source at t 0 is newborn: transparent, on the source.
    const auto& born = particles[0];
    EXPECT_EQ(born.color.a, 0);
    EXPECT_EQ(born.color.r, 200);
    EXPECT_EQ(born.color.g, 150);
    EXPECT_EQ(born.color.b, 100);
    EXPECT_NEAR(glm::length(born.position - source.position), 0.0f, 1e-5f);
    EXPECT_NEAR(born.size, 0.7f, 1e-5f);
    EXPECT_TRUE(born.alive);
    EXPECT_EQ(born.initial_lifetime, 2.0f);
    EXPECT_EQ(born.lifetime, 0.0f);
    EXPECT_EQ(born.velocity, glm::vec3(0.0f));

    // Its alpha share peaks where the fade-in ends, at u = 0.08.
    const auto alpha_at = [&](float u) { return smoke_particles({&source, 1}, drift, u * 16.0f)[0].color.a; };
    const int peak = alpha_at(0.08f);
    EXPECT_EQ(peak, static_cast<int>(std::round(std::pow(0.92f, 1.3f) * 0.7f * 255.0f)));
    EXPECT_LT(alpha_at(0.04f), peak);
    EXPECT_LT(alpha_at(0.2f), peak);
    EXPECT_LT(alpha_at(0.99f), 3);

    // Older particles stand higher and further down the wind.
    const auto half = smoke_particles({&source, 1}, drift, 8.0f)[0];  // u = 0.5
    EXPECT_NEAR(half.position.y, source.position.y + 10.0f * std::pow(0.5f, 0.8f), 1e-4f);
    // k′ = (5 / 5 + 1) × 0.8 = 1.6: 10 × 1.6 × 0.25 m downwind, no wobble sideways at j = 0's phase.
    EXPECT_NEAR(half.position.x, source.position.x + 4.0f, 1e-4f);
    EXPECT_NEAR(half.size, (1.5f + 0.7f) * 1.0f, 1e-5f);

    // The second source's particles follow the first's, at its own place.
    EXPECT_GT(particles[smoke_per_source].position.x, 40.0f);
    // The clock alone draws the plume: the same t gives the same list.
    EXPECT_EQ(smoke_particles(both, drift, 3.7f), smoke_particles(both, drift, 3.7f));
}

TEST(TrackEffectsDecks, ArrowsSitTheInsetInFromTheRim) {
    struct Case {
        float radius, inset, arrows;
    };
    for (const Case& c : std::vector<Case>{{10.0f, 6.0f, 4.0f},
                                           {6.0f, 6.0f, 0.0f},
                                           {5.0f, 6.0f, 0.0f},
                                           {0.0f, 6.0f, 0.0f},
                                           {12.5f, 0.0f, 12.5f}})
        EXPECT_FLOAT_EQ(arrow_radius(c.radius, c.inset), c.arrows) << c.radius << " m, " << c.inset << " in";
}

// A pop bumper and a rail under the root, with boxes and rest poses like
// the builder gives.
struct TwoBumpers {
    ks::graph::Graph graph = ks::graph::Graph::create();
    bumpers::BumperNodes nodes;

    ks::graph::NodeHandle pivot(std::string name, glm::vec3 at) {
        const ks::graph::NodeHandle h =
            ks::pivot::PivotBuilder(
                ks::base::BaseBuilder()
                    .with_name(std::move(name))
                    .with_local_transform(ks::transform::TransformBuilder().with_local_position(at).build()))
                .build(graph);
        graph.link_nodes(h, graph.root());
        return h;
    }

    TwoBumpers() {
        bumpers::Drawn pop;
        pop.shape = bumpers::PopBumper{{0.0f, 0.0f, 0.0f},
                                       {0.0f, 1.0f, 0.0f},
                                       0.8f,
                                       pivot("skirt", {}),
                                       pivot("cap", {0.0f, 0.8f, 0.0f})};
        pop.zone.centre = {0.0f, 0.5f, 0.0f};
        pop.zone.half_extents = {1.0f, 1.0f, 1.0f};
        bumpers::Drawn rail;
        rail.shape =
            bumpers::Rail{{10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, pivot("rail", {10.0f, 0.0f, 0.0f})};
        rail.zone.centre = {10.0f, 0.5f, 0.0f};
        // Turned a quarter about the vertical: its long side runs along z.
        rail.zone.axes = {glm::vec3(0, 0, 1), glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)};
        rail.zone.half_extents = {4.0f, 1.0f, 0.5f};
        nodes.drawn = {pop, rail};
    }

    glm::vec3 at(ks::graph::NodeHandle h) const {
        return *graph[h].base().local_transform().local_position();
    }
    glm::vec3 scale(ks::graph::NodeHandle h) const {
        return *graph[h].base().local_transform().local_scale();
    }
    const bumpers::PopBumper& pop() const { return std::get<bumpers::PopBumper>(nodes.drawn[0].shape); }
    const bumpers::Rail& rail() const { return std::get<bumpers::Rail>(nodes.drawn[1].shape); }
};

game::sim::car::BumperHit hit_at(glm::vec3 p) {
    game::sim::car::BumperHit hit;
    hit.point = game::sim::Vec3::from_f32(p.x, p.y, p.z);
    return hit;
}

TEST(TrackEffectsBumpers, AHitFindsTheFirstBumperWhoseBoxHoldsIt) {
    TwoBumpers b;
    struct Case {
        const char* what;
        glm::vec3 point;
        std::optional<std::size_t> bumper;
        glm::vec3 pop;
    };
    const std::vector<Case> cases = {
        {"the pop bumper's side", {0.9f, 0.3f, 0.0f}, 0, {0.0f, 0.4f, 0.0f}},
        {"the rail along its turned long side", {10.2f, 0.5f, 3.5f}, 1, {10.2f, 0.5f, 3.5f}},
        {"beside the rail's short side", {11.0f, 0.5f, 0.0f}, std::nullopt, {11.0f, 0.5f, 0.0f}},
        {"nowhere", {50.0f, 0.0f, 0.0f}, std::nullopt, {50.0f, 0.0f, 0.0f}},
    };
    std::vector<game::sim::car::BumperHit> hits;
    for (const Case& c : cases) {
        EXPECT_EQ(bumper_at(b.nodes, c.point), c.bumper) << c.what;
        hits.push_back(hit_at(c.point));
    }
    // An overlapping later box never takes a hit the first holds.
    b.nodes.drawn.push_back(b.nodes.drawn[0]);
    EXPECT_EQ(bumper_at(b.nodes, {0.0f, 0.5f, 0.0f}), 0u);
    b.nodes.drawn.pop_back();

    const std::vector<glm::vec3> pops = pop_bumpers(b.nodes, hits, 12.5f);
    ASSERT_EQ(pops.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(glm::length(pops[i] - cases[i].pop), 0.0f, 1e-4f) << cases[i].what;
    EXPECT_EQ(b.nodes.drawn[0].last_hit, 12.5f);
    EXPECT_EQ(b.nodes.drawn[1].last_hit, 12.5f);
}

TEST(TrackEffectsBumpers, AKickPushesTheNodesAndTheirRestIsDrawnOnceThenLeftAlone) {
    TwoBumpers b;
    LookTune look;
    look.bumper_kick_snap_ms = 20.0f;
    look.bumper_kick_return_ms = 100.0f;
    look.bumper_kick_drop = 0.1f;
    look.bumper_kick_squeeze = 0.2f;
    look.bumper_rail_kick = 0.05f;
    const std::vector<game::sim::car::BumperHit> hits = {hit_at({0.0f, 0.5f, 0.0f}),
                                                         hit_at({10.0f, 0.5f, 1.0f})};
    (void)pop_bumpers(b.nodes, hits, 100.0f);

    // Halfway into the snap: K = 0.5.
    kick_bumpers(b.graph, b.nodes, 100.010f, look);
    EXPECT_NEAR(b.at(b.pop().cap).y, 0.8f - 0.05f, 1e-4f);
    EXPECT_NEAR(b.scale(b.pop().skirt).x, 0.9f, 1e-4f);
    EXPECT_NEAR(b.scale(b.pop().skirt).y, 1.0f, 1e-6f);
    EXPECT_NEAR(b.scale(b.pop().skirt).z, 0.9f, 1e-4f);
    EXPECT_NEAR(b.at(b.rail().pivot).z, 0.025f, 1e-4f);
    EXPECT_FALSE(b.nodes.drawn[0].settled);

    // Long after, both are drawn at rest once.
    kick_bumpers(b.graph, b.nodes, 200.0f, look);
    EXPECT_NEAR(b.at(b.pop().cap).y, 0.8f, 1e-6f);
    EXPECT_EQ(b.scale(b.pop().skirt), glm::vec3(1.0f));
    EXPECT_EQ(b.at(b.rail().pivot), glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(b.nodes.drawn[0].settled);
    EXPECT_TRUE(b.nodes.drawn[1].settled);

    // At rest under the same knobs the nodes are not written again...
    b.graph[b.rail().pivot].base_mut().local_transform_mut().set_local_position({0.0f, 9.0f, 0.0f});
    kick_bumpers(b.graph, b.nodes, 201.0f, look);
    EXPECT_EQ(b.at(b.rail().pivot), glm::vec3(0.0f, 9.0f, 0.0f));
    // ...until the glow knob changes, which draws them at rest again.
    look.bumper_glow += 1.0f;
    kick_bumpers(b.graph, b.nodes, 202.0f, look);
    EXPECT_EQ(b.at(b.rail().pivot), glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.nodes.glow, look.bumper_glow);
}

TEST(TrackEffectsLife, FractionsStayInsideTheUnitInterval) {
    for (float x : {0.0f, 0.25f, 1.0f, 7.75f, -0.25f, -1e-8f, -3.0f, 1e7f + 0.5f}) {
        const float f = fraction(x);
        EXPECT_GE(f, 0.0f) << x;
        EXPECT_LT(f, 1.0f) << x;
    }
    EXPECT_FLOAT_EQ(fraction(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(fraction(7.75f), 0.75f);
}

}  // namespace
}  // namespace client::session::frame
