// Murmurations: birds steering by their neighbours, startle waves passed
// from bird to bird, the hawk's dives, the flock's air, and the particles
// handed to the flock's nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "client/life/hash_unit.hpp"
#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::life {
namespace murmuration_test {
namespace {

namespace ks = kelvane_impl::scene;
namespace sc = game::scenery;
using settings::look_tune::LookTune;

const LookTune stock = LookTune::stock();

Murmuration flock_of(std::uint32_t birds, float radius = 80.0f, std::uint64_t seed = 21) {
    return build_murmuration(sc::Murmuration{birds, radius}, seed, glm::vec3(0.0f), stock.starling_spacing,
                             stock.starling_cruise, 1.7f);
}

// One bird alone at the flock's centre, given its own state.
Murmuration lone_bird(glm::vec3 position, glm::vec3 velocity, float radius) {
    Murmuration flock = flock_of(1, radius / 1.7f);
    flock.birds[0].position = flock.previous[0] = position;
    flock.birds[0].velocity = velocity;
    flock.birds[0].pull = 0.0f;
    return flock;
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(Murmuration, TwinBirdsDoNotPushAndAStoppedBirdFliesOffAlongZ) {
    // Two birds on one point: no separation, so neither is thrown out.
    Murmuration twins = flock_of(2);
    twins.birds[1] = twins.birds[0];
    step_murmuration(twins, stock);
    EXPECT_TRUE(finite(twins.birds[0].position) && finite(twins.birds[0].velocity));
    EXPECT_EQ(twins.birds[0].position, twins.birds[1].position);
    EXPECT_EQ(twins.accel[0], twins.accel[1]);

    // Alone at the centre with no pull: nothing steers it, and with no
    // speed it has no heading but +z, at the least speed 0.6 × 13 m/s.
    Murmuration still = lone_bird(glm::vec3(0.0f), glm::vec3(0.0f), 1000.0f);
    step_murmuration(still, stock);
    EXPECT_EQ(still.accel[0], glm::vec3(0.0f));
    EXPECT_EQ(still.birds[0].velocity, glm::vec3(0.0f, 0.0f, 0.6f * 13.0f));
    EXPECT_NEAR(still.birds[0].position.z, 0.6f * 13.0f / 30.0f, 1e-6f);
}

TEST(Murmuration, TheGridFindsTheNeighboursAllPairsFind) {
    // Bucket keys collide (4096 buckets, cells hashed): the grid must still
    // find exactly the seven nearest, so both searches fly the same flock.
    Murmuration grid = flock_of(1500), pairs = flock_of(1500);
    for (int step = 0; step < 20; ++step) {
        step_murmuration(grid, stock, NeighbourSearch::Grid);
        step_murmuration(pairs, stock, NeighbourSearch::AllPairs);
    }
    for (std::size_t i = 0; i < grid.birds.size(); ++i) {
        ASSERT_EQ(grid.birds[i].position, pairs.birds[i].position) << i;
        ASSERT_EQ(grid.accel[i], pairs.accel[i]) << i;
    }
}

TEST(Murmuration, ABirdOutsideTheAirIsPutBackWithNoOutwardSpeed) {
    const float R = 100.0f;
    Murmuration flock = lone_bird({0.0f, 0.0f, 99.9f}, {3.0f, 0.0f, 18.0f}, R);
    step_murmuration(flock, stock);
    const Bird& b = flock.birds[0];
    EXPECT_NEAR(glm::length(b.position), R, 1e-3f);
    EXPECT_LE(glm::dot(b.velocity, glm::normalize(b.position)), 1e-4f);
    EXPECT_GT(std::abs(b.velocity.x), 0.0f);  // the along-the-sphere part is kept
    EXPECT_EQ(flock.previous[0], glm::vec3(0.0f, 0.0f, 99.9f));
}

// The seven nearest birds within 2.6 × spacing, by brute force.
std::vector<std::size_t> seven_nearest(const Murmuration& flock, std::size_t i) {
    const float reach = 2.6f * stock.starling_spacing;
    std::vector<std::pair<float, std::size_t>> near;
    for (std::size_t j = 0; j < flock.birds.size(); ++j) {
        const glm::vec3 d = flock.birds[j].position - flock.birds[i].position;
        if (j != i && glm::dot(d, d) <= reach * reach) near.push_back({glm::dot(d, d), j});
    }
    std::sort(near.begin(), near.end());
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < std::min<std::size_t>(7, near.size()); ++k) out.push_back(near[k].second);
    return out;
}

TEST(Murmuration, AStartleWaveStartsOnTimeAndPassesFromNeighbourToNeighbour) {
    Murmuration flock = flock_of(400);
    const std::size_t n = flock.birds.size();
    // The third wave (every 6 s) begins in the step that passes 12.0 s.
    while (flock.time + life_step < 12.0f) step_murmuration(flock, stock);
    const std::size_t chosen =
        static_cast<std::size_t>(hash_unit(flock.seed, 3000 + 2) * static_cast<float>(n));
    const float calm_since = flock.birds[chosen].startled_at;
    step_murmuration(flock, stock);
    const float t0 = flock.time;
    ASSERT_GE(t0, 12.0f);
    ASSERT_EQ(flock.last_wave, 2u);
    ASSERT_GT(t0 - calm_since, 2.5f);
    EXPECT_EQ(flock.birds[chosen].startled_at, t0);

    // Those that hold it among their seven, calm themselves, follow when
    // 0.2 to 0.25 s have passed.
    std::size_t followed = 0;
    for (int step = 0; step < 12; ++step) {
        const float t = flock.time + life_step;
        std::vector<std::size_t> due;
        if (t - t0 >= stock.starling_reaction && t - t0 < stock.starling_reaction + 0.05f)
            for (std::size_t i = 0; i < n; ++i) {
                const auto near = seven_nearest(flock, i);
                if (t - flock.birds[i].startled_at > 2.5f &&
                    std::find(near.begin(), near.end(), chosen) != near.end())
                    due.push_back(i);
            }
        step_murmuration(flock, stock);
        for (const std::size_t i : due) EXPECT_EQ(flock.birds[i].startled_at, flock.time) << i;
        followed += due.size();
    }
    EXPECT_GT(followed, 0u);
    for (const Bird& b : flock.birds)
        if (b.startled_at > t0) {
            EXPECT_GE(b.startled_at - t0, stock.starling_reaction - 1e-4f);
        }
}

TEST(Murmuration, TheHawkDivesForThreeAndAHalfSecondsInEverySeventeen) {
    Murmuration flock = flock_of(300);
    std::size_t scattered = 0;
    for (int step = 1; step <= 30 * 22; ++step) {
        std::vector<glm::vec3> before;
        for (const Bird& b : flock.birds) before.push_back(b.position);
        std::vector<float> calm;
        for (const Bird& b : flock.birds) calm.push_back(b.startled_at);
        step_murmuration(flock, stock);
        const float t = flock.time;
        const float phase = t - 17.0f * std::floor(t / 17.0f);
        EXPECT_EQ(flock.hawk.under_way, phase < 3.5f) << t;
        draw_murmuration(flock, 1.0f, stock);
        EXPECT_EQ(flock.particles.size(), 3 * flock.birds.size() + (phase < 3.5f ? 1 : 0)) << t;
        if (!flock.hawk.under_way) continue;
        EXPECT_EQ(flock.particles.back().color, (kelvane_core::color::Color{128, 255, 128, 255}));
        const glm::vec3 hawk = flock.hawk.start + flock.hawk.direction * (phase * 220.0f / 3.5f);
        for (std::size_t i = 0; i < before.size(); ++i) {
            const float d = glm::length(before[i] - hawk);
            if (d > 0.001f && d < 20.0f && t - calm[i] > 2.5f) {
                EXPECT_EQ(flock.birds[i].startled_at, t);
                ++scattered;
            }
        }
    }
    EXPECT_GT(scattered, 0u);  // the dive goes through the cloud
}

TEST(Murmuration, ParticlesCarryTheBirdsUpVector) {
    Murmuration flock = flock_of(50);
    for (int i = 0; i < 5; ++i) step_murmuration(flock, stock);
    draw_murmuration(flock, 0.5f, stock);
    ASSERT_EQ(flock.particles.size(), 151u);
    for (std::size_t i = 0; i < 50; ++i) {
        const Particle& p = flock.particles[3 * i];
        EXPECT_EQ(p.position, flock.previous[i] + (flock.birds[i].position - flock.previous[i]) * 0.5f);
        EXPECT_EQ(p.size, 0.5f);
        EXPECT_EQ(p.initial_lifetime, 2.0f);
        EXPECT_TRUE(p.alive);
        // Companions share the bird's colour and fly within a few metres.
        for (std::size_t j = 1; j <= 2; ++j) {
            EXPECT_EQ(flock.particles[3 * i + j].color, p.color);
            EXPECT_LT(glm::length(flock.particles[3 * i + j].position - p.position), 0.45f * 6.0f * 2.0f);
        }
        // Up is mostly up: green high, the colour decoding to a unit vector.
        const glm::vec3 up = glm::vec3(p.color.r, p.color.g, p.color.b) / 127.5f - 1.0f;
        EXPECT_NEAR(glm::length(up), 1.0f, 0.03f);
        EXPECT_GT(up.y, 0.0f);
    }
}

class MurmurationNodes : public ::testing::Test {
protected:
    MurmurationNodes() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        root_ = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene_.graph);
    }
    ~MurmurationNodes() override { std::filesystem::current_path(before_); }
    std::filesystem::path before_;
    ks::Scene scene_ = ks::Scene::create();
    NodeHandle root_;
};

TEST_F(MurmurationNodes, AThousandBirdsInAHawkPassFillTwoNodes) {
    Swarms swarms = Swarms::make(scene_.graph, root_, {{sc::Murmuration{1000, 80.0f}, 4, {0, 100, 0}}}, {});
    Murmuration& flock = swarms.murmurations[0];
    ASSERT_EQ(flock.nodes.size(), 2u);
    // A further node gets an empty list.
    flock.nodes.push_back(
        ks::particle_system::ParticleSystemBuilder(ks::base::BaseBuilder()).build(scene_.graph));
    step_murmuration(flock, stock);
    ASSERT_TRUE(flock.hawk.under_way);
    draw_murmuration(flock, 1.0f, stock);
    hand_over(scene_.graph, flock);
    const auto system = [&](std::size_t i) {
        return scene_.graph[flock.nodes[i]].cast<ks::particle_system::ParticleSystem>();
    };
    ASSERT_EQ(system(0)->particles.size(), 2600u);
    ASSERT_EQ(system(1)->particles.size(), 401u);
    EXPECT_TRUE(system(2)->particles.empty());
    // Bird 866 and its first companion close the first node.
    EXPECT_EQ(system(0)->particles[2598].position, flock.particles[3 * 866].position);
    EXPECT_EQ(system(1)->particles.back().color, (kelvane_core::color::Color{128, 255, 128, 255}));
    EXPECT_TRUE(system(0)->free_particles.empty());

    // A node that is no particle system is a broken invariant.
    flock.nodes.push_back(root_);
    EXPECT_DEATH(hand_over(scene_.graph, flock), "a murmuration node is a particle system");
}

}  // namespace
}  // namespace murmuration_test
}  // namespace client::life
