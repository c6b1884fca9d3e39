// Compiling shaders into pass containers and caching them per shader
// resource, and the pass runner's bindings, on the recording server.

#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer::cache {
namespace {

using namespace testing;
namespace rb = kelvane_graphics::resource_binding;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;

const ImmutableString primary("Primary");

TEST(RenderPassContainer, CompilesAProgramPerPassNamedAfterShaderAndPass) {
    auto server = std::make_shared<RecordingServer>();
    auto definition = test_definition();
    auto second = definition.passes[0];
    second.name = "Shadow";
    definition.passes.push_back(second);
    const auto container = RenderPassContainer::create(*server, definition);
    ASSERT_TRUE(container.has_value()) << container.error();
    EXPECT_EQ(server->programs, (std::vector<std::string>{"Test_Primary", "Test_Shadow"}));
    EXPECT_EQ(container->pass_count(), 2u);
    EXPECT_EQ(container->resources().size(), 3u);
    const auto missing = container->get(ImmutableString("Nope"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), kg::FrameworkError::custom("No render pass with name Nope!"));
}

TEST(RenderPassContainer, TheLaterOfTwoSameNamedPassesIsKept) {
    auto server = std::make_shared<RecordingServer>();
    auto definition = test_definition();
    auto later = definition.passes[0];
    later.draw_parameters.depth_write = true;
    definition.passes.push_back(later);
    const auto container = RenderPassContainer::create(*server, definition);
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(container->pass_count(), 1u);
    EXPECT_TRUE(container->get(primary)->get().draw_parameters.depth_write);
}

TEST(RenderPassContainer, FailsOnTheFirstPassThatDoesNotCompileAndOnTextThatDoesNotRead) {
    auto server = std::make_shared<RecordingServer>();
    server->refuse_programs_with = "broken";
    const auto failed = RenderPassContainer::create(*server, test_definition("broken"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().to_string(),
              "Custom error: Failed to create Test_Primary shader' GPU program. Reason: Compilation of "
              "\"Test_Primary_FragmentShader\" shader has failed: 0:1(1): error: broken");

    const auto unreadable = RenderPassContainer::from_str(*server, "(name: ");
    ASSERT_FALSE(unreadable.has_value());
    ASSERT_TRUE(unreadable.error().is<kg::framework_error::Custom>());
    EXPECT_TRUE(unreadable.error().as<kg::framework_error::Custom>().text.starts_with(
        "A parsing error has occurred "));

    const auto read = RenderPassContainer::from_str(
        *server,
        R"((name: "Text", resources: [], passes: [(name: "P", vertex_shader: "v", fragment_shader: "f")]))");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(server->programs.back(), "Text_P");
}

TEST(ShaderCache, CompilesOncePerShaderAndFindsItThroughItsIndex) {
    auto server = std::make_shared<RecordingServer>();
    ShaderCache cache;
    const auto shader = shader_resource(test_definition());
    const RenderPassContainer* first = cache.get(*server, shader);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.get(*server, shader), first);
    EXPECT_EQ(server->programs.size(), 1u);
    EXPECT_EQ(cache.alive_count(), 1u);

    // A shader still loading gives nothing.
    const kelvane_material::shader::ShaderResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    EXPECT_EQ(cache.get(*server, pending), nullptr);
}

TEST(ShaderCache, ASlotReusedByAnotherShaderMakesTheFirstCompileAgain) {
    auto server = std::make_shared<RecordingServer>();
    ShaderCache cache;
    const auto first = shader_resource(test_definition());
    auto other_definition = test_definition();
    other_definition.name = "Other";
    const auto other = shader_resource(other_definition);

    ASSERT_NE(cache.get(*server, first), nullptr);
    const std::uint64_t slot = first.data_ref()->cache_index->get();
    cache.remove(first);
    EXPECT_FALSE(first.data_ref()->cache_index->is_assigned());
    ASSERT_NE(cache.get(*server, other), nullptr);
    EXPECT_EQ(other.data_ref()->cache_index->get(), slot) << "the freed slot is reused";
    ASSERT_NE(cache.get(*server, first), nullptr);
    EXPECT_EQ(server->programs, (std::vector<std::string>{"Test_Primary", "Other_Primary", "Test_Primary"}));
    EXPECT_EQ(cache.alive_count(), 2u);
}

TEST(ShaderCache, ABrokenShaderLogsOnceDrawsNothingAndCompilesAgainAfterAReload) {
    auto server = std::make_shared<RecordingServer>();
    server->refuse_programs_with = "broken";
    ShaderCache cache;
    const auto shader = shader_resource(test_definition("broken"));
    StdoutCapture capture;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.get(*server, shader), nullptr) << frame;
    EXPECT_EQ(
        lines_of(capture.take()),
        (std::vector<std::string>{
            "[ERROR]: shader 'Test' does not compile: Custom error: Failed to create Test_Primary shader' "
            "GPU "
            "program. Reason: Compilation of \"Test_Primary_FragmentShader\" shader has failed: 0:1(1): "
            "error: broken"}));
    EXPECT_TRUE(server->programs.empty());

    // The file is mended and reloaded: the maintenance removes the entry and
    // asks again.
    shader.data_ref().get_mut().definition = test_definition();
    cache.remove(shader);
    EXPECT_NE(cache.get(*server, shader), nullptr);
    EXPECT_EQ(server->programs, (std::vector<std::string>{"Test_Primary"}));
}

struct Recorded {
    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    RenderPassContainer container = *RenderPassContainer::create(*server, test_definition());
    UniformBufferCache uniforms{server};
    kg::GpuFrameBuffer frame = *server->create_frame_buffer(std::nullopt, {});
    kg::GpuTexture texture = *server->create_2d_render_target("T", kg::PixelKind::RGBA8, 2, 2);
    kg::GpuSampler sampler = *server->create_sampler({});
    kg::GpuGeometryBuffer geometry = std::make_shared<RecordingServer::Geometry>(2);
    RecordingServer::FrameBuffer& frames() { return recorded<RecordingServer::FrameBuffer>(frame); }
};

TEST(RunPass, BindsTheTableByNameAndNeverTheEngineGroups) {
    Recorded r;
    const kelvane_core::color::Color color{10, 20, 30, 40};
    const bool on = false;
    const PropertyGroup<2> group(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&color}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("on"), {&on}}});
    const float stray = 1.0f;
    const PropertyGroup<1> engine(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("worldMatrix"), {&stray}}});
    const RenderMaterial<3> material(
        std::array{NamedValue<GpuResourceBinding>{ImmutableString("diffuseTexture"),
                                                  GpuResourceBinding::texture(r.texture, r.sampler)},
                   NamedValue<GpuResourceBinding>{ImmutableString("properties"),
                                                  GpuResourceBinding::property_group(group)},
                   NamedValue<GpuResourceBinding>{ImmutableString("kelvane_instanceData"),
                                                  GpuResourceBinding::property_group(engine)}});
    const auto drawn = r.container.run_pass(primary, r.frame, r.geometry, kg::Viewport{{0, 0}, {4, 4}},
                                            material, r.uniforms, kg::element_range::Full{});
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(drawn->triangles, 2u);
    ASSERT_EQ(r.frames().draws.size(), 1u);
    const auto& draw = r.frames().draws[0];
    ASSERT_EQ(draw.bindings.size(), 2u) << "kelvane_instanceData is the engine's to bind";
    const auto& texture = std::get<rb::Texture>(draw.bindings[0]);
    EXPECT_EQ(texture.texture, r.texture);
    EXPECT_EQ(texture.binding, 0u);
    const auto& block = std::get<rb::Buffer>(draw.bindings[1]);
    EXPECT_EQ(block.binding, 0u);
    EXPECT_FALSE(block.segment.has_value());
    // color (16 bytes), on (4), then ws at 32: three vec3 on a 16-byte stride.
    const auto& bytes = recorded<RecordingServer::Buffer>(block.buffer).contents;
    ASSERT_EQ(bytes.size(), 80u);
    float red = 0.0f;
    std::memcpy(&red, bytes.data(), 4);
    EXPECT_FLOAT_EQ(red, 10.0f / 255.0f);
    std::uint32_t on_word = 7;
    std::memcpy(&on_word, bytes.data() + 16, 4);
    EXPECT_EQ(on_word, 0u);
    EXPECT_EQ(draw.parameters, plain_draw());
}

TEST(RunPass, OverrideParametersHoldForOneCall) {
    Recorded r;
    const RenderMaterial<1> material(std::array{NamedValue<GpuResourceBinding>{
        ImmutableString("diffuseTexture"), GpuResourceBinding::texture(r.texture, r.sampler)}});
    kg::DrawParameters override_parameters = plain_draw();
    override_parameters.color_write = kg::ColorMask{false, false, false, false};
    const kg::Viewport view{{0, 0}, {4, 4}};
    ASSERT_TRUE(r.container.run_pass(primary, r.frame, r.geometry, view, material, r.uniforms,
                                     kg::element_range::Specific{0, 1}, &override_parameters));
    ASSERT_TRUE(r.container.run_pass(primary, r.frame, r.geometry, view, material, r.uniforms,
                                     kg::element_range::Full{}));
    ASSERT_EQ(r.frames().draws.size(), 2u);
    EXPECT_EQ(r.frames().draws[0].parameters, override_parameters);
    EXPECT_EQ(r.frames().draws[0].range, kg::ElementRange{(kg::element_range::Specific{0, 1})});
    EXPECT_EQ(r.frames().draws[1].parameters, plain_draw());
}

TEST(RunPass, AllocatesNothingOnceWarm) {
    Recorded r;
    r.frames().keep_draws = false;
    const kelvane_core::color::Color color{1, 2, 3, 4};
    const std::vector<glm::vec3> ws = {glm::vec3(1.0f), glm::vec3(2.0f)};
    const bool on = true;
    const PropertyGroup<3> group(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&color}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("ws"), {std::span<const glm::vec3>(ws)}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("on"), {&on}}});
    const RenderMaterial<4> material(std::array{
        NamedValue<GpuResourceBinding>{ImmutableString("diffuseTexture"),
                                       GpuResourceBinding::texture(r.texture, r.sampler)},
        NamedValue<GpuResourceBinding>{ImmutableString("properties"),
                                       GpuResourceBinding::property_group(group)},
        NamedValue<GpuResourceBinding>{ImmutableString("normalTexture"),
                                       GpuResourceBinding::texture(r.texture, r.sampler)},
        NamedValue<GpuResourceBinding>{ImmutableString("extra"), GpuResourceBinding::property_group(group)}});
    const kg::Viewport view{{0, 0}, {4, 4}};
    for (int i = 0; i < 10; ++i) {
        r.uniforms.reset();
        ASSERT_TRUE(r.container.run_pass(primary, r.frame, r.geometry, view, material, r.uniforms,
                                         kg::element_range::Full{}));
    }
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 1000; ++i) {
        r.uniforms.reset();
        (void)r.container.run_pass(primary, r.frame, r.geometry, view, material, r.uniforms,
                                   kg::element_range::Full{});
    }
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
    EXPECT_EQ(r.frames().draw_count, 1010u);
}

}  // namespace
}  // namespace kelvane_impl::renderer::cache
