// The ambient light and sky box shaders on a real GL context (a private Xvfb
// with Mesa): the ambient pass over a 16 × 16 geometry buffer of the ground,
// every pixel held against the C++ telling of its steps, in the cases its
// formulas turn on (no sky, self-mirroring surfaces, box-projected probes, a
// surface turned from the sun, mirror captures of one colour), each drawn
// both by the definition's own program and by the program made for its case
// of the three switches (between them the cases reach all eight); and the
// sky box's sRGB turned linear.

#include <gtest/gtest.h>

#include <string>

#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
namespace m = testing::maths;

constexpr std::size_t ambient_side = 16;
constexpr glm::vec2 split_sum{0.7f, 0.1f};  // the one texel of the test's split-sum table

struct ProbeUnderTest {
    glm::vec3 box_min{-3.0f, -1.0f, -3.0f};
    glm::vec3 box_max{3.0f, 4.0f, 3.0f};
    glm::vec3 centre{0.5f, 1.0f, -0.5f};
    float parallax = 0.0f;
    std::array<glm::vec4, 6> faces;  // the prefiltered colour of each face
};

struct AmbientUnderTest {
    glm::vec4 colour{0.3f, 0.35f, 0.5f, 1.0f};
    bool skybox = false;
    float brightness = 0.8f;
    float probe_blend = 0.25f;
    glm::vec3 irradiance0{0.4f, 0.5f, 0.6f};
    glm::vec3 irradiance1{0.8f, 0.2f, 0.1f};
    ProbeUnderTest probe0;
    ProbeUnderTest probe1;
    bool sun_shadows = false;
    glm::vec3 sun_direction{0.0f, 1.0f, 0.0f};
    float cascade_depth = 1.0f;  // what every texel of every cascade holds
    float reflection_shade = 0.3f;
    // Both mirror captures one sRGB colour on every face and level, alpha 1
    // (seen infinitely far, so trusted everywhere).
    bool mirrored = false;
    glm::vec3 mirror_colour{0.0f};
};

// The face a direction falls on, and whether it falls clearly inside it
// (away from the edges, where filtering blends faces).
std::pair<std::size_t, bool> face_of(glm::vec3 d) {
    const glm::vec3 a = glm::abs(d);
    std::size_t axis = a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
    const float major = a[int(axis)];
    const float second = std::max({axis == 0 ? 0.0f : a.x, axis == 1 ? 0.0f : a.y, axis == 2 ? 0.0f : a.z});
    return {axis * 2 + (d[int(axis)] < 0.0f ? 1 : 0), second < 0.85f * major};
}

glm::vec3 box_projected(glm::vec3 R, glm::vec3 P, const ProbeUnderTest& probe) {
    if (probe.parallax < 0.5f) return R;
    const glm::vec3 t1 = (probe.box_max - P) / R;
    const glm::vec3 t2 = (probe.box_min - P) / R;
    const glm::vec3 far = glm::max(t1, t2);
    const float t = std::min({far.x, far.y, far.z});
    return P + R * t - probe.centre;
}

struct AmbientOutcome {
    glm::vec4 colour;
    float shade;
    bool clear;  // every cube read fell inside one face
};

AmbientOutcome ambient_expected(const GBufferPixels& stored, std::size_t x, std::size_t y,
                                const AmbientUnderTest& a, const TestView& v, float ao) {
    const GBufferPixel& p = stored.at(x, y);
    const glm::vec3 P = m::unproject({stored.uv(x, y), p.depth}, v.inverse_view_projection);
    const glm::vec3 albedo = m::srgb_to_linear(glm::vec3(p.diffuse));
    const glm::vec3 N = p.normal;
    const float metallic = p.material.x, roughness = p.material.y, own_occlusion = p.material.z;
    const float ibl = p.material.w >= 0.5f ? 1.0f : 0.0f;
    const float own_mirror = (1.0f - ibl) * std::clamp(p.material.w / 0.49f, 0.0f, 1.0f);
    const glm::vec3 V = glm::normalize(v.eye - P);
    const glm::vec3 R = -glm::reflect(V, N);
    const float c = std::max(glm::dot(N, V), 0.0f);
    bool clear = true;
    glm::vec3 E(0.0f);
    if (ibl > 0.0f) {
        if (a.mirrored) {
            // Three lobes of one colour weigh 0.55 + 0.3 + 0.15 of it.
            E = m::srgb_to_linear(glm::round(a.mirror_colour * 255.0f) / 255.0f);
        } else if (a.skybox) {
            const auto [f0, c0] = face_of(box_projected(R, P, a.probe0));
            const auto [f1, c1] = face_of(box_projected(R, P, a.probe1));
            clear = c0 && c1;
            E = glm::mix(glm::vec3(a.probe0.faces[f0]), glm::vec3(a.probe1.faces[f1]), a.probe_blend);
        } else {
            E = glm::vec3(a.colour);
        }
    }
    const glm::vec3 F0 = glm::mix(glm::vec3(0.04f), albedo, metallic);
    const glm::vec3 F = m::fresnel_schlick_roughness(c, F0, roughness);
    const glm::vec3 kD = (glm::vec3(1.0f) - F) * (1.0f - metallic);
    glm::vec3 S = E * (F * split_sum.x + split_sum.y) * ibl;
    const auto reach = [&](glm::vec3 q, glm::vec3 n) {
        if (!a.sun_shadows) return 1.0f;
        const float facing = m::smoothstep(-0.05f, 0.2f, glm::dot(n, a.sun_direction));
        // Every map holds one depth; the points project to depth 0.5.
        const float shadow = 0.5f > a.cascade_depth ? 0.0f : 1.0f;
        (void)q;
        return shadow * facing;
    };
    const float shade = glm::mix(a.reflection_shade, 1.0f, reach(P, N));
    S *= shade;
    const float O = ao * own_occlusion;
    glm::vec4 B = p.ambient;
    float own_shade = shade;
    if (own_mirror > 0.0f) {
        const glm::vec3 side_axis =
            glm::normalize(glm::cross(N, std::abs(N.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
        const glm::vec3 along = glm::cross(N, side_axis);
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i) {
            const float t = 6.2831853f * float(i) / 8.0f;
            sum += reach(P + N * 0.05f + (std::cos(t) * side_axis + std::sin(t) * along) * 0.12f, N);
        }
        own_shade = glm::mix(a.reflection_shade, 1.0f, sum / 8.0f);
    }
    B = glm::vec4(glm::vec3(B) * (1.0f - own_mirror * (1.0f - own_shade)), B.a);
    const glm::vec3 I = glm::mix(a.irradiance0, a.irradiance1, a.probe_blend);
    const glm::vec3 D = a.brightness * (a.skybox ? I : glm::vec3(a.colour)) * albedo;
    return {glm::vec4((glm::vec3(B) + kD * D + S) * O, B.a), shade, clear};
}

// Every point near the ground onto depth 0.5 of the cascades.
glm::mat4 onto_half_depth() {
    return glm::scale(glm::mat4(1.0f), glm::vec3(0.01f));
}

class AmbientShadersGl : public ShaderHarnessGlTest {
protected:
    std::vector<glm::vec4> run(const cache::RenderPassContainer& program, const GBuffer& gbuffer,
                               const AmbientUnderTest& a, kg::GpuTexture ao) {
        const auto face_colours = [](const ProbeUnderTest& p) { return p.faces; };
        const auto uniform = [](glm::vec3 c) {
            const glm::vec4 v(c, 1.0f);
            return std::array<glm::vec4, 6>{v, v, v, v, v, v};
        };
        const auto cascade = red_texture(4, std::vector<float>(16, a.cascade_depth));
        const kg::GpuTexture mirror =
            a.mirrored ? cube_texture(uniform(a.mirror_colour), 16, 5, kg::PixelKind::RGBA8)
                       : resources->environment_dummy;
        std::vector<Input> inputs = {
            {"diffuseTexture", gbuffer.diffuse_texture()},
            {"aoSampler", std::move(ao)},
            {"bakedLightingTexture", gbuffer.ambient_texture()},
            {"depthTexture", gbuffer.depth_texture()},
            {"normalTexture", gbuffer.normal_texture()},
            {"materialTexture", gbuffer.material_texture()},
            {"prefilteredSpecularMap0", cube_texture(face_colours(a.probe0), 16, 5),
             resources->nearest_clamp_sampler},
            {"irradianceMap0", cube_texture(uniform(a.irradiance0), 4), resources->linear_clamp_sampler},
            {"brdfLUT", float_texture(1, {split_sum.x, split_sum.y, 0.0f, 1.0f})},
            {"prefilteredSpecularMap1", cube_texture(face_colours(a.probe1), 16, 5),
             resources->nearest_clamp_sampler},
            {"irradianceMap1", cube_texture(uniform(a.irradiance1), 4), resources->linear_clamp_sampler},
            {"mirrorMap0", mirror, resources->linear_mip_clamp_sampler},
            {"mirrorMap1", mirror, resources->linear_mip_clamp_sampler},
            {"shadowCascade0", cascade},
            {"shadowCascade1", cascade},
            {"shadowCascade2", cascade},
        };
        const std::vector<glm::mat4> matrices(3, onto_half_depth());
        std::vector<Property> properties = {
            {"ambientColor", a.colour},
            {"cameraPosition", view.eye},
            {"invViewProj", view.inverse_view_projection},
            {"skyboxLighting", a.skybox},
            {"environmentLightingBrightness", a.brightness},
            {"probeBlend", a.probe_blend},
            {"mirrored", a.mirrored},
            {"mirrorBlend", 0.5f},
            {"mirrorCentre0", glm::vec3(0.0f)},
            {"mirrorCentre1", glm::vec3(0.0f)},
            {"captureDistanceScale", 1.0f},
            {"probeBoxMin0", a.probe0.box_min},
            {"probeBoxMax0", a.probe0.box_max},
            {"probeBoxCenter0", a.probe0.centre},
            {"probeParallaxEnabled0", a.probe0.parallax},
            {"probeBoxMin1", a.probe1.box_min},
            {"probeBoxMax1", a.probe1.box_max},
            {"probeBoxCenter1", a.probe1.centre},
            {"probeParallaxEnabled1", a.probe1.parallax},
            {"sunShadows", a.sun_shadows},
            {"viewMatrix", view.view},
            {"lightViewProjMatrices", matrices},
            {"cascadeDistances", std::vector<float>{1000.0f, 2000.0f, 3000.0f}},
            {"shadowBias", 0.0f},
            {"sunDirection", a.sun_direction},
            {"reflectionShade", a.reflection_shade},
        };
        // Drawn over nothing: the blend by the baked alpha then leaves the pass's
        // own colour times that alpha.
        const auto target = float_target(ambient_side);
        auto drawn =
            draw(program, "Primary", target, std::int32_t(ambient_side), inputs, std::move(properties));
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return read_floats(target);
    }

    TestView view;
};

// The blend (SrcAlpha, OneMinusSrcAlpha for both) over a cleared target.
glm::vec4 blended_over_nothing(glm::vec4 c) {
    return {glm::vec3(c) * c.a, c.a * c.a};
}

TEST_F(AmbientShadersGl, TheAmbientPassByItsCases) {
    if (!server) GTEST_SKIP();
    std::vector<float> ao_texels;
    for (std::size_t i = 0; i < ambient_side * ambient_side; ++i) {
        const float v = 0.5f + 0.5f * float(i % 7) / 6.0f;
        ao_texels.insert(ao_texels.end(), {v, 0.0f, 0.0f, 1.0f});
    }
    const auto ao = float_texture(ambient_side, ao_texels);

    AmbientUnderTest no_sky;
    AmbientUnderTest mirrors = no_sky;
    mirrors.sun_shadows = true;
    mirrors.cascade_depth = 0.0f;  // the sun reaches nowhere
    AmbientUnderTest boxed;
    boxed.skybox = true;
    boxed.probe0.parallax = 1.0f;
    boxed.probe0.faces = {glm::vec4(1, 0, 0, 1), {0, 1, 0, 1}, {0, 0, 1, 1},
                          {1, 1, 0, 1},          {0, 1, 1, 1}, {1, 0, 1, 1}};
    boxed.probe1.faces = {glm::vec4(0.2f, 0.2f, 0.2f, 1), {0.4f, 0.4f, 0.4f, 1}, {0.6f, 0.6f, 0.6f, 1},
                          {0.8f, 0.8f, 0.8f, 1},          {0.1f, 0.5f, 0.9f, 1}, {0.9f, 0.5f, 0.1f, 1}};
    AmbientUnderTest turned_away = no_sky;
    turned_away.sun_shadows = true;
    turned_away.sun_direction = {0.0f, -1.0f, 0.0f};
    AmbientUnderTest mirrored = boxed;  // the probes are there, the mirror wins
    mirrored.mirrored = true;
    mirrored.mirror_colour = {0.8f, 0.4f, 0.1f};
    AmbientUnderTest mirror_alone = mirrored;
    mirror_alone.skybox = false;
    AmbientUnderTest mirror_in_shade = mirrored;
    mirror_in_shade.sun_shadows = true;
    mirror_in_shade.cascade_depth = 0.0f;
    AmbientUnderTest mirror_alone_in_shade = mirror_in_shade;
    mirror_alone_in_shade.skybox = false;
    AmbientUnderTest boxed_in_shade = boxed;
    boxed_in_shade.sun_shadows = true;
    boxed_in_shade.cascade_depth = 0.0f;

    struct Case {
        std::string name;
        AmbientUnderTest ambient;
        // The material alpha of the odd and of the even pixels.
        float odd_marker, even_marker;
    };
    const std::vector<Case> cases = {
        {"no sky: the ambient colour", no_sky, 1.0f, 1.0f},
        {"self-mirroring surfaces under no sun", mirrors, 0.49f, 0.245f},
        {"probes read through probe 0's box", boxed, 1.0f, 1.0f},
        {"surfaces turned from the sun", turned_away, 1.0f, 1.0f},
        {"the mirrored world of one colour", mirrored, 1.0f, 1.0f},
        {"the mirrored world with no sky", mirror_alone, 1.0f, 1.0f},
        {"the mirrored world where the sun reaches nowhere", mirror_in_shade, 1.0f, 1.0f},
        {"self-mirroring surfaces under the mirror, no sky, no sun", mirror_alone_in_shade, 0.49f, 0.245f},
        {"probes where the sun reaches nowhere", boxed_in_shade, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        GBufferPixels pixels = random_ground(view, ambient_side, 11);
        for (std::size_t i = 0; i < pixels.pixels.size(); ++i)
            pixels.pixels[i].material.w = (i % 2) ? c.odd_marker : c.even_marker;
        const auto gbuffer = write_gbuffer(pixels);
        const GBufferPixels stored = read_gbuffer(*gbuffer);
        // The definition's program reads its switches from the properties; the
        // renderer draws with the one made for the case, where they are fixed.
        const auto& shaders = resources->shaders;
        const auto general = run(shaders.ambient_light, *gbuffer, c.ambient, ao);
        const auto fixed =
            run(shaders.ambient_light_for(c.ambient.mirrored, c.ambient.skybox, c.ambient.sun_shadows, true),
                *gbuffer, c.ambient, ao);
        // Without a scene probe the lighting binds the view's own environment
        // in both slots, unprojected: the program of that case reads each map
        // once and must give the same light.
        AmbientUnderTest own = c.ambient;
        own.probe0.parallax = 0.0f;
        own.probe1 = own.probe0;
        own.irradiance1 = own.irradiance0;
        const auto own_lit = run(shaders.ambient_light_for(own.mirrored, own.skybox, own.sun_shadows, false),
                                 *gbuffer, own, ao);
        std::size_t compared = 0;
        for (std::size_t y = 0; y < ambient_side; ++y) {
            for (std::size_t x = 0; x < ambient_side; ++x) {
                const std::size_t i = y * ambient_side + x;
                const AmbientOutcome want = ambient_expected(stored, x, y, c.ambient, view, ao_texels[i * 4]);
                if (!want.clear) continue;
                ++compared;
                EXPECT_TRUE(close_to(general[i], blended_over_nothing(want.colour)))
                    << c.name << " at " << x << ", " << y;
                EXPECT_TRUE(close_to(fixed[i], blended_over_nothing(want.colour)))
                    << c.name << " at " << x << ", " << y << ", the program of its case";
                const AmbientOutcome own_want = ambient_expected(stored, x, y, own, view, ao_texels[i * 4]);
                EXPECT_TRUE(close_to(own_lit[i], blended_over_nothing(own_want.colour)))
                    << c.name << " at " << x << ", " << y << ", lit by the view's own environment";
                const GBufferPixel& p = stored.at(x, y);
                if (c.ambient.sun_shadows && glm::dot(p.normal, c.ambient.sun_direction) <= -0.05f) {
                    EXPECT_FLOAT_EQ(want.shade, c.ambient.reflection_shade) << "turned away keeps the shade";
                }
                if (p.material.w < 0.5f && c.ambient.sun_shadows) {
                    // No reflection of its own; the baked light by 1 − share × (1 − ownShade).
                    const float share = std::clamp(p.material.w / 0.49f, 0.0f, 1.0f);
                    EXPECT_NEAR(share, (i % 2) ? 1.0f : 0.5f, 0.01f);
                    const glm::vec3 baked =
                        glm::vec3(p.ambient) * (1.0f - share * (1.0f - c.ambient.reflection_shade));
                    const glm::vec3 albedo = m::srgb_to_linear(glm::vec3(p.diffuse));
                    const glm::vec3 F0 = glm::mix(glm::vec3(0.04f), albedo, p.material.x);
                    const glm::vec3 V = glm::normalize(
                        view.eye - m::unproject({stored.uv(x, y), p.depth}, view.inverse_view_projection));
                    const glm::vec3 F =
                        m::fresnel_schlick_roughness(std::max(glm::dot(p.normal, V), 0.0f), F0, p.material.y);
                    const glm::vec3 diffuse = (glm::vec3(1.0f) - F) * (1.0f - p.material.x) *
                                              c.ambient.brightness * glm::vec3(c.ambient.colour) * albedo;
                    const glm::vec3 alone = (baked + diffuse) * ao_texels[i * 4] * p.material.z;
                    EXPECT_TRUE(close_to(want.colour, glm::vec4(alone, p.ambient.a))) << c.name;
                }
            }
        }
        EXPECT_GT(compared, ambient_side * ambient_side / 2) << c.name;
    }
}

TEST_F(AmbientShadersGl, TheSkyBoxTurnsItsSrgbFacesLinear) {
    if (!server) GTEST_SKIP();
    const std::array<glm::vec4, 6> faces = {glm::vec4(0.9f, 0.1f, 0.1f, 1.0f), {0.02f, 0.6f, 0.2f, 1.0f},
                                            {0.3f, 0.3f, 0.95f, 1.0f},         {0.5f, 0.5f, 0.0f, 0.5f},
                                            {0.0f, 0.7f, 0.7f, 1.0f},          {0.8f, 0.03f, 0.8f, 1.0f}};
    const auto sky = cube_texture(faces, 4, 1, kg::PixelKind::RGBA8);
    for (std::size_t f = 0; f < 6; ++f) {
        const auto target = float_target(ambient_side);
        ASSERT_TRUE(draw(resources->shaders.sky_box, "Primary", target, std::int32_t(ambient_side),
                         {{"cubemapTexture", sky, resources->nearest_clamp_sampler}},
                         {{"worldViewProjection", cube_face_view_projection(cube_face_views[f])}},
                         &resources->cube));
        const auto out = read_floats(target);
        const glm::vec4 stored = glm::round(faces[f] * 255.0f) / 255.0f;
        const glm::vec4 want(m::srgb_to_linear(glm::vec3(stored)), stored.a);
        for (const std::size_t at : {7 * ambient_side + 7, 8 * ambient_side + 8, 4 * ambient_side + 11})
            EXPECT_TRUE(close_to(out[at], want)) << "face " << f << " pixel " << at;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
