// The sky cache's target on the recording server: made once, kept while
// only the clock or the material changes, remade for a new size, and
// always what the cache's texture resource samples.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/sky_cache.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;

std::size_t sky_targets_made(const kg::testing::RecordingServer& server) {
    std::size_t made = 0;
    for (const auto& texture : server.textures) {
        if (texture.name != "SkyCache") continue;
        EXPECT_EQ(texture.pixel_kind, kg::PixelKind::RGBA16F);
        ++made;
    }
    return made;
}

TEST(SkyCacheTarget, KeptAcrossClockAndMaterialChangesAndRemadeForANewSize) {
    const auto shared = std::make_shared<kg::testing::RecordingServer>();
    kg::testing::RecordingServer& server = *shared;
    auto resources = RendererResources::create(server);
    ASSERT_TRUE(resources.has_value()) << resources.error();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
    auto allocator = cache::UniformMemoryAllocator::for_capabilities(server.capabilities());
    const kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    const sky_cache::SkyCacheContext context{server,    textures,   geometry, shaders,
                                             allocator, *resources, manager};

    scene::SceneSkyCache sky{
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>()),
        "Sky",
        cache::testing::texture_resource(cache::testing::texture_2x2(std::vector<std::uint8_t>(16, 0))),
        8,
        256,
        4.0f,
        1.0f};
    PerViewStateBox slot;
    const auto render = [&] {
        auto drawn = sky_cache::render(context, sky, slot);
        EXPECT_TRUE(drawn.has_value()) << drawn.error();
        return dynamic_cast<sky_cache::SkyCacheTarget*>(slot.get());
    };

    const sky_cache::SkyCacheTarget* first = render();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sky_targets_made(server), 1u);
    EXPECT_EQ(first->width, 8u);
    EXPECT_EQ(first->height, 256u);
    EXPECT_EQ(first->cursor, 64u);  // a fresh target is painted whole from the phase's row
    const cache::TextureRenderData* sampled = textures.get(server, manager, sky.texture);
    ASSERT_NE(sampled, nullptr);
    EXPECT_EQ(sampled->gpu_texture, first->target_texture);

    sky.clock = 1.5f;
    EXPECT_EQ(render(), first);
    EXPECT_EQ(first->cursor, 96u);

    sky.material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>());
    EXPECT_EQ(render(), first) << "a new material alone keeps the target";
    EXPECT_EQ(first->cursor, 96u);
    EXPECT_EQ(sky_targets_made(server), 1u);

    sky.width = 0;  // one texel wide
    const sky_cache::SkyCacheTarget* remade = render();
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(sky_targets_made(server), 2u);
    EXPECT_EQ(remade->width, 1u);
    EXPECT_EQ(textures.get(server, manager, sky.texture)->gpu_texture, remade->target_texture);
}

}  // namespace
}  // namespace kelvane_impl::renderer
