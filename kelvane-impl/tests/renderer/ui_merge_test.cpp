// The UI renderer's arithmetic without a GPU: which neighbouring commands
// merge and what the merged draw carries, the scissor box, the projection,
// the widget block's bytes, and which commands are broken input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kelvane-impl/renderer/ui_renderer.hpp"
#include "kelvane-impl/tests/renderer/ui_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using kelvane_ui::Color;
using kelvane_ui::GradientPoint;
using kelvane_ui::make_rect;
using ui_testing::add_rect;
using ui_testing::RectStyle;

std::vector<bool> all_drawable(const UiDrawList& list) {
    return std::vector<bool>(list.commands.size(), true);
}

// ---- merging ----

struct MergeCase {
    const char* name;
    std::function<UiDrawList()> make;
    // Commands after merging; 0 when the list is drawn as given (no copy).
    std::size_t merged_commands;
};

std::vector<MergeCase> merge_cases() {
    const auto widget = ui_testing::widget_material();
    return {
        {"no commands", [] { return UiDrawList{}; }, 0},
        {"one command",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             return l;
         },
         0},
        {"two solid neighbours",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10));
             return l;
         },
         1},
        {"a gradient does not merge",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10),
                      {.brush = kelvane_ui::brush::LinearGradient{{0, 0}, {1, 0}, {{0.0f, Color{}}}}});
             return l;
         },
         0},
        {"a clipping shape does not merge",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10), {.clipping = kelvane_ui::ClippingGeometry{}});
             return l;
         },
         0},
        {"different textures do not merge",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10),
                      {.texture = kelvane_ui::FontPageTexture{kelvane_ui::FontResource{}, 12.0f, 0}});
             return l;
         },
         0},
        {"one font page merges with itself",
         [] {
             UiDrawList l;
             const kelvane_ui::FontPageTexture page{kelvane_ui::FontResource{}, 12.0f, 0};
             add_rect(l, make_rect(0, 0, 10, 10), {.texture = page});
             add_rect(l, make_rect(10, 0, 10, 10), {.texture = page});
             return l;
         },
         1},
        {"a gap between the triangle ranges",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             l.push_quad(make_rect(0, 20, 1, 1), make_rect(0, 0, 1, 1));
             l.commit(ui_testing::clipped_to(make_rect(0, 20, 1, 1)));
             UiDrawList out = l;
             out.commands.erase(out.commands.begin() + 1);
             add_rect(out, make_rect(10, 0, 10, 10));
             return out;
         },
         0},
        {"poking 0.0005 past the clip still merges",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10), {.clip = make_rect(0, 0, 9.9995f, 10)});
             add_rect(l, make_rect(10, 0, 10, 10));
             return l;
         },
         1},
        {"poking 0.002 past the clip does not",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10), {.clip = make_rect(0, 0, 9.998f, 10)});
             add_rect(l, make_rect(10, 0, 10, 10));
             return l;
         },
         0},
        {"a transform that moves the rectangle out of its clip",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10), {.transform = ui_testing::translation(5, 0)});
             add_rect(l, make_rect(10, 0, 10, 10));
             return l;
         },
         0},
        {"two materials on one shader binding the same",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10), {.material = ui_testing::widget_material()});
             add_rect(l, make_rect(10, 0, 10, 10), {.material = ui_testing::widget_material()});
             return l;
         },
         1},
        {"two materials with one binding differing",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10), {.material = ui_testing::widget_material()});
             add_rect(l, make_rect(10, 0, 10, 10), {.material = ui_testing::widget_material(0.5f)});
             return l;
         },
         0},
        {"a material still loading",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10),
                      {.material =
                           kelvane_material::MaterialResource(kelvane_resource::UntypedResource::new_pending(
                               kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded))});
             add_rect(l, make_rect(10, 0, 10, 10));
             return l;
         },
         0},
        {"a shared vertex cancels every merge of the frame",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10));
             // A third command reusing the second's first vertex.
             const std::uint32_t shared = l.triangles[2][0];
             const std::uint32_t a = l.push_vertex({{30, 0}, {0, 0}, {255, 255, 255, 255}});
             const std::uint32_t b = l.push_vertex({{30, 10}, {0, 0}, {255, 255, 255, 255}});
             l.push_triangle(shared, a, b);
             l.commit(ui_testing::clipped_to(make_rect(0, 0, 40, 10)));
             // A fourth and fifth that would merge on their own.
             add_rect(l, make_rect(50, 0, 10, 10));
             add_rect(l, make_rect(60, 0, 10, 10));
             return l;
         },
         0},
        {"runs of two and three around a gradient",
         [] {
             UiDrawList l;
             add_rect(l, make_rect(0, 0, 10, 10));
             add_rect(l, make_rect(10, 0, 10, 10));
             add_rect(l, make_rect(20, 0, 10, 10),
                      {.brush = kelvane_ui::brush::RadialGradient{{0.5f, 0.5f}, {{0.0f, Color{}}}}});
             add_rect(l, make_rect(30, 0, 10, 10));
             add_rect(l, make_rect(40, 0, 10, 10));
             add_rect(l, make_rect(50, 0, 10, 10));
             return l;
         },
         3},
    };
}

TEST(UiMerge, NeighboursMergeByTheirBrushClipTextureMaterialAndRanges) {
    for (const MergeCase& c : merge_cases()) {
        SCOPED_TRACE(c.name);
        const UiDrawList list = c.make();
        const auto merged = ui::merge_draw_list(list, all_drawable(list));
        if (c.merged_commands == 0) {
            EXPECT_FALSE(merged.has_value());
            continue;
        }
        ASSERT_TRUE(merged.has_value());
        EXPECT_EQ(merged->commands.size(), c.merged_commands);
        ASSERT_EQ(merged->sources.size(), merged->commands.size());
        // The merged commands still cover every triangle, in order.
        std::uint32_t next = 0;
        for (const auto& command : merged->commands) {
            EXPECT_EQ(command.triangles.begin, next);
            next = command.triangles.end;
        }
        EXPECT_EQ(next, list.triangles.size());
    }
}

TEST(UiMerge, AMergedRunBakesPositionsAndColoursAndDrawsWhite) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 10, 10),
             {.brush = kelvane_ui::solid(128, 255, 255, 200),
              .opacity = 0.5f,
              .transform = ui_testing::translation(100, 50),
              .clip = make_rect(90, 40, 30, 30),
              .vertex_color = Color{200, 100, 50, 255}});
    add_rect(list, make_rect(10, 0, 10, 10),
             {.brush = kelvane_ui::solid(10, 20, 30, 255), .clip = make_rect(5, -5, 20, 20)});
    const auto merged = ui::merge_draw_list(list, all_drawable(list));
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(merged->commands.size(), 1u);
    const UiDrawCommand& m = merged->commands[0];
    EXPECT_EQ(m.brush, kelvane_ui::solid(255, 255, 255, 255));
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.transform, glm::mat3(1.0f));
    EXPECT_EQ(m.triangles, (kelvane_ui::TriangleRange{0, 4}));
    // Unions: clips (90, 40, 30, 30) and (5, −5, 20, 20); rectangles
    // (100, 50, 10, 10) and (10, 0, 10, 10).
    EXPECT_EQ(m.clip_bounds, make_rect(5, -5, 115, 75));
    EXPECT_EQ(m.bounds, make_rect(10, 0, 100, 60));
    // The first command's vertices: moved and tinted by brush and opacity.
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(merged->vertices[v].position, list.vertices[v].position + glm::vec2(100, 50)) << v;
        EXPECT_EQ(merged->vertices[v].color, (std::array<std::uint8_t, 4>{100, 100, 50, 100})) << v;
    }
    // The second's: white vertices take the brush colour.
    for (int v = 4; v < 8; ++v) {
        EXPECT_EQ(merged->vertices[v].position, list.vertices[v].position) << v;
        EXPECT_EQ(merged->vertices[v].color, (std::array<std::uint8_t, 4>{10, 20, 30, 255})) << v;
    }
    // The drawing itself is untouched.
    EXPECT_EQ(list.vertices[0].color, (std::array<std::uint8_t, 4>{200, 100, 50, 255}));
}

TEST(UiMerge, AnEmptyRangeMergesWithoutGrowingTheBounds) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 10, 10));
    UiDrawCommand empty = list.commands[0];
    empty.triangles = {2, 2};
    empty.clip_bounds = make_rect(0, 0, 10, 10);
    list.commands.push_back(empty);
    add_rect(list, make_rect(10, 0, 10, 10));
    const auto merged = ui::merge_draw_list(list, all_drawable(list));
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(merged->commands.size(), 1u);
    EXPECT_EQ(merged->commands[0].bounds, make_rect(0, 0, 20, 10));
}

TEST(UiMerge, ACommandThatIsNotDrawnMergesWithNothing) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 10, 10));
    add_rect(list, make_rect(10, 0, 10, 10));
    EXPECT_FALSE(ui::merge_draw_list(list, {true, false}).has_value());
    EXPECT_FALSE(ui::merge_draw_list(list, {false, true}).has_value());
}

TEST(UiMerge, OpacityCountsClampedAndAlphaBytesMultiplyRoundingHalvesUp) {
    struct Case {
        float opacity;
        std::uint8_t alpha;
        std::uint8_t expected;
    };
    const Case cases[] = {{1.5f, 200, 200}, {-0.5f, 200, 0},         {0.5f, 200, 100}, {0.5f, 255, 128},
                          {1.0f, 0, 0},     {std::nanf(""), 255, 0}, {0.25f, 255, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(ui::effective_alpha(c.opacity, c.alpha), c.expected) << c.opacity << " of " << int(c.alpha);
    }
    // Every product of two bytes rounds to the nearest, halves up.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const int nearest = (2 * a * b + 255) / 510;
            ASSERT_EQ(ui::multiply_bytes(std::uint8_t(a), std::uint8_t(b)), nearest) << a << " × " << b;
        }
    }
}

// ---- broken input ----

TEST(UiMerge, CommandsLeavingTheirListsAreBroken) {
    struct Case {
        const char* name;
        std::function<void(UiDrawList&)> spoil;
        bool fits;
    };
    const Case cases[] = {
        {"as made", [](UiDrawList&) {}, true},
        {"range past the triangles", [](UiDrawList& l) { l.commands[0].triangles.end = 3; }, false},
        {"range backwards",
         [](UiDrawList& l) {
             l.commands[0].triangles = {2, 1};
         },
         false},
        {"an index past the vertices", [](UiDrawList& l) { l.triangles[1][2] = 4; }, false},
        {"a clipping index past its vertices",
         [](UiDrawList& l) {
             l.commands[0].clipping_geometry =
                 kelvane_ui::ClippingGeometry{{UiVertex{}, UiVertex{}}, {{0, 1, 2}}};
         },
         false},
        {"a clipping shape inside its vertices",
         [](UiDrawList& l) {
             l.commands[0].clipping_geometry =
                 kelvane_ui::ClippingGeometry{{UiVertex{}, UiVertex{}, UiVertex{}}, {{0, 1, 2}}};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDrawList list;
        add_rect(list, make_rect(0, 0, 10, 10));
        c.spoil(list);
        EXPECT_EQ(ui::command_fits(list.commands[0], list), c.fits);
    }
}

// ---- scissor and projection ----

TEST(UiScissor, ClipRectanglesScaleToTargetPixelsFromTheBottomLeft) {
    struct Case {
        UiRect clip;
        glm::vec2 frame;
        Viewport viewport;
        ScissorBox expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {make_rect(10.5f, 20.25f, 100, 50), {1280, 720}, {{0, 0}, {2560, 1440}}, {21, 1299, 200, 101}},
        {make_rect(0, 0, 96, 64), {96, 64}, {{0, 0}, {96, 64}}, {0, 0, 96, 64}},
        {make_rect(0.5f, 0.5f, 1, 1), {10, 10}, {{0, 0}, {10, 10}}, {0, 8, 2, 2}},
        // A frame below one unit scales as one.
        {make_rect(1, 1, 2, 2), {0, 0}, {{0, 0}, {10, 10}}, {10, -20, 20, 20}},
        // Not a number counts 0; beyond the integers saturates.
        {make_rect(nan, 0, 1, 1), {10, 10}, {{0, 0}, {10, 10}}, {0, 9, 0, 1}},
        {make_rect(0, 0, 1e30f, 1),
         {10, 10},
         {{0, 0}, {10, 10}},
         {0, 9, std::numeric_limits<std::int32_t>::max(), 1}},
    };
    for (const Case& c : cases) {
        const ScissorBox box = ui::scissor_box(c.clip, c.frame, c.viewport);
        EXPECT_EQ(box.x, c.expected.x);
        EXPECT_EQ(box.y, c.expected.y);
        EXPECT_EQ(box.width, c.expected.width);
        EXPECT_EQ(box.height, c.expected.height);
    }
}

TEST(UiScissor, TheProjectionPutsTheFrameOnTheViewportTopLeftFirst) {
    const glm::mat4 p = ui::projection({200, 100});
    const auto clip = [&](float x, float y) { return p * glm::vec4(x, y, 0, 1); };
    EXPECT_EQ(clip(0, 0), glm::vec4(-1, 1, 0, 1));
    EXPECT_EQ(clip(200, 100), glm::vec4(1, -1, 0, 1));
    EXPECT_EQ(clip(100, 50), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(p[2][2], -1.0f);

    // Into a texture, top row first: (0, 0) goes to the first row, and the
    // scissor box counts from there.
    const glm::mat4 t = ui::projection({200, 100}, true);
    EXPECT_EQ(t * glm::vec4(0, 0, 0, 1), glm::vec4(-1, -1, 0, 1));
    EXPECT_EQ(t * glm::vec4(200, 100, 0, 1), glm::vec4(1, 1, 0, 1));
    const Viewport viewport{{0, 0}, {200, 100}};
    const ScissorBox top = ui::scissor_box(make_rect(10, 20, 30, 40), {200, 100}, viewport, true);
    EXPECT_EQ(top.y, 20);
    EXPECT_EQ(top.height, 40);
    EXPECT_EQ(ui::scissor_box(make_rect(10, 20, 30, 40), {200, 100}, viewport).y, 40);
}

// ---- the widget block ----

// A zeroed block of 704 bytes written value by value at the offsets the
// widget shader reads.
struct Expected {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(ui::widget_block_size, 0);
    void at(std::size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); }
    void at(std::size_t offset, std::int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }
    void vec(std::size_t offset, std::initializer_list<float> values) {
        for (const float v : values) at(std::exchange(offset, offset + 4), v);
    }
};

Expected common_part(const UiDrawCommand& c, glm::vec2 frame) {
    Expected e;
    e.vec(0, {2.0f / frame.x, 0, 0, 0});
    e.vec(16, {0, -2.0f / frame.y, 0, 0});
    e.vec(32, {0, 0, -1, 0});
    e.vec(48, {-1, 1, 0, 1});
    for (int column = 0; column < 3; ++column)
        e.vec(64 + 16 * column, {c.transform[column][0], c.transform[column][1], c.transform[column][2]});
    e.vec(656, {frame.x, frame.y});
    e.vec(664, {c.bounds.position.x, c.bounds.position.y});
    e.vec(672, {c.bounds.position.x + c.bounds.size.x, c.bounds.position.y + c.bounds.size.y});
    e.at(684, c.opacity);
    return e;
}

TEST(UiWidgetBlock, SolidLinearAndRadialBrushesWriteTheirBytes) {
    const glm::vec2 frame(320, 200);
    UiDrawCommand c;
    c.bounds = make_rect(4, 8, 40, 20);
    c.opacity = 0.75f;
    c.transform = ui_testing::rotation_about(30, 10, 10);
    const std::vector<GradientPoint> stops = {
        {0.0f, Color{255, 0, 0, 255}}, {0.5f, Color{0, 51, 0, 102}}, {1.0f, Color{0, 0, 255, 0}}};
    struct Case {
        const char* name;
        kelvane_ui::Brush brush;
        kelvane_ui::UiCommandTexture texture;
        std::function<void(Expected&)> fill;
    };
    const auto gradient = [&](Expected& e) {
        e.vec(112, {1, 1, 1, 1});
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const Color col = stops[i].color;
            e.vec(128 + 16 * i, {col.r / 255.0f, col.g / 255.0f, col.b / 255.0f, col.a / 255.0f});
            e.at(384 + 16 * i, stops[i].stop);
        }
        e.at(692, std::int32_t(stops.size()));
    };
    const Case cases[] = {
        {"solid", kelvane_ui::solid(255, 51, 0, 204), std::monostate{},
         [](Expected& e) {
             e.vec(112, {255 / 255.0f, 51 / 255.0f, 0 / 255.0f, 204 / 255.0f});
         }},
        {"linear", kelvane_ui::brush::LinearGradient{{0.25f, 0.5f}, {1.0f, 0.75f}, stops}, std::monostate{},
         [&](Expected& e) {
             gradient(e);
             e.at(688, std::int32_t(1));
             e.vec(640, {0.25f, 0.5f, 1.0f, 0.75f});
         }},
        {"radial on a font page", kelvane_ui::brush::RadialGradient{{0.5f, 0.5f}, stops},
         kelvane_ui::FontPageTexture{kelvane_ui::FontResource{}, 12.0f, 0},
         [&](Expected& e) {
             gradient(e);
             e.at(688, std::int32_t(2));
             e.vec(640, {0.5f, 0.5f});  // the gradient's end stays (0, 0)
             e.at(680, std::int32_t(1));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.brush = k.brush;
        c.texture = k.texture;
        Expected e = common_part(c, frame);
        k.fill(e);
        const auto block = ui::widget_block(c, ui::projection(frame), frame);
        ASSERT_EQ(block.len(), ui::widget_block_size);
        const auto bytes = block.bytes();
        for (std::size_t i = 0; i < ui::widget_block_size; ++i)
            ASSERT_EQ(bytes[i], e.bytes[i]) << "byte " << i;
    }
}

TEST(UiWidgetBlock, AGradientOfMoreThanSixteenPointsKeepsItsFirstSixteen) {
    std::vector<GradientPoint> stops;
    for (int i = 0; i < 20; ++i) stops.push_back({float(i) / 19.0f, Color{std::uint8_t(i), 0, 0, 255}});
    UiDrawCommand c;
    c.brush = kelvane_ui::brush::LinearGradient{{0, 0}, {1, 0}, stops};
    const auto block = ui::widget_block(c, ui::projection({10, 10}), {10, 10});
    const auto bytes = block.bytes();
    const auto read = [&](std::size_t offset) {
        float v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    std::int32_t count = 0;
    std::memcpy(&count, bytes.data() + 692, 4);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(read(384 + 16 * 15), stops[15].stop);
    EXPECT_EQ(read(128 + 16 * 15), 15.0f / 255.0f);
}

}  // namespace
}  // namespace kelvane_impl::renderer
