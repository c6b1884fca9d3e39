// The track's ropes and chains: how many chain links and vertices a link
// takes, the meshes built at the load, and the ropes drawn on the simulated
// points each frame.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/scene/ropes.hpp"
#include "common/log.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene::ropes_test {
namespace {

namespace ks = kelvane_impl::scene;
namespace gb = game::sim::bodies;
using game::sim::Fixed;

class RopeLog {
public:
    RopeLog() { common::log::set_test_sink(&RopeLog::keep, this); }
    ~RopeLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<RopeLog*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

game::sim::Vec3 at(double x, double y, double z) {
    return {Fixed::from_f64(x), Fixed::from_f64(y), Fixed::from_f64(z)};
}

// One piece of one body hung from the world by a joint of each given look.
game::track::Track hung(std::vector<std::pair<gb::RopeLook, std::pair<double, double>>> joints,
                        std::uint32_t segments = 4) {
    game::track::Track track;
    track.pieces.bodies.resize(1);
    track.pieces.bodies[0].position = at(0, 1, 0);
    for (const auto& [look, size] : joints) {
        gb::JointSpec joint;
        joint.a = 0;
        gb::RopeSpec rope;
        rope.length = Fixed::from_f64(size.first);
        rope.links = gb::RopeLinks{segments, look, Fixed::from_f64(1.0), Fixed::from_f64(0.1),
                                   Fixed::from_f64(size.second)};
        joint.kind = rope;
        joint.first.anchor = at(0, 0.5, 0);
        joint.second.anchor = at(0, 5, 0);
        track.pieces.joints.push_back(joint);
    }
    gb::PieceSpec piece;
    piece.bodies = {0, 1};
    piece.joints = {0, track.pieces.joints.size()};
    track.pieces.pieces.push_back(piece);
    return track;
}

const ks::mesh::Mesh& mesh_of(const ks::graph::Graph& graph, ks::graph::NodeHandle node) {
    return *graph[node].cast<ks::mesh::Mesh>();
}

std::size_t vertex_count(const ks::graph::Graph& graph, ks::graph::NodeHandle node) {
    return mesh_of(graph, node).surfaces().front().data->data_ref()->vertex_buffer.vertex_count();
}

TEST(RopeCounts, ChainLinksRopeVerticesAndTheChainBudget) {
    struct Case {
        float length, thickness;
        std::uint32_t links;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{1.15f, 1.0f, 1},
                                           {1.14f, 1.0f, 0},
                                           {11.5f, 0.5f, 20},
                                           {-3.0f, 0.1f, 0},
                                           {nan, 0.1f, 0},
                                           {2.0f, 0.0f, 0}}) {
        SCOPED_TRACE(c.length);
        if (c.thickness == 0.0f) {
            // Infinitely many: past any mesh.
            EXPECT_FALSE(scene::ropes::chain_links("t", c.length, c.thickness));
            continue;
        }
        auto links = scene::ropes::chain_links("t", c.length, c.thickness);
        ASSERT_TRUE(links) << links.error().message;
        EXPECT_EQ(*links, c.links);
    }
    auto tiny = scene::ropes::chain_links("t", 100.0f, 1e-7f);
    ASSERT_FALSE(tiny);
    EXPECT_EQ(tiny.error().message.rfind("track 't': a chain 100 m long and 1e-07 m thick needs ", 0), 0u)
        << tiny.error().message;
    EXPECT_TRUE(tiny.error().message.ends_with(" links, more than a mesh holds")) << tiny.error().message;

    EXPECT_EQ(scene::ropes::rope_vertices(4), 117u);
    std::vector<glm::vec3> curve;
    const std::vector<glm::vec3> points{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 0, 0}};
    scene::ropes::curve_through(points, curve);
    ASSERT_EQ(curve.size(), 13u);
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(curve[i * 3 < 12 ? i * 3 : 12], points[i]) << i;
}

TEST(RopeLoad, NoDrawnLinksLeaveTwoHiddenPlaceholders) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    RopeLog log;
    auto ropes = scene::ropes::build(game::track::Track{}, "t", graph, graph.root());
    ASSERT_TRUE(ropes) << ropes.error().message;
    EXPECT_TRUE(ropes->ropes.empty());
    EXPECT_TRUE(log.has("0 ropes and chains"));
    for (const auto& batch : ropes->meshes) {
        EXPECT_EQ(batch.vertices.size(), 3u);
        EXPECT_EQ(vertex_count(graph, batch.node), 3u);
        EXPECT_FALSE(mesh_of(graph, batch.node).base.visibility());
    }
    EXPECT_EQ(mesh_of(graph, ropes->meshes[0].node).base.name().text(), "ropes");
    EXPECT_EQ(mesh_of(graph, ropes->meshes[1].node).base.name().text(), "chains");
}

TEST(RopeLoad, RopesAndChainsTakeTheirRangesAndShowTheirMeshes) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    RopeLog log;
    // A rope, a chain of two links, a chain too short for any.
    auto ropes = scene::ropes::build(hung({{gb::RopeLook::Rope, {4.0, 0.05}},
                                           {gb::RopeLook::Chain, {2.3, 1.0}},
                                           {gb::RopeLook::Chain, {1.14, 1.0}}}),
                                     "t", graph, graph.root());
    ASSERT_TRUE(ropes) << ropes.error().message;
    ASSERT_EQ(ropes->ropes.size(), 3u);
    EXPECT_TRUE(log.has("3 ropes and chains"));
    const auto& r = ropes->ropes;
    EXPECT_EQ(r[0].vertex_count, 117u);
    EXPECT_EQ(r[0].point_count, 5u);
    EXPECT_EQ(r[1].first_point, 5u);
    EXPECT_EQ(r[1].links, 2u);
    EXPECT_EQ(r[1].vertex_count, 266u);
    EXPECT_EQ(r[2].links, 0u);
    EXPECT_EQ(r[2].vertex_count, 0u);
    EXPECT_EQ(r[2].first_point, 10u);
    EXPECT_EQ(r[0].anchor_end.tag, 1);
    EXPECT_EQ(vertex_count(graph, ropes->meshes[0].node), 117u);
    EXPECT_EQ(vertex_count(graph, ropes->meshes[1].node), 266u);
    EXPECT_TRUE(mesh_of(graph, ropes->meshes[0].node).base.visibility());
    EXPECT_TRUE(mesh_of(graph, ropes->meshes[1].node).base.visibility());
}

TEST(RopeFrames, AtAlphaOneARopeHangsOnItsSimulatedPoints) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    const auto track = hung({{gb::RopeLook::Rope, {4.0, 0.2}}});
    auto ropes = scene::ropes::build(track, "t", graph, graph.root());
    ASSERT_TRUE(ropes);
    gb::PieceRun run;
    run.bodies.resize(1);
    run.bodies[0].position = at(0, 1, 0);
    for (int k = 0; k <= 4; ++k) run.links.push_back({at(0, 1.5 + k, 0), {}});
    std::vector<game::sim::Shared<gb::PieceRun>> pieces{game::sim::Shared<gb::PieceRun>(run)};
    // The body stood elsewhere a tick ago; at alpha 1 that does not show.
    const std::vector<gb::BodyPose> before{{at(3, 1, 0), game::sim::Quat::identity()}};
    ropes->place(graph, pieces, before, 1.0f);
    const auto& v = ropes->meshes[0].vertices;
    ASSERT_EQ(v.size(), 117u);
    // Straight up: the normal starts from +x, the rings' radius 0.1.
    EXPECT_NEAR(v[0].position.x, 0.1f, 1e-6f);
    EXPECT_NEAR(v[0].position.y, 1.5f, 1e-6f);
    for (std::size_t ring : {0u, 3u, 6u, 9u, 12u}) {
        glm::vec3 centre(0.0f);
        for (int k = 0; k < 8; ++k) centre += v[ring * 9 + k].position;
        centre /= 8.0f;
        EXPECT_NEAR(centre.y, 1.5f + static_cast<float>(ring / 3), 1e-5f) << ring;
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f) << ring;
        EXPECT_EQ(v[ring * 9 + 8].position, v[ring * 9].position);  // the seam
    }
    // The mesh itself took the array.
    {
        const auto data = mesh_of(graph, ropes->meshes[0].node).surfaces().front().data->data_ref();
        const auto place =
            data->vertex_buffer.place_of<glm::vec3>(ks::mesh::buffer::VertexAttributeUsage::Position);
        ASSERT_TRUE(place);
        EXPECT_NEAR(data->vertex_buffer.get(0)->read_at(*place).x, 0.1f, 1e-6f);
    }

    // Half way, the near end follows the body half way back.
    ropes->place(graph, pieces, before, 0.5f);
    glm::vec3 first(0.0f);
    for (int k = 0; k < 8; ++k) first += ropes->meshes[0].vertices[k].position;
    EXPECT_NEAR(first.x / 8.0f, 1.5f, 1e-5f);
}

}  // namespace
}  // namespace client::scene::ropes_test
