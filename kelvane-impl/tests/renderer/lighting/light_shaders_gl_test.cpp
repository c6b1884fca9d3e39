// The deferred light shaders on a real GL context (a private Xvfb with Mesa):
// a 16 × 16 geometry buffer of the ground written from arrays, each light
// drawn over it into an RGBA32F target, and every pixel held against the C++
// telling of its formulas; then the cases the formulas turn on (the cone's
// edges, relief, occluders, the cascades' blend, the detail shadow, the
// penumbra's clamp).

#include <gtest/gtest.h>

#include <string>

#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
namespace m = testing::maths;

constexpr std::size_t shader_edge = 16;

struct LitSurface {
    glm::vec3 position;
    glm::vec3 albedo;
    float alpha;
    glm::vec3 normal;
    glm::vec4 material;
};

LitSurface lit_surface_of(const GBufferPixels& stored, std::size_t x, std::size_t y, const TestView& v) {
    const GBufferPixel& p = stored.at(x, y);
    return {m::unproject({stored.uv(x, y), p.depth}, v.inverse_view_projection),
            m::srgb_to_linear(glm::vec3(p.diffuse)), p.diffuse.a, p.normal, p.material};
}

class LightShadersGl : public ShaderHarnessGlTest {
protected:
    void SetUp() override {
        ShaderHarnessGlTest::SetUp();
        if (!server) return;
        gbuffer = write_gbuffer(random_ground(view, shader_edge, 3));
        ASSERT_TRUE(gbuffer.has_value());
        stored.emplace(read_gbuffer(*gbuffer));
    }
    void TearDown() override {
        gbuffer.reset();
        ShaderHarnessGlTest::TearDown();
    }

    std::vector<glm::vec4> run(const RenderPassContainer& shader, std::vector<Input> extra,
                               std::vector<Property> properties) {
        std::vector<Input> inputs = light_inputs(*gbuffer);
        inputs.insert(inputs.end(), extra.begin(), extra.end());
        properties.push_back({"invViewProj", view.inverse_view_projection});
        properties.push_back({"cameraPosition", view.eye});
        const auto target = float_target(shader_edge);
        auto drawn =
            draw(shader, "Primary", target, std::int32_t(shader_edge), inputs, std::move(properties));
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return read_floats(target);
    }

    TestView view;
    std::optional<GBuffer> gbuffer;
    std::optional<GBufferPixels> stored;
};

// --- Spot ------------------------------------------------------------------

struct SpotUnderTest {
    glm::vec3 position{0.5f, 3.0f, 0.5f};
    glm::vec3 direction{0.0f, 1.0f, 0.0f};  // from the surface towards the light
    glm::vec4 colour{1.0f, 0.8f, 0.6f, 1.0f};
    float radius = 8.0f;
    float hotspot_cos = std::cos(0.35f);
    float cone_cos = std::cos(0.6f);
    float intensity = 2.0f;
    float specular = 0.6f;
    bool cookie = false;
    glm::mat4 light_view_projection =
        glm::perspective(1.4f, 1.0f, 0.1f, 10.0f) *
        glm::lookAt(glm::vec3(0.5f, 3.0f, 0.5f), glm::vec3(0.5f, 0.0f, 0.5f), glm::vec3(0, 0, 1));
};

std::vector<Property> spot_properties(const SpotUnderTest& l) {
    return {{"lightViewProjMatrix", l.light_view_projection},
            {"lightPos", l.position},
            {"lightColor", l.colour},
            {"lightDirection", l.direction},
            {"lightRadius", l.radius},
            {"halfHotspotConeAngleCos", l.hotspot_cos},
            {"halfConeAngleCos", l.cone_cos},
            {"shadowMapInvSize", 0.25f},
            {"shadowBias", 0.0f},
            {"lightIntensity", l.intensity},
            {"lightSpecular", l.specular},
            {"shadowAlpha", 1.0f},
            {"cookieEnabled", l.cookie},
            {"shadowsEnabled", false},
            {"softShadows", false}};
}

// A 4 × 4 cookie of colours of its own, read nearest.
std::vector<float> cookie_texels() {
    std::vector<float> t;
    for (int i = 0; i < 16; ++i)
        t.insert(t.end(), {float(i % 4) / 3.0f, float(i / 4) / 3.0f, 0.5f, 0.25f + float(i) / 32.0f});
    return t;
}

glm::vec4 cookie_at(const std::vector<float>& texels, glm::vec2 uv) {
    const int x = std::clamp(int(std::floor(uv.x * 4.0f)), 0, 3);
    const int y = std::clamp(int(std::floor(uv.y * 4.0f)), 0, 3);
    const std::size_t at = std::size_t(y * 4 + x) * 4;
    return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

glm::vec4 spot_expected(const LitSurface& s, const SpotUnderTest& l, const TestView& v,
                        const std::vector<float>& cookie) {
    const glm::vec3 T = l.position - s.position;
    const float dist = glm::length(T);
    const glm::vec3 L = T / dist;
    const glm::vec3 V = glm::normalize(v.eye - s.position);
    const glm::vec3 lighting =
        m::pbr_light(s.albedo, L, s.normal, V, glm::vec3(l.colour), s.material.r, s.material.g, l.specular);
    const float cone = m::smoothstep(l.cone_cos, l.hotspot_cos, glm::dot(l.direction, L));
    const glm::vec4 c = l.cookie
                            ? cookie_at(cookie, glm::vec2(m::project(s.position, l.light_view_projection)))
                            : glm::vec4(1.0f);
    return c * glm::vec4(m::attenuation(dist, l.radius) * l.intensity * cone * lighting, s.alpha);
}

float cone_dot(const LitSurface& s, const SpotUnderTest& l) {
    return glm::dot(l.direction, glm::normalize(l.position - s.position));
}

TEST_F(LightShadersGl, SpotLightByItsConeAttenuationAndCookie) {
    if (!server) GTEST_SKIP();
    const auto cookie = cookie_texels();
    const auto cookie_texture = float_texture(4, cookie);
    // The pixel whose cone edges the cases put exactly on it.
    const LitSurface edge_pixel = lit_surface_of(*stored, 5, 9, view);
    const float d = cone_dot(edge_pixel, SpotUnderTest{});
    struct Case {
        std::string name;
        SpotUnderTest light;
        // What the shader_edge pixel's cone factor must be.
        float edge_cone;
    };
    SpotUnderTest plain;
    SpotUnderTest at_outer = plain;
    at_outer.cone_cos = d;
    at_outer.hotspot_cos = std::min(d + 0.05f, 1.0f);
    SpotUnderTest at_hotspot = plain;
    at_hotspot.hotspot_cos = d;
    at_hotspot.cone_cos = d - 0.1f;
    SpotUnderTest with_cookie = plain;
    with_cookie.cookie = true;
    const std::vector<Case> cases = {
        {"plain", plain, m::smoothstep(plain.cone_cos, plain.hotspot_cos, d)},
        {"the pixel on the outer shader_edge gets cone 0", at_outer, 0.0f},
        {"the pixel on the hotspot's shader_edge gets cone 1", at_hotspot, 1.0f},
        {"cookie through the light's matrix", with_cookie,
         m::smoothstep(plain.cone_cos, plain.hotspot_cos, d)},
    };
    for (const Case& c : cases) {
        const auto out =
            run(resources->shaders.spot_light,
                {{"spotShadowTexture", resources->white_dummy}, {"cookieTexture", cookie_texture}},
                spot_properties(c.light));
        for (std::size_t y = 0; y < shader_edge; ++y) {
            for (std::size_t x = 0; x < shader_edge; ++x) {
                const glm::vec4 want =
                    spot_expected(lit_surface_of(*stored, x, y, view), c.light, view, cookie);
                EXPECT_TRUE(close_to(out[y * shader_edge + x], want)) << c.name << " at " << x << ", " << y;
            }
        }
        // The cone factor itself, as the shader_edge pixel's light over its unconed light.
        SpotUnderTest open = c.light;
        open.cone_cos = -2.0f;
        open.hotspot_cos = -1.0f;
        const glm::vec4 unconed = spot_expected(edge_pixel, open, view, cookie);
        const glm::vec4 got = out[9 * shader_edge + 5];
        EXPECT_NEAR(got.r, c.edge_cone * unconed.r, 1e-4f + 1e-3f * unconed.r) << c.name;
    }
}

// --- Point -----------------------------------------------------------------

struct PointUnderTest {
    glm::vec3 position{0.3f, 2.0f, 1.2f};
    glm::vec4 colour{0.9f, 1.0f, 0.7f, 1.0f};
    float radius = 6.0f;
    float intensity = 3.0f;
    float specular = 0.8f;
    float relief = 1.0f;
    std::vector<glm::mat4> boxes;
    std::vector<glm::mat4> cylinders;
};

std::vector<Property> point_properties(const PointUnderTest& l) {
    std::vector<glm::mat4> boxes = l.boxes;
    std::vector<glm::mat4> cylinders = l.cylinders;
    return {{"occluderBoxes", boxes},
            {"occluderCylinders", cylinders},
            {"occluderBoxCount", std::int32_t(l.boxes.size())},
            {"occluderCylinderCount", std::int32_t(l.cylinders.size())},
            {"lightColor", l.colour},
            {"lightPos", l.position},
            {"lightRadius", l.radius},
            {"shadowBias", 0.0f},
            {"lightIntensity", l.intensity},
            {"lightSpecular", l.specular},
            {"lightRelief", l.relief},
            {"shadowAlpha", 1.0f},
            {"softShadows", false},
            {"shadowsEnabled", false}};
}

float occluder_shadow(glm::vec3 p, const PointUnderTest& l) {
    for (const glm::mat4& M : l.boxes) {
        const glm::vec3 o(M * glm::vec4(p, 1.0f));
        const glm::vec3 e(M * glm::vec4(l.position, 1.0f));
        if (m::span_blocks(m::box_span(o, e - o))) return 0.0f;
    }
    for (const glm::mat4& M : l.cylinders) {
        const glm::vec3 o(M * glm::vec4(p, 1.0f));
        const glm::vec3 e(M * glm::vec4(l.position, 1.0f));
        if (m::span_blocks(m::cylinder_span(o, e - o))) return 0.0f;
    }
    return 1.0f;
}

// The flat normal rebuilt from the depths of the nearer neighbours (reads
// past the border clamp to it).
glm::vec3 relieved_normal(const GBufferPixels& stored, std::size_t x, std::size_t y, const TestView& v,
                          float relief) {
    const auto point = [&](int dx, int dy) {
        // The coordinate itself runs past the border; only the depth read clamps.
        const auto cx = std::size_t(std::clamp(int(x) + dx, 0, int(shader_edge) - 1));
        const auto cy = std::size_t(std::clamp(int(y) + dy, 0, int(shader_edge) - 1));
        const glm::vec2 at = stored.uv(x, y) + glm::vec2(float(dx), float(dy)) / float(shader_edge);
        return m::unproject({at, stored.at(cx, cy).depth}, v.inverse_view_projection);
    };
    const glm::vec3 P = point(0, 0);
    const glm::vec3 N = stored.at(x, y).normal;
    const glm::vec3 right = point(1, 0) - P, left = P - point(-1, 0);
    const glm::vec3 up = point(0, 1) - P, down = P - point(0, -1);
    const glm::vec3 across = glm::dot(right, right) < glm::dot(left, left) ? right : left;
    const glm::vec3 along = glm::dot(up, up) < glm::dot(down, down) ? up : down;
    glm::vec3 face = glm::cross(across, along);
    const float length = glm::length(face);
    if (length < 1e-12f) return N;
    face /= length;
    if (glm::dot(face, N) < 0.0f) face = -face;
    return glm::normalize(glm::mix(face, N, relief));
}

glm::vec4 point_expected(const GBufferPixels& stored, std::size_t x, std::size_t y, const PointUnderTest& l,
                         const TestView& v) {
    LitSurface s = lit_surface_of(stored, x, y, v);
    const glm::vec3 T = l.position - s.position;
    const float dist = glm::length(T);
    const glm::vec3 L = T / dist;
    if (l.relief < 1.0f) s.normal = relieved_normal(stored, x, y, v, l.relief);
    const glm::vec3 V = glm::normalize(v.eye - s.position);
    const glm::vec3 lighting =
        m::pbr_light(s.albedo, L, s.normal, V, glm::vec3(l.colour), s.material.r, s.material.g, l.specular);
    const float shadow = occluder_shadow(s.position, l);
    return {l.intensity * m::attenuation(dist, l.radius) * shadow * lighting, s.alpha};
}

// The frame that takes +X along `axis`.
glm::mat4 along_axis(glm::vec3 axis) {
    const glm::vec3 x = glm::normalize(axis);
    const glm::vec3 helper = std::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 y = glm::normalize(glm::cross(helper, x));
    const glm::vec3 z = glm::cross(x, y);
    return glm::mat4(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(0, 0, 0, 1));
}

TEST_F(LightShadersGl, PointLightReliefAndOccluders) {
    if (!server) GTEST_SKIP();
    const PointUnderTest plain;
    const auto segment = [&](std::size_t x, std::size_t y) {
        const glm::vec3 p = lit_surface_of(*stored, x, y, view).position;
        return std::pair{p, plain.position - p};
    };
    const auto [pa, da] = segment(4, 4);   // blocked by a box in its middle
    const auto [pb, db] = segment(12, 6);  // on a box's face towards the light
    const auto [pc, dc] = segment(8, 12);  // along a cylinder's axis
    const glm::mat4 middle_box = glm::inverse(glm::translate(glm::mat4(1.0f), pa + 0.5f * da) *
                                              glm::scale(glm::mat4(1.0f), glm::vec3(0.1f)));
    const glm::vec3 ub = glm::normalize(db);
    const glm::mat4 face_box = glm::inverse(glm::translate(glm::mat4(1.0f), pb - 0.3f * ub) * along_axis(ub) *
                                            glm::scale(glm::mat4(1.0f), glm::vec3(0.3f)));
    const glm::vec3 uc = glm::normalize(dc);
    const glm::mat4 on_axis = glm::translate(glm::mat4(1.0f), pc + 0.5f * dc) * along_axis(uc) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(0.25f * glm::length(dc), 0.05f, 0.05f));
    const glm::vec3 aside = glm::vec3(along_axis(uc)[1]) * 0.2f;
    const glm::mat4 inside_cylinder = glm::inverse(on_axis);
    const glm::mat4 beside_cylinder = glm::inverse(glm::translate(glm::mat4(1.0f), aside) * on_axis);

    struct Case {
        std::string name;
        PointUnderTest light;
        std::size_t x, y;  // the pixel the case is about
        bool lit;
    };
    PointUnderTest flat = plain;
    flat.relief = 0.0f;
    PointUnderTest boxed = plain;
    boxed.boxes = {middle_box};
    PointUnderTest faced = plain;
    faced.boxes = {face_box};
    PointUnderTest inside = plain;
    inside.cylinders = {inside_cylinder};
    PointUnderTest beside = plain;
    beside.cylinders = {beside_cylinder};
    const std::vector<Case> cases = {
        {"relief 1 keeps the G-buffer normal", plain, 4, 4, true},
        {"relief 0 shades with the normal the depths give", flat, 4, 4, true},
        {"a box in the middle of the segment", boxed, 4, 4, false},
        {"the box's own face towards the light", faced, 12, 6, true},
        {"a segment along a cylinder's axis, inside", inside, 8, 12, false},
        {"the same segment beside the cylinder", beside, 8, 12, true},
    };
    std::vector<glm::vec4> relief_one;
    for (const Case& c : cases) {
        const auto out =
            run(resources->shaders.point_light, {{"pointShadowTexture", resources->environment_dummy}},
                point_properties(c.light));
        for (std::size_t y = 0; y < shader_edge; ++y) {
            for (std::size_t x = 0; x < shader_edge; ++x) {
                EXPECT_TRUE(close_to(out[y * shader_edge + x], point_expected(*stored, x, y, c.light, view)))
                    << c.name << " at " << x << ", " << y;
            }
        }
        const glm::vec4 got = out[c.y * shader_edge + c.x];
        if (c.lit) {
            EXPECT_GT(got.r + got.g + got.b, 0.01f) << c.name;
        } else {
            EXPECT_EQ(glm::vec3(got), glm::vec3(0.0f)) << c.name;
        }
        if (relief_one.empty()) {
            relief_one = out;
        } else if (c.light.relief == 0.0f) {
            std::size_t changed = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                changed += std::abs(out[i].r - relief_one[i].r) > 1e-3f;
            EXPECT_GT(changed, out.size() / 2) << "the flat normal must differ from the tilted ones";
        }
    }
}

// --- Directional -------------------------------------------------------------

struct SunUnderTest {
    glm::vec3 direction = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));
    glm::vec4 colour{1.0f, 0.95f, 0.8f, 1.0f};
    float intensity = 1.5f;
    bool shadows = true;
    bool soft = false;
    std::array<float, 3> distances{1000.0f, 2000.0f, 3000.0f};
    float penumbra = 0.0f;
    std::array<float, 3> texel_sizes{0.5f, 0.5f, 0.5f};
};

// Every point onto the middle of the maps at depth 0.25.
glm::mat4 onto_map_centre() {
    glm::mat4 m(0.0f);
    m[3] = glm::vec4(0.0f, 0.0f, -0.5f, 1.0f);
    return m;
}

std::vector<Property> sun_properties(const SunUnderTest& s, const TestView& v) {
    const std::vector<glm::mat4> matrices(3, onto_map_centre());
    return {{"viewMatrix", v.view},
            {"lightViewProjMatrices", matrices},
            {"lightColor", s.colour},
            {"lightDirection", s.direction},
            {"lightIntensity", s.intensity},
            {"shadowsEnabled", s.shadows},
            {"shadowBias", 0.0f},
            {"softShadows", s.soft},
            {"cascadeDistances", std::vector<float>(s.distances.begin(), s.distances.end())},
            {"penumbraRadius", s.penumbra},
            {"cascadeTexelSizes", std::vector<float>(s.texel_sizes.begin(), s.texel_sizes.end())}};
}

glm::vec3 sun_lighting(const LitSurface& s, const SunUnderTest& sun, const TestView& v) {
    const glm::vec3 V = glm::normalize(v.eye - s.position);
    return sun.intensity * m::pbr_light(s.albedo, sun.direction, s.normal, V, glm::vec3(sun.colour),
                                        s.material.r, s.material.g, 1.0f);
}

float detail_shadow(const LitSurface& s, const SunUnderTest& sun) {
    const float cone = std::sqrt(std::max(1.0f - s.material.b, 0.0f));
    const float d =
        std::clamp(std::max(glm::dot(s.normal, sun.direction), 0.0f) / std::max(cone, 1e-4f), 0.0f, 1.0f);
    return d * d;
}

float view_depth(const LitSurface& s, const TestView& v) {
    return std::abs((v.view * glm::vec4(s.position, 1.0f)).z);
}

TEST_F(LightShadersGl, DirectionalLightBlendsCascadeZeroIntoOne) {
    if (!server) GTEST_SKIP();
    // Cascade 0 shadows everything, cascade 1 nothing: the shadow is the weight.
    const auto dark = red_texture(4, std::vector<float>(16, 0.0f));
    const auto lit = red_texture(4, std::vector<float>(16, 1.0f));
    const LitSurface s = lit_surface_of(*stored, 7, 8, view);
    const float z = view_depth(s, view);
    for (const auto& [share, weight] : {std::pair{0.90f, 0.259f}, std::pair{0.95f, 0.741f}}) {
        SunUnderTest sun;
        sun.distances = {z / share, 1000.0f, 2000.0f};
        const auto out = run(resources->shaders.directional_light,
                             {{"shadowCascade0", dark}, {"shadowCascade1", lit}, {"shadowCascade2", lit}},
                             sun_properties(sun, view));
        const glm::vec3 full = sun_lighting(s, sun, view) * detail_shadow(s, sun);
        EXPECT_NEAR(out[8 * shader_edge + 7].r, weight * full.r, 1e-3f * full.r + 1e-4f) << "at " << share;
        EXPECT_NEAR(m::smoothstep(0.85f, 1.0f, share), weight, 5e-4f);
        for (std::size_t y = 0; y < shader_edge; ++y) {
            for (std::size_t x = 0; x < shader_edge; ++x) {
                const LitSurface p = lit_surface_of(*stored, x, y, view);
                const float zp = view_depth(p, view);
                float shadow = 1.0f;
                if (zp <= sun.distances[0]) shadow = m::smoothstep(0.85f, 1.0f, zp / sun.distances[0]);
                const glm::vec4 want(shadow * detail_shadow(p, sun) * sun_lighting(p, sun, view),
                                     shadow * detail_shadow(p, sun) * p.alpha);
                EXPECT_TRUE(close_to(out[y * shader_edge + x], want)) << share << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(LightShadersGl, DirectionalDetailShadowOfMaterialOcclusion) {
    if (!server) GTEST_SKIP();
    GBufferPixels pixels = random_ground(view, shader_edge, 5, 1.2f);
    for (GBufferPixel& p : pixels.pixels) p.material.b = 0.75f;
    gbuffer = write_gbuffer(pixels);
    stored.emplace(read_gbuffer(*gbuffer));
    SunUnderTest sun;
    sun.shadows = false;
    const auto out = run(resources->shaders.directional_light,
                         {{"shadowCascade0", resources->white_dummy},
                          {"shadowCascade1", resources->white_dummy},
                          {"shadowCascade2", resources->white_dummy}},
                         sun_properties(sun, view));
    std::size_t whole = 0, dimmed = 0;
    for (std::size_t y = 0; y < shader_edge; ++y) {
        for (std::size_t x = 0; x < shader_edge; ++x) {
            const LitSurface s = lit_surface_of(*stored, x, y, view);
            const glm::vec3 full = sun_lighting(s, sun, view);
            const float detail = detail_shadow(s, sun);
            EXPECT_TRUE(close_to(out[y * shader_edge + x], glm::vec4(detail * full, detail * s.alpha)))
                << x << ", " << y;
            // Occlusion 0.75 (as 8 bits store it) opens a cone of cosine about 0.5.
            const float cone = std::sqrt(1.0f - s.material.b);
            ASSERT_NEAR(cone, 0.5f, 0.002f);
            const float sun_cos = glm::dot(s.normal, sun.direction);
            if (sun_cos >= cone) {
                ++whole;
                EXPECT_FLOAT_EQ(detail, 1.0f);
            } else {
                ++dimmed;
                EXPECT_LT(detail, 1.0f);
            }
        }
    }
    EXPECT_GT(whole, 10u);
    EXPECT_GT(dimmed, 10u);
}

// The lit texels of a 64 × 64 map: those within 12 texels of its middle.
std::vector<float> disc_map() {
    std::vector<float> t(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t[std::size_t(y * 64 + x)] =
                std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f) < 12.0f ? 1.0f : 0.0f;
    return t;
}

float sun_shadow_at(const std::vector<float>& map, glm::vec2 window, float radius) {
    static constexpr glm::vec2 disc[16] = {
        {-0.94201624f, -0.39906216f}, {0.94558609f, -0.76890725f},  {-0.09418410f, -0.92938870f},
        {0.34495938f, 0.29387760f},   {-0.91588581f, 0.45771432f},  {-0.81544232f, -0.87912464f},
        {-0.38277543f, 0.27676845f},  {0.97484398f, 0.75648379f},   {0.44323325f, -0.97511554f},
        {0.53742981f, -0.47373420f},  {-0.26496911f, -0.41893023f}, {0.79197514f, 0.19090188f},
        {-0.24188840f, 0.99706507f},  {-0.81409955f, 0.91437590f},  {0.19984126f, 0.78641367f},
        {0.14383161f, -0.14100790f}};
    const auto fract = [](float v) { return v - std::floor(v); };
    const float angle =
        6.2831853f * fract(52.9829189f * fract(glm::dot(window, glm::vec2(0.06711056f, 0.00583715f))));
    float lit = 0.0f;
    for (const glm::vec2 p : disc) {
        const glm::vec2 turned(p.x * std::cos(angle) - p.y * std::sin(angle),
                               p.x * std::sin(angle) + p.y * std::cos(angle));
        const glm::vec2 uv = glm::vec2(0.5f) + turned * radius / 64.0f;
        const int x = std::clamp(int(std::floor(uv.x * 64.0f)), 0, 63);
        const int y = std::clamp(int(std::floor(uv.y * 64.0f)), 0, 63);
        lit += 0.25f <= map[std::size_t(y * 64 + x)] ? 1.0f : 0.0f;
    }
    return lit / 16.0f;
}

TEST_F(LightShadersGl, DirectionalPenumbraRadiusIsClampedToOneAndTwentyFour) {
    if (!server) GTEST_SKIP();
    const auto map_texels = disc_map();
    const auto map = texture(kg::PixelKind::R32F, 64, bytes_of(map_texels));
    const auto draw_with = [&](float penumbra) {
        SunUnderTest sun;
        sun.soft = true;
        sun.penumbra = penumbra;
        return run(resources->shaders.directional_light,
                   {{"shadowCascade0", map}, {"shadowCascade1", map}, {"shadowCascade2", map}},
                   sun_properties(sun, view));
    };
    // Texels of 0.5 m: 20 m would be 40 texels, 0.1 m a fifth of one.
    const auto wide = draw_with(20.0f);
    const auto at_limit = draw_with(12.0f);
    const auto narrow = draw_with(0.1f);
    const auto one_texel = draw_with(0.5f);
    EXPECT_EQ(wide, at_limit) << "40 texels are drawn as 24";
    EXPECT_EQ(narrow, one_texel) << "a fifth of a texel is drawn as 1";
    SunUnderTest sun;
    std::size_t shaded = 0;
    for (std::size_t y = 0; y < shader_edge; ++y) {
        for (std::size_t x = 0; x < shader_edge; ++x) {
            const LitSurface s = lit_surface_of(*stored, x, y, view);
            const glm::vec3 full = sun_lighting(s, sun, view) * detail_shadow(s, sun);
            const glm::vec2 window(float(x) + 0.5f, float(y) + 0.5f);
            const float share = sun_shadow_at(map_texels, window, 24.0f);
            EXPECT_TRUE(close_to(wide[y * shader_edge + x],
                                 glm::vec4(share * full, share * detail_shadow(s, sun) * s.alpha)))
                << x << ", " << y;
            EXPECT_TRUE(
                close_to(one_texel[y * shader_edge + x], glm::vec4(full, detail_shadow(s, sun) * s.alpha)))
                << "a one-texel disc stays inside the lit middle, at " << x << ", " << y;
            shaded += share < 1.0f;
        }
    }
    EXPECT_GT(shaded, shader_edge * shader_edge / 2) << "a 24-texel disc reaches past the lit middle";
}

TEST_F(LightShadersGl, EachSunCaseDrawsWhatTheGeneralProgramDraws) {
    if (!server) GTEST_SKIP();
    // A disc map under a wide penumbra and a cascade 0 that ends inside the
    // view, so that hard, soft and cascade-blended pixels all occur.
    const auto map = texture(kg::PixelKind::R32F, 64, bytes_of(disc_map()));
    const LitSurface middle = lit_surface_of(*stored, 7, 8, view);
    for (const bool shadows : {false, true}) {
        for (const bool soft : {false, true}) {
            SunUnderTest sun;
            sun.shadows = shadows;
            sun.soft = soft;
            sun.penumbra = 6.0f;
            sun.distances = {view_depth(middle, view) / 0.92f, 1000.0f, 2000.0f};
            const std::vector<Input> maps{
                {"shadowCascade0", map}, {"shadowCascade1", map}, {"shadowCascade2", map}};
            const auto general = run(resources->shaders.directional_light, maps, sun_properties(sun, view));
            const auto fixed =
                run(resources->shaders.directional_light_for(shadows, soft), maps, sun_properties(sun, view));
            ASSERT_EQ(general.size(), fixed.size());
            for (std::size_t i = 0; i < general.size(); ++i)
                EXPECT_TRUE(close_to(fixed[i], general[i]))
                    << "shadows " << shadows << ", soft " << soft << ", pixel " << i;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
