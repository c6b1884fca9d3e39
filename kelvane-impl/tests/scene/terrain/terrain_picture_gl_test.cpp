// The registry's terrain drawn into a geometry buffer on a real GL context:
// seen from straight above, its one layer shows the texels of a checker
// texture laid once over each chunk.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"
#include "kelvane-impl/tests/support/bundle_gl.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

namespace kg = kelvane_graphics;
using renderer::bundle::RenderDataBundleStorage;

class TerrainPictureGl : public kelvane_impl::testing::BundleGlTest {};

// Four texels of four colours, sampled without filtering.
constexpr std::array<std::array<std::uint8_t, 4>, 4> checker_texels{{
    {200, 40, 40, 255},
    {40, 180, 60, 255},
    {50, 70, 220, 255},
    {230, 220, 90, 255},
}};

Layer checker_layer() {
    std::vector<std::uint8_t> bytes;
    for (const auto& texel : checker_texels) bytes.insert(bytes.end(), texel.begin(), texel.end());
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard_terrain().resource));
    material->set_property("texCoordScale", glm::vec2(1.0f));
    material->bind("diffuseTexture",
                   renderer::cache::testing::texture_resource(renderer::cache::testing::texture_2x2(bytes)));
    Layer layer;
    layer.material = kelvane_material::MaterialResource::new_embedded(std::move(material));
    return layer;
}

TEST_F(TerrainPictureGl, TheVariantShowsItsCheckerLayer) {
    if (!server) GTEST_SKIP();
    constexpr glm::ivec2 size(128, 128);
    graph::Graph graph;
    node::Node node = Terrain::constructor().variants[0].constructor();
    node.cast_mut<Terrain>()->set_layers({checker_layer()});
    graph.add_node(std::move(node));
    graph.update({float(size.x), float(size.y)}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});

    // The four chunks cover 0..32 m on x and z; the camera looks straight
    // down on them and sees exactly that square.
    renderer::ObserverInfo observer;
    observer.observer_position = glm::vec3(16.0f, 50.0f, 16.0f);
    observer.view_matrix =
        glm::lookAt(observer.observer_position, glm::vec3(16.0f, 0.0f, 16.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    observer.projection_matrix = glm::ortho(-16.0f, 16.0f, -16.0f, 16.0f, 1.0f, 100.0f);
    observer.view_projection_matrix = observer.projection_matrix * observer.view_matrix;
    observer.z_near = 1.0f;
    observer.z_far = 100.0f;
    renderer::DynamicSurfaceCache surfaces;
    const RenderDataBundleStorage storage = RenderDataBundleStorage::from_graph(
        graph, graph::physics::BitMask::all(), observer, kelvane_core::sstorage::ImmutableString("GBuffer"),
        false, 0.0f, surfaces);
    ASSERT_FALSE(storage.bundles.empty());

    const auto gbuffer =
        frame_buffer(size, {kg::PixelKind::RGBA8, kg::PixelKind::RGB10A2, kg::PixelKind::RGB10A2,
                            kg::PixelKind::RGBA8, kg::PixelKind::R8UI});
    ASSERT_TRUE(gbuffer);
    const auto stats = draw(storage, "GBuffer", gbuffer, size);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_GT(stats->draw_calls, 0u);

    const std::vector<std::uint8_t> diffuse = *gbuffer->read_pixels(kg::ReadTarget::color(0));
    ASSERT_EQ(diffuse.size(), std::size_t(4 * size.x * size.y));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("terrain_checker_layer", diffuse, size.x, size.y));

    // Each chunk is 64 pixels wide and each texel 32: the middle of every
    // texel's square shows that texel, and each chunk shows all four.
    for (int chunk = 0; chunk < 4; ++chunk) {
        std::set<std::size_t> seen;
        for (int texel = 0; texel < 4; ++texel) {
            const int x = 64 * (chunk % 2) + 32 * (texel % 2) + 16;
            const int y = 64 * (chunk / 2) + 32 * (texel / 2) + 16;
            const std::uint8_t* pixel = &diffuse[4 * std::size_t(y * size.x + x)];
            std::size_t match = checker_texels.size();
            for (std::size_t i = 0; i < checker_texels.size(); ++i) {
                bool close = true;
                for (int c = 0; c < 4; ++c) close = close && std::abs(pixel[c] - checker_texels[i][c]) <= 2;
                if (close) match = i;
            }
            ASSERT_LT(match, checker_texels.size())
                << "pixel (" << x << ", " << y << ") is " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
                << int(pixel[2]) << ", " << int(pixel[3]);
            seen.insert(match);
        }
        EXPECT_EQ(seen.size(), 4u) << "chunk " << chunk;
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
