// Where the reflection probes hang along the racing lines, which two surround
// a point, and the mark that keeps nodes out of every capture.

#include <gtest/gtest.h>

#include <cmath>

#include "client/scene/env_probes.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::scene::env_probes {
namespace {

Strand line(std::vector<glm::vec3> points, bool closed) {
    std::vector<glm::vec3> ups(points.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    return Strand{std::move(points), std::move(ups), closed};
}

// A closed square of the given perimeter, in the XZ plane.
Strand square_loop(float perimeter) {
    const float s = perimeter / 4.0f;
    return line({{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}}, true);
}

TEST(ProbePlacement, CountsAndSpacingFollowTheLinesLength) {
    struct Case {
        const char* name;
        std::vector<Strand> strands;
        std::uint64_t probes;
        float spacing;
        float step;
    };
    const Case cases[] = {
        {"1000 m open", {line({{0, 0, 0}, {1000, 0, 0}}, false)}, 14, 80.0f, 1000.0f / 13.0f},
        {"10 km loop", {square_loop(10000.0f)}, 47, 10000.0f / 47.0f, 10000.0f / 47.0f},
        {"one point", {line({{3, 0, 4}}, false)}, 1, 80.0f, 0.0f},
        {"a short open line still has both ends", {line({{0, 0, 0}, {10, 0, 0}}, false)}, 2, 80.0f, 10.0f},
        {"a short loop has two", {square_loop(40.0f)}, 2, 80.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement placed = place(c.strands);
        EXPECT_EQ(placed.points.size(), c.probes);
        ASSERT_EQ(placed.strands.size(), 1u);
        EXPECT_EQ(placed.strands[0].count, c.probes);
        EXPECT_NEAR(placed.spacing, c.spacing, 1e-3f);
        EXPECT_NEAR(placed.strands[0].spacing, c.step, 1e-3f);
    }
}

TEST(ProbePlacement, PointsLieAlongTheLineOneMetreAboveIt) {
    const Placement placed = place({line({{0, 0, 0}, {1000, 0, 0}}, false), line({{0, 5, 0}}, false)});
    ASSERT_EQ(placed.points.size(), 15u);
    EXPECT_EQ(placed.strands[1].first, 14u);
    for (std::size_t k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(placed.points[k].x, 1000.0f / 13.0f * static_cast<float>(k), 1e-2f);
        EXPECT_FLOAT_EQ(placed.points[k].y, 1.0f);
    }
    EXPECT_EQ(placed.points[14], glm::vec3(0, 6, 0));
}

TEST(ProbePairs, NeighboursAndBlendAlongOpenAndClosedLines) {
    const Placement open = place({line({{0, 0, 0}, {1000, 0, 0}}, false)});
    const float step = 1000.0f / 13.0f;
    // On a probe, half way, and past the last probe.
    auto [a, b, blend] = EnvProbes::pair_at(open.strands, {step * 2.0f + 0.01f, 3, 0});
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_NEAR(blend, 0.0f, 1e-4f);
    std::tie(a, b, blend) = EnvProbes::pair_at(open.strands, {step * 2.5f, 0, 9});
    EXPECT_NEAR(blend, 0.5f, 1e-4f);
    std::tie(a, b, blend) = EnvProbes::pair_at(open.strands, {2000, 0, 0});
    EXPECT_EQ(a, 12u);
    EXPECT_EQ(b, 13u);
    EXPECT_FLOAT_EQ(blend, 1.0f);

    const Placement loop = place({square_loop(10000.0f)});
    std::tie(a, b, blend) = EnvProbes::pair_at(loop.strands, {0, 0, 1.0f});  // just before the loop closes
    EXPECT_EQ(a, 46u);
    EXPECT_EQ(b, 0u);
    EXPECT_GT(blend, 0.99f);

    // Equally far from two strands: the earlier wins.
    const Placement two =
        place({line({{0, 0, 0}, {100, 0, 0}}, false), line({{0, 0, 10}, {100, 0, 10}}, false)});
    std::tie(a, b, blend) = EnvProbes::pair_at(two.strands, {50, 0, 5});
    EXPECT_LT(a, two.strands[1].first);

    // A strand of one probe pairs it with itself.
    const Placement single = place({line({{0, 0, 0}}, false)});
    std::tie(a, b, blend) = EnvProbes::pair_at(single.strands, {5, 5, 5});
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(blend, 0.0f);
}

TEST(ProbePairs, TheCarNearTheFollowCaptureMirrorsItAlone) {
    EnvProbes probes;
    probes.strands = place({line({{0, 0, 0}, {1000, 0, 0}}, false)}).strands;
    probes.captures.resize(14);
    probes.follow_at = glm::vec3(10, 0, 0);
    const auto [near_a, near_b, near_blend] = probes.mirror_for_car({12, 0, 0});
    EXPECT_EQ(&near_a, &probes.follow_capture);
    EXPECT_EQ(&near_b, &probes.follow_capture);
    EXPECT_EQ(near_blend, 0.0f);
    const auto [far_a, far_b, far_blend] = probes.mirror_for_car({20, 0, 0});
    EXPECT_EQ(&far_a, &probes.captures[0]);
    EXPECT_EQ(&far_b, &probes.captures[1]);
    EXPECT_GT(far_blend, 0.0f);
}

TEST(KeptOutOfCaptures, MarksTheSubtreeOnly) {
    namespace ks = kelvane_impl::scene;
    ks::graph::Graph graph = ks::graph::Graph::create();
    const auto top = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("top")).build(graph);
    const auto leaf = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("leaf")).build(graph);
    const auto other = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("other")).build(graph);
    graph.link_nodes(leaf, top);
    keep_out_of_captures(graph, leaf);
    EXPECT_EQ(graph[leaf].base().render_mask->bits, 4u);
    EXPECT_EQ(graph[top].base().render_mask->bits, 0xFFFFFFFFu);
    keep_out_of_captures(graph, top);
    EXPECT_EQ(graph[top].base().render_mask->bits, 4u);
    EXPECT_EQ(graph[other].base().render_mask->bits, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace client::scene::env_probes
