// The built-in shaders that are whole here, drawn on a real GL context (a
// private Xvfb with Mesa) on 1 × 1 to 16 × 16 targets and held against their
// formulas: RGBA8 targets to a level, RGBA16F targets (HDR values) within
// 1/255. Fog is checked against a C++ telling of its steps on a fixture of
// depths, emission and materials; decals against a mask edge and their box.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics/uniform.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
using kelvane_core::color::Color;
using Pixel = std::array<std::uint8_t, 4>;

constexpr float hdr_tolerance = 1.0f / 255.0f;

float luminance(glm::vec3 c) {
    return glm::dot(c, glm::vec3(0.2125f, 0.7154f, 0.0721f));
}

class BuiltInPicturesGlTest : public BuiltInGlTest {
protected:
    kg::GpuFrameBuffer hdr_target(std::size_t size) {
        return glt::frame_buffer(*server, {kg::PixelKind::RGBA16F}, std::nullopt, size);
    }
};

TEST_F(BuiltInPicturesGlTest, BlitCopiesExactly) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (auto& t : texels) t = std::uint8_t(random() & 0xFFu);
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt, 4);
    ASSERT_TRUE(draw(resources->shaders.blit, "Primary", target, 4,
                     {{"diffuseTexture", texture(kg::PixelKind::RGBA8, 4, texels)}}, {}));
    EXPECT_EQ(*target->read_pixels(kg::ReadTarget::color(0)), texels);
}

TEST_F(BuiltInPicturesGlTest, BloomKeepsOnlyWhatIsBrighterThanTheThreshold) {
    // Texel colours (alpha 0.7 each) and whether their luminance passes 1.01.
    const std::pair<glm::vec3, bool> texels[] = {
        {{2.0f, 2.0f, 2.0f}, true},     {{1.0f, 1.0f, 1.0f}, false}, {{1.02f, 1.02f, 1.02f}, true},
        {{0.0f, 1.5f, 0.0f}, true},     {{3.0f, 0.0f, 0.0f}, false}, {{0.5f, 1.5f, 0.2f}, true},
        {{1.01f, 1.01f, 1.01f}, false}, {{0.0f, 0.0f, 0.0f}, false}, {{0.2f, 0.1f, 0.9f}, false},
    };
    std::vector<float> data(4 * 4 * 4, 0.0f);
    for (std::size_t i = 0; i < std::size(texels); ++i) {
        data[i * 4 + 0] = texels[i].first.r;
        data[i * 4 + 1] = texels[i].first.g;
        data[i * 4 + 2] = texels[i].first.b;
        data[i * 4 + 3] = 0.7f;
    }
    const auto target = hdr_target(4);
    ASSERT_TRUE(
        draw(resources->shaders.bloom, "Primary", target, 4, {{"hdrSampler", float_texture(4, data)}}, {}));
    const auto out = read_half_floats(target);
    for (std::size_t i = 0; i < std::size(texels); ++i) {
        const auto& [colour, passes] = texels[i];
        ASSERT_EQ(luminance(colour) > 1.01f, passes) << "the table's own claim for texel " << i;
        const glm::vec4 expected = passes ? glm::vec4(colour, 0.0f) : glm::vec4(0.0f);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[i][c], expected[c], hdr_tolerance) << "texel " << i << " channel " << c;
    }
}

TEST_F(BuiltInPicturesGlTest, GaussianBlurSpreadsAnImpulseByItsFiveWeights) {
    const float weights[] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};
    std::vector<float> data(16 * 16 * 4, 0.0f);
    for (std::size_t i = 0; i < 16 * 16; ++i) data[i * 4 + 3] = 0.5f;
    const std::size_t at = (8 * 16 + 8) * 4;  // the impulse at (8, 8)
    data[at] = 1.0f;
    data[at + 1] = 0.5f;
    data[at + 3] = 0.25f;
    const auto image = float_texture(16, data);
    for (const bool horizontal : {true, false}) {
        const auto target = hdr_target(16);
        ASSERT_TRUE(draw(resources->shaders.gaussian_blur, "Primary", target, 16, {{"image", image}},
                         {{"pixelSize", glm::vec2(1.0f / 16.0f)}, {"horizontal", horizontal}}));
        const auto out = read_half_floats(target);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int along = horizontal ? x - 8 : y - 8;
                const int across = horizontal ? y - 8 : x - 8;
                const float w = (across == 0 && std::abs(along) < 5) ? weights[std::abs(along)] : 0.0f;
                const glm::vec4 p = out[std::size_t(y) * 16 + std::size_t(x)];
                const auto where = ::testing::Message()
                                   << (horizontal ? "horizontal" : "vertical") << " at " << x << ", " << y;
                EXPECT_NEAR(p.r, w, hdr_tolerance) << where;
                EXPECT_NEAR(p.g, 0.5f * w, hdr_tolerance) << where;
                EXPECT_NEAR(p.b, 0.0f, hdr_tolerance) << where;
                EXPECT_NEAR(p.a, (x == 8 && y == 8) ? 0.25f : 0.5f, hdr_tolerance)
                    << where << ": the centre's alpha";
            }
        }
    }
}

// Luminance grids: texel (x, y) of a size × size grid, rows from the bottom.
std::vector<float> lum_grid(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> lum(0.0f, 3.0f);
    std::vector<float> grid(size * size);
    for (auto& l : grid) l = lum(random);
    return grid;
}

float clamped(const std::vector<float>& grid, int size, int x, int y) {
    return grid[std::size_t(std::clamp(y, 0, size - 1) * size + std::clamp(x, 0, size - 1))];
}

TEST_F(BuiltInPicturesGlTest, HdrLuminanceAveragesFourHalfTexelTapsOverNine) {
    // Grey texels, so that the luminance is known: grey g has luminance g times
    // the sum of the weights.
    const auto grid = lum_grid(4, 11);
    std::vector<float> data;
    for (float l : grid) data.insert(data.end(), {l, l, l, 1.0f});
    const auto target = hdr_target(4);
    ASSERT_TRUE(draw(resources->shaders.hdr_luminance, "Primary", target, 4,
                     {{"frameSampler", float_texture(4, data), resources->linear_clamp_sampler}},
                     {{"invSize", glm::vec2(0.25f)}}));
    const auto out = read_half_floats(target);
    const float weight_sum = luminance(glm::vec3(1.0f));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // A tap half a texel back lands between texels: the mean of the two.
            const auto g = [&](int dx, int dy) { return clamped(grid, 4, x + dx, y + dy); };
            const float both = (g(-1, -1) + g(0, -1) + g(-1, 0) + g(0, 0)) / 4.0f;
            const float back_y = (g(0, -1) + g(0, 0)) / 2.0f;
            const float back_x = (g(-1, 0) + g(0, 0)) / 2.0f;
            const float expected = weight_sum * (both + back_y + back_x + g(0, 0)) / 9.0f;
            EXPECT_NEAR(out[std::size_t(y * 4 + x)].r, expected, hdr_tolerance) << x << ", " << y;
        }
    }
}

TEST_F(BuiltInPicturesGlTest, HdrDownscaleWeighsThirteenTaps) {
    const auto grid = lum_grid(16, 12);
    std::vector<float> data;
    for (float l : grid) data.insert(data.end(), {l, 0.0f, 0.0f, 1.0f});
    const auto target = hdr_target(16);
    ASSERT_TRUE(draw(resources->shaders.hdr_downscale, "Primary", target, 16,
                     {{"lumSampler", float_texture(16, data)}}, {{"invSize", glm::vec2(1.0f / 16.0f)}}));
    const auto out = read_half_floats(target);
    struct Tap {
        int dx, dy;
        float weight;
    };
    const Tap taps[] = {{0, 0, 0.125f},   {-2, -2, 0.03125f}, {2, -2, 0.03125f}, {-2, 2, 0.03125f},
                        {2, 2, 0.03125f}, {-2, 0, 0.0625f},   {2, 0, 0.0625f},   {0, -2, 0.0625f},
                        {0, 2, 0.0625f},  {-1, -1, 0.125f},   {1, -1, 0.125f},   {-1, 1, 0.125f},
                        {1, 1, 0.125f}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            float expected = 0.0f;
            for (const Tap& t : taps) expected += t.weight * clamped(grid, 16, x + t.dx, y + t.dy);
            EXPECT_NEAR(out[std::size_t(y * 16 + x)].r, expected, hdr_tolerance) << x << ", " << y;
        }
    }
}

TEST_F(BuiltInPicturesGlTest, HdrAdaptationMovesBySpeedOfTheWay) {
    struct Case {
        float old_lum, new_lum, speed;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 0.5f}, {2.0f, 0.5f, 0.1f}, {0.2f, 0.2f, 0.7f}, {1.5f, 0.25f, 0.0f}, {0.75f, 2.5f, 1.0f}};
    for (const Case& c : cases) {
        const auto target = hdr_target(1);
        ASSERT_TRUE(draw(resources->shaders.hdr_adaptation, "Primary", target, 1,
                         {{"oldLumSampler", float_texture(1, {c.old_lum, 0, 0, 1})},
                          {"newLumSampler", float_texture(1, {c.new_lum, 0, 0, 1})}},
                         {{"speed", c.speed}}));
        EXPECT_NEAR(read_half_floats(target)[0].r, c.old_lum + (c.new_lum - c.old_lum) * c.speed,
                    hdr_tolerance)
            << c.old_lum << " to " << c.new_lum << " at " << c.speed;
    }
}

// The pixel centre (x, y) of a size × size target with a depth, unprojected.
glm::vec3 unproject(const glm::mat4& inverse_view_projection, int x, int y, int size, float depth) {
    const glm::vec4 clip((float(x) + 0.5f) / float(size) * 2.0f - 1.0f,
                         (float(y) + 0.5f) / float(size) * 2.0f - 1.0f, depth * 2.0f - 1.0f, 1.0f);
    const glm::vec4 p = inverse_view_projection * clip;
    return glm::vec3(p) / p.w;
}

TEST_F(BuiltInPicturesGlTest, CaptureDistanceWritesHowFarTheEyeSawIntoAlphaOnly) {
    const glm::mat4 projection = glm::perspective(glm::radians(70.0f), 1.0f, 0.5f, 200.0f);
    const glm::mat4 inverse = glm::inverse(projection);
    std::vector<float> depths(16);
    for (std::size_t i = 0; i < 16; ++i) depths[i] = 0.5f + float(i) * 0.033f;
    depths[5] = 1.0f;  // the sky
    // The eye stands exactly ten metres behind the point seen by pixel (2, 1).
    const float scale = 10.0f;
    const glm::vec3 eye = unproject(inverse, 2, 1, 4, depths[6]) + glm::vec3(0.0f, 0.0f, scale);
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt, 4);
    target->clear(kg::Viewport{{0, 0}, {4, 4}}, Color{50, 100, 150, 7}, std::nullopt, std::nullopt);
    ASSERT_TRUE(draw(resources->shaders.capture_distance, "Primary", target, 4,
                     {{"depthTexture", red_texture(4, depths)}},
                     {{"invViewProj", inverse}, {"cameraPosition", eye}, {"distanceScale", scale}}));
    const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::size_t i = std::size_t(y * 4 + x);
            float alpha = 1.0f;
            if (depths[i] < 1.0f) {
                const float d = glm::distance(eye, unproject(inverse, x, y, 4, depths[i]));
                alpha = d / (d + scale);
            }
            const Pixel p = glt::pixel_at(bytes, 4, std::size_t(x), std::size_t(y));
            EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array<std::uint8_t, 3>{50, 100, 150}))
                << x << ", " << y;
            EXPECT_NEAR(p[3], alpha * 255.0f, 1.0f) << x << ", " << y;
        }
    }
    EXPECT_NEAR(glt::pixel_at(bytes, 4, 2, 1)[3], 127.5f, 1.0f) << "half at the distance scale";
    EXPECT_EQ(glt::pixel_at(bytes, 4, 1, 1)[3], 255) << "the sky";
}

TEST_F(BuiltInPicturesGlTest, VisibilityOptimizerOrsTheMasksOfEachTile) {
    // A 16 × 16 mask in tiles of 8: 3 × 3 tiles (one more each way, empty).
    struct Bit {
        int x, row_from_top;
        std::uint32_t mask;
    };
    const Bit bits[] = {{0, 0, 0x1u},   {7, 7, 0x100u},  {3, 2, 0x80000000u}, {9, 1, 0x00FF0000u},
                        {15, 15, 0x2u}, {8, 8, 0x4000u}, {12, 9, 0x1u},       {8, 3, 0x00000006u}};
    std::vector<std::uint8_t> mask(16 * 16 * 4, 0);
    std::uint32_t expected_tiles[3][3] = {};  // [tile row from the top][tile column]
    for (const Bit& b : bits) {
        const std::size_t at = (std::size_t(15 - b.row_from_top) * 16 + std::size_t(b.x)) * 4;
        for (int c = 0; c < 4; ++c) mask[at + std::size_t(c)] |= std::uint8_t((b.mask >> (8 * c)) & 0xFFu);
        expected_tiles[b.row_from_top / 8][b.x / 8] |= b.mask;
    }
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::R32UI}, std::nullopt, 3);
    ASSERT_TRUE(draw(resources->shaders.visibility_optimizer, "Primary", target, 3,
                     {{"visibilityBuffer", texture(kg::PixelKind::RGBA8, 16, mask)}},
                     {{"viewProjection", viewport_matrix()}, {"tileSize", std::int32_t{8}}}));
    const auto out = read_uints(target);
    for (int r = 0; r < 3; ++r) {
        for (int tx = 0; tx < 3; ++tx) {
            EXPECT_EQ(out[std::size_t(r * 3 + tx)], expected_tiles[2 - r][tx])
                << "read-back row " << r << " (tile row " << 2 - r << " from the top), column " << tx;
        }
    }
}

// The "Visibility" pass drawn as the occlusion test draws it: the unit cube
// once per object, instanced, each instance placed by its stored matrix.
class VisibilityGlTest : public BuiltInGlTest {
protected:
    static constexpr std::size_t size = 16;
    static constexpr int tile = 8;
    static constexpr std::size_t tiles = size / tile + 1;  // across and down

    // Tile lists: (tile column, tile row from the top) → object indices.
    std::vector<std::uint8_t> draw_objects(
        const std::vector<glm::mat4>& boxes,
        const std::vector<std::tuple<int, int, std::vector<std::uint32_t>>>& lists) {
        std::vector<std::uint32_t> words(tiles * 33 * tiles, 0);
        for (const auto& [tx, ty, objects] : lists) {
            const std::size_t begin = std::size_t(ty) * tiles * 33 + std::size_t(tx) * 33;
            words[begin] = std::uint32_t(objects.size());
            for (std::size_t i = 0; i < objects.size(); ++i) words[begin + 1 + i] = objects[i];
        }
        const auto tile_texture =
            glt::texture_2d(*server, kg::PixelKind::R32UI, tiles * 33, tiles,
                            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(words.data()),
                                                          words.size() * 4));
        std::vector<float> columns;
        for (const glm::mat4& m : boxes) {
            for (int c = 0; c < 4; ++c) columns.insert(columns.end(), {m[c][0], m[c][1], m[c][2], m[c][3]});
        }
        const auto matrices =
            glt::texture_2d(*server, kg::PixelKind::RGBA32F, boxes.size() * 4, 1, bytes_of(columns));

        kg::UniformBuffer<256> packer;
        packer.push(glm::mat4(1.0f));  // viewProjection: the boxes are placed in clip space
        packer.push(std::int32_t{tile});
        packer.push(float(size));
        const auto block = packer.finish();
        auto buffer = *server->create_buffer(kg::GpuBufferDescriptor{
            "VisibilityProperties", block.len(), kg::BufferKind::Uniform, kg::BufferUsage::StaticDraw});
        EXPECT_TRUE(buffer->write_data(block.bytes()).has_value());
        const kg::ResourceBinding bindings[] = {
            kg::resource_binding::Texture{matrices, resources->nearest_clamp_sampler, 0},
            kg::resource_binding::Texture{tile_texture, resources->nearest_clamp_sampler, 1},
            kg::resource_binding::Buffer{buffer, 0, std::nullopt},
        };
        const kg::ResourceBindGroup groups[] = {bindings};
        const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8, size);
        const kg::Viewport view{{0, 0}, {std::int32_t(size), std::int32_t(size)}};
        target->clear(view, Color{0, 0, 0, 0}, 1.0f, 0);
        const auto& pass = resources->shaders.visibility.get(ImmutableString("Primary"))->get();
        const auto drawn = target->draw_instances(boxes.size(), resources->cube, view, pass.program,
                                                  pass.draw_parameters, groups, kg::element_range::Full{});
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return *target->read_pixels(kg::ReadTarget::color(0));
    }

    // The unit cube stretched over a rectangle of clip space.
    static glm::mat4 box(float x0, float y0, float x1, float y1) {
        return glm::translate(glm::mat4(1.0f), glm::vec3((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, 0.0f)) *
               glm::scale(glm::mat4(1.0f), glm::vec3(x1 - x0, y1 - y0, 0.5f));
    }

    static Pixel bytes_of_mask(std::uint32_t mask) {
        return {std::uint8_t(mask & 0xFFu), std::uint8_t((mask >> 8u) & 0xFFu),
                std::uint8_t((mask >> 16u) & 0xFFu), std::uint8_t(mask >> 24u)};
    }
};

TEST_F(VisibilityGlTest, EachPixelWritesTheBitOfItsObjectsPlaceInTheTileList) {
    // Object 0 over the top-left tile (pixels 0..7 across, rows 8..15 from
    // the bottom), object 1 over the middle of the frame.
    const std::vector<glm::mat4> boxes = {box(-1.0f, 0.0f, 0.0f, 1.0f), box(-0.5f, -0.5f, 0.5f, 0.5f)};
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, std::vector<std::uint32_t>>> lists;
        // Expected mask at pixels (2, 13): object 0 alone, and (6, 9): both
        // objects, both in the top-left tile.
        std::uint32_t alone;
        std::uint32_t both;
    };
    const Case cases[] = {
        {"object 0 third in its list", {{0, 0, {7, 9, 0}}}, 1u << 2u, 1u << 2u},
        {"no object listed", {{0, 0, {5}}}, 0u, 0u},
        {"both listed: their bits add", {{0, 0, {1, 4, 4, 4, 4, 4, 4, 4, 4, 0}}}, 1u << 9u, (1u << 9u) | 1u},
        {"place 31",
         {{0, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}}},
         1u << 31u,
         1u << 31u},
    };
    for (const Case& c : cases) {
        const auto bytes = draw_objects(boxes, c.lists);
        EXPECT_EQ(glt::pixel_at(bytes, size, 2, 13), bytes_of_mask(c.alone)) << c.name;
        EXPECT_EQ(glt::pixel_at(bytes, size, 6, 9), bytes_of_mask(c.both)) << c.name;
        EXPECT_EQ(glt::pixel_at(bytes, size, 9, 6), bytes_of_mask(0))
            << c.name << ": object 1 unlisted in its own tile";
        EXPECT_EQ(glt::pixel_at(bytes, size, 14, 2), bytes_of_mask(0)) << c.name << ": no object there";
    }
}

// The fog's steps told again in C++: metres, linear colour.
struct Fog {
    glm::vec3 color{0.57f, 0.69f, 0.85f};
    float density = 0.0f;
    float rate = 0.0f;
    float ground = 0.0f;
    float height = 40.0f;
    glm::vec3 air_color{0.553f, 0.716f, 0.879f};
    float air_rate = 0.0f;
    float air_height = 1500.0f;

    static float fade(float x) {
        return x < 0.01f ? 1.0f - x * (0.5f - x * (1.0f / 6.0f - x / 24.0f)) : (1.0f - std::exp(-x)) / x;
    }

    static float mean_density(float a, float b, float h) {
        const float low = std::min(a, b);
        const float span = std::abs(b - a);
        const float below = std::clamp(-low, 0.0f, span);
        const float above = span - below;
        const float over = std::exp(-std::max(low, 0.0f) / h) * fade(above / h);
        return over + (1.0f - over) * below / std::max(span, 1e-30f);
    }

    // The cover between eye and point, and the fog's colour.
    float at(glm::vec3 eye, glm::vec3 point, glm::vec3& colour) const {
        const float d = glm::distance(point, eye);
        const float from = eye.y - ground;
        const float to = std::min(point.y - ground, from);
        const float map_air = d * rate * mean_density(from, to, height);
        const float far_air = d * air_rate * mean_density(from, to, air_height);
        const float map_cover = density * (1.0f - std::exp(-map_air * map_air));
        const float far_cover = 1.0f - std::exp(-far_air * far_air);
        const float cover = 1.0f - (1.0f - map_cover) * (1.0f - far_cover);
        colour = (color * map_cover * (1.0f - far_cover) + air_color * far_cover) / std::max(cover, 1e-6f);
        return cover;
    }

    static float pierced(float cover, glm::vec3 emitted) {
        return cover * (1.0f - 0.85f * std::clamp(std::max({emitted.r, emitted.g, emitted.b}), 0.0f, 1.0f));
    }

    std::vector<Property> properties() const {
        return {{"fogColor", color},      {"fogDensity", density},     {"fogRate", rate},
                {"fogGround", ground},    {"fogHeight", height},       {"fogAirColor", air_color},
                {"fogAirRate", air_rate}, {"fogAirHeight", air_height}};
    }
};

TEST_F(BuiltInPicturesGlTest, FogFollowsItsStepsOverTheLitFrame) {
    constexpr int size = 16;
    // The eye ten metres up, looking level along -z: the upper half of the
    // frame sees points above the eye.
    const glm::vec3 eye(0.0f, 10.0f, 0.0f);
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 2000.0f);
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 inverse = glm::inverse(projection * view);

    // Depths from view distances of 5 m to about 1400 m; column 15 the sky.
    // Material alpha 1 on every third pixel; emission bright, dim or none by row.
    std::vector<float> depths;
    std::vector<float> ambient;
    std::vector<std::uint8_t> material;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float distance = 5.0f + 6.0f * float(x * x + y * 5);
            const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
            depths.push_back(x == 15 ? 1.0f : clip.z / clip.w * 0.5f + 0.5f);
            const glm::vec3 glow = y % 4 == 0   ? glm::vec3(1.0f)
                                   : y % 4 == 1 ? glm::vec3(0.4f, 0.2f, 0.1f)
                                                : glm::vec3(0.0f);
            ambient.insert(ambient.end(), {glow.r, glow.g, glow.b, 1.0f});
            material.insert(material.end(), {0, 0, 0, std::uint8_t((x + y) % 3 == 0 ? 255 : 0)});
        }
    }
    const auto depth_texture = red_texture(size, depths);
    const auto ambient_texture = float_texture(size, ambient);
    const auto material_texture = texture(kg::PixelKind::RGBA8, size, material);

    Fog thick;
    thick.density = 0.9f;
    thick.rate = 0.004f;
    thick.ground = 2.0f;
    thick.air_rate = 0.0006f;
    const std::pair<const char*, Fog> cases[] = {{"rates 0, the defaults", Fog{}},
                                                 {"map fog and far air", thick}};
    const Pixel lit{40, 80, 120, 77};
    const kg::Viewport viewport{{0, 0}, {size, size}};
    for (const auto& [name, fog] : cases) {
        const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt, size);
        target->clear(viewport, Color{lit[0], lit[1], lit[2], lit[3]}, std::nullopt, std::nullopt);
        auto properties = fog.properties();
        properties.push_back({"invViewProj", inverse});
        properties.push_back({"cameraPosition", eye});
        ASSERT_TRUE(draw(resources->shaders.fog, "Primary", target, size,
                         {{"depthTexture", depth_texture},
                          {"ambientTexture", ambient_texture},
                          {"materialTexture", material_texture}},
                         properties));
        const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
        int above_eye = 0;
        int glowing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::size_t i = std::size_t(y * size + x);
                Pixel expected = lit;
                if (depths[i] < 1.0f) {
                    const glm::vec3 point = unproject(inverse, x, y, size, depths[i]);
                    glm::vec3 colour;
                    const float cover = fog.at(eye, point, colour);
                    const bool glows = material[i * 4 + 3] >= 128;
                    const glm::vec3 emitted =
                        glows ? glm::vec3(ambient[i * 4], ambient[i * 4 + 1], ambient[i * 4 + 2])
                              : glm::vec3(0.0f);
                    const float alpha = Fog::pierced(cover, emitted);
                    for (int c = 0; c < 3; ++c)
                        expected[std::size_t(c)] = std::uint8_t(std::lround(
                            (colour[c] * alpha + lit[std::size_t(c)] / 255.0f * (1.0f - alpha)) * 255.0f));
                    if (point.y > eye.y && cover > 0.05f) ++above_eye;
                    if (glows && emitted.r == 1.0f && cover > 0.05f) {
                        EXPECT_NEAR(alpha, 0.15f * cover, 1e-6f);
                        ++glowing;
                    }
                }
                const Pixel actual = glt::pixel_at(bytes, size, std::size_t(x), std::size_t(y));
                for (std::size_t c = 0; c < 4; ++c) {
                    EXPECT_LE(std::abs(int(actual[c]) - int(expected[c])), 2)
                        << name << " at " << x << ", " << y << " channel " << c << ": " << int(actual[c])
                        << " not " << int(expected[c]);
                }
            }
        }
        if (fog.rate > 0.0f) {
            EXPECT_GT(above_eye, 10) << "the fixture sees points above the eye through fog";
            EXPECT_GT(glowing, 5) << "the fixture holds fully glowing pixels in fog";
        }
    }
}

TEST_F(BuiltInPicturesGlTest, DecalsPaintOnlyTheirLayerInsideTheirBox) {
    constexpr int size = 16;
    // The camera is the identity: a pixel's world position is its clip
    // position. The decal's box spans the whole frame across and -0.5..0.5 in
    // depth, so a scene depth of 0.5 (z = 0) lies inside it and 0.9 (z = 0.8)
    // outside.
    const glm::mat4 decal_world = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 2.0f, 1.0f));
    std::vector<float> depths;
    std::vector<std::uint8_t> mask;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            depths.push_back(y >= 12 ? 0.9f : 0.5f);
            mask.push_back(x >= 4 && x < 12 && y >= 4 && y < 14 ? 3 : (x >= 12 ? 5 : 0));
        }
    }
    const auto target =
        glt::frame_buffer(*server, {kg::PixelKind::RGBA8, kg::PixelKind::RGBA8}, std::nullopt, size);
    const kg::Viewport viewport{{0, 0}, {size, size}};
    const Pixel background{10, 20, 30, 255};
    target->clear(viewport, Color{background[0], background[1], background[2], background[3]}, std::nullopt,
                  std::nullopt);
    ASSERT_TRUE(draw(resources->shaders.decal, "Primary", target, size,
                     {{"sceneDepth", red_texture(size, depths)},
                      {"diffuseTexture", resources->white_dummy},
                      {"normalTexture", resources->normal_dummy},
                      {"decalMask", texture(kg::PixelKind::R8UI, size, mask)}},
                     {{"worldViewProjection", decal_world},
                      {"invViewProj", glm::mat4(1.0f)},
                      {"invWorldDecal", glm::inverse(decal_world)},
                      {"resolution", glm::vec2(float(size))},
                      {"color", glm::vec4(0.8f, 0.4f, 0.2f, 1.0f)},
                      {"layerIndex", std::uint32_t{3}}},
                     &resources->cube));
    const auto diffuse = *target->read_pixels(kg::ReadTarget::color(0));
    const auto normals = *target->read_pixels(kg::ReadTarget::color(1));
    const Pixel painted{204, 102, 51, 255};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = std::size_t(y * size + x);
            const bool inside = mask[i] == 3 && depths[i] == 0.5f;
            const Pixel actual = glt::pixel_at(diffuse, size, std::size_t(x), std::size_t(y));
            if (!inside) {
                EXPECT_EQ(actual, background) << "untouched at " << x << ", " << y;
                EXPECT_EQ(glt::pixel_at(normals, size, std::size_t(x), std::size_t(y)), background)
                    << "normal untouched at " << x << ", " << y;
                continue;
            }
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int(actual[c]) - int(painted[c])), 1) << "painted at " << x << ", " << y;
        }
    }
    // Inside a flat stretch the decal's flat normal map leaves the surface's
    // own normal, facing the camera.
    const Pixel normal = glt::pixel_at(normals, size, 7, 7);
    EXPECT_LE(std::abs(int(normal[0]) - 128), 2);
    EXPECT_LE(std::abs(int(normal[1]) - 128), 2);
    EXPECT_GE(normal[2], 253);
}

}  // namespace
}  // namespace kelvane_impl::renderer
