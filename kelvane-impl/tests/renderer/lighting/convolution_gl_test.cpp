// Environment convolution: the level table of a specular cube and the face
// table; on a real GL context (a private Xvfb with Mesa) the irradiance of a
// uniform sky and the sharp level of a sky of six colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;

TEST(ConvolutionTables, SpecularLevelsEdgesAndRoughness) {
    EXPECT_EQ(specular_mip_count(512), 10u);
    EXPECT_EQ(specular_mip_count(32), 6u);
    EXPECT_EQ(specular_mip_count(1), 1u);
    EXPECT_EQ(specular_mip_count(0), 0u);
    EXPECT_EQ(specular_mip_count(600), 10u);
}

TEST(ConvolutionTables, PrefilterSamplesByRoughness) {
    const struct {
        float roughness;
        std::size_t count;
    } cases[] = {{0.0f, 1}, {1.0f / 9.0f, 16}, {2.0f / 9.0f, 32}, {3.0f / 9.0f, 64}, {1.0f, 64}};
    std::vector<float> mean_cosines;
    for (const auto& c : cases) {
        const std::vector<glm::vec4> half_vectors = prefilter_half_vectors(c.roughness);
        ASSERT_EQ(half_vectors.size(), c.count) << c.roughness;
        EXPECT_EQ(half_vectors[0], glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)) << "the first point is the normal";
        float sum = 0.0f;
        for (const glm::vec4& h : half_vectors) {
            EXPECT_NEAR(glm::length(glm::vec3(h)), 1.0f, 1e-5f) << c.roughness;
            EXPECT_GT(h.z, 0.0f) << c.roughness;
            EXPECT_EQ(h.w, 0.0f);
            sum += h.z;
        }
        mean_cosines.push_back(sum / static_cast<float>(half_vectors.size()));
    }
    for (std::size_t i = 1; i < mean_cosines.size(); ++i)
        EXPECT_LT(mean_cosines[i], mean_cosines[i - 1]) << "a rougher lobe spreads wider";
    // Nine in ten of the narrowest lobe's lights (twice the half vector's
    // angle) fall within 4 degrees of the mirror direction.
    std::size_t within = 0;
    for (const glm::vec4& h : prefilter_half_vectors(1.0f / 9.0f))
        within += 2.0f * std::acos(std::min(h.z, 1.0f)) < glm::radians(4.0f) ? 1 : 0;
    EXPECT_GE(within, 14u);
}

TEST(ConvolutionTables, FacesInCubeOrderWithTheirCameras) {
    const kg::CubeMapFace order[] = {kg::CubeMapFace::PositiveX, kg::CubeMapFace::NegativeX,
                                     kg::CubeMapFace::PositiveY, kg::CubeMapFace::NegativeY,
                                     kg::CubeMapFace::PositiveZ, kg::CubeMapFace::NegativeZ};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cube_face_views[i].face, order[i]);
        // The face's look direction lands in the middle of its picture.
        const glm::vec4 clip =
            cube_face_view_projection(cube_face_views[i]) * glm::vec4(cube_face_views[i].look * 5.0f, 1.0f);
        EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-6f);
        EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-6f);
        // Its up vector points up the picture.
        const glm::vec4 above = cube_face_view_projection(cube_face_views[i]) *
                                glm::vec4(cube_face_views[i].look * 5.0f + cube_face_views[i].up, 1.0f);
        EXPECT_GT(above.y / above.w, 0.1f) << i;
    }
}

// One face of a cube's level as RGB bytes.
std::vector<std::uint8_t> read_convolved_face(const kg::GpuTexture& cube, std::size_t level, std::size_t edge,
                                              std::size_t face) {
    std::vector<std::uint8_t> texels(edge * edge * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(harness::gl_texture_id(cube), GLint(level), 0, 0, GLint(face), GLsizei(edge),
                         GLsizei(edge), 1, GL_RGB, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
    return texels;
}

class ConvolutionGl : public ShaderHarnessGlTest {};

TEST_F(ConvolutionGl, SpecularCubesMadeWithTheirLevels) {
    if (!server) GTEST_SKIP();
    auto big = EnvironmentMapSpecularConvolution::create(*server, 512);
    ASSERT_TRUE(big.has_value()) << big.error();
    EXPECT_EQ(big->mip_count(), 10u);
    EXPECT_EQ(big->cube_map()->kind(), kg::GpuTextureKind(kg::texture_kind::Cube{512}));
    EXPECT_EQ(big->cube_map()->pixel_kind(), kg::PixelKind::RGB8);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(big->roughness_of_level(k), float(k) / 9.0f);
        EXPECT_EQ(std::size_t(512) >> k, std::size_t(1) << (9 - k));
    }
    auto one = EnvironmentMapSpecularConvolution::create(*server, 1);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->mip_count(), 1u);
    EXPECT_EQ(one->roughness_of_level(0), 0.0f) << "one level is drawn sharp";
    auto irradiance = EnvironmentMapIrradianceConvolution::create(*server);
    ASSERT_TRUE(irradiance.has_value());
    EXPECT_EQ(irradiance->cube_map()->kind(), kg::GpuTextureKind(kg::texture_kind::Cube{32}));
}

TEST_F(ConvolutionGl, AUniformSkyConvolvesToItsRadianceTimesTheStepsSum) {
    if (!server) GTEST_SKIP();
    // π times the mean of cos θ sin θ over the shader's θ steps.
    double sum = 0.0;
    int steps = 0;
    for (float theta = 0.0f; theta < 0.5f * 3.14159f; theta += 0.1f, ++steps)
        sum += std::cos(theta) * std::sin(theta);
    const double factor = 3.14159 * sum / steps;
    ASSERT_EQ(steps, 16);
    ASSERT_NEAR(factor, 0.9805, 5e-4);

    const glm::vec4 c(0.6f, 0.4f, 0.8f, 1.0f);
    const auto sky = cube_texture({c, c, c, c, c, c}, 16, 1, kg::PixelKind::RGBA8);
    auto irradiance = EnvironmentMapIrradianceConvolution::create(*server);
    ASSERT_TRUE(irradiance.has_value());
    const auto stats = irradiance->render(*server, sky, *resources, *uniforms);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 6u);
    const glm::vec3 stored = glm::round(glm::vec3(c) * 255.0f) / 255.0f;
    for (std::size_t face = 0; face < 6; ++face) {
        const auto texels = read_convolved_face(irradiance->cube_map(), 0, 32, face);
        for (std::size_t i = 0; i < 32 * 32; ++i) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(texels[i * 3 + std::size_t(k)] / 255.0, factor * stored[k], 1.0 / 255.0 + 1e-6)
                    << "face " << face << " texel " << i;
            }
        }
    }
}

TEST_F(ConvolutionGl, TheSharpLevelReproducesTheSky) {
    if (!server) GTEST_SKIP();
    const std::array<glm::vec4, 6> faces = {glm::vec4(0.9f, 0.1f, 0.1f, 1.0f), {0.1f, 0.8f, 0.2f, 1.0f},
                                            {0.2f, 0.3f, 0.9f, 1.0f},          {0.6f, 0.6f, 0.1f, 1.0f},
                                            {0.1f, 0.7f, 0.7f, 1.0f},          {0.7f, 0.2f, 0.7f, 1.0f}};
    const auto sky = cube_texture(faces, 16, 1, kg::PixelKind::RGBA8);
    auto specular = EnvironmentMapSpecularConvolution::create(*server, 16);
    ASSERT_TRUE(specular.has_value());
    ASSERT_EQ(specular->mip_count(), 5u);
    const auto stats = specular->render(*server, sky, *resources, *uniforms);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 30u) << "six faces of five levels";
    for (std::size_t face = 0; face < 6; ++face) {
        const auto texels = read_convolved_face(specular->cube_map(), 0, 16, face);
        const glm::vec3 want = glm::round(glm::vec3(faces[face]) * 255.0f);
        for (std::size_t i = 0; i < 16 * 16; ++i) {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(float(texels[i * 3 + std::size_t(k)]), want[k], 1.0f)
                    << "face " << face << " texel " << i;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
