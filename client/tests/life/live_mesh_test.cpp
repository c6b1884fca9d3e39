// Live meshes: the triangles a frame pushes, what an upload hands the node
// (opaque first, see-through after, the index cache), hidden frames, the
// meshes made per traffic kind, the life material, and a steady frame that
// allocates nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "client/hud/hud.hpp"
#include "client/life/live_mesh.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::life {
namespace {

namespace ks = kelvane_impl::scene;
namespace tr = traffic;

class LiveMeshes : public ::testing::Test {
protected:
    LiveMeshes() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        life_mesh_material(material_);
        root_ = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene_.graph);
    }
    ~LiveMeshes() override { std::filesystem::current_path(before_); }

    const ks::mesh::Mesh& mesh_of(const LiveMesh& m) {
        const auto* mesh = scene_.graph.try_get(m.node)->cast<ks::mesh::Mesh>();
        EXPECT_NE(mesh, nullptr);
        return *mesh;
    }
    // The first surface's vertex bytes and triangles, as the renderer sees them.
    struct Uploaded {
        std::vector<std::uint8_t> bytes;
        std::vector<kelvane_math::TriangleDefinition> triangles;
        std::uint64_t vertex_changes = 0, triangle_changes = 0;
    };
    Uploaded uploaded(const LiveMesh& m) {
        auto locked = ks::mesh::lock_loaded(*mesh_of(m).surfaces().front().data);
        EXPECT_TRUE(locked.has_value());
        return {locked->data.vertex_buffer.raw_data(), locked->data.geometry_buffer.triangles(),
                locked->data.vertex_buffer.modifications_count(),
                locked->data.geometry_buffer.modifications_count()};
    }

    std::filesystem::path before_;
    ks::Scene scene_ = ks::Scene::create();
    std::optional<MaterialResource> material_;
    NodeHandle root_;
};

void push_triangles(LifeVertices& out, std::size_t n, std::uint8_t alpha = 255) {
    for (std::size_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(i);
        push_facet(out, {glm::vec3(x, 0, 0), glm::vec3(x + 1, 0, 0), glm::vec3(x, 1, 0)}, 0x102030, alpha,
                   tr::paint::Plain{});
    }
}

TEST(LifeVertices, FacetNormalsColoursAndSurfaceModes) {
    LifeVertices out;
    // Counter-clockwise seen from +z.
    push_facet(out, {glm::vec3(0, 0, 0), glm::vec3(2, 0, 0), glm::vec3(0, 2, 0)}, 0x332211, 200,
               tr::paint::Plain{});
    ASSERT_EQ(out.size(), 3u);
    for (const LifeVertex& v : out) {
        EXPECT_EQ(v.normal, glm::vec3(0, 0, 1));
        EXPECT_EQ(v.colour, (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 200}));
        EXPECT_EQ(v.extra, glm::vec3(0, 0, plain_mode));
    }
    EXPECT_EQ(out[1].position, glm::vec3(2, 0, 0));

    struct Degenerate {
        const char* what;
        std::array<glm::vec3, 3> corners;
    };
    const Degenerate flat[] = {{"one point", {glm::vec3(1, 2, 3), glm::vec3(1, 2, 3), glm::vec3(1, 2, 3)}},
                               {"one line", {glm::vec3(0, 0, 0), glm::vec3(1, 1, 1), glm::vec3(3, 3, 3)}}};
    for (const Degenerate& d : flat) {
        out.clear();
        push_facet(out, d.corners, 0, 255, tr::paint::Plain{});
        for (const LifeVertex& v : out) EXPECT_EQ(v.normal, glm::vec3(0, 1, 0)) << d.what;
    }

    out.clear();
    push_facet(out, {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}, 0xffffff, 255,
               tr::paint::Logo{{glm::vec2(0, 0.1f), glm::vec2(1, 0.1f), glm::vec2(1, 0.9f)}});
    EXPECT_EQ(out[0].extra, glm::vec3(0, 0.1f, logo_mode));
    EXPECT_EQ(out[1].extra, glm::vec3(1, 0.1f, logo_mode));
    EXPECT_EQ(out[2].extra, glm::vec3(1, 0.9f, logo_mode));
    out.clear();
    push_facet(out, {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}, 0, 255, tr::paint::Lamp{});
    push_facet(out, {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}, 0, 9, tr::paint::Vapour{});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i].extra, glm::vec3(0, 0, lamp_mode));
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(out[i].extra, glm::vec3(0, 0, vapour_mode));
}

TEST(LifeVertices, AModelPushedWholeIsItsFacetsPushedOneByOne) {
    // A whole model is placed four facets at a time, or eight where the
    // processor has the lanes: the same bits as one at a time either way,
    // with facets of no area, lamps and logos among plain ones in a group,
    // and the three left over after the last full group.
    tr::Model model;
    tr::Facet logo;
    logo.paint = tr::paint::Logo{{glm::vec2(0, 0.1f), glm::vec2(1, 0.1f), glm::vec2(1, 0.9f)}};
    logo.corners = {glm::vec3(0, 0, 0), glm::vec3(1, 0.5f, 0), glm::vec3(1, 1, 0.25f)};
    logo.colour = {200, 100, 50, 255};
    tr::Facet lamp = logo;
    lamp.paint = tr::paint::Lamp{};
    lamp.corners[2] = glm::vec3(-2, 7, 0.5f);
    const auto logos = [&](int n) {
        for (int i = 0; i < n; ++i) {
            model.facets.push_back(logo);
            std::get<tr::paint::Logo>(model.facets.back().paint).uv[1].y += 0.25f * static_cast<float>(i);
        }
    };
    model.cuboid_part({0.0f, 1.0f, 2.0f}, {1.5f, 0.25f, 3.0f}, {10, 20, 30, 255});
    logos(3);
    model.facets.push_back(lamp);
    model.cuboid_part({4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1, 2, 3, 255});  // no size: 12 flat facets
    logos(3);
    model.facets.push_back(lamp);
    model.facets.back().paint = tr::paint::Vapour{};
    logos(3);
    ASSERT_EQ(model.facets.size(), 35u);  // four eights and three, eight fours and three
    const glm::quat turn = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)));
    const glm::vec3 at{120.0f, -3.0f, 45.5f};
    LifeVertices one_by_one;
    const glm::mat3 m = glm::mat3_cast(turn);
    for (const tr::Facet& f : model.facets) {
        const std::uint32_t colour = f.colour[0] | f.colour[1] << 8 | f.colour[2] << 16;
        push_facet(one_by_one, {m * f.corners[0] + at, m * f.corners[1] + at, m * f.corners[2] + at}, colour,
                   f.colour[3], f.paint);
    }
    struct Way {
        const char* name;
        detail::Lanes lanes;
    };
    for (const Way way : {Way{"four", detail::Lanes::four}, Way{"eight", detail::Lanes::eight}}) {
        if (way.lanes == detail::Lanes::eight && !detail::eight_lanes_here()) continue;
        LifeVertices whole(2, LifeVertex{});  // appended after what the list holds
        detail::push_model_in(way.lanes, whole, model, turn, at);
        ASSERT_EQ(whole.size(), 2 + one_by_one.size()) << way.name;
        for (std::size_t i = 0; i < one_by_one.size(); ++i)
            EXPECT_EQ(std::memcmp(&whole[2 + i], &one_by_one[i], sizeof(LifeVertex)), 0)
                << way.name << " lanes, vertex " << i;
        EXPECT_EQ(whole[2 + 3 * 16].normal, glm::vec3(0, 1, 0)) << way.name;  // the box of no size
        EXPECT_EQ(whole[2 + 3 * 13 + 1].extra, glm::vec3(1, 0.1f + 0.25f, logo_mode)) << way.name;
        EXPECT_EQ(whole[2 + 3 * 15].extra, glm::vec3(0, 0, lamp_mode)) << way.name;
    }
    // What push_model picks here gives the same.
    LifeVertices picked;
    push_model(picked, model, turn, at);
    EXPECT_EQ(picked, one_by_one);
}

TEST(LifeVertices, TheLayoutIsFortyBytesAtLocationsZeroToThree) {
    const auto layout = life_layout();
    ASSERT_EQ(layout.size(), 4u);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(layout[i].shader_location, i);
        EXPECT_EQ(layout[i].divisor, 0);
        bytes +=
            layout[i].size *
            (layout[i].data_type == kelvane_impl::scene::mesh::buffer::VertexAttributeDataType::U8 ? 1u : 4u);
    }
    EXPECT_EQ(bytes, sizeof(LifeVertex));
    EXPECT_TRUE(layout[2].normalized);
    EXPECT_EQ(offsetof(LifeVertex, colour), 24u);
    EXPECT_EQ(offsetof(LifeVertex, extra), 28u);
}

TEST_F(LiveMeshes, AMeshNodeUnderTheRootKeptOutOfCapturesAndNeverCulled) {
    const LiveMesh m = LiveMesh::make(scene_.graph, root_, "life_tug", *material_);
    const auto* node = scene_.graph.try_get(m.node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->base().name(), "life_tug");
    EXPECT_EQ(node->base().parent, root_);
    EXPECT_FALSE(*node->base().frustum_culling);
    EXPECT_EQ(node->base().render_mask->bits, 4u);
    const auto& mesh = mesh_of(m);
    EXPECT_EQ(mesh.render_path(), ks::mesh::RenderPath::Forward);
    ASSERT_EQ(mesh.surfaces().size(), 1u);
    EXPECT_EQ(*mesh.surfaces().front().material, *material_);
    const Uploaded first = uploaded(m);
    EXPECT_EQ(first.bytes, std::vector<std::uint8_t>(120, 0));
    EXPECT_EQ(first.triangles, (std::vector<kelvane_math::TriangleDefinition>{{{0, 1, 2}}}));
}

TEST_F(LiveMeshes, UploadPutsSeeThroughTrianglesAfterTheOpaqueOnes) {
    LiveMesh m = LiveMesh::make(scene_.graph, root_, "life_jet", *material_);
    push_triangles(m.late_vertices, 1, 7);
    push_triangles(m.vertices, 2);
    const Uploaded before = uploaded(m);
    m.upload(scene_.graph);
    EXPECT_TRUE(m.late_vertices.empty());
    ASSERT_EQ(m.vertices.size(), 9u);
    EXPECT_EQ(m.vertices[8].colour[3], 7);
    const Uploaded after = uploaded(m);
    ASSERT_EQ(after.bytes.size(), 9 * sizeof(LifeVertex));
    EXPECT_EQ(std::memcmp(after.bytes.data(), m.vertices.data(), after.bytes.size()), 0);
    EXPECT_EQ(after.triangles.size(), 3u);
    EXPECT_EQ(after.triangles[2], (kelvane_math::TriangleDefinition{{6, 7, 8}}));
    // Each buffer counted as changed once.
    EXPECT_EQ(after.vertex_changes, before.vertex_changes + 1);
    EXPECT_EQ(after.triangle_changes, before.triangle_changes + 1);
}

TEST_F(LiveMeshes, IncompleteTrianglesAndEmptyFrames) {
    LiveMesh m = LiveMesh::make(scene_.graph, root_, "life_yacht", *material_);
    push_triangles(m.vertices, 2);
    m.vertices.pop_back();  // 5 vertices
    m.upload(scene_.graph);
    Uploaded five = uploaded(m);
    EXPECT_EQ(five.bytes.size(), 5 * sizeof(LifeVertex));
    EXPECT_EQ(five.triangles, (std::vector<kelvane_math::TriangleDefinition>{{{0, 1, 2}}}));
    EXPECT_TRUE(scene_.graph.try_get(m.node)->base().visibility());

    m.vertices.clear();
    m.upload(scene_.graph);
    EXPECT_FALSE(scene_.graph.try_get(m.node)->base().visibility());
    const Uploaded kept = uploaded(m);
    EXPECT_EQ(kept.bytes, five.bytes);
    EXPECT_EQ(kept.vertex_changes, five.vertex_changes);

    push_triangles(m.vertices, 1);
    m.upload(scene_.graph);
    EXPECT_TRUE(scene_.graph.try_get(m.node)->base().visibility());
}

TEST_F(LiveMeshes, AFrameOfFewerTrianglesKeepsTheLargerIndexCache) {
    LiveMesh m = LiveMesh::make(scene_.graph, root_, "life_ferry", *material_);
    push_triangles(m.vertices, 1000);
    m.upload(scene_.graph);
    EXPECT_EQ(m.triangles.size(), 1000u);
    m.vertices.clear();
    push_triangles(m.vertices, 300);
    m.upload(scene_.graph);
    EXPECT_EQ(m.triangles.size(), 1000u);
    const Uploaded u = uploaded(m);
    EXPECT_EQ(u.triangles.size(), 300u);
    EXPECT_EQ(u.triangles.back(), (kelvane_math::TriangleDefinition{{897, 898, 899}}));
    EXPECT_EQ(u.bytes.size(), 900 * sizeof(LifeVertex));

    // As many triangles again: the same triples, each buffer still counted
    // as changed; then back to 1000, all of them.
    m.upload(scene_.graph);
    const Uploaded again = uploaded(m);
    EXPECT_EQ(again.triangles, u.triangles);
    EXPECT_EQ(again.triangle_changes, u.triangle_changes + 1);
    EXPECT_EQ(again.vertex_changes, u.vertex_changes + 1);
    m.vertices.clear();
    push_triangles(m.vertices, 1000);
    m.upload(scene_.graph);
    EXPECT_EQ(uploaded(m).triangles, m.triangles);
}

TEST_F(LiveMeshes, OneMeshPerTrafficKindMadeOnFirstUse) {
    std::vector<TrafficMesh> meshes;
    EXPECT_EQ(traffic_mesh(meshes, scene_.graph, root_, "tug", *material_), 0u);
    EXPECT_EQ(traffic_mesh(meshes, scene_.graph, root_, "tug", *material_), 0u);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(traffic_mesh(meshes, scene_.graph, root_, "jet", *material_), 1u);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[1].kind, "jet");
    EXPECT_EQ(scene_.graph.try_get(meshes[1].mesh.node)->base().name(), "life_jet");
    EXPECT_NE(meshes[0].mesh.node, meshes[1].mesh.node);
}

TEST_F(LiveMeshes, TheLifeMaterialIsMadeOnceWithTheLogo) {
    ASSERT_TRUE(material_.has_value());
    const MaterialResource first = *material_;
    life_mesh_material(material_);
    EXPECT_EQ(*material_, first);
    auto guard = material_->untyped.lock();
    ASSERT_TRUE(guard->state.is_ok());
    const auto* m = dynamic_cast<kelvane_material::Material*>(guard->state.data());
    ASSERT_NE(m, nullptr);
    const auto* bound = m->binding_ref("logoTexture");
    ASSERT_NE(bound, nullptr);
    const auto* texture = std::get_if<kelvane_material::material_binding::Texture>(bound);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->value.value.has_value());
    EXPECT_EQ(*texture->value.value, hud::logo_texture());
}

TEST_F(LiveMeshes, ASteadyFrameAllocatesNothing) {
    LiveMesh m = LiveMesh::make(scene_.graph, root_, "life_container", *material_);
    const tr::Model ship = tr::vessel_model(tr::Vessel::Container, 9, true);
    tr::Visit pass;
    pass.direction = {1, 0, 0};
    pass.travel = 8000.0f;
    const auto frame = [&](float flown) {
        m.vertices.clear();
        push_model(m.vertices, ship, glm::quat(1, 0, 0, 0), glm::vec3(flown, 0, 0));
        tr::contrails(m.late_vertices, pass, glm::vec3(0.0f), flown);
        m.upload(scene_.graph);
    };
    frame(3000.0f);
    frame(3001.0f);
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 10; ++i) frame(3002.0f + static_cast<float>(i));
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_GT(m.vertices.size(), ship.facets.size() * 3);
}

}  // namespace
}  // namespace client::life
