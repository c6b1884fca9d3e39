// The shared GLSL library: every function is called by a program that links
// on a core and on an ES context, and the functions with closed forms give
// what the same formulas give in C++.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"

namespace kelvane_graphics_gl {
namespace {

using namespace testing;
namespace pk = gp::property_kind;

// Calls every function of the library once; the result only keeps the
// calls alive.
constexpr const char* every_function =
    "out vec4 result;\n"
    "void main() {\n"
    "  float a, b;\n"
    "  mat4 m = mat4(1.0);\n"
    "  float sum = PI;\n"
    "  sum += S_SolveQuadraticEq(1.0, -3.0, 2.0, a, b) ? a + b : 0.0;\n"
    "  sum += S_LightDistanceAttenuation(1.0, 2.0);\n"
    "  sum += S_Project(vec3(1.0), m).x + S_UnProject(vec3(0.5), m).y;\n"
    "  sum += S_MotionVector(vec4(1.0), vec4(0.5, 0.5, 0.0, 1.0), vec4(1.0), 0.0, 1.0).x;\n"
    "  sum += S_DistributionGGX(vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), 0.5);\n"
    "  sum += S_GeometrySchlickGGX(0.5, 0.5) + S_GeometrySmith(vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), "
    "vec3(0.0, 0.0, 1.0), 0.5);\n"
    "  sum += S_FresnelSchlick(0.5, vec3(0.04)).x + S_FresnelSchlickRoughness(0.5, vec3(0.04), 0.5).x;\n"
    "  TPBRContext ctx = TPBRContext(vec3(1.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, "
    "1.0), "
    "0.5, 0.5, vec3(1.0));\n"
    "  sum += S_PBR_CalculateLight(ctx).x + S_PBR_CalculateLightScaled(ctx, 0.5).y;\n"
    "  sum += S_InScatter(vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), 2.0);\n"
    "  sum += S_RayleighScatter(vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), 2.0).z;\n"
    "  sum += S_RaySphereIntersection(vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(3.0, 0.0, 0.0), 1.0, a, b) ? a : "
    "b;\n"
    "  sum += S_PointShadow(true, true, 1.0, 0.01, vec3(1.0, 0.0, 0.0), cubeMap);\n"
    "  sum += S_SpotShadowFactor(true, true, 0.01, vec3(0.0), m, 1.0 / 64.0, flatMap);\n"
    "  sum += S_SunShadowFactor(true, 0.01, vec3(0.0), m, 1.0 / 64.0, 2.0, gl_FragCoord.xy, flatMap);\n"
    "  sum += Internal_FetchHeight(flatMap, vec2(0.5), 0.1);\n"
    "  sum += S_ComputeParallaxTextureCoordinates(flatMap, vec3(0.0, 0.5, 0.8), vec2(0.5), 0.1, 0.05).x;\n"
    "  sum += S_LinearToSRGB(vec4(0.5)).x + S_SRGBToLinear(vec4(0.5)).y + S_Luminance(vec3(0.5));\n"
    "  sum += float(S_LinearIndexToPosition(5, 4).y);\n"
    "  sum += S_FetchMatrix(flatMap, 0)[1][1];\n"
    "  TBlendShapeOffsets offsets = S_FetchBlendShapeOffsets(volumeMap, 1, 0);\n"
    "  sum += offsets.position.x + offsets.normal.y + offsets.tangent.z;\n"
    "  sum += S_RotateVec2(vec2(1.0, 0.0), 0.5).y;\n"
    "  sum += S_ConvertRgbToXyz(vec3(0.5)).x + S_ConvertXyzToRgb(vec3(0.5)).y + "
    "S_ConvertXyzToYxy(vec3(0.5)).z;\n"
    "  sum += S_ConvertYxyToXyz(vec3(0.5)).x + S_ConvertRgbToYxy(vec3(0.5)).y + S_ConvertYxyToRgb(vec3(0.5, "
    "0.3, "
    "0.3)).z;\n"
    "  result = vec4(sum);\n"
    "}\n";

std::vector<gp::ShaderResourceDefinition> library_samplers() {
    return {
        gp::ShaderResourceDefinition{
            gp::ImmutableString("flatMap"),
            gp::resource_kind::Texture{gp::SamplerKind::Sampler2D, gp::SamplerFallback::White}, 0},
        gp::ShaderResourceDefinition{
            gp::ImmutableString("cubeMap"),
            gp::resource_kind::Texture{gp::SamplerKind::SamplerCube, gp::SamplerFallback::White}, 1},
        gp::ShaderResourceDefinition{
            gp::ImmutableString("volumeMap"),
            gp::resource_kind::Texture{gp::SamplerKind::Sampler3D, gp::SamplerFallback::Volume}, 2},
    };
}

void every_function_links(GlGraphicsServer& server) {
    auto program = server.create_program("Library", passing_vertex, 0, every_function, 0, library_samplers());
    ASSERT_TRUE(program.has_value()) << program.error();
}

TEST_F(GlTest, EveryLibraryFunctionLinksOnCore) {
    every_function_links(*server);
}

class GlEsLibraryTest : public GlTest {
protected:
    ContextRequest context_request() const override { return ContextRequest::EsOnly; }
};

TEST_F(GlEsLibraryTest, EveryLibraryFunctionLinksOnEs) {
    ASSERT_TRUE(server->is_gles());
    every_function_links(*server);
}

// One result per pixel of an 8 × 1 float target.
constexpr const char* closed_forms =
    "out vec4 result;\n"
    "void main() {\n"
    "  mat4 m = mat4(0.5, 0.1, 0.0, 0.0,  0.0, 0.8, 0.2, 0.0,  0.1, 0.0, 0.9, 0.3,  0.2, 0.3, 0.1, 1.5);\n"
    "  int i = int(gl_FragCoord.x);\n"
    "  float a, b, c, d;\n"
    "  if (i == 0) result = S_SRGBToLinear(vec4(0.5, 0.02, 0.9, 0.25));\n"
    "  else if (i == 1) result = S_LinearToSRGB(vec4(0.5, 0.002, 0.9, 0.25));\n"
    "  else if (i == 2) result = vec4(S_Luminance(vec3(0.3, 0.6, 0.9)), S_LightDistanceAttenuation(2.0, "
    "5.0), "
    "S_LightDistanceAttenuation(6.0, 5.0), 0.0);\n"
    "  else if (i == 3) {\n"
    "    bool real = S_SolveQuadraticEq(2.0, -6.0, 4.0, a, b);\n"
    "    bool none = S_SolveQuadraticEq(1.0, 0.0, 1.0, c, d);\n"
    "    result = vec4(a, b, real ? 1.0 : 0.0, none ? 1.0 : c + d);\n"
    "  }\n"
    "  else if (i == 4) result = vec4(S_FresnelSchlick(0.3, vec3(0.04, 0.5, 0.9)), 0.0);\n"
    "  else if (i == 5) result = vec4(S_FresnelSchlickRoughness(0.3, vec3(0.04, 0.5, 0.9), 0.7), 0.0);\n"
    "  else if (i == 6) result = vec4(S_Project(vec3(1.0, 2.0, 3.0), m), 0.0);\n"
    "  else result = vec4(S_UnProject(vec3(0.25, 0.5, 0.75), m), 0.0);\n"
    "}\n";

float srgb_to_linear(float c) {
    return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float linear_to_srgb(float c) {
    return c < 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
float fresnel(float cos_theta, float f0) {
    return f0 + (1.0f - f0) * std::pow(1.0f - cos_theta, 5.0f);
}
float fresnel_roughness(float cos_theta, float f0, float roughness) {
    return f0 + (std::max(1.0f - roughness, f0) - f0) * std::pow(1.0f - cos_theta, 5.0f);
}

TEST_F(GlTest, LibraryFunctionsMatchTheirFormulas) {
    std::vector<Attachment> colors{Attachment{
        AttachmentKind::Color, *server->create_2d_render_target("Out", PixelKind::RGBA32F, 8, 1), 0, {}}};
    auto target = *server->create_frame_buffer(std::nullopt, colors);
    auto program = server->create_program("Forms", passing_vertex, 0, closed_forms, 0, {});
    ASSERT_TRUE(program.has_value()) << program.error();
    ASSERT_TRUE(target
                    ->draw(quad(*server, 0.0f), Viewport{{0, 0}, {8, 1}}, *program, plain_draw(), {},
                           element_range::Full{})
                    .has_value());
    const auto bytes = *target->read_pixels(ReadTarget::color(0));
    ASSERT_EQ(bytes.size(), 8u * 16u);
    std::array<std::array<float, 4>, 8> got{};
    std::memcpy(got.data(), bytes.data(), bytes.size());

    const glm::mat4 m(0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.8f, 0.2f, 0.0f, 0.1f, 0.0f, 0.9f, 0.3f, 0.2f, 0.3f,
                      0.1f, 1.5f);
    const glm::vec4 projected = m * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    const glm::vec3 screen = glm::vec3(projected) / projected.w * 0.5f + 0.5f;
    const glm::vec4 unprojected = m * glm::vec4(glm::vec3(0.25f, 0.5f, 0.75f) * 2.0f - 1.0f, 1.0f);
    const glm::vec3 world = glm::vec3(unprojected) / unprojected.w;
    const std::array<std::array<float, 4>, 8> expected{{
        {srgb_to_linear(0.5f), srgb_to_linear(0.02f), srgb_to_linear(0.9f), 0.25f},
        {linear_to_srgb(0.5f), linear_to_srgb(0.002f), linear_to_srgb(0.9f), 0.25f},
        {0.3f * 0.2125f + 0.6f * 0.7154f + 0.9f * 0.0721f, 1.0f - 4.0f / 25.0f, 0.0f, 0.0f},
        {1.0f, 2.0f, 1.0f, 0.0f},
        {fresnel(0.3f, 0.04f), fresnel(0.3f, 0.5f), fresnel(0.3f, 0.9f), 0.0f},
        {fresnel_roughness(0.3f, 0.04f, 0.7f), fresnel_roughness(0.3f, 0.5f, 0.7f),
         fresnel_roughness(0.3f, 0.9f, 0.7f), 0.0f},
        {screen.x, screen.y, screen.z, 0.0f},
        {world.x, world.y, world.z, 0.0f},
    }};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[i][k], expected[i][k], 1e-5) << "output " << i << " component " << k;
        }
    }
}

}  // namespace
}  // namespace kelvane_graphics_gl
