#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvane-ui/draw/command.hpp"
#include "kelvane-ui/font/page.hpp"

namespace {

using namespace kelvane_ui;

// The box around a set of vertices.
UiRect box_of(const UiDrawList& list, std::size_t first, std::size_t end) {
    glm::vec2 lo{1e30f}, hi{-1e30f};
    for (std::size_t i = first; i < end; ++i) {
        lo = glm::min(lo, list.vertices[i].position);
        hi = glm::max(hi, list.vertices[i].position);
    }
    return UiRect{lo, hi - lo};
}

TEST(UiDrawList, CommitMakesOneCommandOverWhatWasPushedSinceTheLast) {
    UiDrawList list;
    CommandStyle style;
    style.clip_bounds = make_rect(0, 0, 100, 100);
    style.opacity = 0.5f;
    list.commit(style);  // nothing pushed: no command
    EXPECT_TRUE(list.commands.empty());

    list.push_quad(make_rect(10, 20, 30, 40), make_rect(0, 0, 1, 1));
    list.commit(style);
    list.push_rect_filled(make_rect(-5, 0, 5, 5));
    list.push_rect_filled(make_rect(50, 60, 10, 10));
    style.brush = solid(1, 2, 3, 4);
    list.commit(style);

    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(list.vertices.size(), 12u);
    EXPECT_EQ(list.triangles.size(), 6u);
    EXPECT_EQ(list.commands[0].triangles, (TriangleRange{0, 2}));
    EXPECT_EQ(list.commands[1].triangles, (TriangleRange{2, 6}));
    EXPECT_EQ(list.commands[0].bounds, make_rect(10, 20, 30, 40));
    EXPECT_EQ(list.commands[1].bounds, make_rect(-5, 0, 65, 70));
    EXPECT_EQ(list.commands[1].brush, solid(1, 2, 3, 4));
    EXPECT_EQ(list.commands[0].opacity, 0.5f);
    EXPECT_EQ(list.commands[0].clip_bounds, make_rect(0, 0, 100, 100));
    // Triangles index only their own command's vertices.
    for (std::size_t t = 0; t < 2; ++t) {
        for (auto i : list.triangles[t]) EXPECT_LT(i, 4u);
    }

    list.clear();
    list.push_rect_filled(make_rect(0, 0, 1, 1));
    list.commit(style);
    EXPECT_EQ(list.commands.back().triangles, (TriangleRange{0, 2}));
}

TEST(UiDrawList, QuadCornersCarryTheirTextureCoordinates) {
    UiDrawList list;
    list.push_quad(make_rect(0, 0, 8, 4), make_rect(0.25f, 0.5f, 0.25f, 0.25f), Color{9, 8, 7, 6});
    ASSERT_EQ(list.vertices.size(), 4u);
    EXPECT_EQ(list.vertices[0].tex_coords, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(list.vertices[2].position, glm::vec2(8, 4));
    EXPECT_EQ(list.vertices[2].tex_coords, glm::vec2(0.5f, 0.75f));
    EXPECT_EQ(list.vertices[3].color, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
}

TEST(UiDrawList, RoundedRectanglesStayInsideAndRoundTheirCorners) {
    struct Case {
        UiRect rect;
        float radius;
        float expected_radius;  // after clamping to half the shorter side
    };
    const Case cases[] = {{make_rect(10, 10, 100, 40), 7, 7}, {make_rect(0, 0, 20, 10), 50, 5}};
    for (const auto& c : cases) {
        UiDrawList list;
        list.push_rounded_rect_filled(c.rect, c.radius, 8);
        const auto box = box_of(list, 0, list.vertices.size());
        EXPECT_NEAR(box.position.x, c.rect.position.x, 1e-4f);
        EXPECT_NEAR(right(box), right(c.rect), 1e-4f);
        EXPECT_NEAR(bottom(box), bottom(c.rect), 1e-4f);
        // No vertex in the cut-off part of the top-left corner.
        const glm::vec2 center = c.rect.position + glm::vec2(c.expected_radius);
        for (const auto& v : list.vertices) {
            if (v.position.x < center.x && v.position.y < center.y) {
                EXPECT_LE(glm::length(v.position - center), c.expected_radius + 1e-3f);
            }
        }
    }
}

TEST(UiDrawList, BordersDrawOnlyTheSidesThatHaveAStroke) {
    struct Case {
        std::string name;
        Thickness stroke;
        float radius;
        std::size_t triangles;
        float deepest;  // the farthest a vertex lies inside the edges
    };
    const Case cases[] = {
        {"square, all sides", Thickness::uniform(3), 0, 8, 3},
        {"square, left only", Thickness{4, 0, 0, 0}, 0, 2, 4},
        // 4 arcs of 9 points, two triangles per point; an inner arc's middle
        // lies 3 + 4 (1 - cos 45°) inside
        {"round, all sides", Thickness::uniform(3), 7, 4 * 9 * 2, 3 + 4 * (1 - std::sqrt(0.5f))},
    };
    for (const auto& c : cases) {
        UiDrawList list;
        list.push_border(make_rect(0, 0, 100, 50), c.stroke, c.radius, c.radius > 0 ? 8 : 0);
        EXPECT_EQ(list.triangles.size(), c.triangles) << c.name;
        // Every triangle lies in the band: no point more than the widest
        // stroke inside the rectangle's edges.
        for (const auto& v : list.vertices) {
            const float inset = std::min({v.position.x, v.position.y, 100 - v.position.x, 50 - v.position.y});
            EXPECT_GE(inset, -1e-4f) << c.name;
            EXPECT_LE(inset, c.deepest + 1e-3f) << c.name;
        }
    }
    UiDrawList left;
    left.push_border(make_rect(0, 0, 100, 50), Thickness{4, 0, 0, 0}, 0, 0);
    EXPECT_EQ(box_of(left, 0, left.vertices.size()), make_rect(0, 0, 4, 50));
}

TEST(RectMath, UnionsIgnoreNotANumberAndTransformedBoundsBoxTheCorners) {
    const float nan = std::nanf("");
    EXPECT_EQ(union_of(make_rect(0, 0, 10, 10), make_rect(5, -5, 10, 10)), make_rect(0, -5, 15, 15));
    EXPECT_EQ(union_of(make_rect(nan, 0, 10, 10), make_rect(5, 0, 1, 1)), make_rect(5, 0, 1, 10));

    // A quarter turn about the origin, then moved to (100, 50): the box of a
    // 40 × 20 rectangle is 20 wide and 40 high, left of the point.
    glm::mat3 m(1.0f);
    m[0] = glm::vec3(0, 1, 0);
    m[1] = glm::vec3(-1, 0, 0);
    m[2] = glm::vec3(100, 50, 1);
    const auto box = transformed_bounds(m, {40, 20});
    EXPECT_EQ(box, make_rect(80, 50, 20, 40));
    EXPECT_EQ(transform_point(m, {40, 20}), glm::vec2(80, 90));
}

TEST(FontPageTexture, IsMadeAgainOnlyWhenThePageChanged) {
    UiFontPage page{std::vector<std::uint8_t>(16 * 16, 0), std::nullopt, true};
    page.pixels[17] = 200;
    const auto first = font_page_texture(page, 16);
    EXPECT_FALSE(page.modified);
    {
        auto data = first.data_ref();
        EXPECT_EQ(data->pixel_kind(), kelvane_texture::TexturePixelKind::R8);
        EXPECT_EQ(data->kind(),
                  kelvane_texture::TextureKind(kelvane_texture::texture_kind::Rectangle{16, 16}));
    }
    EXPECT_EQ(font_page_texture(page, 16), first);  // clean: the same resource
    page.modified = true;
    const auto second = font_page_texture(page, 16);
    EXPECT_NE(second, first);
    EXPECT_NE(second.untyped.resource_uuid(), first.untyped.resource_uuid());
    EXPECT_FALSE(page.modified);
}

TEST(FontPageTextureDeathTest, APageOfTheWrongByteCountStops) {
    UiFontPage page{std::vector<std::uint8_t>(255, 0), std::nullopt, true};
    EXPECT_DEATH(font_page_texture(page, 16), "a font page of 16 pixels square has 255 bytes");
}

}  // namespace
