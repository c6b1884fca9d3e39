// The track's per-frame effects: the bumpers' kick, flash and pop, the
// shared loudness and pan of the track's sounds, the cannon's and the
// ball's own rules, blinks and crossing lines of ambient life, the smoke
// plume drawn from the clock and the turntable arrows' ring.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/audio/tune/sound_tune.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-texture/texture_resource.hpp"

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
    client::audio::SoundTune tune;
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
    client::audio::SoundTune tune;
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
    effects::bumpers::BumperNodes nodes;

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
        effects::bumpers::Drawn pop;
        pop.shape = effects::bumpers::PopBumper{{0.0f, 0.0f, 0.0f},
                                                {0.0f, 1.0f, 0.0f},
                                                0.8f,
                                                pivot("skirt", {}),
                                                pivot("cap", {0.0f, 0.8f, 0.0f})};
        pop.zone.centre = {0.0f, 0.5f, 0.0f};
        pop.zone.half_extents = {1.0f, 1.0f, 1.0f};
        effects::bumpers::Drawn rail;
        rail.shape = effects::bumpers::Rail{
            {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, pivot("rail", {10.0f, 0.0f, 0.0f})};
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
    const effects::bumpers::PopBumper& pop() const {
        return std::get<effects::bumpers::PopBumper>(nodes.drawn[0].shape);
    }
    const effects::bumpers::Rail& rail() const {
        return std::get<effects::bumpers::Rail>(nodes.drawn[1].shape);
    }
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

TEST(TrackEffectsLife, ACircleRoundsItsPathFacingAlongItAndLeaningIn) {
    const glm::vec3 place(0.0f, 10.0f, 0.0f);
    const glm::quat rest(1.0f, 0.0f, 0.0f, 0.0f);
    // radius 20, period 8 s: a quarter period is a quarter turn.
    const auto circle = [](float turn, bool facing) {
        game::scenery::Circle c;
        c.radius = 20.0f;
        c.period = 8.0f;
        c.turn = turn;
        c.bank = 30.0f;
        c.bob_period = 4.0f;
        c.facing = facing;
        return c;
    };
    struct Case {
        const char* what;
        float turn, t;
        glm::vec3 offset;
    };
    const std::vector<Case> cases = {
        {"starts on +x", 1.0f, 0.0f, {20.0f, 0.0f, 0.0f}},
        {"a quarter on is at −z", 1.0f, 2.0f, {0.0f, 0.0f, -20.0f}},
        {"a negative turn goes the other way", -1.0f, 2.0f, {0.0f, 0.0f, 20.0f}},
        {"two turns a period", 2.0f, 2.0f, {-20.0f, 0.0f, 0.0f}},
        {"a turn of 0 stands still", 0.0f, 3.0f, {20.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const LifePose pose = circle_pose(circle(c.turn, true), place, rest, c.t);
        EXPECT_NEAR(glm::length(pose.position - (place + c.offset)), 0.0f, 1e-3f) << c.what;
    }
    // Leaning into the turn: on +x the roof tips toward the centre, either
    // way round; a turn of 0 leans as a positive one.
    for (const float turn : {1.0f, -1.0f, 0.0f}) {
        const LifePose pose = circle_pose(circle(turn, true), place, rest, 0.0f);
        const glm::vec3 roof = pose.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(glm::dot(roof, glm::vec3(-1.0f, 0.0f, 0.0f)), 0.5f, 1e-5f) << "turn " << turn;
    }
    // Without facing it only spins, at `spin` degrees a second.
    game::scenery::Circle spinning = circle(1.0f, false);
    spinning.spin = 90.0f;
    const LifePose spun = circle_pose(spinning, place, rest, 1.0f);
    EXPECT_NEAR(glm::dot(spun.rotation * glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f)), 1.0f,
                1e-5f);
    // A long-running clock still spins by its fraction of a turn (in double).
    spinning.spin = 1.0f;
    const LifePose late = circle_pose(spinning, place, rest, 360.0f * 1000.0f + 90.0f);
    EXPECT_NEAR(glm::dot(late.rotation * glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f)), 1.0f,
                1e-3f);
}

TEST(TrackEffectsLife, ARouteWalksItsSegmentsOncePerPeriod) {
    const glm::vec3 place(5.0f, 0.0f, 5.0f);
    const glm::quat rest(1.0f, 0.0f, 0.0f, 0.0f);
    // In the map's frame (x, y, z up): 10 m along x, then 10 m along the
    // map's y, which is the engine's −z. 20 m in a period of 10 s.
    game::scenery::Route route{{{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 0.0f}}, 10.0f, 0.0f};
    struct Case {
        const char* what;
        float t;
        glm::vec3 offset, facing;
    };
    const std::vector<Case> cases = {
        {"at the start", 0.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"halfway down the first segment", 2.5f, {5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"the corner is the first segment's end", 5.0f, {10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"along the second segment", 7.5f, {10.0f, 0.0f, -5.0f}, {0.0f, 0.0f, -1.0f}},
        {"the next period starts again", 12.5f, {5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const LifePose pose = route_pose(route, place, rest, c.t);
        EXPECT_NEAR(glm::length(pose.position - (place + c.offset)), 0.0f, 1e-4f) << c.what;
        // Its −Z looks along the segment.
        EXPECT_NEAR(glm::dot(pose.rotation * glm::vec3(0.0f, 0.0f, -1.0f), c.facing), 1.0f, 1e-5f) << c.what;
    }
    // A climb pitches it up along the segment.
    game::scenery::Route climb{{{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}}, 10.0f, 0.0f};
    const glm::vec3 up_along = glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(
        glm::dot(route_pose(climb, place, rest, 1.0f).rotation * glm::vec3(0.0f, 0.0f, -1.0f), up_along),
        1.0f, 1e-5f);
    // Segments all shorter than 1e-4 m leave it at the last point, unturned.
    game::scenery::Route tiny{
        {{1.0f, 1.0f, 1.0f}, {1.00001f, 1.0f, 1.0f}, {1.00002f, 1.0f, 1.0f}}, 10.0f, 0.0f};
    const LifePose stuck = route_pose(tiny, place, rest, 3.0f);
    EXPECT_NEAR(glm::length(stuck.position - (place + glm::vec3(1.00002f, 1.0f, -1.0f))), 0.0f, 1e-5f);
    EXPECT_EQ(stuck.rotation, rest);
    EXPECT_FALSE(std::isnan(stuck.position.x));
    // No points: at its place.
    EXPECT_EQ(route_pose({{}, 10.0f, 0.0f}, place, rest, 1.0f).position, place);
}

TEST(TrackEffectsLife, AWingBeatsInBurstsOrAllTheTime) {
    const glm::quat rest(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 place(1.0f, 2.0f, 3.0f);
    // The roof's tilt toward +x gives the turn about Z.
    const auto flapped = [&](const game::scenery::Wing& wing, float t) {
        const LifePose pose = wing_pose(wing, place, rest, t);
        EXPECT_EQ(pose.position, place);
        return glm::degrees(std::asin(-(pose.rotation * glm::vec3(0.0f, 1.0f, 0.0f)).x));
    };
    // wing 30, flap 1, beat 1 s; bursts of 2 s every 10 s.
    const game::scenery::Wing bursts{30.0f, 1.0f, 1.0f, 10.0f, 2.0f, 0.0f};
    struct Case {
        const char* what;
        float t, degrees;
    };
    const std::vector<Case> cases = {
        {"at the burst's start", 0.0f, 0.0f},
        {"a quarter beat in", 0.25f, 30.0f * std::sin(3.1415927f * 0.125f)},
        {"the burst's middle", 1.0f, 0.0f},
        {"after the burst", 5.0f, 0.0f},
        {"the next burst", 10.25f, 30.0f * std::sin(3.1415927f * 0.125f)},
    };
    for (const Case& c : cases) EXPECT_NEAR(flapped(bursts, c.t), c.degrees, 1e-2f) << c.what;
    // Without bursts it beats all the time.
    const game::scenery::Wing steady{30.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(flapped(steady, 0.5f), 15.0f, 1e-2f);
    EXPECT_NEAR(flapped(steady, 1.5f), -15.0f, 1e-2f);
}

TEST(TrackEffectsLife, PlacingLifeMovesEachPropByItsKindAndBlinksOnlyShowOrHide) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    const auto node = [&](glm::vec3 at) {
        const ks::graph::NodeHandle h =
            ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_local_transform(
                                        ks::transform::TransformBuilder().with_local_position(at).build()))
                .build(graph);
        graph.link_nodes(h, graph.root());
        return h;
    };
    const glm::vec3 lamp_at(7.0f, 8.0f, 9.0f);
    std::vector<LifeProp> props(3);
    props[0].movement = game::scenery::Line{0.0f, 10.0f, 8.0f, 0.0f, 0.0f, 3.0f};
    props[0].place = {100.0f, 0.0f, 0.0f};
    props[0].node = node({});
    props[1].movement = game::scenery::Blink{2.0f, 0.5f, 0.0f};
    props[1].node = node(lamp_at);
    props[2].movement = game::scenery::Smoke{1.0f, 5.0f, false};
    props[2].node = node({3.0f, 3.0f, 3.0f});

    struct Case {
        float t;
        float line_x;
        bool lamp;
    };
    for (const Case& c :
         std::vector<Case>{{0.0f, 95.0f, true}, {1.0f, 96.25f, false}, {4.0f, 100.0f, true}}) {
        place_life(graph, props, c.t);
        EXPECT_NEAR(graph[props[0].node].base().local_transform().local_position()->x, c.line_x, 1e-4f)
            << c.t;
        EXPECT_EQ(graph[props[1].node].base().visibility(), c.lamp) << c.t;
        EXPECT_EQ(*graph[props[1].node].base().local_transform().local_position(), lamp_at) << c.t;
        // Smoke is the plumes' own step.
        EXPECT_EQ(*graph[props[2].node].base().local_transform().local_position(), glm::vec3(3.0f)) << c.t;
    }
}

TEST(TrackEffectsSmoke, ThePlumesReplaceTheirParticleSystemsList) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    const ks::graph::NodeHandle node =
        ks::particle_system::ParticleSystemBuilder(ks::base::BaseBuilder()).build(graph);
    auto* system = graph[node].cast_mut<ks::particle_system::ParticleSystem>();
    ASSERT_NE(system, nullptr);
    system->free_particles = {3, 1};
    SmokePlumes smoke{
        {SmokeSource{{0.0f, 0.0f, 0.0f}, 1.0f, 4.0f, 0.3f, 90, 90, 90}}, node, {{0.0f, 0.0f, 1.0f}, 2.0f}};
    place_smoke(graph, smoke, 5.0f);
    EXPECT_EQ(system->particles, smoke_particles(smoke.sources, smoke.drift, 5.0f));
    EXPECT_EQ(system->particles.size(), smoke_per_source);
    EXPECT_TRUE(system->free_particles.empty());
}

TEST(TrackEffectsScreens, TheScreenClockWrapsAtAnHourInDouble) {
    struct Case {
        double now;
        float clock;
    };
    for (const Case& c : std::vector<Case>{{0.0, 0.0f},
                                           {12.5, 12.5f},
                                           {3600.0, 0.0f},
                                           {3601.5, 1.5f},
                                           {1.0e6, 2800.0f},
                                           // A float clock would have lost the quarter long ago.
                                           {3600.0 * 1.0e6 + 0.25, 0.25f}})
        EXPECT_NEAR(screen_clock(c.now), c.clock, 1e-4f) << c.now;
}

// Reads a float of a material's properties.
std::optional<float> property_of(const kelvane_material::MaterialResource& resource, std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    const auto* group = binding != nullptr ? binding->as_property_group() : nullptr;
    const auto* property = group != nullptr ? group->property_ref(name) : nullptr;
    const auto* value =
        property != nullptr ? std::get_if<kelvane_material::material_property::Float>(property) : nullptr;
    if (value == nullptr) return std::nullopt;
    return value->value;
}

std::optional<kelvane_texture::texture_resource::TextureResource> texture_of(
    const kelvane_material::MaterialResource& resource, std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref(name);
    const auto* texture = binding != nullptr ? binding->as_texture() : nullptr;
    if (texture == nullptr) return std::nullopt;
    return texture->value;
}

// The shader files are read from data/shaders/ under the working folder.
class TrackMaterials : public ::testing::Test {
protected:
    TrackMaterials() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        nodes.pad_screens = {scene::map_render::shader_material("pad_screen")};
        nodes.led_screens = nodes.pad_screens;
        nodes.sign_screen = scene::map_render::shader_material("sign_screen");
        nodes.belt_screens = {{scene::map_render::shader_material("belt"), 0}};
        nodes.decks = {{scene::map_render::shader_material("turntable"), 9.0f}};
        effects::bumpers::Drawn bumper;
        bumper.lit = {scene::map_render::shader_material("bumper")};
        drawn_bumpers.drawn = {bumper};
        nodes.clock_materials = {nodes.pad_screens[0], *nodes.sign_screen, nodes.belt_screens[0].material};
    }
    ~TrackMaterials() override { std::filesystem::current_path(before_); }

    // Every shiny material of the track, in the binding's order.
    std::vector<kelvane_material::MaterialResource> shiny() const {
        return {nodes.pad_screens[0], nodes.belt_screens[0].material, *nodes.sign_screen,
                drawn_bumpers.drawn[0].lit[0], nodes.decks[0].material};
    }

    scene::MapNodes nodes;
    effects::bumpers::BumperNodes drawn_bumpers;

private:
    std::filesystem::path before_;
};

TEST_F(TrackMaterials, TheProbePairIsBoundOnlyWhenItChangesAndTheBlendEveryFrame) {
    const auto first = kelvane_texture::texture_resource::new_cube_render_target(4);
    const auto second = kelvane_texture::texture_resource::new_cube_render_target(4);
    ks::SceneMirror pair{first, second, {0.0f, 1.0f, 0.0f}, {50.0f, 1.0f, 0.0f}, 0.25f};
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& material : shiny()) {
        EXPECT_EQ(texture_of(material, "envMap"), first);
        EXPECT_EQ(texture_of(material, "envMapNext"), second);
        EXPECT_EQ(property_of(material, "envReady"), 1.0f);
        EXPECT_EQ(property_of(material, "envBlend"), 0.25f);
    }

    // The same capture points: only the blend is written.
    for (const auto& material : shiny()) material.data_ref().get_mut().set_property("envReady", 0.0f);
    pair.blend = 0.75f;
    pair.first = second;
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& material : shiny()) {
        EXPECT_EQ(texture_of(material, "envMap"), first);
        EXPECT_EQ(property_of(material, "envReady"), 0.0f);
        EXPECT_EQ(property_of(material, "envBlend"), 0.75f);
    }

    // The car drove on to the next pair of probes.
    pair.first_centre = pair.second_centre;
    pair.second_centre = {100.0f, 1.0f, 0.0f};
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& material : shiny()) {
        EXPECT_EQ(texture_of(material, "envMap"), second);
        EXPECT_EQ(property_of(material, "envReady"), 1.0f);
    }
}

std::optional<glm::vec3> vec3_of(const kelvane_material::MaterialResource& resource, std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* property = binding->as_property_group()->property_ref(name);
    const auto* value =
        property ? std::get_if<kelvane_material::material_property::Vector3>(property) : nullptr;
    return value ? std::optional<glm::vec3>(value->value) : std::nullopt;
}

TEST_F(TrackMaterials, TheWaterTakesThePairWhenItsCapturesChangeAndTheBlendEveryFrame) {
    scene::WaterNodes water;
    water.materials = {
        {game::scenery::WaterVolumeLook::Natural, scene::map_render::shader_material("water_volume")},
        {game::scenery::WaterVolumeLook::Pool, scene::map_render::shader_material("water_volume")}};
    nodes.water = std::move(water);
    const auto first = kelvane_texture::texture_resource::new_cube_render_target(4);
    const auto second = kelvane_texture::texture_resource::new_cube_render_target(4);
    const auto third = kelvane_texture::texture_resource::new_cube_render_target(4);
    ks::SceneMirror pair{first, second, {0.0f, 1.0f, 0.0f}, {50.0f, 1.0f, 0.0f}, 0.25f};
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& [look, material] : nodes.water->materials) {
        EXPECT_EQ(texture_of(material, "envMap"), first);
        EXPECT_EQ(texture_of(material, "envMapNext"), second);
        EXPECT_EQ(vec3_of(material, "envCentre"), glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(vec3_of(material, "envCentreNext"), glm::vec3(50.0f, 1.0f, 0.0f));
        EXPECT_EQ(property_of(material, "envBlend"), 0.25f);
    }
    // The same textures with their centres moved: only the blend is written.
    pair.first_centre = {5.0f, 1.0f, 0.0f};
    pair.blend = 0.5f;
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& [look, material] : nodes.water->materials) {
        EXPECT_EQ(vec3_of(material, "envCentre"), glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(property_of(material, "envBlend"), 0.5f);
    }
    // Another capture: bound again.
    pair.second = third;
    bind_shiny_probes(nodes, drawn_bumpers, pair);
    for (const auto& [look, material] : nodes.water->materials) {
        EXPECT_EQ(texture_of(material, "envMapNext"), third);
        EXPECT_EQ(vec3_of(material, "envCentre"), glm::vec3(5.0f, 1.0f, 0.0f));
    }
}

TEST_F(TrackMaterials, ScreensTakeTheLedKnobsAndTheClockDecksTheirArrows) {
    LookTune look;
    look.led_pitch = 0.04f;
    look.led_mirror = 0.5f;
    look.turntable_arrow_in = 6.0f;
    look.turntable_glow = 1.5f;
    const ks::SceneRenderingOptions options;
    light_screens(nodes, options, look);
    turn_decks(nodes.decks, look);
    show_clock(nodes, 3600.0 * 3 + 42.5);
    for (const auto& screen : {nodes.pad_screens[0], *nodes.sign_screen, nodes.belt_screens[0].material,
                               nodes.decks[0].material}) {
        EXPECT_EQ(property_of(screen, "ledPitch"), 0.04f);
        EXPECT_EQ(property_of(screen, "mirrorStrength"), 0.5f);
    }
    for (const auto& clocked : nodes.clock_materials) EXPECT_EQ(property_of(clocked, "time"), 42.5f);
    EXPECT_EQ(property_of(nodes.decks[0].material, "arrowRadius"), 3.0f);
    EXPECT_EQ(property_of(nodes.decks[0].material, "glow"), 1.5f);
    // The bumper is no screen.
    EXPECT_NE(property_of(drawn_bumpers.drawn[0].lit[0], "ledPitch"), 0.04f);
}

}  // namespace
}  // namespace client::session::frame
