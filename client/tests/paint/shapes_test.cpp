// Decal geometry: each outline's signed distance against its closed form at
// chosen points, the distance transform of one line, and bilinear sampling
// inside and past a picture's edge.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "client/paint/decals/shapes.hpp"
#include "common/panic.hpp"

namespace client::paint::decals {
namespace {

TEST(DecalShapes, SignedDistancesMatchTheirClosedForms) {
    struct Case {
        std::string_view shape;
        glm::vec2 p;
        float want;
    };
    const Case cases[] = {
        {"circle", {0.0f, 0.0f}, -1.0f},
        {"circle", {3.0f, 4.0f}, 4.0f},
        {"circle", {0.6f, 0.8f}, 0.0f},
        {"ring", {0.8f, 0.0f}, -0.2f},
        {"ring", {0.0f, 0.0f}, 0.6f},
        {"ring", {0.0f, -1.5f}, 0.5f},
        {"square", {0.0f, 0.0f}, -1.0f},
        {"square", {0.5f, 0.25f}, -0.5f},
        {"square", {2.0f, 0.0f}, 1.0f},
        {"square", {4.0f, 5.0f}, 5.0f},  // from the corner (1, 1): √(9 + 16)
        {"cross", {0.0f, 0.0f}, -0.3f},
        {"cross", {0.9f, 0.0f}, -0.1f},
        {"cross", {0.65f, 0.65f}, 0.35f},  // from the arms' sides, not their inner corner
        {"diamond", {0.0f, 0.0f}, -std::sqrt(0.5f)},
        {"diamond", {1.0f, 1.0f}, std::sqrt(0.5f)},
        {"diamond", {2.0f, 0.0f}, 1.0f},
        {"triangle", {0.0f, -0.8f}, 0.0f},
        {"triangle", {0.0f, -1.3f}, 0.5f},
        {"hexagon", {0.0f, 0.0f}, -0.866025f},
        {"hexagon", {0.0f, 1.866025f}, 1.0f},
        {"star", {0.0f, 2.0f}, 1.0f},
        {"arrow", {0.0f, -1.0f}, 0.0f},
        {"arrow", {0.0f, -0.5f}, -0.35f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(shape_distance(c.shape, c.p), c.want, 1e-5f)
            << c.shape << " at " << c.p.x << "," << c.p.y;
}

TEST(DecalShapes, StripeIsTheSquareAndEveryOutlineHoldsItsCentre) {
    for (float y = -1.5f; y <= 1.5f; y += 0.25f)
        for (float x = -1.5f; x <= 1.5f; x += 0.25f)
            ASSERT_EQ(shape_distance("stripe", {x, y}), shape_distance("square", {x, y})) << x << "," << y;
    // Every shape holds a point near the middle of its square and none
    // reaches the far corner region.
    for (std::string_view shape : {"circle", "square", "cross", "heart", "triangle", "diamond", "hexagon",
                                   "star", "chevron", "arrow", "lightning", "stripe"}) {
        const glm::vec2 inside = shape == "chevron" ? glm::vec2{0.0f, 0.7f} : glm::vec2{0.0f, 0.0f};
        EXPECT_LT(shape_distance(shape, inside), 0.0f) << shape;
        EXPECT_GT(shape_distance(shape, {3.0f, 3.0f}), 1.0f) << shape;
    }
}

TEST(DecalShapes, NamesWithoutAnOutlineStopTheProgram) {
    common::PanicCatcher catcher;
    for (std::string_view name : {"name", "flag", "number", "logo", "blob"}) {
        try {
            (void)shape_distance(name, {0.0f, 0.0f});
            ADD_FAILURE() << name << " has an outline";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()),
                      "the decal shape '" + std::string(name) + "' has no outline");
        }
    }
}

TEST(DecalShapes, LineTransformGivesSquaredDistanceToTheNearestSeed) {
    const float F = FAR_DISTANCE;
    struct Case {
        std::vector<float> in;
        std::vector<float> want;
    };
    const Case cases[] = {
        {{F, 0, F, F}, {1, 0, 1, 4}},
        {{0, F, F, F, 0}, {0, 1, 4, 1, 0}},
        {{F, F, F}, {F, F, F}},
        {{F, 2, F, F, F, 0}, {3, 2, 3, 4, 1, 0}},  // a seed's own value counts
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(distance_to::line(c.in), c.want);
}

TEST(DecalShapes, BilinearSamplesBlendTexelsAndFadePastTheEdge) {
    // A 2 × 2 picture of values, rows from the top: 0 1 / 2 3.
    const std::array<float, 4> values{0.0f, 1.0f, 2.0f, 3.0f};
    auto texel = [&](std::uint32_t x, std::uint32_t y) { return values[y * 2 + x]; };
    struct Case {
        glm::vec2 uv;
        float want;
    };
    const Case cases[] = {
        {{-0.5f, 0.5f}, 0.0f},   // the top-left texel's centre
        {{0.5f, -0.5f}, 3.0f},   // the bottom-right one
        {{0.0f, 0.0f}, 1.5f},    // the middle of all four
        {{0.0f, 0.5f}, 0.5f},    // between the top two
        {{-1.0f, -0.5f}, 1.0f},  // half a texel past the left edge: half of 2
        {{0.5f, 1.0f}, 0.5f},    // half past the top: half of 1
        {{1.0f, -0.5f}, 1.5f},   // half past the right edge: half of 3
        {{0.5f, -1.0f}, 1.5f},   // half past the bottom
        {{3.0f, 3.0f}, 0.0f},    // far outside
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bilinear(2, 2, c.uv, texel), c.want, 1e-6f) << c.uv.x << "," << c.uv.y;

    // The samplers read alpha and premultiplied channels of RGBA bytes.
    const Pixels p{1, 1, {255, 102, 0, 51}};
    EXPECT_NEAR(sample::alpha(p, 0, 0), 0.2f, 1e-6f);
    const glm::vec2 red = sample::channel(p, 0, 0, 0), green = sample::channel(p, 1, 0, 0);
    EXPECT_NEAR(red.x, 0.2f, 1e-6f);
    EXPECT_NEAR(green.x, 0.4f * 0.2f, 1e-6f);
    EXPECT_NEAR(green.y, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace client::paint::decals
