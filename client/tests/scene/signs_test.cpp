// Signs and billboards: connected pieces, the pools and the billboard
// choice, the built-in list and atlases and their size checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/scene/built_in_pictures.hpp"
#include "client/scene/pads.hpp"
#include "client/scene/signs.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client::scene {
namespace signs_test_cases {

using kelvane_math::TriangleDefinition;

// A quad's four corners from its lower left, w wide along x and h up y, at z.
struct Quad {
    glm::vec3 at;
    float w = 1.0f, h = 1.0f;
};

struct Geometry {
    std::vector<glm::vec3> positions;
    std::vector<float> u;
    std::vector<TriangleDefinition> triangles;
    void add(Quad q, float u0, float u1) {
        const auto first = static_cast<std::uint32_t>(positions.size());
        positions.insert(positions.end(), {q.at, q.at + glm::vec3(q.w, 0, 0), q.at + glm::vec3(q.w, q.h, 0),
                                           q.at + glm::vec3(0, q.h, 0)});
        u.insert(u.end(), {u0, u1, u1, u0});
        triangles.push_back({{first, first + 1, first + 2}});
        triangles.push_back({{first, first + 2, first + 3}});
    }
};

TEST(SignPieces, JoinByTrianglesAndByCornersAtTheSameMillimetre) {
    struct Case {
        const char* what;
        glm::vec3 second;
        std::size_t pieces;
    };
    for (const Case& c : {
             Case{"a corner shared to the millimetre", {1.0004f, 0.0f, 0.0f}, 1},
             Case{"corners 2 mm apart", {1.002f, 0.0f, 0.0f}, 2},
             Case{"overlapping without a shared corner", {0.5f, 0.25f, 0.0f}, 2},
         }) {
        Geometry g;
        g.add({{0, 0, 0}}, 0, 1);
        g.add({c.second}, 0, 1);
        const auto pieces = scene::signs::pieces(g.positions, g.triangles);
        ASSERT_EQ(pieces.size(), c.pieces) << c.what;
        if (c.pieces == 2) {
            EXPECT_EQ(pieces[0].vertices, (std::vector<std::uint32_t>{0, 1, 2, 3})) << c.what;
            EXPECT_EQ(pieces[1].vertices, (std::vector<std::uint32_t>{4, 5, 6, 7})) << c.what;
            EXPECT_FLOAT_EQ(pieces[0].centre.x, 0.5f);
        }
    }
}

TEST(SignPieces, JoinPutsTheSecondRootUnderTheFirst) {
    std::vector<std::uint32_t> parents{0, 1, 2, 3};
    scene::signs::join(parents, 2, 3);
    scene::signs::join(parents, 0, 3);
    EXPECT_EQ(parents, (std::vector<std::uint32_t>{0, 1, 0, 2}));
    EXPECT_NE(common::testing::panic_text([&] { scene::signs::join(parents, 0, 9); }), "");
}

TEST(SignPools, TheBuiltInListHasItsPictures) {
    EXPECT_EQ(scene::signs::pictures(), 35u);
    const auto pools = scene::signs::pools();
    EXPECT_EQ(pools[0].any, 8u);
    EXPECT_EQ(pools[0].pictures.size(), 20u);
    EXPECT_EQ(pools[0].pictures.front(), 10u);
    EXPECT_EQ(pools[1].any, 9u);
    EXPECT_EQ(pools[1].pictures, (std::vector<std::uint32_t>{12, 16, 18, 24, 27}));
    const auto list = nlohmann::json::parse(built_in::signs_json());
    EXPECT_EQ(list["pictures"][26]["name"], "springo");
    EXPECT_EQ(list["pictures"][8]["pool"], "any_wide");
    EXPECT_EQ(list["pictures"][0]["extent"][1].get<double>(), 0.3810096153846154);
}

TEST(SignPools, BrokenListsStopWithTheirSentence) {
    auto list = nlohmann::json::parse(built_in::signs_json());
    auto two_wide = list;
    two_wide["pictures"][10]["pool"] = "any_wide";
    auto no_tall = list;
    for (auto& p : no_tall["pictures"])
        if (p["pool"] == "tall") p["pool"] = "";
    auto no_cell = list;
    no_cell.erase("cell");
    auto other_cell = list;
    other_cell["cell"] = 256;
    struct Case {
        std::string text;
        bool pools;
        std::string says;
    };
    for (const Case& c : {
             Case{two_wide.dump(), true,
                  "data/signs/signs.json needs one any_wide picture and at least one of its pool, not 2 and "
                  "19"},
             Case{no_tall.dump(), true,
                  "data/signs/signs.json needs one any_tall picture and at least one of its pool, not 1 and "
                  "0"},
             Case{no_cell.dump(), false, "data/signs/signs.json has no cell size"},
             Case{other_cell.dump(), false,
                  "data/signs/signs.json is laid out for cells of 256 pixels 6 to a row, not 384 and 6"},
             Case{"{\"cell\": 384, \"columns\": 6}", false, "data/signs/signs.json lists no pictures"},
         }) {
        const std::string said = common::testing::panic_text([&] {
            if (c.pools)
                (void)scene::signs::pools_of(c.text);
            else
                (void)scene::signs::pictures_of(c.text);
        });
        EXPECT_EQ(said, c.says);
    }
    EXPECT_EQ(common::testing::panic_text([] {
                  (void)scene::signs::pools_of("{");
              }).rfind("data/signs/signs.json: ", 0),
              0u);
}

TEST(SignBillboards, PieceJTakesThePoolsPictureAtHashPlusJ) {
    Geometry g;
    // Out of x order on purpose; a fixed sign and a tall billboard beside.
    g.add({{20, 0, 0}}, 128.0f, 129.0f);
    g.add({{0, 0, 0}}, 128.0f, 129.0f);
    g.add({{10, 0, 0}}, 128.0f, 129.0f);
    g.add({{30, 0, 0}}, 3.0f, 4.0f);
    g.add({{40, 0, 5}}, 144.0f, 145.0f);
    const auto pools = scene::signs::pools();
    const auto chosen = scene::signs::choose(g.positions, g.u, g.triangles, pools);
    EXPECT_EQ(chosen.billboards, 4u);

    const std::vector<glm::vec3> sorted{{0.5f, 0.5f, 0}, {10.5f, 0.5f, 0}, {20.5f, 0.5f, 0}};
    const std::uint64_t h = scene::signs::hash_centres(sorted);
    const auto& wide = pools[0].pictures;
    const std::array<std::uint32_t, 3> quad_of_sorted{1, 2, 0};
    std::vector<std::uint32_t> shown;
    for (std::size_t j = 0; j < 3; ++j) {
        const std::uint32_t picture = wide[(h + j) % wide.size()];
        const std::uint32_t first = quad_of_sorted[j] * 4;
        EXPECT_FLOAT_EQ(chosen.u[first], 128.0f + 16.0f * (float(picture) - 8.0f)) << j;
        EXPECT_FLOAT_EQ(chosen.u[first + 1], 129.0f + 16.0f * (float(picture) - 8.0f)) << j;
        shown.push_back(picture);
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    for (std::uint32_t v = 12; v < 16; ++v) EXPECT_EQ(chosen.u[v], g.u[v]) << "a fixed picture stays";
    const float tall = chosen.u[16];
    EXPECT_EQ(std::floor(tall / 16.0f) * 1.0f,
              float(pools[1].pictures[scene::signs::hash_centres(std::vector<glm::vec3>{{40.5f, 0.5f, 5}}) %
                                      pools[1].pictures.size()]));

    // Every run gives the same pictures.
    EXPECT_EQ(scene::signs::choose(g.positions, g.u, g.triangles, pools).u, chosen.u);
}

TEST(SignBillboards, TheShiftMovesAPlaceholderFaceOntoItsMember) {
    Geometry g;
    g.add({{0, 0, 0}}, 128.0f, 129.0f);
    for (float fixed = 0.0f; fixed < 8.0f; fixed += 1.0f)
        g.add({{5.0f + fixed * 2.0f, 0, 0}}, fixed * 16.0f, fixed * 16.0f + 1.0f);
    const std::array<scene::signs::Pool, 2> only_springo{scene::signs::Pool{8, {26}},
                                                         scene::signs::Pool{9, {27}}};
    const auto chosen = scene::signs::choose(g.positions, g.u, g.triangles, only_springo);
    EXPECT_EQ(chosen.billboards, 1u);
    EXPECT_EQ(chosen.u[0], 416.0f);
    EXPECT_EQ(chosen.u[1], 417.0f);
    for (std::size_t v = 4; v < g.u.size(); ++v) EXPECT_EQ(chosen.u[v], g.u[v]);
}

TEST(SignBillboards, CentresAgreeingToTheCentimetreHashAlike) {
    const std::vector<glm::vec3> a{{1.0f, 2.0f, 3.0f}}, b{{1.001f, 2.0f, 3.004f}}, c{{1.01f, 2.0f, 3.0f}};
    EXPECT_EQ(scene::signs::hash_centres(a), scene::signs::hash_centres(b));
    EXPECT_NE(scene::signs::hash_centres(a), scene::signs::hash_centres(c));
    EXPECT_EQ(scene::signs::hash_centres({}), 0xcbf29ce484222325ull);
    EXPECT_EQ(scene::signs::centimetres(std::nanf("")), 0);
}

TEST(SignAtlas, TheBuiltInAtlasesHaveTheirSizesAndAreMadeOnce) {
    EXPECT_EQ(scene::signs::size(), (std::array<std::uint32_t, 2>{2304, 2304}));
    EXPECT_EQ(scene::pads::size(), (std::array<std::uint32_t, 2>{512, 3328}));
    const auto first = scene::signs::texture();
    const auto second = scene::signs::texture();
    EXPECT_EQ(first.untyped.identity(), second.untyped.identity());
    EXPECT_TRUE(first.untyped.lock()->state.is_ok());
    EXPECT_EQ(scene::pads::texture().untyped.identity(), scene::pads::texture().untyped.identity());
}

TEST(SignAtlas, WrongSizesStopAndNameTheRebuild) {
    EXPECT_EQ(common::testing::panic_text([] { scene::signs::check_atlas_size(2304, 1920, 35); }),
              "data/signs/signs.png is 2304x1920, not the 2304x2304 of the 35 pictures data/signs/signs.json "
              "lists: run build/client/build_signs data");
    EXPECT_EQ(common::testing::panic_text([] { scene::pads::check_atlas_size(512, 3072); }),
              "data/pads/pads.png is 512x3072, not the 512x3328 of a row for each of the 13 pads: run "
              "build/client/build_signs data");
    EXPECT_EQ(common::testing::panic_text([] { scene::signs::check_atlas_size(2304, 2304, 35); }), "");
    EXPECT_EQ(common::testing::panic_text([] { scene::pads::check_atlas_size(512, 3328); }), "");
}

}  // namespace signs_test_cases
}  // namespace client::scene
