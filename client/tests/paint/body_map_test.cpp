#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "client/paint/decals/body_map.hpp"
#include "common/panic.hpp"

namespace client::paint::decals {
namespace body_map_test {

using content::CarPart;
using content::PartSurface;
using content::PartVertex;

// A flat quad (corners counter-clockwise seen from its normal) over a UV
// rectangle, as two triangles.
void add_quad(PartSurface& s, std::array<glm::vec3, 4> p, glm::vec3 n, glm::vec2 uv0, glm::vec2 uv1) {
    const std::array<glm::vec2, 4> uv = {uv0, glm::vec2(uv1.x, uv0.y), uv1, glm::vec2(uv0.x, uv1.y)};
    for (const int k : {0, 1, 2, 0, 2, 3})
        s.vertices.push_back(PartVertex{{p[k].x, p[k].y, p[k].z}, {n.x, n.y, n.z}, {uv[k].x, uv[k].y}});
}

// A 1 m cube round the origin, each face its own island of a 3 × 2 layout.
CarPart cube() {
    CarPart part{"cube", {PartSurface{"paint", {}, {}}}};
    PartSurface& s = part.surfaces[0];
    const float h = 0.5f;
    const std::array<std::pair<glm::vec3, std::array<glm::vec3, 4>>, 6> faces = {{
        {{1, 0, 0}, {glm::vec3(h, -h, h), glm::vec3(h, -h, -h), glm::vec3(h, h, -h), glm::vec3(h, h, h)}},
        {{-1, 0, 0},
         {glm::vec3(-h, -h, -h), glm::vec3(-h, -h, h), glm::vec3(-h, h, h), glm::vec3(-h, h, -h)}},
        {{0, 1, 0}, {glm::vec3(-h, h, h), glm::vec3(h, h, h), glm::vec3(h, h, -h), glm::vec3(-h, h, -h)}},
        {{0, -1, 0},
         {glm::vec3(-h, -h, -h), glm::vec3(h, -h, -h), glm::vec3(h, -h, h), glm::vec3(-h, -h, h)}},
        {{0, 0, 1}, {glm::vec3(-h, -h, h), glm::vec3(h, -h, h), glm::vec3(h, h, h), glm::vec3(-h, h, h)}},
        {{0, 0, -1},
         {glm::vec3(h, -h, -h), glm::vec3(-h, -h, -h), glm::vec3(-h, h, -h), glm::vec3(h, h, -h)}},
    }};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const glm::vec2 at(float(i % 3) / 3.0f + 0.01f, float(i / 3) / 2.0f + 0.01f);
        add_quad(s, faces[i].second, faces[i].first, at, at + glm::vec2(0.3f, 0.45f));
    }
    return part;
}

// A flat plate in the plane z = 0 over a UV rectangle.
void add_plate(PartSurface& s, float z, glm::vec2 uv0, glm::vec2 uv1) {
    add_quad(s, {glm::vec3(0, 0, z), glm::vec3(1, 0, z), glm::vec3(1, 1, z), glm::vec3(0, 1, z)}, {0, 0, 1},
             uv0, uv1);
}

std::string stop_of(const std::function<void()>& build) {
    common::PanicCatcher catcher;
    try {
        build();
    } catch (const common::PanicCaught& stop) {
        return stop.what();
    }
    return "no stop";
}

TEST(BodyMap, ACubeOfSixIslandsLightsItsIslandsAndEachViewSeesOneFace) {
    const BodyMap map = build_body_map(cube());
    // Each island spans columns and rows whose texel centres lie inside it.
    std::array<std::size_t, 6> per_face{};
    for (const auto& t : map.texels)
        if (t) ++per_face[t->triangle / 2];
    std::size_t lit = 0;
    for (const std::size_t n : per_face) {
        EXPECT_GT(n, 300u * 450u);
        lit += n;
    }
    EXPECT_EQ(map.lit_count(), lit);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(map.min[k], -0.5f, 0.005f);
        EXPECT_NEAR(map.max[k], 0.5f, 0.005f);
    }
    EXPECT_NEAR(map.texel_size, std::sqrt(6.0f / float(lit)), 1e-6f);
    // Views 0..4 look from +x, −x, +y, +z, −z: faces 0, 1, 2, 4, 5.
    const std::array<std::size_t, 5> face_of_view = {0, 1, 2, 4, 5};
    for (std::uint32_t v = 0; v < 5; ++v) {
        const ProjectorView& view = map.views[v];
        EXPECT_EQ(view.texels.size(), per_face[face_of_view[v]]) << "view " << v;
        for (const std::uint32_t t : view.texels) ASSERT_EQ(map.texels[t]->triangle / 2, face_of_view[v]);
        EXPECT_EQ(view.columns, 34u);
        EXPECT_EQ(view.starts.back(), view.texels.size());
    }
    // Eight welded corners, each with three neighbours across its faces' edges
    // and diagonals.
    EXPECT_EQ(map.surface.positions.size(), 8u);
    EXPECT_EQ(map.surface.triangles.size(), 12u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_GE(map.surface.neighbours[k].size(), 3u);
        EXPECT_NEAR(glm::length(map.surface.normals[k]), 1.0f, 1e-5f);
    }
}

TEST(BodyMap, UnwrapsThatCannotCarryDecalsStopWithWhatToFix) {
    struct Case {
        const char* what;
        std::function<CarPart()> part;
        std::string stop;  // "" passes
    };
    const float t = 1.0f / 1024.0f;
    const std::vector<Case> cases = {
        {"island of 204 × 257 texels",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {204 * t, 257 * t});
             return p;
         },
         "the body's unwrap covers 52428 texels of 1048576: its UVs are not laid out over the picture"},
        {"island of 205 × 257 texels",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {205 * t, 257 * t});
             return p;
         },
         ""},
        {"mirrored island over 0.4 %",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {0.5f, 0.5f});
             add_plate(p.surfaces[0], 3, {0, 0}, {8 * t, 131 * t});  // 1048 of 262144
             return p;
         },
         ""},
        {"mirrored island over 0.6 %",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {0.5f, 0.5f});
             add_plate(p.surfaces[0], 3, {0, 0}, {12 * t, 131 * t});  // 1572 of 262144
             return p;
         },
         "the body's unwrap lays 1572 texels of 262144 over two places of the body: give each place its own "
         "UVs"},
        {"a UV of 1.0004",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {0.5f, 0.5f});
             add_plate(p.surfaces[0], 3, {0.9f, 0.5f}, {1.0004f, 0.6f});
             return p;
         },
         ""},
        {"a UV of 1.0005",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {0.5f, 0.5f});
             add_plate(p.surfaces[0], 3, {0.9f, 0.5f}, {1.0005f, 0.6f});
             return p;
         },
         "the body has a UV at (1.0005, 0.5), outside the picture"},
        {"seven corners",
         [&] {
             CarPart p{"b", {PartSurface{"paint", {}, {}}}};
             add_plate(p.surfaces[0], 0, {0, 0}, {0.5f, 0.5f});
             p.surfaces[0].vertices.resize(7);
             return p;
         },
         "the body's surface 'paint' has 7 corners, not whole triangles"},
    };
    for (const Case& c : cases) {
        const CarPart part = c.part();
        EXPECT_EQ(stop_of([&] { (void)build_body_map(part); }), c.stop.empty() ? "no stop" : c.stop)
            << c.what;
    }
}

TEST(BodyMap, UvsAtTheEdgeRasteriseIntoTheLastColumnAtMost) {
    CarPart p{"b", {PartSurface{"paint", {}, {}}}};
    add_plate(p.surfaces[0], 0, {0.5f, 0.5f}, {1.0004f, 1.0004f});
    const BodyMap map = build_body_map(p);
    EXPECT_TRUE(map.texels[1023 * 1024 + 1023].has_value());
    EXPECT_TRUE(map.texels[512 * 1024 + 512].has_value());
    EXPECT_FALSE(map.texels[511 * 1024 + 511].has_value());
}

TEST(BodyMap, TheLaterOfTwoOverlappingPlatesOwnsEveryTexelAndViewsListTexelsInOrder) {
    // Two plates 1 cm apart over the same 300 rows: the second, drawn later,
    // holds every texel of the overlap, on every row.
    CarPart p{"b", {PartSurface{"paint", {}, {}}}};
    add_plate(p.surfaces[0], 0.0f, {0.1f, 0.1f}, {0.6f, 0.4f});
    add_plate(p.surfaces[0], 0.01f, {0.1f, 0.1f}, {0.6f, 0.4f});
    const BodyMap map = build_body_map(p);
    std::array<std::size_t, 1024> per_row{};
    for (std::size_t i = 0; i < map.texels.size(); ++i)
        if (const auto& t = map.texels[i]) {
            ASSERT_GE(t->triangle, 2u) << "texel " << i;
            EXPECT_FLOAT_EQ(t->position.z, 0.01f);
            ++per_row[i / 1024];
        }
    for (std::size_t row = 110; row < 400; ++row) EXPECT_GT(per_row[row], 500u) << "row " << row;
    EXPECT_EQ(per_row[50], 0u);
    // Seen from the front (+z), each cell lists its texels in index order.
    const ProjectorView& front = map.views[3];
    EXPECT_EQ(front.texels.size(), map.lit_count());
    for (std::uint32_t cell = 0; cell + 1 < front.starts.size(); ++cell) {
        const auto texels = front.visible(cell);
        EXPECT_TRUE(std::is_sorted(texels.begin(), texels.end())) << "cell " << cell;
    }
}

TEST(BodyMap, ACollinearTriangleKeepsItsNumberAndCornersWeldAcrossSurfaces) {
    CarPart p{"b", {PartSurface{"flat", {}, {}}, PartSurface{"paint", {}, {}}}};
    // A triangle whose UVs lie on one line rasterises nothing.
    for (const auto& [x, u] : {std::pair{0.0f, 0.1f}, {1.0f, 0.2f}, {1.0f, 0.3f}})
        p.surfaces[0].vertices.push_back(PartVertex{{x, 1.0f - x, 0.0f}, {0, 0, 1}, {u, u}});
    add_plate(p.surfaces[1], 0, {0, 0}, {0.5f, 0.5f});
    // Two corners either side of a rounding boundary of the 0.1 mm keys.
    p.surfaces[1].vertices.push_back(PartVertex{{0.000049f, 5, 5}, {0, 0, 1}, {0.9f, 0.9f}});
    p.surfaces[1].vertices.push_back(PartVertex{{0.000051f, 5, 5}, {0, 0, 1}, {0.9f, 0.9f}});
    p.surfaces[1].vertices.push_back(PartVertex{{0.0f, 5, 6}, {0, 0, 1}, {0.9f, 0.9f}});
    const BodyMap map = build_body_map(p);
    std::size_t first = 0, second = 0;
    for (const auto& t : map.texels)
        if (t) {
            ASSERT_NE(t->triangle, 0u);
            (t->triangle == 1 ? first : second)++;
        }
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, 0u);
    ASSERT_EQ(map.surface.triangles.size(), 4u);
    // The flat triangle's corners (0,1,0), (1,0,0) are the plate's corners.
    EXPECT_EQ(map.surface.positions.size(), 4u + 3u);
    EXPECT_EQ(map.surface.triangle_texels[0].size(), 0u);
    EXPECT_EQ(map.surface.triangle_texels[1].size(), first);
    const auto& apart = map.surface.triangles[3];
    EXPECT_NE(apart[0], apart[1]);
}

TEST(BodyMap, TheCarPartsBodyCarriesDecals) {
    const BodyMap& map = body_map();
    EXPECT_GT(map.lit_count(), 52428u);
    EXPECT_GT(map.texel_size, 0.0f);
    EXPECT_LT(map.texel_size, 0.02f);
    for (const ProjectorView& v : map.views) EXPECT_GT(v.texels.size(), 1000u);
    EXPECT_LT(map.min.z, -1.0f);
    EXPECT_GT(map.max.z, 1.0f);
}

}  // namespace body_map_test
}  // namespace client::paint::decals
