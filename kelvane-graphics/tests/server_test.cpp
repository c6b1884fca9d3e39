// The graphics server interface and its shared values: error texts, image
// sizes, statistics, and what the interface builds on top of a backend
// (scopes and render targets), shown with the recording test double.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/panic.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"

namespace kelvane_graphics {
namespace {

namespace fe = framework_error;
using testing::RecordingServer;

TEST(FrameworkError, DisplayAndDebugTexts) {
    const struct {
        FrameworkError error;
        std::string display;
        std::string debug;
    } cases[] = {
        {fe::ShaderCompilationFailed{"a", "b"}, "Compilation of \"a\" shader has failed: b",
         "ShaderCompilationFailed { shader_name: \"a\", error_message: \"b\" }"},
        {fe::ShaderLinkingFailed{"NoMain", "error: x\n"}, "Linking shader \"NoMain\" failed: error: x\n",
         "ShaderLinkingFailed { shader_name: \"NoMain\", error_message: \"error: x\\n\" }"},
        {fe::FaultyShaderSource{}, "Shader source contains invalid characters", "FaultyShaderSource"},
        {fe::UnableToFindShaderUniform{"u"}, "There is no such shader uniform: u",
         "UnableToFindShaderUniform(\"u\")"},
        {fe::UnableToFindShaderUniformBlock{"b"}, "There is no such shader uniform block: b",
         "UnableToFindShaderUniformBlock(\"b\")"},
        {fe::InvalidTextureData{84, 83},
         "Texture has invalid data (insufficent size): expected 84, actual: 83",
         "InvalidTextureData { expected_data_size: 84, actual_data_size: 83 }"},
        {fe::EmptyTextureData{}, "None variant was passed as texture data, but engine does not support it.",
         "EmptyTextureData"},
        {fe::InvalidElementRange{10, 20, 15},
         "Tried to draw element from GeometryBuffer that does not have enough elements: start: 10, end: 20, "
         "total: 15",
         "InvalidElementRange { start: 10, end: 20, total: 15 }"},
        {fe::InvalidAttributeDescriptor{},
         "An attribute descriptor tried to define an attribute that does not exist in vertex or doesn't "
         "match size.",
         "InvalidAttributeDescriptor"},
        {fe::InvalidFrameBuffer{}, "Framebuffer is invalid", "InvalidFrameBuffer"},
        {fe::FailedToConstructFBO{}, "OpenGL failed to construct framebuffer.", "FailedToConstructFBO"},
        {FrameworkError::custom("x"), "Custom error: x", "Custom(\"x\")"},
        {fe::GraphicsServerUnavailable{}, "Graphics server disconnected.", "GraphicsServerUnavailable"},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(c.error.value.index(), index++);
        EXPECT_EQ(c.error.to_string(), c.display);
        EXPECT_EQ(fmt::format("{}", c.error), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
    EXPECT_EQ(index, std::variant_size_v<FrameworkError::Value>);
}

TEST(ImageSize, EveryPixelKindByTable) {
    const struct {
        std::vector<PixelKind> kinds;
        std::size_t bytes_per_unit;
    } rows[] = {
        {{PixelKind::R8, PixelKind::Luminance8, PixelKind::R8UI}, 1},
        {{PixelKind::R16F, PixelKind::D16, PixelKind::RG8, PixelKind::LuminanceAlpha8, PixelKind::Luminance16,
          PixelKind::R16},
         2},
        {{PixelKind::RGB8, PixelKind::SRGB8, PixelKind::BGR8}, 3},
        {{PixelKind::R32F, PixelKind::R32UI, PixelKind::D32F, PixelKind::D24S8, PixelKind::RGBA8,
          PixelKind::SRGBA8, PixelKind::BGRA8, PixelKind::LuminanceAlpha16, PixelKind::RG16, PixelKind::RG16F,
          PixelKind::R11G11B10F, PixelKind::RGB10A2},
         4},
        {{PixelKind::RGB16, PixelKind::RGB16F}, 6},
        {{PixelKind::RGBA16, PixelKind::RGBA16F}, 8},
        {{PixelKind::RGB32F}, 12},
        {{PixelKind::RGBA32F}, 16},
    };
    std::size_t seen = 0;
    for (const auto& row : rows) {
        for (PixelKind kind : row.kinds) {
            SCOPED_TRACE(std::string(debug_text(kind)));
            ++seen;
            EXPECT_FALSE(is_compressed(kind));
            EXPECT_EQ(image_1d_size_bytes(kind, 7), 7 * row.bytes_per_unit);
            EXPECT_EQ(image_2d_size_bytes(kind, 5, 3), 15 * row.bytes_per_unit);
            EXPECT_EQ(image_3d_size_bytes(kind, 5, 3, 2), 30 * row.bytes_per_unit);
            EXPECT_EQ(checked_image_2d_size_bytes(kind, 5, 3), 15 * row.bytes_per_unit);
        }
    }
    const struct {
        PixelKind kind;
        std::size_t block_bytes;
    } compressed[] = {{PixelKind::DXT1RGB, 8},   {PixelKind::DXT1RGBA, 8},  {PixelKind::R8RGTC, 8},
                      {PixelKind::DXT3RGBA, 16}, {PixelKind::DXT5RGBA, 16}, {PixelKind::RG8RGTC, 16}};
    for (const auto& c : compressed) {
        SCOPED_TRACE(std::string(debug_text(c.kind)));
        ++seen;
        EXPECT_TRUE(is_compressed(c.kind));
        EXPECT_EQ(image_1d_size_bytes(c.kind, 9), 3 * c.block_bytes);
        EXPECT_EQ(image_2d_size_bytes(c.kind, 5, 5), 4 * c.block_bytes);
        EXPECT_EQ(image_3d_size_bytes(c.kind, 3, 3, 3), c.block_bytes);
    }
    EXPECT_EQ(seen, pixel_kind_count);

    EXPECT_EQ(image_2d_size_bytes(PixelKind::DXT1RGB, 5, 5), 32u);
    EXPECT_EQ(image_2d_size_bytes(PixelKind::DXT1RGB, 4, 4), 8u);
    EXPECT_EQ(image_2d_size_bytes(PixelKind::DXT1RGB, 1, 1), 8u);
    EXPECT_EQ(image_3d_size_bytes(PixelKind::DXT5RGBA, 3, 3, 3), 16u);
    EXPECT_EQ(image_1d_size_bytes(PixelKind::RGB16F, 7), 42u);
    EXPECT_EQ(image_2d_size_bytes(PixelKind::RGBA8, 0, std::numeric_limits<std::size_t>::max()), 0u);
}

TEST(ImageSize, AnOverflowingProductStopsOrGivesNone) {
    const std::size_t big = std::size_t{1} << 32;
    EXPECT_EQ(checked_image_2d_size_bytes(PixelKind::RGBA8, big, big), std::nullopt);
    EXPECT_EQ(checked_image_1d_size_bytes(PixelKind::RGBA32F, std::size_t{1} << 61), std::nullopt);
    EXPECT_EQ(checked_image_3d_size_bytes(PixelKind::R8, big, big, 1), std::nullopt);
    EXPECT_EQ(checked_image_3d_size_bytes(PixelKind::DXT5RGBA, big, big, 64), std::nullopt);
    EXPECT_EQ(checked_image_3d_size_bytes(PixelKind::R8, big, big - 1, 1), big * (big - 1));

    common::PanicCatcher catcher;
    EXPECT_THROW((void)image_2d_size_bytes(PixelKind::RGBA8, big, big), common::PanicCaught);
    EXPECT_THROW((void)image_1d_size_bytes(PixelKind::RGB32F, std::numeric_limits<std::size_t>::max()),
                 common::PanicCaught);
    EXPECT_THROW((void)image_3d_size_bytes(PixelKind::RG16, big, big, big), common::PanicCaught);
}

TEST(TextureSize, SumsEveryLevel) {
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Rectangle{4, 4}, PixelKind::RGBA8, 3), 84u);
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Rectangle{4, 4}, PixelKind::RGBA8, 0), 64u);
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Cube{2}, PixelKind::R8, 2), 6u * 4 + 6u * 1);
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Line{8}, PixelKind::RG8, 4), 16u + 8 + 4 + 2);
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Volume{2, 2, 2}, PixelKind::R8, 2), 8u + 1);
    EXPECT_EQ(checked_texture_size_bytes(texture_kind::Rectangle{std::size_t{1} << 40, std::size_t{1} << 40},
                                         PixelKind::RGBA8, 1),
              std::nullopt);
}

TEST(Statistics, AddUpAndStopOnOverflow) {
    RenderPassStatistics pass{2, 100};
    pass += DrawCallStatistics{30};
    EXPECT_EQ(pass, (RenderPassStatistics{3, 130}));
    pass += RenderPassStatistics{4, 5};
    EXPECT_EQ(pass, (RenderPassStatistics{7, 135}));

    common::PanicCatcher catcher;
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    RenderPassStatistics full{1, max};
    EXPECT_THROW(full += DrawCallStatistics{1}, common::PanicCaught);
    RenderPassStatistics calls{max, 0};
    EXPECT_THROW(calls += DrawCallStatistics{0}, common::PanicCaught);
    EXPECT_THROW(calls += (RenderPassStatistics{1, 0}), common::PanicCaught);
}

TEST(SharedValues, DebugTexts) {
    EXPECT_EQ(debug_text(ServerCapabilities{65536, 16, 16.0f}),
              "ServerCapabilities { max_uniform_block_size: 65536, uniform_buffer_offset_alignment: 16, "
              "max_lod_bias: 16.0 }");
    EXPECT_EQ(debug_text(ElementRange{element_range::Full{}}), "Full");
    EXPECT_EQ(debug_text(ElementRange{element_range::Specific{4, 2}}), "Specific { offset: 4, count: 2 }");
    EXPECT_EQ(debug_text(CubeMapFace::NegativeZ), "NegativeZ");
    EXPECT_EQ(debug_text(AttachmentKind::DepthStencil), "DepthStencil");
    EXPECT_EQ(debug_text(ElementKind::Point), "Point");
    EXPECT_EQ(debug_text(GpuTextureKind{texture_kind::Rectangle{4, 2}}), "Rectangle { width: 4, height: 2 }");
}

TEST(RenderingScope, PushesAndItsDropPops) {
    auto server = std::make_shared<RecordingServer>();
    {
        RenderingScope outer = server->begin_scope("Scene");
        {
            RenderingScope inner = server->begin_scope("Shadows");
            EXPECT_EQ(server->events, (std::vector<std::string>{"push Scene", "push Shadows"}));
        }
        EXPECT_EQ(server->events.back(), "pop Shadows");
    }
    EXPECT_EQ(server->events,
              (std::vector<std::string>{"push Scene", "push Shadows", "pop Shadows", "pop Scene"}));

    // A scope that outlives its server does nothing when it goes.
    std::optional<RenderingScope> late;
    {
        auto short_lived = std::make_shared<RecordingServer>();
        late.emplace(short_lived->begin_scope("Orphan"));
        EXPECT_EQ(short_lived->events, (std::vector<std::string>{"push Orphan"}));
        EXPECT_FALSE(short_lived->weak().expired());
    }
    late.reset();  // nothing to reach, nothing happens

    // A moved scope pops once.
    server->events.clear();
    {
        RenderingScope first = server->begin_scope("A");
        RenderingScope second = std::move(first);
    }
    EXPECT_EQ(server->events, (std::vector<std::string>{"push A", "pop A"}));
}

TEST(RenderTargets, AreSingleLevelTexturesWithoutData) {
    auto server = std::make_shared<RecordingServer>();
    ASSERT_TRUE(server->create_2d_render_target("GBuffer", PixelKind::RGBA16F, 640, 480).has_value());
    ASSERT_TRUE(server->create_cube_render_target("Probe", PixelKind::RGBA8, 128).has_value());
    ASSERT_EQ(server->textures.size(), 2u);
    const auto& flat = server->textures[0];
    EXPECT_EQ(flat.name, "GBuffer");
    EXPECT_EQ(flat.kind, GpuTextureKind{(texture_kind::Rectangle{640, 480})});
    EXPECT_EQ(flat.pixel_kind, PixelKind::RGBA16F);
    EXPECT_EQ(flat.mip_count, 1u);
    EXPECT_EQ(flat.data_size, std::nullopt);
    EXPECT_EQ(flat.base_level, 0u);
    EXPECT_EQ(flat.max_level, 1000u);
    const auto& cube = server->textures[1];
    EXPECT_EQ(cube.kind, GpuTextureKind{texture_kind::Cube{128}});
    EXPECT_EQ(cube.mip_count, 1u);
    EXPECT_EQ(cube.max_level, 1000u);
}

TEST(Downcast, AnObjectOfAnotherBackendStops) {
    auto server = std::make_shared<RecordingServer>();
    GpuTexture texture = *server->create_2d_render_target("T", PixelKind::R8, 1, 1);
    EXPECT_EQ(&backend_object<RecordingServer::Texture>(texture, "a texture"), texture.get());
    common::PanicCatcher catcher;
    EXPECT_THROW((void)backend_object<RecordingServer::Buffer>(*texture, "a texture"), common::PanicCaught);
    try {
        (void)backend_object<RecordingServer::Buffer>(*texture, "a texture");
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "a texture of another graphics backend was handed to this one");
    }
}

}  // namespace
}  // namespace kelvane_graphics
