// Flights: a cycle's visit, poses along it through its circles, and the
// vapour ribbon a jet lays behind it with the default look knobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <glm/geometric.hpp>

#include "client/life/live_mesh.hpp"
#include "client/life/traffic.hpp"

namespace client::life::traffic {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

Visit straight(float travel) {
    Visit v;
    v.middle = {100, 500, -40};
    v.direction = {1, 0, 0};
    v.travel = travel;
    return v;
}

// The ring distances behind the jet of a drawn trail: the distinct x of the
// vertices (the trail runs along +x at the middle's height − 2).
std::vector<float> ring_x(const LifeVertices& out) {
    std::set<float> xs;
    for (const LifeVertex& v : out) xs.insert(v.position.x);
    return {xs.begin(), xs.end()};
}

TEST(LifeFlightPaths, AStraightPassIsCentredOnItsMiddle) {
    struct Case {
        const char* what;
        float turn, circle;
        std::uint32_t laps;
    };
    const Case cases[] = {{"no turn", 0, 300, 2}, {"no laps", 1, 300, 0}, {"no radius", -1, 0, 3}};
    for (const Case& c : cases) {
        Visit v = straight(1000);
        v.turn = c.turn;
        v.circle = c.circle;
        v.laps = c.laps;
        EXPECT_EQ(v.path_length(), 1000.0f) << c.what;
        for (const float s : {-100.0f, 0.0f, 250.0f, 500.0f, 999.0f, 1200.0f}) {
            const Pose p = v.at(s);
            EXPECT_NEAR(p.position.x, 100.0f + s - 500.0f, 1e-3f) << c.what << " " << s;
            EXPECT_EQ(p.position.y, 500.0f);
            EXPECT_EQ(p.heading, v.direction);
            EXPECT_EQ(p.bank, 0.0f);
        }
    }
}

TEST(LifeFlightPaths, AfterItsLapsThePoseIsBackAtTheMiddle) {
    Visit v = straight(1000);
    v.direction = glm::normalize(glm::vec3(3, 0, -4));
    v.turn = -1;
    v.circle = 200;
    v.laps = 2;
    const float arc = 2.0f * 2.0f * pi * 200.0f;
    EXPECT_NEAR(v.path_length(), 1000.0f + arc, 1e-2f);
    // Half a lap in: on the far side of the circle, heading back, banked.
    const Pose half = v.at(500.0f + pi * 200.0f);
    const glm::vec3 n{v.direction.z, 0, -v.direction.x};
    EXPECT_NEAR(glm::length(half.position - (v.middle - 2.0f * 200.0f * n)), 0.0f, 0.05f);
    EXPECT_NEAR(glm::dot(half.heading, v.direction), -1.0f, 1e-4f);
    EXPECT_EQ(half.bank, -1.0f);
    const Pose back = v.at(500.0f + arc);
    EXPECT_NEAR(glm::length(back.position - v.middle), 0.0f, 0.05f);
    EXPECT_NEAR(glm::dot(back.heading, v.direction), 1.0f, 1e-5f);
    EXPECT_EQ(back.bank, 0.0f);
    EXPECT_EQ(v.at(499.0f).bank, 0.0f);
    // The departure resumes the straight line.
    const Pose out = v.at(500.0f + arc + 100.0f);
    EXPECT_NEAR(glm::length(out.position - (v.middle + 100.0f * v.direction)), 0.0f, 0.05f);
    for (float s = 0; s < v.path_length(); s += 37.0f) EXPECT_EQ(v.at(s).position.y, 500.0f);
}

TEST(LifeFlightPaths, ACycleGivesTheSameVisitTwiceAndTheNextOneDiffers) {
    Flight f;
    f.seed = 0xabcdef12345ull;
    f.craft = Craft::Jet;
    f.heading = 30;
    f.travel = 6000;
    f.circle = 400;
    f.laps = 1;
    f.circling = 0.5f;
    f.center = {10, 900, 20};
    EXPECT_EQ(f.visit(7), f.visit(7));
    std::set<int> turns;
    for (std::uint64_t c = 0; c < 40; ++c) {
        const Visit a = f.visit(c), b = f.visit(c + 1);
        EXPECT_NE(a.direction, b.direction) << c;
        EXPECT_NE(a.middle.y, b.middle.y) << c;
        EXPECT_NE(a.middle.x, b.middle.x) << c;
        EXPECT_NEAR(glm::length(a.direction), 1.0f, 1e-5f);
        EXPECT_EQ(a.direction.y, 0.0f);
        // A jet stays within 300 m of its height and a quarter of the travel
        // to the side, copying the flight's circle and laps.
        EXPECT_LE(std::abs(a.middle.y - 900.0f), 300.0f);
        const glm::vec3 side{std::sin(std::atan2(-a.direction.z, a.direction.x)), 0,
                             std::cos(std::atan2(-a.direction.z, a.direction.x))};
        EXPECT_LE(std::abs(glm::dot(a.middle - f.center, side)), 0.25f * 6000.0f + 0.01f);
        EXPECT_NEAR(glm::dot(a.middle - f.center, glm::vec3(a.direction.x, 0, a.direction.z)), 0.0f, 0.05f);
        EXPECT_EQ(a.circle, 400.0f);
        EXPECT_EQ(a.laps, 1u);
        turns.insert(static_cast<int>(a.turn));
    }
    EXPECT_EQ(turns, (std::set<int>{-1, 0, 1}));
    f.circling = 0.0f;
    for (std::uint64_t c = 0; c < 20; ++c) EXPECT_EQ(f.visit(c).turn, 0.0f);
}

TEST(LifeContrails, TheDefaultTrailOfAStraightPass) {
    const Visit v = straight(8000);
    LifeVertices out;
    contrails(out, v, glm::vec3(0.0f), 3000.0f);
    ASSERT_FALSE(out.empty());
    // Path distances along +x from the start at x = 100 − 4000.
    const float start = 100.0f - 4000.0f;
    const std::vector<float> xs = ring_x(out);
    ASSERT_EQ(xs.size(), 35u);
    EXPECT_NEAR(xs.front() - start, 400.0f, 1e-2f);
    EXPECT_NEAR(xs.back() - start, 2960.0f, 1e-2f);
    for (const LifeVertex& v2 : out) {
        EXPECT_EQ(v2.position.y, 498.0f);
        EXPECT_EQ(v2.extra.z, vapour_mode);
        EXPECT_NEAR(std::abs(v2.normal.y), 1.0f, 1e-5f);  // flat
    }
    const auto across_at = [&](float x) {
        std::vector<float> zs;
        for (const LifeVertex& p : out)
            if (p.position.x == x) zs.push_back(p.position.z);
        std::sort(zs.begin(), zs.end());
        zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
        return zs;
    };
    // 90 m wide at the far end; there the engine lines have long merged.
    const auto far = across_at(xs.front());
    ASSERT_EQ(far.size(), 3u);
    EXPECT_NEAR(far.back() - far.front(), 90.0f, 1e-3f);
    // 40 m behind the jet the engine lines lie 9 m either side of the centre.
    const auto near = across_at(xs.back());
    ASSERT_EQ(near.size(), 5u);
    EXPECT_NEAR(near[1] - (-40.0f), -9.0f, 1e-3f);
    EXPECT_NEAR(near[3] - (-40.0f), 9.0f, 1e-3f);
    // They meet 400 m behind: rings farther back have three cross points,
    // nearer ones five.
    for (const float x : xs) {
        const float behind = 3000.0f - (x - start);
        EXPECT_EQ(across_at(x).size(), behind >= 400.0f - 1e-2f ? 3u : 5u) << behind;
    }
    // Clear at the outer edges of the far ring.
    for (const LifeVertex& p : out)
        if (p.position.z == far.front() || p.position.z == far.back()) {
            EXPECT_EQ(p.colour[3], 0);
        }
    EXPECT_EQ(out.size() % 3, 0u);
}

TEST(LifeContrails, NothingBeforeTheGapAndNothingOnceTheTrailHasLeftThePath) {
    const Visit v = straight(8000);
    struct Case {
        float flown;
        bool drawn;
    };
    const Case cases[] = {{0, false}, {40, false}, {41, true}, {8000 + 2599, true}, {8000 + 2600, false}};
    for (const Case& c : cases) {
        LifeVertices out;
        contrails(out, v, glm::vec3(0.0f), c.flown);
        EXPECT_EQ(!out.empty(), c.drawn) << c.flown;
    }
}

TEST(LifeContrails, APathOfNoLengthDrawsNothing) {
    LifeVertices out;
    for (const float flown : {0.0f, 50.0f, 1000.0f}) contrails(out, straight(0), glm::vec3(0.0f), flown);
    EXPECT_TRUE(out.empty());
}

TEST(LifeContrails, TheOriginMovesEveryPoint) {
    const Visit v = straight(8000);
    LifeVertices here, there;
    contrails(here, v, glm::vec3(0.0f), 1500.0f);
    contrails(there, v, glm::vec3(5, -7, 11), 1500.0f);
    ASSERT_EQ(here.size(), there.size());
    for (std::size_t i = 0; i < here.size(); ++i) {
        EXPECT_LT(glm::length(there[i].position - (here[i].position + glm::vec3(5, -7, 11))), 1e-3f) << i;
        EXPECT_EQ(there[i].colour, here[i].colour);
    }
}

}  // namespace
}  // namespace client::life::traffic
