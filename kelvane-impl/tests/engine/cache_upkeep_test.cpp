// The renderer's cache upkeep of a step on the recording server: at most
// five texture uploads a step (the rest wait for the next, failures are
// logged and not counted), and a reloaded shader rebuilt in the same step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/engine/cache_upkeep.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using renderer::cache::testing::RecordingServer;

class CacheUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = renderer::Renderer::create(server, {64, 64}, manager);
        ASSERT_TRUE(made.has_value());
        renderer = std::make_unique<renderer::Renderer>(std::move(*made));
    }

    void broadcast_loaded(const kelvane_resource::UntypedResource& resource) {
        manager.state()->event_broadcaster.broadcast(
            kelvane_resource::ResourceEvent{kelvane_resource::ResourceEvent::Loaded{resource}});
    }

    // Seven loaded 2 × 2 textures, the first texel's red their number.
    std::vector<renderer::cache::TextureResource> broadcast_seven_textures() {
        std::vector<renderer::cache::TextureResource> textures;
        for (int i = 0; i < 7; ++i) {
            textures.push_back(renderer::cache::TextureResource::new_embedded(
                std::make_unique<kelvane_texture::Texture>(renderer::cache::testing::texture_2x2(
                    {std::uint8_t(i), 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}))));
            broadcast_loaded(textures.back().untyped);
        }
        return textures;
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    kelvane_resource::ResourceManager manager = renderer::cache::testing::quiet_manager();
    std::unique_ptr<renderer::Renderer> renderer;
};

TEST_F(CacheUpkeep, SevenLoadedTexturesUploadFiveThenTwo) {
    std::vector<renderer::cache::TextureResource> textures = broadcast_seven_textures();
    const std::size_t before = server->textures.size();
    update_renderer_caches(*renderer, manager);
    EXPECT_EQ(server->textures.size() - before, 5u);
    EXPECT_EQ(renderer->texture_cache.alive_count(), 5u);
    update_renderer_caches(*renderer, manager);
    EXPECT_EQ(server->textures.size() - before, 7u);
    EXPECT_EQ(renderer->texture_cache.alive_count(), 7u);

    // Gone textures leave the cache in the next step.
    textures.clear();
    update_renderer_caches(*renderer, manager);
    EXPECT_EQ(renderer->texture_cache.alive_count(), 0u);
}

TEST_F(CacheUpkeep, FailedUploadsAreLoggedAndDoNotCountSoAllSevenGoInOneStep) {
    // Textures 2 and 5 do not fit on the card.
    server->refuse_texture_if = [](const kelvane_graphics::GpuTextureDescriptor& d)
        -> std::optional<kelvane_graphics::FrameworkError> {
        const std::uint8_t red = d.data && !d.data->empty() ? (*d.data)[0] : 0;
        if (red == 2 || red == 5) return kelvane_graphics::FrameworkError::custom("out of texture memory");
        return std::nullopt;
    };
    const std::vector<renderer::cache::TextureResource> textures = broadcast_seven_textures();
    const std::size_t before = server->textures.size();

    kelvane_core::testing::StdoutCapture capture;
    update_renderer_caches(*renderer, manager);
    const std::vector<std::string> lines = kelvane_core::testing::lines_of(capture.take());

    EXPECT_EQ(server->textures.size() - before, 5u);
    EXPECT_EQ(renderer->texture_cache.alive_count(), 5u);
    const std::string failed =
        "[ERROR]: Failed to upload texture to GPU. Reason: Custom(\"out of texture memory\")";
    EXPECT_EQ(std::ranges::count(lines, failed), 2) << ::testing::PrintToString(lines);
    // Every event was taken: the next step has nothing left to upload.
    EXPECT_FALSE(renderer->texture_events.try_recv().has_value());
    update_renderer_caches(*renderer, manager);
    EXPECT_EQ(server->textures.size() - before, 5u);
}

TEST_F(CacheUpkeep, AReloadedShaderIsRebuiltInTheSameStep) {
    const kelvane_material::shader::ShaderResource shader = kelvane_material::shader::standard().resource;
    const std::size_t before = server->programs.size();
    ASSERT_NE(renderer->shader_cache.get(*server, shader), nullptr);
    const std::size_t compiled = server->programs.size();
    const std::size_t passes = compiled - before;
    ASSERT_GT(passes, 0u);
    manager.state()->event_broadcaster.broadcast(
        kelvane_resource::ResourceEvent{kelvane_resource::ResourceEvent::Reloaded{shader.untyped}});
    update_renderer_caches(*renderer, manager);
    EXPECT_EQ(server->programs.size(), compiled + passes) << "every pass compiled again";
    EXPECT_NE(renderer->shader_cache.get(*server, shader), nullptr);
    EXPECT_EQ(server->programs.size(), compiled + passes) << "and kept";
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
