// Preloading on the recording server: which textures reach the GPU ahead of
// their first frame (loaded ones with texels, once), which are left alone
// (still loading, failed, render targets), what a refused upload reports,
// and a material's shader and textures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/renderer/preload.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using cache::testing::RecordingServer;
using kelvane_core::testing::StdoutCapture;

cache::TextureResource pixels() {
    return cache::testing::texture_resource(cache::testing::texture_2x2(std::vector<std::uint8_t>(16, 200)));
}

cache::TextureResource pending() {
    return cache::TextureResource(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
}

class Preload : public ::testing::Test {
protected:
    // The textures the server was asked to make, by name.
    std::size_t uploads() const { return server->textures.size(); }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::ShaderCache shaders;
};

TEST_F(Preload, TexturesByTable) {
    const struct {
        const char* name;
        cache::TextureResource texture;
        std::size_t uploads;
    } cases[] = {
        {"loaded with texels: uploaded", pixels(), 1},
        {"a render target without texels: left alone",
         cache::testing::texture_resource(
             kelvane_texture::Texture::render_target(kelvane_texture::texture_kind::Rectangle{4, 4})),
         0},
        {"still loading: left alone", pending(), 0},
        {"failed: left alone",
         cache::TextureResource(kelvane_resource::UntypedResource::new_load_error(
             "gone.png", kelvane_resource::LoadError::text("no such file"))),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->textures.clear();
        preload_texture(*server, textures, manager, c.texture);
        EXPECT_EQ(uploads(), c.uploads);
        // Once on the GPU it is not sent again.
        preload_texture(*server, textures, manager, c.texture);
        EXPECT_EQ(uploads(), c.uploads);
    }
}

TEST_F(Preload, ATextureTheGpuRefusesIsReportedAndTheFrameGoesOn) {
    server->refuse_textures = kg::FrameworkError::custom("out of texture memory");
    StdoutCapture capture;
    preload_texture(*server, textures, manager, pixels());
    EXPECT_EQ(capture.take(),
              "[ERROR]: cannot upload a texture to the GPU: Custom(\"out of texture memory\")\n");
    EXPECT_EQ(textures.alive_count(), 0u);
}

TEST_F(Preload, AMaterialCompilesItsShaderAndUploadsItsTextures) {
    kelvane_material::Material material = kelvane_material::Material::from_shader(
        cache::testing::shader_resource(cache::testing::test_definition()));
    material.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(pixels()));
    const auto loaded = kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
    preload_material(*server, shaders, textures, manager, loaded);
    EXPECT_EQ(server->programs, (std::vector<std::string>{"Test_Primary"}));
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(shaders.alive_count(), 1u);

    const kelvane_material::MaterialResource loading(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    preload_material(*server, shaders, textures, manager, loading);
    EXPECT_EQ(server->programs.size(), 1u);
    EXPECT_EQ(uploads(), 1u);
}

}  // namespace
}  // namespace kelvane_impl::renderer
