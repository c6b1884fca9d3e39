#include "gltf/triangles.hpp"

#include <gtest/gtest.h>

namespace {

using namespace gltf;

TEST(GltfTriangles, EachModeTakesTheCountsItCanMakeTrianglesOf) {
    struct Case {
        std::uint8_t mode;
        std::uint64_t n;
        bool fits;
    };
    const Case cases[] = {
        {mode_triangles, 3, true},
        {mode_triangles, 6, true},
        {mode_triangles, 4, false},
        {mode_triangles, 5, false},
        {mode_triangles, 0, false},
        {mode_triangle_strip, 3, true},
        {mode_triangle_strip, 5, true},
        {mode_triangle_strip, 2, false},
        {mode_triangle_fan, 4, true},
        {mode_triangle_fan, 2, false},
        {0, 1, true},
        {1, 5, true},
        {3, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_count_fits(c.mode, c.n), c.fits) << mode_name(c.mode) << " of " << c.n;
    }
}

TEST(GltfTriangles, TheIndicesCountElseTheVertices) {
    const std::string text = R"({"asset":{"version":"2.0"},
        "accessors":[{"componentType":5126,"type":"VEC3","count":5},
                     {"componentType":5125,"type":"SCALAR","count":4}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0}},
                                 {"attributes":{"POSITION":0},"indices":1,"mode":5},
                                 {"attributes":{"NORMAL":0}}]}]})";
    const auto doc = parse_document(text, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message;
    const auto& primitives = doc->meshes[0].primitives;
    EXPECT_EQ(index_count(*doc, primitives[0]), 5u);
    EXPECT_EQ(index_count(*doc, primitives[1]), 4u);
    EXPECT_EQ(index_count(*doc, primitives[2]), std::nullopt);
    EXPECT_EQ(mode_name(primitives[1].mode), "triangle strip");
    EXPECT_EQ(mode_name(primitives[0].mode), "triangle list");
}

}  // namespace
