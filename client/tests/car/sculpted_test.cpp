// The sculpted body: the five pieces found on bodies built in code, and the
// built-in body checked against the stock car it is drawn over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/suspension.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/step/links.hpp"

namespace {

using client::car::car_mesh::BodyKind;
using client::content::CarPart;
using client::content::PartSurface;
using client::content::PartVertex;
using common::testing::panic_text;

using P3 = std::array<float, 3>;

// A triangle of the code-built body; `uv` sets it apart from others unless
// two share a corner on purpose.
void sculpt_triangle(PartSurface& s, P3 a, P3 b, P3 c, P3 normal, float uv) {
    for (const P3& p : {a, b, c}) s.vertices.push_back({p, normal, {uv, p[1] + p[2]}});
}

// A flat two-triangle island across x0..x1 and z0..z1 at height y.
void sculpt_island(PartSurface& s, float x0, float x1, float z0, float z1, float y, float uv) {
    sculpt_triangle(s, {x0, y, z0}, {x1, y, z1}, {x1, y, z0}, {0, 1, 0}, uv);
    sculpt_triangle(s, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {0, 1, 0}, uv);
}

// A shell that spans the middle line and reaches forward: always paint.
void sculpt_shell(PartSurface& s) {
    sculpt_island(s, -0.6f, 0.6f, -1.0f, 1.5f, 0.7f, 0.9f);
}

CarPart sculpt_body(PartSurface surface) {
    return CarPart{"body_new_uv_unwrap", {std::move(surface)}};
}

TEST(SculptedBody, IslandsAreSortedIntoPiecesByTheirBoxes) {
    struct Case {
        const char* name;
        float x0, x1, z0, z1;
        BodyKind kind;
    };
    const Case cases[] = {
        {"narrow upright", 0.15f, 0.3f, -1.9f, -1.6f, BodyKind::SpoilerMount},
        {"wide side piece", 0.15f, 0.4f, -1.9f, -1.6f, BodyKind::Spoiler},
        {"wing across the middle", -0.5f, 0.5f, -1.9f, -1.6f, BodyKind::Spoiler},
        {"upright reaching forward", 0.15f, 0.3f, -1.9f, -1.4f, BodyKind::Paint},
        {"side intake", 0.5f, 0.7f, -0.5f, 0.2f, BodyKind::Intake},
        {"side panel too long", 0.5f, 0.7f, -0.7f, 0.2f, BodyKind::Paint},
        {"intake across the middle", -0.7f, 0.7f, -0.5f, 0.2f, BodyKind::Paint},
    };
    for (const Case& c : cases) {
        PartSurface s;
        sculpt_shell(s);
        sculpt_island(s, c.x0, c.x1, c.z0, c.z1, 0.5f, 0.1f);
        const auto parts = client::car::car_mesh::sculpt(sculpt_body(s));
        ASSERT_EQ(parts.kinds.size(), 4u) << c.name;
        EXPECT_EQ(parts.kinds[0], BodyKind::Paint) << c.name;
        EXPECT_EQ(parts.kinds[2], c.kind) << c.name;
        EXPECT_EQ(parts.kinds[3], c.kind) << c.name;
        // Without intake edges on the shell there is no outline and no ring.
        EXPECT_TRUE(parts.intake_outline.empty()) << c.name;
    }
}

TEST(SculptedBody, UprightsGrowIntoSteepShellFacesAroundTheirFeet) {
    PartSurface s;
    // The upright: a narrow plate on one side, behind the masts.
    sculpt_triangle(s, {0.2f, 0.6f, -1.9f}, {0.2f, 0.8f, -1.6f}, {0.2f, 0.6f, -1.6f}, {1, 0, 0}, 0.1f);
    // The shell: a steep face and a flat face touching the upright's feet,
    // joined to a wide forward piece by shared corners (same place, same
    // texture coordinates).
    const P3 joint{0.2f, 0.5f, -1.9f};
    sculpt_triangle(s, {0.2f, 0.6f, -1.9f}, joint, {0.2f, 0.5f, -1.7f}, {1, 0, 0}, 0.5f);  // steep
    sculpt_triangle(s, {0.2f, 0.6f, -1.6f}, {0.3f, 0.6f, -1.6f}, {0.3f, 0.6f, -1.5f}, {0, 1, 0},
                    0.5f);  // flat
    sculpt_triangle(s, joint, {-0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}, {0, 1, 0}, 0.5f);
    sculpt_triangle(s, {0.3f, 0.6f, -1.5f}, {-0.5f, 0.5f, 1.0f}, joint, {0, 1, 0}, 0.5f);
    const auto parts = client::car::car_mesh::sculpt(sculpt_body(s));
    EXPECT_EQ(parts.kinds[0], BodyKind::SpoilerMount);
    EXPECT_EQ(parts.kinds[1], BodyKind::SpoilerMount);
    EXPECT_EQ(parts.kinds[2], BodyKind::Paint);
    EXPECT_EQ(parts.kinds[3], BodyKind::Paint);
}

TEST(SculptedBody, IntakeRingsAreTaggedByTheirDistanceToTheOutline) {
    PartSurface s;
    // The intake: a plate at x = 0.6 from z -0.5 to 0.2.
    sculpt_triangle(s, {0.6f, 0.3f, -0.5f}, {0.6f, 0.5f, -0.5f}, {0.6f, 0.5f, 0.2f}, {1, 0, 0}, 0.1f);
    sculpt_triangle(s, {0.6f, 0.3f, -0.5f}, {0.6f, 0.5f, 0.2f}, {0.6f, 0.3f, 0.2f}, {1, 0, 0}, 0.1f);
    // The shell meets its rear edge; one corner lies 1 cm behind it.
    const P3 near{0.6f, 0.4f, -0.51f};
    sculpt_triangle(s, {0.6f, 0.3f, -0.5f}, {0.6f, 0.5f, -0.5f}, near, {1, 0, 0}, 0.7f);
    sculpt_triangle(s, near, {-0.5f, 0.4f, 1.0f}, {0.5f, 0.4f, 1.5f}, {0, 1, 0}, 0.7f);
    sculpt_triangle(s, {-0.5f, 0.2f, -1.2f}, {0.5f, 0.2f, -1.2f}, {0.4f, 0.2f, 1.2f}, {0, 1, 0}, 0.3f);
    const CarPart body = sculpt_body(s);
    const auto parts = client::car::car_mesh::sculpt(body);
    ASSERT_EQ(parts.kinds.size(), 5u);
    EXPECT_EQ(parts.kinds[0], BodyKind::Intake);
    EXPECT_EQ(parts.kinds[1], BodyKind::Intake);
    EXPECT_EQ(parts.kinds[2], BodyKind::IntakeRing);
    EXPECT_EQ(parts.kinds[3], BodyKind::IntakeRing);
    EXPECT_EQ(parts.kinds[4], BodyKind::Paint);
    ASSERT_EQ(parts.intake_outline.size(), 1u);

    const auto mesh = client::car::car_mesh::sculpted_mesh(body, std::nullopt, {0, 0, 0}, &parts);
    std::set<std::pair<float, float>> tags;
    bool found_near = false;
    for (const auto& v : mesh.vertices) {
        tags.insert({v.third_tex_coord.x, v.third_tex_coord.y});
        if (v.position == glm::vec3{near[0], near[1], near[2]}) {
            found_near = true;
            EXPECT_EQ(v.third_tex_coord, glm::vec2(0.0f, 105.0f));
        }
    }
    EXPECT_TRUE(found_near);
    EXPECT_TRUE(tags.contains({0.0f, 4.0f}));    // the intake
    EXPECT_TRUE(tags.contains({0.0f, 0.0f}));    // the shell
    EXPECT_TRUE(tags.contains({0.0f, 100.0f}));  // on the outline
    // Asked for by material, the body carries no tags.
    for (const auto& v : client::car::car_mesh::sculpted_mesh(body, "", {0, 0, 0}, nullptr).vertices) {
        EXPECT_EQ(v.third_tex_coord, glm::vec2(0.0f));
    }
}

TEST(SculptedBody, TheTopAndTheDrawnTopOfACodeBuiltBody) {
    PartSurface s;
    sculpt_island(s, -0.5f, 0.5f, -1.0f, 1.0f, 0.3f, 0.1f);  // floor, facing up too
    sculpt_island(s, -0.5f, 0.5f, -1.0f, 1.0f, 0.9f, 0.2f);  // roof
    const CarPart body = sculpt_body(s);
    EXPECT_EQ(client::car::car_mesh::drawn_top_of(body, 0.0f, 0.0f), 0.9f);
    EXPECT_EQ(client::car::car_mesh::drawn_top_of(body, 0.7f, 0.0f), std::nullopt);
    const auto box = client::car::car_mesh::box_of(body);
    const auto top = client::car::car_mesh::top_of(body, box);
    EXPECT_EQ(top.columns, 50u);
    EXPECT_EQ(top.rows, 50u);
    EXPECT_TRUE(top.heights(-0.6f, -0.5f).empty());
    const auto heights = top.heights(0.01f, -0.5f);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_FLOAT_EQ(heights[0], 0.3f);
    EXPECT_FLOAT_EQ(heights[1], 0.9f);

    PartSurface flat;
    sculpt_island(flat, -0.5f, 0.5f, -1.0f, 1.0f, 0.3f, 0.1f);
    EXPECT_EQ(panic_text([&] { client::car::car_mesh::box_of(sculpt_body(flat)); }),
              "data/car/car_parts.glb: the body 'body_new_uv_unwrap' has no size");
}

TEST(SculptedBody, APartWithoutTheAskedMaterialIsRefused) {
    PartSurface shell;
    shell.material = "helmet";
    sculpt_triangle(shell, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.1f);
    const CarPart helmet{"helmet", {shell}};
    EXPECT_EQ(panic_text([&] {
                  client::car::car_mesh::sculpted_mesh(helmet, "visor", {0, 0, 0}, nullptr);
              }),
              "data/car/car_parts.glb: part 'helmet' has no corner of material 'visor'");
    EXPECT_EQ(client::car::car_mesh::sculpted_mesh(helmet, "helmet", {0, 0, 0}, nullptr).vertices.size(), 3u);
}

// ---- The built-in body -------------------------------------------------------

TEST(BuiltInBody, HasAllFivePiecesAndATopOverEveryLinkMount) {
    const auto& parts = client::car::car_mesh::sculpted_body_parts();
    std::map<BodyKind, int> counts;
    for (const BodyKind k : parts.kinds) ++counts[k];
    for (const BodyKind k : {BodyKind::Paint, BodyKind::Spoiler, BodyKind::SpoilerMount, BodyKind::IntakeRing,
                             BodyKind::Intake}) {
        EXPECT_GT(counts[k], 0) << static_cast<int>(k);
    }
    EXPECT_FALSE(parts.intake_outline.empty());

    const auto params = game::sim::car::CarParams::gt_v10();
    for (std::size_t w = 0; w < 4; ++w) {
        for (const auto& m : game::sim::car::step::links::mounts(params, w)) {
            const float x = static_cast<float>(m.x.to_f64()), z = static_cast<float>(m.z.to_f64());
            EXPECT_TRUE(client::car::car_mesh::drawn_body_top(x, z).has_value())
                << w << ": " << x << ", " << z;
        }
    }
    // Faces look up behind the middle, where the flag cloth rests.
    const auto& top = client::car::car_mesh::body_top();
    EXPECT_TRUE(std::ranges::any_of(top.cells, [](const auto& c) { return !c.empty(); }));
}

TEST(BuiltInBody, FitsTheStockCarsBox) {
    const auto& box = client::car::car_mesh::body_box();
    const auto params = game::sim::car::CarParams::gt_v10();
    const float widest = static_cast<float>(params.body_max().x.to_f64());
    EXPECT_NEAR(box.max.x, widest, 0.002f);
    EXPECT_NEAR(box.min.x, -widest, 0.002f);
    EXPECT_NEAR(box.min.y, 0.22f, 0.005f);
    EXPECT_NEAR(box.max.y, static_cast<float>(params.body_max().y.to_f64()), 0.01f);
    EXPECT_NEAR(box.min.z, -2.05f, 0.002f);
    EXPECT_NEAR(box.max.z, 1.91f, 0.01f);

    // The tail panel: faces looking back at z = -2.05 from 0.40 up to 0.59.
    float low = 1e9f, high = -1e9f;
    std::set<float> lengths;
    for (const auto& s : client::car::car_mesh::body_part().surfaces) {
        for (std::size_t t = 0; t < s.vertices.size(); t += 3) {
            const auto& v = s.vertices[t];
            lengths.insert(v.position[2]);
            // (The wing's back lies at the same length, above 0.8 m.)
            if (v.normal[2] < -0.99f && std::abs(v.position[2] + 2.05f) < 1e-4f && v.position[1] < 0.8f) {
                for (std::size_t c = t; c < t + 3; ++c) {
                    low = std::min(low, s.vertices[c].position[1]);
                    high = std::max(high, s.vertices[c].position[1]);
                }
            }
        }
    }
    EXPECT_NEAR(low, 0.40f, 0.005f);
    EXPECT_NEAR(high, 0.59f, 0.005f);
    // No two neighbouring rings are more than 0.2 m apart.
    const std::vector<float> sorted(lengths.begin(), lengths.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i] - sorted[i - 1], 0.2f + 1e-4f);
}

TEST(BuiltInBody, TextureIslandsLieApartInsideTheUnitSquare) {
    const auto& surface = client::car::car_mesh::body_part().surfaces.at(0);
    const auto& v = surface.vertices;
    // Islands by shared corners (same place and texture coordinates).
    std::map<std::array<float, 5>, std::size_t> welds;
    std::vector<std::size_t> parent;
    const auto find = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::vector<std::size_t> weld(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::array<float, 5> key{v[i].position[0], v[i].position[1], v[i].position[2], v[i].uv[0],
                                       v[i].uv[1]};
        const auto [it, added] = welds.try_emplace(key, welds.size());
        if (added) parent.push_back(it->second);
        weld[i] = it->second;
    }
    for (std::size_t t = 0; t < v.size(); t += 3) {
        parent[find(weld[t + 1])] = find(weld[t]);
        parent[find(weld[t + 2])] = find(weld[t]);
    }
    struct Box {
        float u0 = 2, v0 = 2, u1 = -1, v1 = -1;
    };
    std::map<std::size_t, Box> islands;
    float covered = 0.0f;
    for (std::size_t t = 0; t < v.size(); t += 3) {
        Box& b = islands[find(weld[t])];
        for (std::size_t c = t; c < t + 3; ++c) {
            EXPECT_GE(v[c].uv[0], 0.0f);
            EXPECT_LE(v[c].uv[0], 1.0f);
            EXPECT_GE(v[c].uv[1], 0.0f);
            EXPECT_LE(v[c].uv[1], 1.0f);
            b.u0 = std::min(b.u0, v[c].uv[0]);
            b.v0 = std::min(b.v0, v[c].uv[1]);
            b.u1 = std::max(b.u1, v[c].uv[0]);
            b.v1 = std::max(b.v1, v[c].uv[1]);
        }
        const auto& a = v[t].uv;
        const auto& b2 = v[t + 1].uv;
        const auto& c2 = v[t + 2].uv;
        covered += std::abs((b2[0] - a[0]) * (c2[1] - a[1]) - (c2[0] - a[0]) * (b2[1] - a[1])) / 2.0f;
    }
    EXPECT_GT(covered, 0.05f);
    EXPECT_GT(islands.size(), 5u);
    for (auto i = islands.begin(); i != islands.end(); ++i) {
        for (auto j = std::next(i); j != islands.end(); ++j) {
            const Box& a = i->second;
            const Box& b = j->second;
            const bool apart = a.u1 <= b.u0 || b.u1 <= a.u0 || a.v1 <= b.v0 || b.v1 <= a.v0;
            EXPECT_TRUE(apart) << "islands " << i->first << " and " << j->first << ": " << a.u0 << " " << a.v0
                               << " " << a.u1 << " " << a.v1 << " / " << b.u0 << " " << b.v0 << " " << b.u1
                               << " " << b.v1;
        }
    }
}

TEST(BuiltInBody, TheSlicedTopLookupAnswersAsTheWholeScanDoes) {
    const auto& body = client::car::car_mesh::body_part();
    for (float z = -2.2f; z <= 2.1f; z += 0.037f) {
        for (float x = -0.9f; x <= 0.9f; x += 0.043f) {
            EXPECT_EQ(client::car::car_mesh::drawn_body_top(x, z),
                      client::car::car_mesh::drawn_top_of(body, x, z))
                << x << ", " << z;
        }
    }
}

TEST(BuiltInBody, SurfacesTagTheBodyAndNothingElse) {
    const auto body =
        client::car::car_mesh::sculpted_mesh(client::car::car_mesh::body_part(), std::nullopt, {0, 0, 0},
                                             &client::car::car_mesh::sculpted_body_parts());
    std::set<float> tags;
    for (const auto& v : body.vertices) tags.insert(v.third_tex_coord.y);
    for (const float kind : {0.0f, 1.0f, 2.0f, 4.0f}) EXPECT_TRUE(tags.contains(kind)) << kind;
    EXPECT_TRUE(std::ranges::any_of(tags, [](float t) { return t >= 100.0f; }));

    const auto& helmet = client::content::sculpted_part("helmet");
    const auto visor = client::car::car_mesh::sculpted_mesh(helmet, "visor", {0, 0, 0}, nullptr);
    const auto whole = client::car::car_mesh::sculpted_mesh(helmet, std::nullopt, {0, 0, 0}, nullptr);
    EXPECT_LT(visor.vertices.size(), whole.vertices.size());
    const auto resource = client::car::car_mesh::sculpted_surface(helmet, std::nullopt, {0, 0.7f, 0});
    EXPECT_TRUE(resource.untyped.is_ok());
}

}  // namespace
