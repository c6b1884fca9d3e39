// Pose nodes: what each kind shows, the first-or-non-zero rule, the timed
// cross-fade of the by-index blend, the blend space's weights, what the
// gathering walks reach, the stored form, and broken graphs from files
// (stale sources, cycles, triangles past the points) evaluated safely.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kelvane-animation/tests/machine_support.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"

namespace kelvane_animation_tests {
namespace {

using kelvane_animation::machine::AnimationSet;
using kelvane_animation::machine::BlendSpaceWeights;
using kelvane_animation::machine::PoseWeight;
namespace kv = kelvane_core::visitor;

// Two animations: `at_zero` holds the target at x 0, `at_one` at x 1, their
// poses sampled as the machine would before reading them.
struct Graph {
    TargetHandle target{3, 1};
    TestContainer animations;
    AnimationHandle at_zero = animations.add(holding_x(target, 0.0f));
    AnimationHandle at_one = animations.add(holding_x(target, 1.0f));
    PoseNodePool nodes;
    ParameterContainer params;

    Graph() {
        for (auto [handle, animation] : animations.pool.pairs()) animation.update_pose();
    }
    PoseNodeHandle add(PoseNode node) { return nodes.spawn(std::move(node)); }
    std::optional<float> eval(PoseNodeHandle node, float dt = 0.1f) {
        return x_in(nodes.borrow(node).eval_pose(nodes, params, animations, dt), target);
    }
};

TEST(PoseNodes, PlayAnimationKeepsItsLastPoseWhenTheAnimationIsGone) {
    Graph graph;
    const PoseNodeHandle node = graph.add(play(graph.at_one));
    EXPECT_EQ(graph.eval(node), 1.0f);
    graph.animations.pool.free(graph.at_one);
    EXPECT_EQ(graph.eval(node), 1.0f);
}

TEST(PoseNodes, BlendAnimationsTakesTheFirstSourceAndSkipsLaterZeroWeights) {
    Graph graph;
    const PoseNodeHandle zero = graph.add(play(graph.at_zero));
    const PoseNodeHandle one = graph.add(play(graph.at_one));
    graph.params.add("Speed", Parameter::weight(0.25f));
    BlendAnimations blend;
    blend.pose_sources = {{PoseWeight(0.0f), zero}, {PoseWeight(std::string("Speed")), one}};
    const PoseNodeHandle node = graph.add(blend);
    EXPECT_FLOAT_EQ(*graph.eval(node), 0.25f);

    *graph.params.get_mut("Speed") = Parameter::weight(0.0f);
    graph.nodes.borrow_mut(one) = play(graph.at_one);  // forget its last pose
    EXPECT_EQ(graph.eval(node), 0.0f);
    EXPECT_TRUE(graph.nodes.borrow(one).output_pose().poses.empty()) << "a skipped source is not evaluated";

    AnimationSet<TargetHandle> read;
    graph.nodes.borrow(node).collect_evaluated_animations(graph.nodes, graph.params, read);
    EXPECT_TRUE(read.contains(graph.at_zero));
    EXPECT_FALSE(read.contains(graph.at_one));
    AnimationSet<TargetHandle> playable;
    graph.nodes.borrow(node).collect_animations(graph.nodes, playable);
    EXPECT_EQ(playable.size(), 2u);
}

TEST(PoseNodes, BlendByIndexCrossFadesOverTheNewInputsBlendTime) {
    Graph graph;
    graph.params.add("Pick", Parameter::index(0));
    BlendByIndex by_index;
    by_index.index_parameter = "Pick";
    by_index.inputs = {{0.0f, graph.add(play(graph.at_zero))}, {0.5f, graph.add(play(graph.at_one))}};
    const PoseNodeHandle node = graph.add(by_index);
    const auto& state = std::get<BlendByIndex>(graph.nodes.borrow(node));

    EXPECT_EQ(graph.eval(node), 0.0f);
    EXPECT_EQ(state.prev_index, 0u);
    *graph.params.get_mut("Pick") = Parameter::index(1);
    // x is input 1's share: (0.8, 0.2), (0.6, 0.4), ... (0, 1).
    for (const float share : {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
        EXPECT_NEAR(*graph.eval(node), share, 1e-6f);
        EXPECT_EQ(state.prev_index, share < 1.0f ? 0u : 1u) << share;
    }
    EXPECT_EQ(state.blend_time, 0.0f);
    EXPECT_EQ(graph.eval(node), 1.0f);

    // Back to input 0, whose blend time is 0: at once.
    *graph.params.get_mut("Pick") = Parameter::index(0);
    EXPECT_EQ(graph.eval(node), 0.0f);
    EXPECT_EQ(state.prev_index, 0u);

    // Past the inputs: an empty pose, the previous index kept.
    *graph.params.get_mut("Pick") = Parameter::index(2);
    EXPECT_EQ(graph.eval(node), std::nullopt);
    EXPECT_EQ(state.prev_index, 0u);

    // A fresh node seeing index 1 first shows it at once and remembers it.
    by_index.prev_index.reset();
    const PoseNodeHandle fresh = graph.add(by_index);
    *graph.params.get_mut("Pick") = Parameter::index(1);
    EXPECT_EQ(graph.eval(fresh), 1.0f);
    EXPECT_EQ(std::get<BlendByIndex>(graph.nodes.borrow(fresh)).prev_index, 1u);
}

BlendSpace space_of(std::vector<glm::vec2> points, std::vector<kelvane_math::TriangleDefinition> triangles) {
    BlendSpace space;
    for (const glm::vec2 p : points) space.points.push_back({p, {}});
    space.triangles = std::move(triangles);
    return space;
}

TEST(PoseNodes, BlendSpaceWeightsByTable) {
    using T = kelvane_math::TriangleDefinition;
    const std::vector<glm::vec2> square{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::vector<T> halves{T{{0, 1, 2}}, T{{1, 3, 2}}};
    struct Case {
        const char* what;
        std::vector<glm::vec2> points;
        std::vector<T> triangles;
        glm::vec2 p;
        std::optional<BlendSpaceWeights> expected;
    };
    const Case cases[] = {
        {"no points", {}, {}, {0.5f, 0.5f}, std::nullopt},
        {"one point", {{3, 3}}, {}, {0, 0}, BlendSpaceWeights{{{0, 1.0f}, {0, 0.0f}, {0, 0.0f}}}},
        {"two points, between",
         {{0, 0}, {2, 0}},
         {},
         {0.5f, 1.0f},
         BlendSpaceWeights{{{0, 0.75f}, {1, 0.25f}, {0, 0.0f}}}},
        {"two points, beyond, no triangles", {{0, 0}, {2, 0}}, {}, {3, 0}, std::nullopt},
        {"inside the first triangle",
         square,
         halves,
         {0.25f, 0.25f},
         BlendSpaceWeights{{{0, 0.5f}, {1, 0.25f}, {2, 0.25f}}}},
        {"inside the second triangle",
         square,
         halves,
         {0.75f, 0.75f},
         BlendSpaceWeights{{{1, 0.25f}, {3, 0.5f}, {2, 0.25f}}}},
        {"outside: the nearest edge it projects onto",
         square,
         halves,
         {0.5f, -1.0f},
         BlendSpaceWeights{{{0, 0.5f}, {1, 0.5f}, {1, 0.0f}}}},
        {"outside: equally near edges, the first wins",
         square,
         {T{{0, 1, 2}}, T{{0, 1, 3}}},
         {0.5f, -1.0f},
         BlendSpaceWeights{{{0, 0.5f}, {1, 0.5f}, {1, 0.0f}}}},
        {"outside and past every edge's ends", square, halves, {3.0f, -1.0f}, std::nullopt},
        {"a triangle past the points is not used",
         square,
         {T{{0, 1, 9}}, T{{1, 3, 2}}},
         {0.75f, 0.75f},
         BlendSpaceWeights{{{1, 0.25f}, {3, 0.5f}, {2, 0.25f}}}},
    };
    for (const Case& c : cases) {
        const auto got = space_of(c.points, c.triangles).fetch_weights(c.p);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((*got)[i].first, (*c.expected)[i].first) << c.what << " pair " << i;
            EXPECT_NEAR((*got)[i].second, (*c.expected)[i].second, 1e-6f) << c.what << " pair " << i;
        }
    }
}

TEST(PoseNodes, BlendSpaceBlendsThePointsOfItsSamplingParameter) {
    Graph graph;
    BlendSpace space = space_of({{0, 0}, {1, 0}}, {});
    space.points[0].pose_source = graph.add(play(graph.at_zero));
    space.points[1].pose_source = graph.add(play(graph.at_one));
    space.sampling_parameter = "Where";
    const PoseNodeHandle node = graph.add(space);
    EXPECT_EQ(graph.eval(node), std::nullopt) << "no parameter";
    graph.params.add("Where", Parameter::weight(1.0f));
    EXPECT_EQ(graph.eval(node), std::nullopt) << "a parameter of another kind";
    *graph.params.get_mut("Where") = Parameter::sampling_point({0.75f, 0.0f});
    EXPECT_FLOAT_EQ(*graph.eval(node), 0.75f);
}

TEST(PoseNodes, BrokenGraphsGiveEmptyPosesWithoutCrashing) {
    Graph graph;
    // A blend whose second source is itself, and one whose source is gone.
    const PoseNodeHandle zero = graph.add(play(graph.at_zero));
    const PoseNodeHandle looped = graph.nodes.next_spawn_handle();
    BlendAnimations cycle;
    cycle.pose_sources = {{PoseWeight(1.0f), zero}, {PoseWeight(1.0f), looped}};
    ASSERT_EQ(graph.add(cycle), looped);
    BlendAnimations dangling;
    dangling.pose_sources = {{PoseWeight(1.0f), PoseNodeHandle(40, 2)}};
    const PoseNodeHandle gone = graph.add(dangling);

    kelvane_core::testing::StdoutCapture capture;
    EXPECT_EQ(graph.eval(looped), 0.0f);
    EXPECT_EQ(graph.eval(looped), 0.0f);
    EXPECT_EQ(graph.eval(gone), std::nullopt);
    AnimationSet<TargetHandle> playable;
    graph.nodes.borrow(looped).collect_animations(graph.nodes, playable);
    EXPECT_EQ(playable.size(), 1u);
    const std::string log = capture.take();
    const std::string line = "Pose node " + looped.to_string() + " is part of a cycle";
    EXPECT_THAT(log, ::testing::HasSubstr(line));
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";

    // A chain deeper than the limit stops there instead of at the stack's end.
    PoseNodeHandle last = zero;
    for (int i = 0; i < 2000; ++i) {
        BlendAnimations link;
        link.pose_sources = {{PoseWeight(1.0f), last}};
        last = graph.add(link);
    }
    EXPECT_EQ(graph.eval(last), std::nullopt);
}

TEST(PoseNodeStoredForm, RoundTripsEveryKindAndRefusesUnknownIds) {
    BlendSpace space = space_of({{0, 0}, {1, 0}, {0, 1}}, {kelvane_math::TriangleDefinition{{0, 1, 2}}});
    space.sampling_parameter = "Where";
    space.x_axis_name = "Speed";
    BlendByIndex by_index;
    by_index.index_parameter = "Pick";
    by_index.inputs = {{0.25f, PoseNodeHandle(1, 1)}};
    by_index.prev_index = 0;
    BlendAnimations blend;
    blend.pose_sources = {{PoseWeight(std::string("Speed")), PoseNodeHandle(2, 3)}};
    blend.base.position = {4.0f, 5.0f};
    blend.base.parent_state = StateHandle(1, 2);
    const std::vector<PoseNode> kinds{play(AnimationHandle(7, 2)), blend, by_index, space};
    for (const PoseNode& kind : kinds) {
        PoseNode saved = kind;
        PoseNode loaded;
        ASSERT_TRUE(round_trip(saved, loaded, "Node")) << kind.index();
        EXPECT_EQ(loaded, kind) << kind.index();
    }

    const auto bytes = saved_bytes([](kv::Visitor& writer) {
        auto region = writer.enter_region("Node");
        std::uint32_t id = 4;
        (void)kv::visit_field(id, "Id", writer);
    });
    PoseNode refused;
    const auto read = load_from(bytes, refused, "Node");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().as<kv::errors::User>().text, "Unknown ID for type `PoseNode`: `4`");
}

}  // namespace
}  // namespace kelvane_animation_tests
