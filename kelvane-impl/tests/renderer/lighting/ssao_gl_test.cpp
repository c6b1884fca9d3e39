// Screen-space ambient occlusion: the kernel and noise drawn from a seed; on a real GL
// context (a private Xvfb with Mesa) the targets' sizes, an open floor and
// the inside corner of two walls, open ground out to the horizon with and
// without a box on it, the radius kept as a magnitude, and the box blur's
// reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"
#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"

namespace kelvane_impl::renderer::ssao {
namespace {

using namespace renderer::testing;
namespace m = renderer::testing::maths;

TEST(SsaoKernel, LengthsGrowQuadraticallyAboveTheSurface) {
    SsaoRandom random(1);
    const Kernel kernel = make_kernel(random);
    for (std::size_t i = 0; i < kernel_size; ++i) {
        const float t = float(i) / 32.0f;
        EXPECT_NEAR(glm::length(kernel[i]), 0.1f + 0.9f * t * t, 1e-5f) << i;
        EXPECT_GE(kernel[i].z, 0.0f) << i;
    }
    EXPECT_NEAR(glm::length(kernel.front()), 0.1f, 1e-6f);
    EXPECT_NEAR(glm::length(kernel.back()), 0.9446f, 1e-4f);
}

TEST(SsaoKernel, NoiseHasNoBlueAndNeverReaches255) {
    for (const std::uint64_t seed : {1u, 2u, 99u}) {
        SsaoRandom random(seed);
        (void)make_kernel(random);
        const NoiseTexels noise = make_noise(random);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_LT(noise[i * 3], 255u);
            EXPECT_LT(noise[i * 3 + 1], 255u);
            EXPECT_EQ(noise[i * 3 + 2], 0u);
        }
    }
}

TEST(SsaoKernel, OneSeedOneKernelAndTheEnvironmentNamesIt) {
    SsaoRandom a(7), b(7), c(8);
    EXPECT_EQ(make_kernel(a), make_kernel(b));
    EXPECT_NE(make_kernel(b), make_kernel(c));
    ::setenv("KELVANE_SSAO_SEED", "12345", 1);
    EXPECT_EQ(seed_from_environment(), 12345u);
    ::setenv("KELVANE_SSAO_SEED", "12x", 1);
    const std::uint64_t drawn = seed_from_environment();
    EXPECT_NE(drawn, 12u) << "text that is not a whole number names no seed";
    ::unsetenv("KELVANE_SSAO_SEED");
}

TEST(SsaoKernel, DrawsAreUniformWithinTheirRanges) {
    SsaoRandom random(3);
    for (int i = 0; i < 10000; ++i) {
        const float u = random.uniform(-1.0f, 1.0f);
        ASSERT_GE(u, -1.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_LE(random.integer(254), 254u);
    }
}

// A view into a corner: walls x = 0 and z = 0 over the floor y = 0.
struct CornerView {
    explicit CornerView(glm::vec3 eye = {1.6f, 2.6f, 1.6f}, glm::vec3 target = {0.0f, 0.3f, 0.0f})
        : eye(eye), view(glm::lookAt(eye, target, glm::vec3(0, 1, 0))) {}

    glm::vec3 eye;
    glm::mat4 view;
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 50.0f);
};

// Looking steeply down on the floor: the half-resolution estimate reads each
// point a half G-buffer texel off, which a grazing view turns into depth.
const CornerView steep_floor_view(glm::vec3(0.3f, 3.0f, 1.0f), glm::vec3(0.0f));

// The world ray through a frame point: where it leaves the near plane, and
// its unit direction.
struct PixelRay {
    glm::vec3 from;
    glm::vec3 dir;
};

PixelRay pixel_ray(const glm::mat4& view_projection, glm::vec2 uv) {
    const glm::mat4 inverse = glm::inverse(view_projection);
    const glm::vec3 from = m::unproject({uv, 0.0f}, inverse);
    return {from, glm::normalize(m::unproject({uv, 1.0f}, inverse) - from)};
}

// The nearest of the planes (x = 0, z = 0 with walls, y = 0) the pixel's
// ray meets (inside the corner, with walls; the whole floor without).
GBufferPixel corner_pixel(const CornerView& v, glm::vec2 uv, bool walls) {
    const glm::mat4 vp = v.projection * v.view;
    const auto [from, dir] = pixel_ray(vp, uv);
    GBufferPixel p;
    float best = 1e30f;
    const glm::vec3 normals[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < (walls ? 3 : 1); ++i) {
        const float along = glm::dot(dir, normals[i]);
        if (std::abs(along) < 1e-6f) continue;
        const float t = -glm::dot(from, normals[i]) / along;
        const glm::vec3 hit = from + dir * t;
        const bool outside = walls && (hit.x < -1e-4f || hit.y < -1e-4f || hit.z < -1e-4f);
        if (t <= 0.0f || t >= best || outside) continue;
        best = t;
        p.depth = m::project(hit, vp).z;
        p.normal = normals[i];
    }
    return p;
}

class SsaoGl : public ShaderHarnessGlTest {
protected:
    std::vector<float> occlusion_of(const ScreenSpaceAmbientOcclusionRenderer& ssao, const GBuffer& gbuffer,
                                    const CornerView& v, bool blurred = false) {
        return occlusion_of(ssao, gbuffer, v.view, v.projection, blurred);
    }
    std::vector<float> occlusion_of(const ScreenSpaceAmbientOcclusionRenderer& ssao, const GBuffer& gbuffer,
                                    const glm::mat4& view, const glm::mat4& projection,
                                    bool blurred = false) {
        const auto stats = ssao.render({*server, view, projection, gbuffer, *resources, *uniforms});
        EXPECT_TRUE(stats.has_value()) << (stats ? "" : stats.error().to_string());
        if (stats) {
            EXPECT_EQ(stats->draw_calls, 2u);
        }
        return harness::read_texture(blurred ? ssao.ao_map() : ssao.raw_map(),
                                     std::size_t(ssao.width()) * ssao.height(), GL_RED, 1);
    }

    std::optional<GBuffer> corner_gbuffer(const CornerView& v, std::size_t size, bool walls) {
        GBufferPixels pixels(size);
        for (std::size_t y = 0; y < size; ++y)
            for (std::size_t x = 0; x < size; ++x) pixels.at(x, y) = corner_pixel(v, pixels.uv(x, y), walls);
        return write_gbuffer(pixels);
    }
};

TEST_F(SsaoGl, TargetsAreHalfTheFrameAndNeverEmpty) {
    if (!server) GTEST_SKIP();
    struct Case {
        std::uint32_t w, h, want_w, want_h;
    };
    for (const Case c : {Case{1, 5, 1, 2}, Case{3, 3, 1, 1}, Case{1280, 720, 640, 360}, Case{0, 0, 1, 1}}) {
        auto made = ScreenSpaceAmbientOcclusionRenderer::create(*server, c.w, c.h, 1);
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(made->width(), c.want_w);
        EXPECT_EQ(made->height(), c.want_h);
        for (const kg::GpuTexture* t : {&made->ao_map(), &made->raw_map()}) {
            EXPECT_EQ((*t)->kind(), kg::GpuTextureKind(kg::texture_kind::Rectangle{c.want_w, c.want_h}));
            EXPECT_EQ((*t)->pixel_kind(), kg::PixelKind::R32F);
        }
        EXPECT_EQ(made->noise()->kind(), kg::GpuTextureKind(kg::texture_kind::Rectangle{4, 4}));
        EXPECT_EQ(made->noise()->pixel_kind(), kg::PixelKind::RGB8);
        EXPECT_EQ(made->radius(), 0.5f);
    }
}

TEST_F(SsaoGl, AFlatFloorIsOpenAndACornerIsNot) {
    if (!server) GTEST_SKIP();
    const CornerView v;
    auto ssao = ScreenSpaceAmbientOcclusionRenderer::create(*server, 32, 32, 1);
    ASSERT_TRUE(ssao.has_value());
    const auto floor = corner_gbuffer(steep_floor_view, 32, false);
    // The smoothed map the ambient pass reads is open everywhere. The estimate
    // under it takes each point half a G-buffer texel off (a half-resolution
    // texel centre is a G-buffer texel corner), which costs a texel here and
    // there one sample of the 32, never more.
    const auto raw = occlusion_of(*ssao, *floor, steep_floor_view);
    float sum = 0.0f;
    for (const float open : raw) {
        EXPECT_GE(open, 1.0f - 1.0f / 32.0f);
        sum += open;
    }
    EXPECT_GE(sum / float(raw.size()), 0.98f);
    for (const float open : occlusion_of(*ssao, *floor, steep_floor_view, true)) EXPECT_GE(open, 0.98f);

    const auto corner = corner_gbuffer(v, 32, true);
    const GBufferPixels stored = read_gbuffer(*corner);
    const auto open = occlusion_of(*ssao, *corner, v);
    // Each target texel against the point of the G-buffer pixel at its middle.
    float in_corner = 0.0f, away = 0.0f;
    std::size_t corner_count = 0, away_count = 0;
    const glm::mat4 inverse = glm::inverse(v.projection * v.view);
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            const std::size_t gx = x * 2 + 1, gy = y * 2 + 1;
            const glm::vec3 p = m::unproject({stored.uv(gx, gy), stored.at(gx, gy).depth}, inverse);
            const float o = open[y * 16 + x];
            if (p.x < 0.25f && p.z < 0.25f) {
                in_corner += o;
                ++corner_count;
            } else if (p.x > 0.7f && p.z > 0.7f) {
                away += o;
                ++away_count;
            }
        }
    }
    ASSERT_GT(corner_count, 0u);
    ASSERT_GT(away_count, 0u);
    EXPECT_LT(in_corner / float(corner_count), 0.9f) << "the inside corner";
    EXPECT_LT(in_corner / float(corner_count), away / float(away_count) - 0.05f)
        << "against the floor away from it";
}

// A chase camera 1.5 m over the open ground y = 0, with the game's near and
// far planes: the ground runs from under the camera to the horizon, where a
// step of 24-bit depth is tens of centimetres.
struct GroundView {
    glm::vec3 eye{0.0f, 1.5f, 0.0f};
    glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f, 0.6f, -12.0f), glm::vec3(0, 1, 0));
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.025f, 2048.0f);
};

// A car-sized box standing on the ground ahead of the camera.
struct Box {
    glm::vec3 low{-0.9f, 0.0f, -9.0f};
    glm::vec3 high{0.9f, 1.1f, -5.0f};
    // How far a ground point lies outside the box's footprint (0 inside).
    float footprint_distance(glm::vec3 p) const {
        const float dx = std::max({low.x - p.x, 0.0f, p.x - high.x});
        const float dz = std::max({low.z - p.z, 0.0f, p.z - high.z});
        return std::sqrt(dx * dx + dz * dz);
    }
};

// The ground (and the box, when given) as the pixel's ray meets it, and the
// world point it meets.
struct GroundHit {
    GBufferPixel pixel;
    glm::vec3 at{0.0f};
    bool ground = false;
};

GroundHit ground_pixel(const GroundView& v, glm::vec2 uv, const std::optional<Box>& box) {
    const glm::mat4 vp = v.projection * v.view;
    const auto [from, dir] = pixel_ray(vp, uv);
    GroundHit hit;
    float best = 1e30f;
    if (dir.y < -1e-6f) {
        best = -from.y / dir.y;
        hit.at = from + dir * best;
        hit.ground = true;
        hit.pixel.normal = {0, 1, 0};
    }
    if (box) {
        // The slab test; the face entered last is the face hit.
        float enter = 0.0f, leave = 1e30f;
        glm::vec3 normal{0.0f};
        for (int axis = 0; axis < 3; ++axis) {
            if (std::abs(dir[axis]) < 1e-9f) continue;
            float t0 = (box->low[axis] - from[axis]) / dir[axis];
            float t1 = (box->high[axis] - from[axis]) / dir[axis];
            const float side = t0 < t1 ? -1.0f : 1.0f;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                normal = glm::vec3(0.0f);
                normal[axis] = side;
            }
            leave = std::min(leave, t1);
        }
        if (enter < leave && enter > 0.0f && enter < best) {
            best = enter;
            hit.at = from + dir * best;
            hit.ground = false;
            hit.pixel.normal = normal;
        }
    }
    if (best < 1e30f) hit.pixel.depth = m::project(hit.at, vp).z;
    return hit;
}

// Ground bands and the halo round a box, measured on the smoothed map the
// ambient pass reads: per row of the map, the mean over the texels that see
// open ground.
struct GroundMeasure {
    float lowest_row = 1.0f;         // the darkest row of open ground
    float largest_step = 0.0f;       // between neighbouring rows
    float ring = 0.0f, away = 0.0f;  // 0.1 … 1 m and 2 … 6 m from the box
};

TEST_F(SsaoGl, OpenGroundToTheHorizonHasNoBandsAndABoxOnItNoBrightRim) {
    if (!server) GTEST_SKIP();
    constexpr std::size_t size = 256, half = size / 2;
    const GroundView v;
    auto ssao = ScreenSpaceAmbientOcclusionRenderer::create(*server, size, size, 1);
    ASSERT_TRUE(ssao.has_value());

    const auto measure = [&](const std::optional<Box>& box) {
        GBufferPixels pixels(size);
        std::vector<GroundHit> hits(size * size);
        for (std::size_t y = 0; y < size; ++y)
            for (std::size_t x = 0; x < size; ++x) {
                hits[y * size + x] = ground_pixel(v, pixels.uv(x, y), box);
                pixels.at(x, y) = hits[y * size + x].pixel;
            }
        const auto gbuffer = write_gbuffer(pixels);
        EXPECT_TRUE(gbuffer.has_value());
        const auto open = occlusion_of(*ssao, *gbuffer, v.view, v.projection, true);
        GroundMeasure out;
        float previous = -1.0f, ring = 0.0f, away = 0.0f;
        std::size_t ring_count = 0, away_count = 0;
        for (std::size_t y = 0; y < half; ++y) {
            float sum = 0.0f;
            std::size_t count = 0;
            for (std::size_t x = 0; x < half; ++x) {
                // A map texel against the four G-buffer pixels it covers.
                bool ground = true;
                float nearest_box = 1e30f;
                for (std::size_t k = 0; k < 4; ++k) {
                    const GroundHit& h = hits[(y * 2 + k / 2) * size + x * 2 + k % 2];
                    ground = ground && h.ground;
                    if (box && h.ground) nearest_box = std::min(nearest_box, box->footprint_distance(h.at));
                }
                if (!ground) continue;
                const float o = open[y * half + x];
                sum += o;
                ++count;
                if (nearest_box >= 0.1f && nearest_box <= 1.0f) ring += o, ++ring_count;
                if (nearest_box >= 2.0f && nearest_box <= 6.0f) away += o, ++away_count;
            }
            if (count < half / 2) continue;
            const float row = sum / float(count);
            out.lowest_row = std::min(out.lowest_row, row);
            if (previous >= 0.0f) out.largest_step = std::max(out.largest_step, std::abs(row - previous));
            previous = row;
        }
        if (ring_count > 0) out.ring = ring / float(ring_count);
        if (away_count > 0) out.away = away / float(away_count);
        return out;
    };

    // A fixed 4 cm margin left the darkest row far out 0.70 open
    // and neighbouring rows differed by up to 0.05: bands across the road.
    const GroundMeasure ground = measure(std::nullopt);
    EXPECT_GE(ground.lowest_row, 0.98f) << "open ground stays open out to the horizon";
    EXPECT_LE(ground.largest_step, 0.01f) << "no bands from row to row";
    const GroundMeasure boxed = measure(Box{});
    EXPECT_GT(boxed.ring, 0.0f) << "the box has ground beside it in view";
    EXPECT_GE(boxed.away, 0.98f);
    EXPECT_LE(boxed.ring, boxed.away + 0.01f) << "the ground beside the box is no lighter than further off";
    EXPECT_GE(boxed.lowest_row, 0.95f);
}

TEST_F(SsaoGl, ANegativeRadiusSamplesAsItsMagnitude) {
    if (!server) GTEST_SKIP();
    const CornerView v;
    auto ssao = ScreenSpaceAmbientOcclusionRenderer::create(*server, 32, 32, 4);
    ASSERT_TRUE(ssao.has_value());
    const auto corner = corner_gbuffer(v, 32, true);
    ssao->set_radius(-1.0f);
    EXPECT_EQ(ssao->radius(), 1.0f);
    const auto negative = occlusion_of(*ssao, *corner, v);
    ssao->set_radius(1.0f);
    EXPECT_EQ(negative, occlusion_of(*ssao, *corner, v));
    ssao->set_radius(0.5f);
    EXPECT_NE(negative, occlusion_of(*ssao, *corner, v)) << "the radius is what is sampled";
}

TEST_F(SsaoGl, TheBlurReadsOffsetsFromMinusTwoToOne) {
    if (!server) GTEST_SKIP();
    std::vector<float> impulse(16 * 16, 0.0f);
    impulse[8 * 16 + 8] = 1.0f;
    const auto target = float_target(16);
    ASSERT_TRUE(draw(resources->shaders.blur, "Primary", target, 16,
                     {{"inputTexture", red_texture(16, impulse)}}, {}));
    const auto out = read_floats(target);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Output (x, y) reads (x + i, y + j) for i, j in −2 … 1.
            const int i = 8 - x, j = 8 - y;
            const bool reaches = i >= -2 && i <= 1 && j >= -2 && j <= 1;
            EXPECT_NEAR(out[std::size_t(y * 16 + x)].r, reaches ? 1.0f / 16.0f : 0.0f, 1e-6f)
                << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer::ssao
