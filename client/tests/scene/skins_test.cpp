// Piece skins and padded barrels: bodies gathered into skins of at most 255
// bones without splitting a piece, the body filter, barrels in place of the
// cylinder bodies of barrel pieces, and the barrel's shape and stripes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/scene/batch/map_batch.hpp"
#include "client/scene/batch/padded.hpp"
#include "client/scene/batch/skins.hpp"
#include "client/tests/scene/map_batch_support.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene {
namespace skins_test_cases {

using namespace map_batch;
using namespace scene::map_batch::testing;

struct Pieces {
    ks::graph::Graph graph = ks::graph::Graph::create();
    NodeHandle root = add_pivot(graph, graph.root(), "track");
    std::vector<NodeHandle> pieces;
    const kelvane_material::MaterialResource material = synthetic::look_material(look(200, 40, 40));

    NodeHandle piece(std::size_t bodies, std::string_view body_name = "phys_body_{}") {
        const NodeHandle p = add_pivot(graph, root, fmt::format("phys_piece_{}", pieces.size()));
        for (std::size_t i = 0; i < bodies; ++i)
            add_mesh(graph, p, fmt::format(fmt::runtime(body_name), i),
                     {surface(Shape().square({}), material)});
        pieces.push_back(p);
        return p;
    }

    common::Result<std::vector<Skin>> skins(const game::sim::bodies::Pieces& track = {}) {
        std::vector<Skin> out;
        std::vector<Kind> kinds;
        std::vector<Look> looks;
        auto done =
            skins_of(out, graph, pieces, track, kinds, "fixture", looks, scene::padded::Knobs{}, 0.45f);
        if (!done) return std::unexpected(done.error());
        return out;
    }
};

TEST(MapBatchSkins, PiecesFillSkinsOfAtMost255BonesWhole) {
    struct Case {
        std::vector<std::size_t> pieces;
        std::vector<std::size_t> bones;  // of each skin
    };
    for (const Case& c :
         std::vector<Case>{{{255}, {255}}, {{200, 100}, {200, 100}}, {{100, 100}, {200}}, {{0, 3}, {3}}}) {
        Pieces p;
        for (std::size_t n : c.pieces) p.piece(n);
        const auto skins = p.skins();
        ASSERT_TRUE(skins) << skins.error().message;
        ASSERT_EQ(skins->size(), c.bones.size()) << c.pieces.front();
        for (std::size_t i = 0; i < skins->size(); ++i) {
            const Skin& skin = (*skins)[i];
            EXPECT_EQ(skin.number, i);
            EXPECT_EQ(skin.bones.size(), c.bones[i]);
            const auto& [vertices, triangles] = skin.geometry.at(0);
            EXPECT_EQ(vertices.size(), 4 * c.bones[i]);
            EXPECT_EQ(triangles.size(), 2 * c.bones[i]);
            EXPECT_EQ(vertices.back().bone_indices[0], c.bones[i] - 1) << "bones numbered within their skin";
            EXPECT_EQ(vertices.back().bone_weights, glm::vec4(1, 0, 0, 0));
        }
        for (const NodeHandle piece : p.pieces)
            for (const NodeHandle body : p.graph[piece].base().children)
                EXPECT_TRUE(p.graph[body].cast<ks::mesh::Mesh>()->surfaces().empty()) << "drawn by the skin";
    }

    Pieces big;
    big.piece(256);
    const auto refused = big.skins();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "fixture: a piece has 256 bodies, and a skin takes 255");
}

TEST(MapBatchSkins, TheBodyFilterIgnoresCaseButWantsTheUnderscore) {
    Pieces p;
    p.piece(2, "PHYS_BODY_{}");
    p.piece(2, "phys_body{}");
    const auto skins = p.skins();
    ASSERT_TRUE(skins) << skins.error().message;
    ASSERT_EQ(skins->size(), 1u);
    EXPECT_EQ((*skins)[0].bones.size(), 2u);
    for (const NodeHandle body : p.graph[p.pieces[1]].base().children)
        EXPECT_EQ(p.graph[body].cast<ks::mesh::Mesh>()->surfaces().size(), 1u);
}

TEST(MapBatchSkins, ABodyWithoutNormalsTakesThemFromItsFaces) {
    Pieces p;
    p.piece(1);
    // Sprite vertices: a position, a texture coordinate and a colour, no
    // normal. Two faces of one vertex fan: one wound facing down, one
    // tilted, of twice its area, towards +x.
    std::vector<ks::mesh::vertex::SpriteVertex> bare(4);
    bare[1].position = {1, 0, 0};
    bare[2].position = {0, 0, 1};
    bare[3].position = {0, 2, 0};
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
        std::span<const ks::mesh::vertex::SpriteVertex>(bare));
    ASSERT_TRUE(buffer);
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            std::move(*buffer), ks::mesh::buffer::TriangleBuffer(
                                    {TriangleDefinition{{0, 1, 2}}, TriangleDefinition{{0, 3, 2}}})));
    const NodeHandle body = p.graph[p.pieces[0]].base().children[0];
    p.graph[body].cast_mut<ks::mesh::Mesh>()->set_surfaces(
        {ks::mesh::surface::SurfaceBuilder(data).with_material(p.material).build()});
    const auto skins = p.skins();
    ASSERT_TRUE(skins) << skins.error().message;
    ASSERT_EQ(skins->size(), 1u);
    EXPECT_TRUE(p.graph[body].cast<ks::mesh::Mesh>()->surfaces().empty()) << "drawn by the skin";
    const auto& vertices = (*skins)[0].geometry.at(0).first;
    ASSERT_EQ(vertices.size(), 4u);
    // The shared corners sum both faces by their areas; each face's own
    // corner has that face's normal; every tangent lies across its normal.
    const glm::vec3 shared = glm::normalize(glm::vec3(0, -1, 0) + glm::vec3(2, 0, 0));
    const std::vector<glm::vec3> normals{shared, {0, -1, 0}, shared, {1, 0, 0}};
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_NEAR(glm::distance(vertices[i].normal, normals[i]), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(glm::dot(glm::vec3(vertices[i].tangent), vertices[i].normal), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(glm::length(glm::vec3(vertices[i].tangent)), 1.0f, 1e-6f) << i;
    }
}

game::sim::bodies::Pieces barrel_track(std::string kind, game::sim::bodies::BodyShape shape) {
    game::sim::bodies::Pieces track;
    game::sim::bodies::PieceSpec piece;
    piece.kind = std::make_shared<const std::string>(std::move(kind));
    track.pieces.push_back(piece);
    game::sim::bodies::BodySpec body;
    body.name = std::make_shared<const std::string>("phys_body_0");
    body.shape = shape;
    body.dims = {game::sim::Fixed::from_f64(0.5), game::sim::Fixed::from_f64(0.6), {}, {}};
    track.bodies.push_back(body);
    return track;
}

TEST(MapBatchSkins, CylinderBodiesOfBarrelPiecesBecomePaddedBarrels) {
    const scene::padded::Cylinder barrel = scene::padded::cylinder(0.5f, 0.6f, scene::padded::Knobs{});
    const std::size_t barrel_corners = barrel.a.corners.size() + barrel.b.corners.size();
    struct Case {
        const char* kind;
        game::sim::bodies::BodyShape shape;
        std::size_t vertices;
    };
    for (const Case& c :
         std::vector<Case>{{"rolling_barrels", game::sim::bodies::BodyShape::Cylinder, barrel_corners},
                           {"boulder_run", game::sim::bodies::BodyShape::Cylinder, barrel_corners},
                           {"rolling_barrels", game::sim::bodies::BodyShape::Box, 4},
                           {"seesaw", game::sim::bodies::BodyShape::Cylinder, 4}}) {
        Pieces p;
        p.piece(1);
        // A second surface of the barrel body adds nothing to the barrel.
        const NodeHandle body = p.graph[p.pieces[0]].base().children[0];
        auto& mesh = *p.graph[body].cast_mut<ks::mesh::Mesh>();
        auto surfaces = mesh.surfaces();
        surfaces.push_back(surface(Shape().square({}), p.material));
        mesh.set_surfaces(std::move(surfaces));
        std::vector<Skin> out;
        std::vector<Kind> kinds;
        std::vector<Look> looks;
        const auto done = skins_of(out, p.graph, p.pieces, barrel_track(c.kind, c.shape), kinds, "fixture",
                                   looks, scene::padded::Knobs{}, 0.45f);
        ASSERT_TRUE(done) << done.error().message;
        ASSERT_EQ(out.size(), 1u);
        const std::size_t plain = c.vertices == 4 ? 8 : c.vertices;
        EXPECT_EQ(out[0].geometry.at(0).first.size(), plain) << c.kind;
        if (c.vertices != 4) {
            ASSERT_EQ(looks.size(), 3u) << "the body's own look, then the two stripes";
            EXPECT_EQ(looks[1], (Look{{200, 40, 40, 255}, 0.0f, 0.45f, glm::vec3(0.0f)}));
            EXPECT_EQ(looks[2], (Look{{244, 244, 240, 255}, 0.0f, 0.45f, glm::vec3(0.0f)}));
            EXPECT_EQ(out[0].geometry.at(0).first.front().tex_coord.x, 1.0f);
            EXPECT_EQ(out[0].geometry.at(0).first.back().tex_coord.x, 2.0f);
        }
    }
}

TEST(MapBatchPadded, ThreeBandsAtLeastAndEndsOfEvenWedges) {
    const scene::padded::Cylinder c = scene::padded::cylinder(0.5f, 0.6f, scene::padded::Knobs{});
    EXPECT_EQ(c.bands, 3u) << "2L = 1.2 is one band long, and a barrel has three at least";
    EXPECT_EQ(c.wedges, 8u);
    EXPECT_EQ(c.wedge_steps, 6u);
    // Bands 0 and 2 and the odd wedges are stripe A; band 1 and the even wedges B.
    EXPECT_EQ(c.a.corners.size(), 2u * 9 * 49 + 2 * 4 * 8);
    EXPECT_EQ(c.b.corners.size(), 1u * 9 * 49 + 2 * 4 * 8);
    EXPECT_EQ(c.a.triangles.size(), 2u * 8 * 48 * 2 + 2 * 4 * 6);
    for (const scene::padded::Stripe* s : {&c.a, &c.b})
        for (const auto& t : s->triangles) {
            const auto& k = s->corners;
            const glm::vec3 facing =
                glm::cross(k[t[1]].position - k[t[0]].position, k[t[2]].position - k[t[0]].position);
            EXPECT_GE(glm::dot(facing, k[t[0]].normal + k[t[1]].normal + k[t[2]].normal), 0.0f);
        }
    float lowest = 1.0f, highest = -1.0f;
    for (const auto& k : c.a.corners) {
        lowest = std::min(lowest, k.position.y);
        highest = std::max(highest, k.position.y);
    }
    EXPECT_FLOAT_EQ(lowest, -0.6f);
    EXPECT_FLOAT_EQ(highest, 0.6f);

    struct Case {
        scene::padded::Knobs knobs;
        std::uint32_t bands, wedges, steps;
    };
    for (const Case& k : std::vector<Case>{{{0.2f, 0.06f, 8.0f}, 6, 8, 6},
                                           {{1.2f, 0.06f, 5.0f}, 3, 4, 12},
                                           {{1.2f, 0.06f, 100.0f}, 3, 100, 1},
                                           {{0.0f, 0.06f, 0.0f}, 12, 2, 24}}) {
        const scene::padded::Cylinder made = scene::padded::cylinder(0.5f, 0.6f, k.knobs);
        EXPECT_EQ(made.bands, k.bands) << k.knobs.band;
        EXPECT_EQ(made.wedges, k.wedges) << k.knobs.wedges;
        EXPECT_EQ(made.wedge_steps, k.steps) << k.knobs.wedges;
    }
}

TEST(MapBatchPadded, WithoutADipTheBandsArePlainCylinderSections) {
    const scene::padded::Cylinder flat =
        scene::padded::cylinder(0.5f, 1.0f, scene::padded::Knobs{1.2f, 0.0f, 8.0f});
    for (std::size_t i = 0; i < 9 * 49; ++i) {
        EXPECT_FLOAT_EQ(flat.a.corners[i].normal.y, 0.0f);
        EXPECT_NEAR(glm::length(glm::vec2(flat.a.corners[i].position.x, flat.a.corners[i].position.z)), 0.5f,
                    1e-6f);
    }
    const scene::padded::Cylinder deep =
        scene::padded::cylinder(0.5f, 1.0f, scene::padded::Knobs{1.2f, 3.0f, 8.0f});
    EXPECT_NEAR(glm::length(glm::vec2(deep.a.corners[0].position.x, deep.a.corners[0].position.z)), 0.25f,
                1e-6f)
        << "a dip above half the radius counts as half";
}

TEST(MapBatchPadded, StripeColoursReadOnAnyBarrel) {
    using Colour = std::array<std::uint8_t, 4>;
    struct Case {
        Colour source, a, b;
    };
    for (const Case& c : std::vector<Case>{{{128, 130, 132, 255}, {28, 92, 214, 255}, {255, 206, 28, 255}},
                                           {{255, 40, 40, 255}, {255, 40, 40, 255}, {244, 244, 240, 255}},
                                           {{255, 220, 0, 255}, {255, 220, 0, 255}, {214, 38, 38, 255}}}) {
        const auto [a, b] = scene::padded::stripe_colours(c.source);
        EXPECT_EQ(a, c.a) << int(c.source[0]);
        EXPECT_EQ(b, c.b) << int(c.source[0]);
    }
}

class MapBatchPieceTrack : public ::testing::Test {
protected:
    MapBatchPieceTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~MapBatchPieceTrack() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

TEST_F(MapBatchPieceTrack, SkinsBecomeSkinnedMeshesUnderTheTrack) {
    Pieces p;
    p.piece(3);
    const auto report = batch(p.graph, p.root, "fixture", {}, game::sim::bodies::Pieces{}, Knobs{});
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces, 0u);
    EXPECT_EQ(report->looks, 1u);
    const auto* skin = child_mesh(p.graph, p.root, "piece_skin_0_0");
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(*skin->base.cast_shadows);
    ASSERT_EQ(skin->surfaces().size(), 1u);
    EXPECT_EQ(*skin->surfaces()[0].bones, p.graph[p.pieces[0]].base().children);
    auto data = skin->surfaces()[0].data->data_ref();
    EXPECT_EQ(data->vertex_buffer.vertex_size(), sizeof(ks::mesh::vertex::AnimatedVertex));
    EXPECT_EQ(data->vertex_buffer.vertex_count(), 12u);
}

}  // namespace skins_test_cases
}  // namespace client::scene
