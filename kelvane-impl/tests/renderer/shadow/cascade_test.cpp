// The arithmetic of the sun's cascades: split distances, the nudge of a
// slice without depth, texel sizes, the depth range kept around a slice,
// and the light's view fitted to a slice.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/shadow/cascade.hpp"
#include "kelvane-impl/renderer/shadow/point.hpp"
#include "kelvane-impl/renderer/shadow/shadow_map.hpp"

namespace kelvane_impl::renderer::shadow {
namespace {

namespace split = scene::light::directional::frustum_split;

// The slice n..f of each split pair, with the far end nudged.
std::array<std::array<float, 2>, 3> slices(const std::array<float, 4>& s) {
    std::array<std::array<float, 2>, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = {s[i], slice_far(s[i], s[i + 1])};
    return out;
}

TEST(CascadeSplits, SlicesByTable) {
    const struct {
        const char* what;
        scene::light::directional::FrustumSplitOptions options;
        float z_near, z_far;
        std::array<std::array<float, 2>, 3> expected;
    } cases[] = {
        {"relative",
         split::Relative{{0.25f, 0.5f, 1.0f}},
         0.1f,
         100.0f,
         {{{0.1f, 25.0f}, {25.0f, 50.0f}, {50.0f, 100.0f}}}},
        // The near plane is never scaled; far planes are taken as they are.
        {"absolute",
         split::Absolute{{5.0f, 25.0f, 64.0f}},
         0.5f,
         1000.0f,
         {{{0.5f, 5.0f}, {5.0f, 25.0f}, {25.0f, 64.0f}}}},
        {"absolute, two equal",
         split::Absolute{{10.0f, 10.0f, 50.0f}},
         0.1f,
         100.0f,
         {{{0.1f, 10.0f}, {10.0f, 10.0f + 10.0f * 2.3841858e-7f}, {10.0f, 50.0f}}}},
    };
    for (const auto& c : cases) {
        const auto actual = slices(split_distances(c.options, c.z_near, c.z_far));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(actual[i][0], c.expected[i][0]) << c.what << " " << i;
            EXPECT_EQ(actual[i][1], c.expected[i][1]) << c.what << " " << i;
        }
    }
}

TEST(CascadeSplits, OnlyMeetingPlanesAreNudged) {
    const struct {
        float n, f, expected;
    } cases[] = {
        {10.0f, 10.0f, 10.0f + 10.0f * 2.3841858e-7f},
        // Within single precision of each other, relative to the larger.
        {1000.0f, 1000.00006f, 1000.00006f + 1000.0f * 2.3841858e-7f},
        {0.0f, 1e-8f, 1e-8f},
        {10.0f, 10.01f, 10.01f},
        {20.0f, 5.0f, 5.0f},
        {INFINITY, INFINITY, INFINITY},
    };
    for (const auto& c : cases) EXPECT_EQ(slice_far(c.n, c.f), c.expected) << c.n << ".." << c.f;
}

TEST(CascadeFit, TexelsAndTheKeptDepthRange) {
    EXPECT_EQ(cascade_texel_size(40.0f, 25.0f, 2048), 0.01953125f);
    EXPECT_EQ(cascade_texel_size(25.0f, 40.0f, 2048), 0.01953125f);
    const struct {
        float z_min, z_max, near, far;
    } ranges[] = {
        {-50.0f, 60.0f, -500.0f, 600.0f},
        {2.0f, 8.0f, 0.2f, 80.0f},
        {-8.0f, -2.0f, -80.0f, -0.2f},
    };
    for (const auto& r : ranges) {
        const auto [near, far] = widened_depth_range(r.z_min, r.z_max);
        EXPECT_FLOAT_EQ(near, r.near) << r.z_min;
        EXPECT_FLOAT_EQ(far, r.far) << r.z_max;
    }
}

// The corners of a world box, in the frustum's corner order.
kelvane_math::Frustum box_slice(glm::vec3 low, glm::vec3 high) {
    kelvane_math::Frustum slice;
    slice.corners = {glm::vec3{low.x, high.y, high.z}, {low.x, low.y, high.z}, {high.x, low.y, high.z},
                     {high.x, high.y, high.z},         {low.x, high.y, low.z}, {low.x, low.y, low.z},
                     {high.x, low.y, low.z},           {high.x, high.y, low.z}};
    return slice;
}

TEST(CascadeFit, ASunOverhead) {
    // A slice 40 m across x and 25 m along z, seen from straight above.
    const auto [y, z] = light_axes({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(y, glm::vec3(0, 1, 0));
    EXPECT_EQ(z, glm::vec3(0, 0, 1));
    const std::optional<CascadeFit> fit =
        fit_cascade(box_slice({-20, 0, -12.5f}, {20, 10, 12.5f}), y, z, 2048);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->texel_size, 0.01953125f);
    EXPECT_EQ(fit->eye, glm::vec3(0.0f, 4.0f, 0.0f));
    const glm::mat4 view_proj = fit->projection * fit->view;
    const auto ndc = [&](glm::vec3 p) {
        const glm::vec4 clip = view_proj * glm::vec4(p, 1.0f);
        return glm::vec3(clip) / clip.w;
    };
    // The slice's box fills the map's square edge to edge.
    EXPECT_NEAR(std::abs(ndc({-20, 5, 0}).x), 1.0f, 1e-6f);
    EXPECT_NEAR(std::abs(ndc({0, 5, 12.5f}).y), 1.0f, 1e-6f);
    // Depth grows down −Y, away from the light: the top is nearest.
    EXPECT_LT(ndc({0, 10, 0}).z, ndc({0, 0, 0}).z);
    // The view-space depth kept is [−f′, −n′]: here z runs −4..6 from the
    // eye, so 10 times outwards is [−60, 40].
    const auto at_view_z = [&](float view_z) {
        const glm::vec4 clip = fit->projection * glm::vec4(0.0f, 0.0f, view_z, 1.0f);
        return clip.z / clip.w;
    };
    EXPECT_NEAR(at_view_z(-60.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(at_view_z(40.0f), -1.0f, 1e-6f);
}

TEST(CascadeFit, AZeroYAxisShinesDownAndATurnedSunTilts) {
    const auto [y, z] = light_axes({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f});
    const auto [tilted_y, tilted_z] = light_axes({0.0f, 2.0f, 2.0f}, {0.0f, -1.0f, 1.0f});
    EXPECT_NEAR(glm::length(tilted_y), 1.0f, 1e-6f);
    EXPECT_NEAR(glm::length(tilted_z), 1.0f, 1e-6f);
    const kelvane_math::Frustum slice = box_slice({-5, 0, -5}, {5, 4, 5});
    const auto fit = fit_cascade(slice, y, z, 256);
    const auto tilted = fit_cascade(slice, tilted_y, tilted_z, 256);
    ASSERT_TRUE(fit && tilted);
    const auto depth = [](const CascadeFit& f, glm::vec3 p) {
        const glm::vec4 clip = f.projection * f.view * glm::vec4(p, 1.0f);
        return clip.z / clip.w;
    };
    // Straight down: two points one above the other differ in depth only.
    EXPECT_LT(depth(*fit, {1, 3, 1}), depth(*fit, {1, 1, 1}));
    EXPECT_NEAR(depth(*fit, {1, 2, 1}), depth(*fit, {-3, 2, 4}), 1e-6f);
    // A sun 45° towards −Z sees those two at different depths.
    EXPECT_GT(std::abs(depth(*tilted, {1, 2, 1}) - depth(*tilted, {1, 2, 4})), 1e-3f);
}

TEST(CascadeFit, ADegenerateBoxIsNotFitted) {
    const glm::vec3 y(0, 1, 0);
    const glm::vec3 z(0, 0, 1);
    EXPECT_FALSE(fit_cascade(box_slice({2, 0, -5}, {2, 4, 5}), y, z, 64).has_value()) << "no width";
    EXPECT_FALSE(fit_cascade(box_slice({-5, 0, 1}, {5, 4, 1}), y, z, 64).has_value()) << "no height";
    // A slice flat across the light keeps depth: the range kept is widened
    // around the eye one unit behind it.
    EXPECT_TRUE(fit_cascade(box_slice({-5, 1, -5}, {5, 1, 5}), y, z, 64).has_value()) << "flat";
    EXPECT_FALSE(fit_cascade(box_slice({-5, 0, -5}, {NAN, 4, 5}), y, z, 64).has_value()) << "not a number";
    EXPECT_TRUE(fit_cascade(box_slice({-5, 0, -5}, {5, 4, 5}), y, z, 64).has_value());
}

TEST(CascadeSlices, PerspectiveAndOrthographicCameras) {
    const glm::vec2 frame(200.0f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    const scene::camera::Projection perspective = scene::camera::PerspectiveProjection{1.0f, 0.1f, 100.0f};
    const kelvane_math::Frustum near_slice =
        slice_frustum(slice_projection(perspective, 2.0f, 6.0f, frame), view);
    // The slice's near corners lie 2 m ahead, its far ones 6 m, twice as wide as high.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(near_slice.corners[i].z, -6.0f, 1e-4f) << i;
    for (std::size_t i = 4; i < 8; ++i) EXPECT_NEAR(near_slice.corners[i].z, -2.0f, 1e-4f) << i;
    const float half_height = 6.0f * std::tan(0.5f);
    EXPECT_NEAR(std::abs(near_slice.corners[0].y), half_height, 1e-3f);
    EXPECT_NEAR(std::abs(near_slice.corners[0].x), 2.0f * half_height, 1e-3f);

    const scene::camera::Projection ortho = scene::camera::OrthographicProjection{0.0f, 50.0f, 3.0f};
    const kelvane_math::Frustum box = slice_frustum(slice_projection(ortho, 10.0f, 20.0f, frame), view);
    EXPECT_NEAR(box.corners[0].z, -20.0f, 1e-4f);
    EXPECT_NEAR(box.corners[4].z, -10.0f, 1e-4f);
    EXPECT_NEAR(std::abs(box.corners[0].y), 3.0f, 1e-4f);

    // Planes that meet are pushed apart rather than making no frustum.
    const kelvane_math::Frustum thin = slice_frustum(slice_projection(perspective, 5.0f, 5.0f, frame), view);
    EXPECT_TRUE(std::isfinite(thin.corners[0].z));
}

TEST(ShadowLevels, EdgesReachesAndLevelChoice) {
    const struct {
        std::size_t size, level, edge;
    } edges[] = {{1024, 0, 1024}, {1024, 1, 512}, {1024, 2, 256}, {3, 1, 1}, {3, 2, 1}, {1, 2, 1}, {2, 1, 1}};
    for (const auto& e : edges) EXPECT_EQ(level_edge(e.size, e.level), e.edge) << e.size << " " << e.level;

    const struct {
        float reach;
        bool map;
    } reaches[] = {{0.01f, false},    {0.01f + 1e-10f, false}, {NAN, false},
                   {INFINITY, false}, {0.0100001f, true},      {5.0f, true},
                   {0.0f, true}};
    for (const auto& r : reaches) EXPECT_EQ(reach_makes_a_map(r.reach), r.map) << r.reach;

    const struct {
        float distance;
        bool inside;
        std::size_t level;
    } levels[] = {{1.0f, false, 0}, {2.9f, false, 0}, {3.0f, false, 2}, {3.1f, false, 1}, {5.9f, false, 1},
                  {6.0f, false, 2}, {3.0f, true, 0},  {14.0f, true, 0}, {14.0f, false, 2}};
    // Shadows reach 15 m: a fifth is 3, two fifths 6.
    for (const auto& l : levels)
        EXPECT_EQ(shadow_map_level(l.distance, 15.0f, l.inside), l.level) << l.distance << " " << l.inside;
}

TEST(ShadowViews, SpotAndPointProjections) {
    // A spot light looks down its −Y axis with Z up.
    const glm::mat4 view = spot_view_matrix({1, 5, 0}, {0, 2, 0}, {0, 0, 1});
    const glm::vec4 below = view * glm::vec4(1, 1, 0, 1);
    EXPECT_NEAR(below.z, -4.0f, 1e-5f);
    EXPECT_NEAR(below.x, 0.0f, 1e-5f);
    // A zero Y axis looks along −Z; a zero Z axis puts Y up.
    const glm::vec4 ahead = spot_view_matrix({0, 0, 0}, {0, 0, 0}, {0, 1, 0}) * glm::vec4(0, 0, -3, 1);
    EXPECT_NEAR(ahead.z, -3.0f, 1e-5f);
    const glm::mat4 sideways = spot_view_matrix({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    EXPECT_NEAR((sideways * glm::vec4(-3, 0, 0, 1)).z, -3.0f, 1e-5f);
    EXPECT_NEAR((sideways * glm::vec4(0, 2, 0, 1)).y, 2.0f, 1e-5f);

    const glm::mat4 p = point_face_projection(10.0f);
    EXPECT_EQ(p[0][0], 1.0f);
    EXPECT_EQ(p[1][1], 1.0f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[2][2], (10.0f + 0.01f) / (0.01f - 10.0f));
    EXPECT_FLOAT_EQ(p[3][2], 2.0f * 10.0f * 0.01f / (0.01f - 10.0f));
    const glm::vec4 far = p * glm::vec4(0, 0, -10, 1);
    EXPECT_NEAR(far.z / far.w, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace kelvane_impl::renderer::shadow
