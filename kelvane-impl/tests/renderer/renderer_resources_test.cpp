// The renderer's shared resources: what is made and in which order (through
// the recording server), every placeholder texel and the split-sum table
// sampled back on a real GL context, and a server that refuses its Nth
// creation, which must get its error back with nothing made before it left
// alive.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "kelvane-graphics/downcast.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
using kelvane_graphics::testing::RecordingServer;
namespace tk = kg::texture_kind;
using Pixel = std::array<std::uint8_t, 4>;

TEST(RendererResources, AreMadeInTheirOrderWithTheirContents) {
    auto server = std::make_shared<RecordingServer>();
    const auto made = RendererResources::create(*server);
    ASSERT_TRUE(made.has_value()) << made.error();

    struct Texture {
        const char* name;
        kg::GpuTextureKind kind;
        kg::PixelKind pixel_kind;
        std::size_t bytes;
    };
    const Texture textures[] = {
        {"WhiteDummy", tk::Rectangle{1, 1}, kg::PixelKind::RGBA8, 4},
        {"BlackDummy", tk::Rectangle{1, 1}, kg::PixelKind::RGBA8, 4},
        {"EnvironmentDummy", tk::Cube{1}, kg::PixelKind::RGBA8, 24},
        {"BrdfLut", tk::Rectangle{256, 256}, kg::PixelKind::RG16F, 262144},
        {"NormalDummy", tk::Rectangle{1, 1}, kg::PixelKind::RGBA8, 4},
        {"MetallicDummy", tk::Rectangle{1, 1}, kg::PixelKind::RGBA8, 4},
        {"VolumeDummy", tk::Volume{1, 1, 1}, kg::PixelKind::RGBA8, 4},
    };
    ASSERT_EQ(server->textures.size(), std::size(textures));
    for (std::size_t i = 0; i < std::size(textures); ++i) {
        const auto& recorded = server->textures[i];
        EXPECT_EQ(recorded.name, textures[i].name);
        EXPECT_EQ(recorded.kind, textures[i].kind) << textures[i].name;
        EXPECT_EQ(recorded.pixel_kind, textures[i].pixel_kind) << textures[i].name;
        EXPECT_EQ(recorded.data_size, textures[i].bytes) << textures[i].name;
        EXPECT_EQ(recorded.mip_count, 1u) << textures[i].name;
        EXPECT_EQ(recorded.base_level, 0u) << textures[i].name;
        EXPECT_EQ(recorded.max_level, 1000u) << textures[i].name;
    }

    ASSERT_EQ(server->buffers.size(), 1u);
    EXPECT_EQ(server->buffers[0].name, "BoneMatricesStubBuffer");
    EXPECT_EQ(server->buffers[0].size, 16384u);
    EXPECT_EQ(server->buffers[0].kind, kg::BufferKind::Uniform);
    EXPECT_EQ(server->buffers[0].usage, kg::BufferUsage::StaticDraw);
    const auto& stub = kg::backend_object<RecordingServer::Buffer>(made->bone_matrices_stub_uniform_buffer,
                                                                   "the stub buffer");
    EXPECT_EQ(stub.writes, 1u);
    EXPECT_EQ(stub.contents, std::vector<std::uint8_t>(16384, 0));

    using Min = kg::MinificationFilter;
    using Mag = kg::MagnificationFilter;
    using Wrap = kg::WrapMode;
    struct Sampler {
        const char* member;
        Min min;
        Mag mag;
        Wrap wrap;
        float anisotropy;
    };
    const Sampler samplers[] = {
        {"linear_clamp_sampler", Min::Linear, Mag::Linear, Wrap::ClampToEdge, 1.0f},
        {"linear_mip_clamp_sampler", Min::LinearMipMapLinear, Mag::Linear, Wrap::ClampToEdge, 1.0f},
        {"anisotropic_mip_clamp_sampler", Min::LinearMipMapLinear, Mag::Linear, Wrap::ClampToEdge, 4.0f},
        {"linear_wrap_sampler", Min::Linear, Mag::Linear, Wrap::Repeat, 1.0f},
        {"nearest_clamp_sampler", Min::Nearest, Mag::Nearest, Wrap::ClampToEdge, 1.0f},
        {"nearest_wrap_sampler", Min::Nearest, Mag::Nearest, Wrap::Repeat, 1.0f},
    };
    ASSERT_EQ(server->samplers.size(), std::size(samplers));
    for (std::size_t i = 0; i < std::size(samplers); ++i) {
        const Sampler& s = samplers[i];
        const kg::GpuSamplerDescriptor expected{s.min,        s.mag,    s.wrap,  s.wrap, s.wrap,
                                                s.anisotropy, -1000.0f, 1000.0f, 0.0f};
        EXPECT_EQ(server->samplers[i], expected) << s.member;
    }
    EXPECT_EQ(server->geometry_buffers, (std::vector<std::string>{"UnitQuad", "UnitCube"}));
    EXPECT_EQ(server->geometries[0].element_count, 2u);
    EXPECT_EQ(server->geometries[1].element_count, 12u);
    EXPECT_EQ(server->programs.front(), "Decal_Primary") << "the shaders come last";

    // Fallbacks name their placeholder and always bind the shared wrap sampler.
    const std::pair<SamplerFallback, const kg::GpuTexture*> fallbacks[] = {
        {SamplerFallback::White, &made->white_dummy},
        {SamplerFallback::Normal, &made->normal_dummy},
        {SamplerFallback::Black, &made->black_dummy},
        {SamplerFallback::Volume, &made->volume_dummy},
    };
    for (const auto& [fallback, texture] : fallbacks) {
        EXPECT_EQ(made->fallback_texture(fallback), *texture);
        const auto binding = made->fallback_binding(fallback);
        const auto& bound = std::get<cache::gpu_resource_binding::Texture>(binding);
        EXPECT_EQ(bound.texture, *texture);
        EXPECT_EQ(bound.sampler, made->linear_wrap_sampler);
    }
}

// A recording server that refuses its Nth creation of any kind and keeps a
// weak handle to every object it made.
class RefusingServer final : public kg::GraphicsServer {
public:
    explicit RefusingServer(std::size_t refuse_at) : refuse_at_(refuse_at) {}

    std::size_t creations = 0;
    std::vector<std::weak_ptr<void>> made;

    static kg::FrameworkError refusal(std::size_t n) {
        return kg::FrameworkError::custom(fmt::format("creation {} refused", n));
    }

    kg::GpuResult<kg::GpuBuffer> create_buffer(const kg::GpuBufferDescriptor& d) override {
        return counted(inner_.create_buffer(d));
    }
    kg::GpuResult<kg::GpuTexture> create_texture(const kg::GpuTextureDescriptor& d) override {
        return counted(inner_.create_texture(d));
    }
    kg::GpuResult<kg::GpuSampler> create_sampler(const kg::GpuSamplerDescriptor& d) override {
        return counted(inner_.create_sampler(d));
    }
    kg::GpuResult<kg::GpuGeometryBuffer> create_geometry_buffer(
        const kg::GeometryBufferDescriptor& d) override {
        return counted(inner_.create_geometry_buffer(d));
    }
    kg::GpuResult<kg::GpuProgram> create_program(
        std::string_view name, std::string vertex, std::int64_t vertex_line, std::string fragment,
        std::int64_t fragment_line, std::span<const kg::ShaderResourceDefinition> resources) override {
        return counted(inner_.create_program(name, std::move(vertex), vertex_line, std::move(fragment),
                                             fragment_line, resources));
    }
    kg::GpuResult<kg::GpuFrameBuffer> create_frame_buffer(std::optional<kg::Attachment> depth,
                                                          std::vector<kg::Attachment> colors) override {
        return inner_.create_frame_buffer(std::move(depth), std::move(colors));
    }
    kg::GpuFrameBuffer back_buffer() override { return nullptr; }
    kg::GpuResult<kg::GpuQuery> create_query() override { return inner_.create_query(); }
    kg::GpuResult<kg::GpuShader> create_shader(std::string name, kg::ShaderKind kind, std::string source,
                                               std::span<const kg::ShaderResourceDefinition> resources,
                                               std::int64_t line) override {
        return inner_.create_shader(std::move(name), kind, std::move(source), resources, line);
    }
    kg::GpuResult<kg::GpuProgram> create_program_from_shaders(
        std::string_view name, const kg::GpuShader& vertex, const kg::GpuShader& fragment,
        std::span<const kg::ShaderResourceDefinition> resources) override {
        return counted(inner_.create_program_from_shaders(name, vertex, fragment, resources));
    }
    kg::GpuResult<kg::GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name, std::size_t size,
                                                                   std::size_t count) override {
        return inner_.create_async_read_buffer(name, size, count);
    }
    void flush() override {}
    void finish() override {}
    void invalidate_resource_bindings_cache() override {}
    kg::PipelineStatistics pipeline_statistics() const override { return {}; }
    std::expected<void, kg::FrameworkError> swap_buffers() override { return {}; }
    void set_frame_size(std::uint32_t, std::uint32_t) override {}
    kg::ServerCapabilities capabilities() const override { return inner_.capabilities(); }
    void set_polygon_fill_mode(kg::PolygonFace, kg::PolygonFillMode) override {}
    void generate_mipmap(const kg::GpuTexture&) override {}
    kg::ServerMemoryUsage memory_usage() const override { return {}; }
    void push_debug_group(std::string_view) override {}
    void pop_debug_group() override {}

private:
    template <class T>
    kg::GpuResult<T> counted(kg::GpuResult<T> result) {
        ++creations;
        if (creations == refuse_at_) return std::unexpected(refusal(creations));
        if (result) made.push_back(*result);
        return result;
    }

    std::size_t refuse_at_;
    RecordingServer inner_;
};

TEST(RendererResources, ARefusedCreationComesBackWithNothingLeftAlive) {
    RefusingServer counting(0);
    ASSERT_TRUE(RendererResources::create(counting).has_value());
    const std::size_t total = counting.creations;
    // Seven textures, the stub buffer, six samplers and two geometries come
    // before the programs.
    const std::size_t first_program = 17;
    ASSERT_GT(total, 16u) << "seven textures, a buffer, six samplers, two geometries and the programs";
    for (std::size_t n = 1; n <= total; ++n) {
        RefusingServer server(n);
        const auto made = RendererResources::create(server);
        ASSERT_FALSE(made.has_value()) << n;
        // A program's refusal comes back inside the shader's own sentence.
        const std::string error = made.error().to_string();
        const std::string refusal = RefusingServer::refusal(n).to_string();
        if (n <= first_program - 1) {
            EXPECT_EQ(error, refusal) << n;
        } else {
            EXPECT_TRUE(error.starts_with("Custom error: Failed to create ") &&
                        error.ends_with("Reason: " + refusal))
                << error;
        }
        EXPECT_EQ(server.made.size(), n - 1);
        for (const auto& object : server.made) EXPECT_TRUE(object.expired()) << "refused at " << n;
    }
}

// Samples its three textures into the first row of an 8 × 8 target: pixels
// 0 to 5 the cube in the directions +X, -X, +Y, -Y, +Z, -Z, pixel 6 the
// volume's centre, pixel 7 the plane texture's centre.
kelvane_material::shader::ShaderDefinition probe_definition() {
    namespace gp = kg::gpu_program;
    kelvane_material::shader::ShaderDefinition d;
    d.name = "Probe";
    d.resources = {
        gp::ShaderResourceDefinition{gp::ImmutableString("plane"), gp::resource_kind::Texture{}, 0},
        gp::ShaderResourceDefinition{gp::ImmutableString("cube"),
                                     gp::resource_kind::Texture{gp::SamplerKind::SamplerCube}, 1},
        gp::ShaderResourceDefinition{gp::ImmutableString("volume"),
                                     gp::resource_kind::Texture{gp::SamplerKind::Sampler3D}, 2},
    };
    kelvane_material::shader::RenderPassDefinition pass;
    pass.name = "Primary";
    pass.draw_parameters = glt::plain_draw();
    pass.vertex_shader.code =
        "layout(location = 0) in vec3 vertexPosition;\n"
        "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
    pass.fragment_shader.code =
        "out vec4 outColor;\n"
        "const vec3 directions[6] = vec3[](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0),\n"
        "                                  vec3(0, 0, 1), vec3(0, 0, -1));\n"
        "void main() {\n"
        "  int x = int(gl_FragCoord.x);\n"
        "  if (x < 6) outColor = texture(cube, directions[x]);\n"
        "  else if (x == 6) outColor = texture(volume, vec3(0.5));\n"
        "  else outColor = texture(plane, vec2(0.5));\n"
        "}\n";
    d.passes.push_back(std::move(pass));
    return d;
}

class RendererResourcesGlTest : public BuiltInGlTest {};

TEST_F(RendererResourcesGlTest, PlaceholdersSampleBackTheirTexels) {
    const auto probe = RenderPassContainer::create(*server, probe_definition());
    ASSERT_TRUE(probe.has_value()) << probe.error();
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt, 8);
    const auto quad = glt::quad(*server, 0.0f);
    const Pixel opaque_black{0, 0, 0, 255};
    const Pixel zero{0, 0, 0, 0};
    const std::pair<const char*, const kg::GpuTexture*> flats[] = {
        {"white", &resources->white_dummy},
        {"black", &resources->black_dummy},
        {"normal", &resources->normal_dummy},
        {"metallic", &resources->metallic_dummy},
    };
    const Pixel expected_flat[] = {{255, 255, 255, 255}, opaque_black, {128, 128, 255, 255}, zero};
    for (std::size_t i = 0; i < std::size(flats); ++i) {
        const auto binding = [&](const char* name, const kg::GpuTexture& texture) {
            return NamedValue<GpuResourceBinding>{
                ImmutableString(name),
                GpuResourceBinding::texture(texture, resources->nearest_clamp_sampler)};
        };
        const cache::RenderMaterial<3> material(std::array{binding("plane", *flats[i].second),
                                                           binding("cube", resources->environment_dummy),
                                                           binding("volume", resources->volume_dummy)});
        ASSERT_TRUE(probe->run_pass(ImmutableString("Primary"), target, quad, kg::Viewport{{0, 0}, {8, 8}},
                                    material, *uniforms, kg::element_range::Full{}));
        const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
        for (std::size_t face = 0; face < 6; ++face)
            EXPECT_EQ(glt::pixel_at(bytes, 8, face, 0), opaque_black) << "cube face " << face;
        EXPECT_EQ(glt::pixel_at(bytes, 8, 6, 0), zero) << "volume";
        EXPECT_EQ(glt::pixel_at(bytes, 8, 7, 0), expected_flat[i]) << flats[i].first;
    }
}

TEST_F(RendererResourcesGlTest, TheSplitSumTableHoldsItsTellingValues) {
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA16F}, std::nullopt, 256);
    ASSERT_TRUE(
        draw(resources->shaders.blit, "Primary", target, 256, {{"diffuseTexture", resources->brdf_lut}}, {}));
    const auto texels = read_half_floats(target);
    struct Case {
        const char* where;
        std::size_t column;  // the cosine between view and normal
        std::size_t row;     // the roughness
        float scale;
        float bias;
    };
    const Case cases[] = {
        {"grazing and smooth", 0, 0, 0.0097f, 0.988f},
        {"facing and smooth", 255, 0, 1.0f, 0.0f},
        {"grazing and rough", 0, 255, 0.586f, 0.020f},
        {"facing and rough", 255, 255, 0.31f, 0.0f},
    };
    for (const Case& c : cases) {
        const glm::vec4 texel = texels[c.row * 256 + c.column];
        EXPECT_NEAR(texel.r, c.scale, 0.02f) << c.where;
        EXPECT_NEAR(texel.g, c.bias, 0.02f) << c.where;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
