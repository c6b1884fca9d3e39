// The observers' visibility cache: answers of scripted queries (on the
// recording server) and of real any-samples-passed queries (on Xvfb) as they
// move from none to undecided to a verdict, cells by position, pruning by
// distance, observers that die, and scenes kept apart.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include "common/panic.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/visibility.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/gbuffer_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using kelvane_graphics::testing::RecordingServer;

const NodeHandle queried_lamp(7, 1);
const NodeHandle second_lamp(8, 1);

kg::QueryResult any_passed(bool passed) {
    return kg::query_result::AnySamplesPassed{passed};
}

TEST(VisibilityCache, AnswersGoFromNoneToUndecidedToTheirVerdictAtAnUpdate) {
    RecordingServer server;
    const glm::vec3 here(1.0f, 2.0f, 3.0f);
    struct Case {
        const char* name;
        std::optional<kg::QueryResult> first, second;
        Visibility after_first, after_second;
    };
    const Case cases[] = {
        {"seen", any_passed(true), std::nullopt, Visibility::Visible, Visibility::Visible},
        {"hidden, then seen", any_passed(false), any_passed(true), Visibility::Invisible,
         Visibility::Visible},
        {"seen, then hidden: seen stays", any_passed(true), any_passed(false), Visibility::Visible,
         Visibility::Visible},
        {"hidden twice", any_passed(false), any_passed(false), Visibility::Invisible, Visibility::Invisible},
        {"counted samples", kg::query_result::SamplesPassed{0}, kg::query_result::SamplesPassed{3},
         Visibility::Invisible, Visibility::Visible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObserverVisibilityCache cache({2, 2, 2}, 100.0f, here);
        EXPECT_FALSE(cache.visibility_info(here, queried_lamp).has_value());
        ASSERT_TRUE(cache.begin_query(server, here, queried_lamp).has_value());
        cache.end_query();
        const auto& query = server.queries.back();
        EXPECT_EQ(query->last_kind, kg::QueryKind::AnySamplesPassed);
        EXPECT_EQ(query->ends, 1u);
        EXPECT_EQ(cache.visibility_info(here, queried_lamp), Visibility::Undecided);
        cache.update(here);
        EXPECT_EQ(cache.visibility_info(here, queried_lamp), Visibility::Undecided)
            << "no answer yet: it stays pending";
        EXPECT_EQ(cache.pending_queries.size(), 1u);
        query->result = c.first;
        cache.update(here);
        EXPECT_EQ(cache.visibility_info(here, queried_lamp), c.after_first);
        EXPECT_TRUE(cache.pending_queries.empty());
        if (!c.second) continue;
        ASSERT_TRUE(cache.begin_query(server, here, queried_lamp).has_value());
        cache.end_query();
        EXPECT_EQ(cache.visibility_info(here, queried_lamp), c.after_first)
            << "a new query keeps the verdict";
        server.queries.back()->result = c.second;
        cache.update(here);
        EXPECT_EQ(cache.visibility_info(here, queried_lamp), c.after_second);
    }
}

TEST(VisibilityCache, CellsAreHalfAUnitAndAnyPositionHasOne) {
    RecordingServer server;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ObserverVisibilityCache cache({2, 2, 2}, 100.0f, glm::vec3(0.0f));
    ASSERT_TRUE(cache.begin_query(server, {0.0f, 0.0f, 0.0f}, queried_lamp).has_value());
    cache.end_query();
    struct Case {
        glm::vec3 position;
        bool same_cell;
    };
    const Case cases[] = {
        {{0.2f, 0.0f, 0.0f}, true},   {{0.0f, -0.2f, 0.2f}, true}, {{0.5f, 0.0f, 0.0f}, false},
        {{0.0f, 0.0f, -0.5f}, false}, {{nan, 0.0f, 0.0f}, true},  // not-a-number is cell 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.visibility_info(c.position, queried_lamp).has_value(), c.same_cell)
            << c.position.x << " " << c.position.y << " " << c.position.z;
        EXPECT_FALSE(cache.visibility_info(c.position, second_lamp).has_value());
    }
    const float huge = 1e30f;
    EXPECT_EQ(cache.cell_of({huge, -huge, nan}), (GridCell{std::numeric_limits<std::int32_t>::max(),
                                                           std::numeric_limits<std::int32_t>::min(), 0}));
    ASSERT_TRUE(cache.begin_query(server, {huge, -huge, nan}, queried_lamp).has_value());
    cache.end_query();
    EXPECT_EQ(cache.visibility_info({huge, -huge, nan}, queried_lamp), Visibility::Undecided);
}

TEST(VisibilityCache, CellsAtTheDiscardDistanceGoAtTheNextUpdate) {
    RecordingServer server;
    struct Case {
        float observer_x;
        bool kept;
    };
    for (const Case& c : {Case{99.9f, true}, Case{100.0f, false}, Case{-250.0f, false},
                          Case{std::numeric_limits<float>::quiet_NaN(), false}}) {
        ObserverVisibilityCache cache({2, 2, 2}, 100.0f, glm::vec3(0.0f));
        ASSERT_TRUE(cache.begin_query(server, glm::vec3(0.0f), queried_lamp).has_value());
        cache.end_query();
        cache.update({c.observer_x, 0.0f, 0.0f});
        EXPECT_EQ(cache.cells.size(), c.kept ? 1u : 0u) << c.observer_x;
        EXPECT_EQ(cache.pending_queries.size(), 1u) << "pruning leaves pending queries alone";
        // An answer for a cell that is gone is dropped.
        server.queries.back()->result = any_passed(true);
        cache.update({c.observer_x, 0.0f, 0.0f});
        EXPECT_TRUE(cache.pending_queries.empty());
    }
}

TEST(VisibilityCache, MisuseAndRefusals) {
    RecordingServer server;
    ObserverVisibilityCache cache({2, 2, 2}, 100.0f, glm::vec3(0.0f));
    {
        common::PanicCatcher catcher;
        try {
            cache.end_query();
            ADD_FAILURE() << "an end without a begin must stop";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), "begin_query/end_query calls mismatch!");
        }
    }
    server.refuse_queries = kg::FrameworkError::custom("no queries left");
    const auto begun = cache.begin_query(server, glm::vec3(0.0f), queried_lamp);
    ASSERT_FALSE(begun.has_value());
    EXPECT_EQ(begun.error().to_string(), kg::FrameworkError::custom("no queries left").to_string());
    EXPECT_TRUE(cache.cells.empty());
    EXPECT_TRUE(cache.pending_queries.empty());
}

TEST(VisibilityCache, ObserversFollowTheirNodesAndScenesStayApart) {
    RecordingServer server;
    gbuffer_testing::BoxScene first;
    gbuffer_testing::BoxScene second;
    const NodeHandle camera = first.add({{3.0f, 0.0f, 0.0f}, glm::vec3(1.0f)});
    const NodeHandle gone = first.add({{0.0f, 0.0f, 0.0f}, glm::vec3(1.0f)});
    const NodeHandle elsewhere = second.add({{0.0f, 0.0f, 0.0f}, glm::vec3(1.0f)});
    (void)first.storage({});  // global transforms
    (void)second.storage({});
    const SceneHandle scene_a(0, 1);
    const SceneHandle scene_b(1, 1);

    VisibilityCache cache;
    ObserverVisibilityCache& made = cache.add_observer(scene_a, camera, {3.0f, 0.0f, 0.0f});
    EXPECT_EQ(made.granularity, glm::uvec3(2, 2, 2));
    EXPECT_EQ(made.distance_discard_threshold, 100.0f);
    EXPECT_EQ(&cache.add_observer(scene_a, camera, {9.0f, 9.0f, 9.0f}), &made) << "made once";
    cache.add_observer(scene_a, gone, glm::vec3(0.0f));
    cache.add_observer(scene_b, elsewhere, glm::vec3(0.0f));

    first.graph.remove_node(gone);
    cache.update(scene_a, first.graph);
    EXPECT_EQ(cache.observer_count(scene_a), 1u) << "the removed camera's data went";
    EXPECT_EQ(cache.get(scene_a, gone), nullptr);
    ASSERT_NE(cache.get(scene_a, camera), nullptr);
    EXPECT_EQ(cache.get(scene_a, camera)->observer_position, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(cache.observer_count(scene_b), 1u) << "another scene's update leaves it alone";
    // The second scene's graph does not know the first scene's camera (or
    // knows another node under its handle); its update touches only its own.
    cache.update(scene_b, second.graph);
    EXPECT_EQ(cache.observer_count(scene_a), 1u);
    EXPECT_EQ(cache.observer_count(scene_b), 1u);
}

// ---- real queries ----

class VisibilityCacheGl : public testing::BuiltInGlTest {};

TEST_F(VisibilityCacheGl, RealAnySamplesPassedQueriesReachTheCells) {
    if (!server) GTEST_SKIP();
    auto texture = server->create_2d_render_target("Target", kg::PixelKind::RGBA8, 8, 8);
    ASSERT_TRUE(texture.has_value());
    auto target =
        server->create_frame_buffer(std::nullopt, {{kg::AttachmentKind::Color, *texture, 0, std::nullopt}});
    ASSERT_TRUE(target.has_value());
    const glm::vec3 here(0.0f);
    ObserverVisibilityCache cache({2, 2, 2}, 100.0f, here);
    struct Case {
        NodeHandle node;
        bool drawn;
    };
    for (const Case& c : {Case{queried_lamp, true}, Case{second_lamp, false}}) {
        ASSERT_TRUE(cache.begin_query(*server, here, c.node).has_value());
        if (c.drawn) {
            // The blit pass over the whole target: every sample passes.
            const auto drawn = draw(resources->shaders.blit, "Primary", *target, 8,
                                    {{"diffuseTexture", resources->white_dummy}}, {});
            ASSERT_TRUE(drawn.has_value()) << drawn.error();
        }
        cache.end_query();
        EXPECT_EQ(cache.visibility_info(here, c.node), Visibility::Undecided);
    }
    server->finish();
    cache.update(here);
    EXPECT_EQ(cache.visibility_info(here, queried_lamp), Visibility::Visible);
    EXPECT_EQ(cache.visibility_info(here, second_lamp), Visibility::Invisible);
    EXPECT_TRUE(cache.pending_queries.empty());
}

}  // namespace
}  // namespace kelvane_impl::renderer
