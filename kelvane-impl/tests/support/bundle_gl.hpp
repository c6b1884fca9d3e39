#pragma once
// The fixture of tests that draw collected scenes on a real GL context (a
// private Xvfb with Mesa): the renderer's resources, uniform memory and
// caches made once per test, frame buffers of the usual target kinds, and
// one call that draws a storage's bundles into a frame buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::testing {

namespace kg = kelvane_graphics;

class BundleGlTest : public renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        renderer::testing::BuiltInGlTest::SetUp();
        if (!server) return;
        allocator.emplace(renderer::cache::UniformMemoryAllocator::for_capabilities(server->capabilities()));
    }

    void TearDown() override {
        allocator.reset();
        renderer::testing::BuiltInGlTest::TearDown();
    }

    // A frame buffer of `size` with a cleared depth-stencil target and one
    // cleared colour target of each kind.
    kg::GpuFrameBuffer frame_buffer(glm::ivec2 size, const std::vector<kg::PixelKind>& colors) {
        const auto target = [&](const char* name, kg::PixelKind kind) -> kg::GpuTexture {
            auto made = server->create_2d_render_target(name, kind, size.x, size.y);
            EXPECT_TRUE(made.has_value());
            return made ? *made : nullptr;
        };
        std::vector<kg::Attachment> attachments;
        for (const kg::PixelKind kind : colors)
            attachments.push_back({kg::AttachmentKind::Color, target("Color", kind), 0, std::nullopt});
        auto made = server->create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::DepthStencil, target("Depth", kg::PixelKind::D24S8), 0,
                           std::nullopt},
            std::move(attachments));
        EXPECT_TRUE(made.has_value());
        kg::GpuFrameBuffer buffer = made ? *made : nullptr;
        if (buffer)
            buffer->clear(kg::Viewport{{0, 0}, {size.x, size.y}}, kelvane_core::color::Color{0, 0, 0, 0},
                          1.0f, 0);
        return buffer;
    }

    // Every bundle of the storage drawn with `pass` over the whole target.
    kg::GpuResult<kg::RenderPassStatistics> draw(const renderer::bundle::RenderDataBundleStorage& storage,
                                                 const char* pass, const kg::GpuFrameBuffer& target,
                                                 glm::ivec2 size) {
        renderer::bundle::BundleDrawContext context{
            {*allocator}, *server,
            textures,     manager,
            *resources,   kelvane_core::sstorage::ImmutableString(pass),
            target,       kg::Viewport{{0, 0}, {size.x, size.y}},
            nullptr,      nullptr};
        allocator->clear();
        return renderer::bundle::render_to_frame_buffer(storage, geometry, shaders,
                                                        renderer::bundle::every_bundle,
                                                        renderer::bundle::every_instance, context);
    }

    std::optional<renderer::cache::UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = renderer::cache::testing::quiet_manager();
    renderer::cache::TextureCache textures;
    renderer::cache::GeometryCache geometry;
    renderer::cache::ShaderCache shaders;
};

}  // namespace kelvane_impl::testing
