// How the tells move with the pieces' state: muzzle swells, flash
// strengths, the turns that aim barrels, yokes and flames, and the launch
// pad's exhaust flame through its last second and its burn.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>

#include "client/effects/piece_tells/tell_motion.hpp"

namespace {

namespace pt = client::effects::piece_tells;
namespace gf = game::sim::features;

constexpr float never = std::numeric_limits<float>::max();

void expect_near(glm::vec3 got, glm::vec3 want, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << what << " [" << k << "]";
}

TEST(TellMotion, MuzzlesShrinkAfterAShotAndSwellBeforeTheNext) {
    struct Case {
        const char* what;
        std::optional<pt::PadCycle> cycle;
        float size;
    };
    const std::vector<Case> cases{
        {"no clocked timer", std::nullopt, 0.0f},
        {"at the shot", pt::PadCycle{4.0f, 0.0f, 4.0f}, 1.0f},
        {"0.1 s after", pt::PadCycle{3.9f, 0.1f, 4.0f}, 0.75f},
        {"0.2 s after, far from the next", pt::PadCycle{3.8f, 0.2f, 4.0f}, 0.0f},
        {"0.6 s before the next", pt::PadCycle{0.6f, 3.4f, 4.0f}, 0.3f},
        {"0.3 s before the next", pt::PadCycle{0.3f, 3.7f, 4.0f}, 0.65f},
        {"right before the next", pt::PadCycle{0.0f, 4.0f, 4.0f}, 1.0f},
        {"armed, 0.3 s before the first", pt::PadCycle{0.3f, never, 4.0f}, 0.65f},
        {"armed, 2 s before the first", pt::PadCycle{2.0f, never, 4.0f}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(pt::muzzle_swell(c.cycle), c.size, 1e-6f) << c.what;
}

TEST(TellMotion, AFlashBurstsAtTheShotAndIsGoneAQuarterSecondOn) {
    struct Case {
        std::uint64_t age;  // ticks
        float strength;
    };
    // 1 − 0.65 (4 age)²: 0.125 s gives k 0.5; 0.245 s gives k 0.98.
    for (const Case c : std::vector<Case>{{0, 1.0f}, {25, 0.8375f}, {49, 0.37574f}, {50, 0.0f}, {400, 0.0f}})
        EXPECT_NEAR(pt::flash_strength(c.age), c.strength, 1e-5f) << c.age;

    const pt::FlashPose pose = pt::flash_pose({0, 2, 0}, {1, 0, 0}, 4.0f, 0.5f);
    expect_near(pose.position, {5.5f, 2.0f, 0.0f}, "flash centre, 3 × 0.5 beyond the 4 m muzzle");
    expect_near(pose.scale, {2.5f, 2.5f, 3.25f}, "flash size");
    expect_near(pose.rotation * glm::vec3(0, 0, 1), {1, 0, 0}, "flash stretched along the aim");
    // A hidden flash still gets a scale of its own, not zero.
    expect_near(pt::flash_pose({}, {0, 0, 1}, 0.0f, 0.0f).scale, {0.005f, 0.005f, 0.0065f}, "hidden flash");
}

TEST(TellMotion, BarrelsYokesAndFlamesTurnTowardsTheirDirections) {
    const std::vector<glm::vec3> aims{{0, 0, 1},
                                      {0, 0, -1},
                                      {1, 0, 0},
                                      glm::normalize(glm::vec3(1, 0.5f, -2)),
                                      {0, 1, 0},
                                      {0, -1, 0},
                                      glm::normalize(glm::vec3(0.1f, 0.95f, 0.0f))};
    for (const glm::vec3& d : aims) {
        const glm::quat q = pt::facing(d);
        expect_near(q * glm::vec3(0, 0, 1), d, "+z onto the aim");
        // The barrel's top stays up (or towards +x for a near-vertical aim).
        const glm::vec3 up = q * glm::vec3(0, 1, 0);
        if (std::abs(d.y) > 0.9f)
            EXPECT_GT(up.x, 0.0f);
        else
            EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR(glm::dot(up, d), 0.0f, 1e-5f);
        // The yoke turns about the vertical only, to face the aim's heading.
        const glm::vec3 yoke = pt::yoke_turn(d) * glm::vec3(0, 0, 1);
        EXPECT_NEAR(yoke.y, 0.0f, 1e-6f);
        if (glm::length(glm::vec2(d.x, d.z)) > 1e-3f) {
            const glm::vec3 heading = glm::normalize(glm::vec3(d.x, 0.0f, d.z));
            expect_near(yoke, heading, "yoke heading");
        }
    }
    EXPECT_EQ(pt::unit_or(game::sim::Vec3{}, {0, 0, 1}), glm::vec3(0, 0, 1));

    // A thruster pushing nowhere is taken as pushing down: its flame stands up.
    const pt::FlamePose up = pt::flame_pose({1, 2, 3}, {0, 0, 0}, 1.2f);
    expect_near(up.position, {1.0f, 2.6f, 3.0f}, "flame half its length above the mount");
    expect_near(up.rotation * glm::vec3(0, 0, 1), {0, 1, 0}, "flame pointing up");
    expect_near(up.scale, {0.42f, 0.42f, 1.2f}, "flame size");
    // One pushing along +z blows its flame out behind, along −z.
    const pt::FlamePose back = pt::flame_pose({0, 0, 0}, {0, 0, 5}, 2.0f);
    expect_near(back.position, {0, 0, -1}, "flame behind");
    expect_near(back.rotation * glm::vec3(0, 0, 1), {0, 0, -1}, "flame backwards");
}

// A pad's thruster 0 on timer 0, every 4 s, burning 1 s.
struct PadState {
    gf::Features features;
    gf::FeaturesRun run;
    PadState() {
        gf::TimerSpec timer;
        timer.every = 800;
        features.timers = {timer};
        gf::ThrusterSpec thruster;
        thruster.timer = 0;
        thruster.burn = 200;
        features.thrusters = {thruster};
        run.timers.resize(1);
        run.thrusters.resize(1);
    }
};

TEST(TellMotion, APadsFlameGrowsBeforeItsShotAndDiesThroughItsBurn) {
    struct Case {
        const char* what;
        bool fired, burning;
        std::uint64_t tick;
        std::optional<pt::PadFlame> flame;
    };
    // Fired (and started burning) at tick 1000; the next shot at 1800.
    const std::vector<Case> cases{
        {"0.2 s into the burn", true, true, 1040, pt::PadFlame{7.5f, 1.0f}},
        {"0.675 s in, halfway down", true, true, 1135, pt::PadFlame{4.35f, 0.75f}},
        {"the burn's last tick", true, true, 1199, pt::PadFlame{1.24846f, 0.503846f}},
        {"burnt out, 3 s to go", true, true, 1200, std::nullopt},
        {"1.5 s before the next", true, false, 1500, std::nullopt},
        {"1 s before the next", true, false, 1600, pt::PadFlame{0.3f, 0.3f}},
        {"0.5 s before the next", true, false, 1700, pt::PadFlame{0.675f, 0.5f}},
        {"at the next, not yet burning", true, false, 1800, pt::PadFlame{1.8f, 0.7f}},
        {"never armed", false, false, 1700, std::nullopt},
    };
    for (const Case& c : cases) {
        PadState pad;
        pad.run.timers[0].fired = c.fired;
        pad.run.timers[0].last = 1000;
        pad.run.thrusters[0] = {c.burning, 1000};
        const auto got = pt::pad_flame(0, pad.features, pad.run, c.tick);
        ASSERT_EQ(got.has_value(), c.flame.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR(got->length, c.flame->length, 1e-4f) << c.what;
        EXPECT_NEAR(got->heat, c.flame->heat, 1e-4f) << c.what;
    }
    PadState pad;
    pad.run.thrusters[0] = {true, 1000};
    EXPECT_EQ(pt::burning_for(0, pad.features, pad.run, 999), std::nullopt);
    EXPECT_EQ(pt::burning_for(0, pad.features, pad.run, 1000), 0u);
    EXPECT_EQ(pt::burning_for(0, pad.features, pad.run, 1199), 199u);
    EXPECT_EQ(pt::burning_for(1, pad.features, pad.run, 1000), std::nullopt);
    EXPECT_FLOAT_EQ(pt::flame_time(200 * 3601 + 100), 1.5f);
}

}  // namespace
