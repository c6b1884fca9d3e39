// Bumper post cuts: which triangles a post takes, the first of overlapping
// posts, the name fragments, and the bands and normals filed with them.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "client/scene/batch/map_batch.hpp"
#include "client/scene/batch/post_cut.hpp"
#include "client/tests/scene/map_batch_support.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene {
namespace post_cut_test_cases {

using namespace map_batch;
using namespace scene::map_batch::testing;

BumperPost post(glm::vec3 centre, glm::vec3 half,
                std::optional<std::vector<std::string>> names = std::nullopt) {
    BumperPost p;
    p.centre = centre;
    p.half_extents = half;
    p.names = std::move(names);
    p.axis = 1;
    return p;
}

// One triangle around `centroid` in the plane y = centroid.y, up from it.
Shape around(glm::vec3 centroid, std::array<glm::vec3, 3> normals = {glm::vec3(0, 1, 0), glm::vec3(0, 1, 0),
                                                                     glm::vec3(0, 1, 0)}) {
    Shape s;
    const std::uint32_t a = s.corner(centroid + glm::vec3(-0.1f, 0, -0.1f), normals[0]);
    const std::uint32_t b = s.corner(centroid + glm::vec3(0.2f, 0, -0.1f), normals[1]);
    const std::uint32_t c = s.corner(centroid + glm::vec3(-0.1f, 0, 0.2f), normals[2]);
    s.triangles.push_back({{a, c, b}});
    return s;
}

TEST(MapBatchPostCuts, APostTakesTheTrianglesWhoseCentroidItHolds) {
    const std::vector<BumperPost> posts{post({0, 0, 0}, {1, 1, 1}), post({0, 0, 0}, {2, 2, 2})};
    struct Case {
        const char* what;
        glm::vec3 centroid;
        std::size_t first, second;  // triangles filed under each post
    };
    for (const Case& c : std::vector<Case>{{"inside both: the first", {0.5f, 0, 0}, 1, 0},
                                           {"on the first's face: inside", {1.0f, 0, 0}, 1, 0},
                                           {"past the first, in the second", {1.5f, 0, 0}, 0, 1},
                                           {"outside both", {3.0f, 0, 0}, 0, 0}}) {
        Shape s = around(c.centroid);
        // Centred exactly on the asked point.
        const glm::vec3 mean =
            (s.vertices[0].position + s.vertices[1].position + s.vertices[2].position) / 3.0f;
        for (auto& v : s.vertices) v.position += c.centroid - mean;
        std::vector<PostCut> cuts(posts.size());
        cut_posts(s.triangles, s.vertices, posts, cuts, "any", look(1, 2, 3));
        EXPECT_EQ(cuts[0].triangles.size(), c.first) << c.what;
        EXPECT_EQ(cuts[1].triangles.size(), c.second) << c.what;
        EXPECT_EQ(s.triangles.size(), 1u - c.first - c.second) << c.what;
    }
}

TEST(MapBatchPostCuts, FragmentsNameTheMeshesAPostCuts) {
    const std::vector<BumperPost> posts{
        post({0, 0, 0}, {1, 1, 1}, std::vector<std::string>{"plastic_led_magenta", "plastic_tyre"})};
    for (const auto& [node, taken] : std::vector<std::pair<std::string, bool>>{{"post_plastic_tyre_2", true},
                                                                               {"plastic_led_magenta", true},
                                                                               {"Plastic_Tyre", false},
                                                                               {"wall", false}}) {
        Shape s = around({0, 0, 0});
        std::vector<PostCut> cuts(1);
        cut_posts(s.triangles, s.vertices, posts, cuts, node, look(1, 2, 3));
        EXPECT_EQ(cuts[0].triangles.size(), taken ? 1u : 0u) << node;
    }
    Shape s = around({0, 0, 0});
    std::vector<PostCut> none;
    cut_posts(s.triangles, s.vertices, {}, none, "post_plastic_tyre", look(1, 2, 3));
    EXPECT_EQ(s.triangles.size(), 1u) << "no posts, nothing cut";
}

TEST(MapBatchPostCuts, BandsByColourAndGlowAlongThePostsAxis) {
    const std::vector<BumperPost> posts{post({0, 1, 0}, {5, 5, 5})};
    std::vector<PostCut> cuts(1);
    Shape low;
    low.triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    cut_posts(low.triangles, low.vertices, posts, cuts, "p", look(200, 0, 0, 255, 0.2f));
    Shape high;
    high.triangle({0, 3, 0}, {0, 3, 2}, {2, 3, 0});
    cut_posts(high.triangles, high.vertices, posts, cuts, "p", look(200, 0, 0, 255, 0.9f));
    ASSERT_EQ(cuts[0].bands.size(), 1u) << "a roughness-only difference is one band";
    const CutBand& band = cuts[0].bands[0];
    EXPECT_FLOAT_EQ(band.low, -1.0f);
    EXPECT_FLOAT_EQ(band.high, 2.0f);
    EXPECT_FLOAT_EQ(band.radius, 2.0f);
    EXPECT_FLOAT_EQ(band.area, 0.5f + 2.0f);

    Shape glowing;
    glowing.triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    cut_posts(glowing.triangles, glowing.vertices, posts, cuts, "p", look(200, 0, 0, 255, 0.2f, {1, 0, 0}));
    EXPECT_EQ(cuts[0].bands.size(), 2u) << "another glow is another band";
    EXPECT_EQ(cuts[0].triangles.size(), 3u);
}

TEST(MapBatchPostCuts, TheNormalIsTheCornersSumOrUp) {
    const std::vector<BumperPost> posts{post({0, 0, 0}, {1, 1, 1})};
    std::vector<PostCut> cuts(1);
    Shape tilted = around({0, 0, 0}, {glm::vec3(1, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)});
    cut_posts(tilted.triangles, tilted.vertices, posts, cuts, "p", look(1, 1, 1));
    Shape degenerate = around({0, 0, 0}, {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 0)});
    cut_posts(degenerate.triangles, degenerate.vertices, posts, cuts, "p", look(1, 1, 1));
    ASSERT_EQ(cuts[0].triangles.size(), 2u);
    const glm::vec3 n = cuts[0].triangles[0].normal;
    EXPECT_NEAR(n.x, 2.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(n.z, 1.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_EQ(cuts[0].triangles[1].normal, glm::vec3(0, 1, 0));
}

class MapBatchPostTrack : public ::testing::Test {
protected:
    MapBatchPostTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~MapBatchPostTrack() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

TEST_F(MapBatchPostTrack, ASurfaceCutWhollyIsStillMerged) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    const NodeHandle root = add_pivot(graph, graph.root(), "track");
    add_mesh(graph, root, "post_plastic_tyre", {look_surface(look(10, 10, 10))}, Place{{10, 0, 10}});
    add_mesh(graph, root, "road", {look_surface(look(20, 20, 20))});
    const std::vector<BumperPost> posts{post({10.5f, 0, 10.5f}, {1, 1, 1}), post({100, 0, 100}, {1, 1, 1})};
    const auto report = batch(graph, root, "fixture", posts, game::sim::bodies::Pieces{}, Knobs{});
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ(report->cuts.size(), 2u);
    EXPECT_EQ(report->cuts[0].triangles.size(), 2u);
    EXPECT_TRUE(report->cuts[1].triangles.empty());
    EXPECT_EQ(report->surfaces, 2u);
    EXPECT_EQ(report->emptied, 2u) << "the post's mesh counts as merged";
    EXPECT_EQ(report->meshes, 1u);
    EXPECT_EQ(report->cuts[0].triangles[0].a, glm::vec3(10, 0, 10)) << "in world space";
}

}  // namespace post_cut_test_cases
}  // namespace client::scene
