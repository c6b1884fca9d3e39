// GPU objects die with their last handle (their GL names go, the memory
// counters return), outlive the server harmlessly, refuse bad uploads
// without changing anything; queries and read-back buffers; GPU timing.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kelvane-graphics-gl/buffer.hpp"
#include "kelvane-graphics-gl/frame_buffer.hpp"
#include "kelvane-graphics-gl/query.hpp"
#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {
namespace {

using namespace testing;
using kelvane_core::color::Color;

TEST_F(GlTest, GlNamesGoWithTheLastHandle) {
    GLuint texture_name = 0, sampler_name = 0, buffer_name = 0, frame_buffer_name = 0, program_name = 0,
           vertex_array_name = 0;
    {
        auto texture = *server->create_2d_render_target("T", PixelKind::RGBA8, 4, 4);
        auto sampler = nearest_sampler(*server);
        auto buffer = *server->create_buffer(
            GpuBufferDescriptor{"B", 64, BufferKind::Uniform, BufferUsage::StaticDraw});
        auto target =
            *server->create_frame_buffer(std::nullopt, {Attachment{AttachmentKind::Color, texture, 0, {}}});
        auto program = tint_program(*server);
        auto geometry = quad(*server, 0.0f);
        texture_name = backend_object<GlTexture>(texture, "t").id();
        sampler_name = backend_object<GlSampler>(sampler, "s").id();
        buffer_name = backend_object<GlBuffer>(buffer, "b").id();
        frame_buffer_name = backend_object<GlFrameBuffer>(target, "f").gl_name();
        program_name = backend_object<GlProgram>(program, "p").id();
        vertex_array_name = backend_object<GlGeometryBuffer>(geometry, "g").vertex_array();
        EXPECT_EQ(server->memory_usage(), (ServerMemoryUsage{64, 64 + 80 + 24}));
        EXPECT_TRUE(glIsTexture(texture_name));
        EXPECT_TRUE(glIsSampler(sampler_name));
        EXPECT_TRUE(glIsBuffer(buffer_name));
        EXPECT_TRUE(glIsProgram(program_name));
        // Rendering into the frame buffer keeps it bound until it goes.
        target->clear(view4, Color{1, 2, 3, 4}, std::nullopt, std::nullopt);
        EXPECT_TRUE(glIsFramebuffer(frame_buffer_name));
        server->set_vertex_array(vertex_array_name);
        EXPECT_TRUE(glIsVertexArray(vertex_array_name));
    }
    EXPECT_FALSE(glIsTexture(texture_name));
    EXPECT_FALSE(glIsSampler(sampler_name));
    EXPECT_FALSE(glIsBuffer(buffer_name));
    EXPECT_FALSE(glIsFramebuffer(frame_buffer_name));
    EXPECT_FALSE(glIsProgram(program_name));
    EXPECT_FALSE(glIsVertexArray(vertex_array_name));
    EXPECT_EQ(server->memory_usage(), (ServerMemoryUsage{0, 0}));
}

TEST_F(GlTest, BadUploadsChangeNothing) {
    auto texture = server->create_texture(GpuTextureDescriptor{"Mips", texture_kind::Rectangle{4, 4},
                                                               PixelKind::RGBA8, 3, std::nullopt, 0, 1000});
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(server->memory_usage().texture_bytes, 84u);
    const std::vector<std::uint8_t> short_data(83, 0);
    auto refused = (*texture)->set_data(texture_kind::Rectangle{4, 4}, PixelKind::RGBA8, 3, short_data);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Texture has invalid data (insufficent size): expected 84, actual: 83");
    auto made = server->create_texture(GpuTextureDescriptor{"Short", texture_kind::Rectangle{4, 4},
                                                            PixelKind::RGBA8, 3, short_data, 0, 1000});
    ASSERT_FALSE(made.has_value());
    auto compressed = server->create_texture(GpuTextureDescriptor{
        "Dxt", texture_kind::Rectangle{4, 4}, PixelKind::DXT1RGB, 1, std::nullopt, 0, 1000});
    ASSERT_FALSE(compressed.has_value());
    EXPECT_EQ(compressed.error().to_string(),
              "None variant was passed as texture data, but engine does not support it.");
    EXPECT_EQ(server->memory_usage().texture_bytes, 84u);
    EXPECT_EQ((*texture)->pixel_kind(), PixelKind::RGBA8);

    // A buffer grows only; reading more than it holds is refused.
    auto buffer =
        *server->create_buffer(GpuBufferDescriptor{"B", 64, BufferKind::Vertex, BufferUsage::DynamicDraw});
    const std::vector<std::uint8_t> hundred(100, 7);
    ASSERT_TRUE(buffer->write_data(hundred).has_value());
    EXPECT_EQ(buffer->size(), 100u);
    EXPECT_EQ(server->memory_usage().buffer_bytes, 100u);
    const std::vector<std::uint8_t> ten(10, 9);
    ASSERT_TRUE(buffer->write_data(ten).has_value());
    EXPECT_EQ(buffer->size(), 100u);
    std::vector<std::uint8_t> back(12, 0);
    ASSERT_TRUE(buffer->read_data(back).has_value());
    EXPECT_EQ(back, (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 7, 7}));
    std::vector<std::uint8_t> long_read(101, 0);
    auto too_long = buffer->read_data(long_read);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().to_string(),
              "Custom error: Unable to read 101 bytes from a buffer of 100 bytes.");

    // Attributes that run past the vertex are refused.
    GeometryBufferDescriptor d;
    d.name = "Bad";
    VertexBufferDescriptor vb;
    vb.attributes = {AttributeDefinition{0, AttributeKind::Float, 3, false, 0},
                     AttributeDefinition{1, AttributeKind::Float, 2, false, 0}};
    vb.element_size = 16;
    d.buffers.push_back(vb);
    auto bad = server->create_geometry_buffer(d);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), FrameworkError(framework_error::InvalidAttributeDescriptor{}));
    EXPECT_EQ(server->state().borrow()->vertex_array, 0u);
}

TEST_F(GlTest, HandlesOutlivingTheServerSendNothing) {
    auto texture = *server->create_2d_render_target("T", PixelKind::RGBA8, 2, 2);
    auto buffer =
        *server->create_buffer(GpuBufferDescriptor{"B", 16, BufferKind::Vertex, BufferUsage::StaticDraw});
    auto query = *server->create_query();
    auto program = tint_program(*server);
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, std::nullopt);
    auto scope = std::make_optional(server->begin_scope("Late"));
    server.reset();
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(buffer->write_data(bytes).error(),
              FrameworkError(framework_error::GraphicsServerUnavailable{}));
    EXPECT_FALSE(target->read_pixels(ReadTarget::color(0)).has_value());
    query->begin(QueryKind::SamplesPassed);
    EXPECT_FALSE(query->try_get_result().has_value());
    scope.reset();
    texture.reset();
    program.reset();
    target.reset();
}

TEST_F(GlTest, QueriesAnswerAndReuseTheirNames) {
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, PixelKind::D24S8);
    auto program = server->create_program("White", passing_vertex, 0,
                                          "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", 0, {});
    ASSERT_TRUE(program.has_value());
    auto geometry = quad(*server, 0.0f);
    target->clear(view4, Color{0, 0, 0, 0}, 1.0f, 0);
    auto answer = [&](GpuQuery& query, QueryKind kind, const DrawParameters& parameters) {
        query->begin(kind);
        EXPECT_TRUE(
            target->draw(geometry, view4, *program, parameters, {}, element_range::Full{}).has_value());
        query->end();
        server->finish();
        std::optional<QueryResult> result;
        for (int i = 0; i < 1000 && !result; ++i) result = query->try_get_result();
        return result;
    };
    auto query = *server->create_query();
    EXPECT_FALSE(query->is_started());
    EXPECT_FALSE(query->try_get_result().has_value());
    EXPECT_EQ(answer(query, QueryKind::AnySamplesPassed, plain_draw()),
              QueryResult{query_result::AnySamplesPassed{true}});
    EXPECT_TRUE(query->is_started());
    DrawParameters hidden = plain_draw();
    hidden.depth_test = CompareFunc::Never;
    EXPECT_EQ(answer(query, QueryKind::AnySamplesPassed, hidden),
              QueryResult{query_result::AnySamplesPassed{false}});

    const GLuint first_name = backend_object<GlQuery>(query, "q").id();
    query.reset();
    auto reused = *server->create_query();
    EXPECT_EQ(backend_object<GlQuery>(reused, "q").id(), first_name);
    // The name answered another kind: it still counts samples.
    EXPECT_EQ(answer(reused, QueryKind::SamplesPassed, plain_draw()),
              QueryResult{query_result::SamplesPassed{16}});
}

TEST_F(GlTest, AsyncReadGivesTheBytesOnceTheGpuIsDone) {
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, std::nullopt);
    target->clear(view4, Color{9, 8, 7, 6}, std::nullopt, std::nullopt);
    auto reader = server->create_async_read_buffer("Read", 4, 16);
    ASSERT_TRUE(reader.has_value());
    auto missing = (*reader)->schedule_pixels_transfer(target, 2, std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(),
              fmt::format("Custom error: Framebuffer Some({}) does not have 2 color attachment!",
                          backend_object<GlFrameBuffer>(target, "f").gl_name()));
    auto wrong_size = *server->create_async_read_buffer("Small", 4, 15);
    EXPECT_FALSE(wrong_size->schedule_pixels_transfer(target, 0, std::nullopt).has_value());

    EXPECT_FALSE((*reader)->is_request_running());
    ASSERT_TRUE((*reader)->schedule_pixels_transfer(target, 0, std::nullopt).has_value());
    EXPECT_TRUE((*reader)->is_request_running());
    ASSERT_TRUE(
        (*reader)->schedule_pixels_transfer(target, 0, std::nullopt).has_value());  // pending: ignored
    auto early = (*reader)->try_read();
    if (!early) {
        server->finish();
        early = (*reader)->try_read();
    }
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(*early, *target->read_pixels(ReadTarget::color(0)));
    EXPECT_FALSE((*reader)->is_request_running());
    EXPECT_FALSE((*reader)->try_read().has_value());
    // Pixel buffers are unbound after use: later uploads read client memory.
    GLint pack = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    EXPECT_EQ(pack, 0);
}

// Queries and clock played by the test: every timestamp is answered at once.
struct ScriptedQueries final : TimerQueries {
    std::uint32_t next = 1;
    std::map<std::uint32_t, std::uint64_t>* stamps;
    std::uint64_t* now_ns;
    std::uint32_t generate() override { return next++; }
    void write_timestamp(std::uint32_t query) override { (*stamps)[query] = *now_ns; }
    bool available(std::uint32_t) override { return true; }
    std::uint64_t result_ns(std::uint32_t query) override { return (*stamps)[query]; }
};

TEST(GpuTimer, ReportsMeansMediansAndCallsOfScriptedFrames) {
    std::map<std::uint32_t, std::uint64_t> stamps;
    std::uint64_t now_ns = 0;
    auto clock_now = std::chrono::steady_clock::time_point{};
    auto queries = std::make_unique<ScriptedQueries>();
    queries->stamps = &stamps;
    queries->now_ns = &now_ns;
    GpuTimer timer(true, std::move(queries), [&] { return clock_now; });
    GPU_TIMING_DETAIL = true;
    // Four frames: Scene/Shadows takes 1, 2, 3 and 4 ms on the GPU; in one
    // frame it occurs twice (six calls in all).
    const double shadows_ms[] = {1.0, 2.0, 3.0, 4.0};
    for (int frame = 0; frame < 4; ++frame) {
        timer.push("Scene");
        timer.push("Shadows 0x2a");
        now_ns += static_cast<std::uint64_t>(shadows_ms[frame] * 1e6) / (frame == 1 ? 2 : 1);
        timer.pop();
        if (frame == 1) {
            timer.push("Shadows 0x2b");
            now_ns += static_cast<std::uint64_t>(shadows_ms[frame] * 1e6) / 2;
            timer.pop();
        }
        if (frame == 3) {
            timer.push("Shadows");
            timer.pop();
        }
        timer.pop();
        clock_now += std::chrono::milliseconds(300);
        timer.end_frame();
    }
    GPU_TIMING_DETAIL = false;
    const std::string report = gpu_report_text();
    EXPECT_NE(report.find("  2.500 ms mean   3.000 ms median cpu   0.000 ms  1.00x  Scene\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  2.500 ms mean   3.000 ms median cpu   0.000 ms  1.50x  Scene/Shadows\n"),
              std::string::npos)
        << report;
    EXPECT_LT(report.find("Scene\n"), report.find("Scene/Shadows\n"));
    EXPECT_EQ(GPU_FRAME_MICROS.load(), 2500u);
    std::vector<double> samples{4, 1, 3, 2};
    EXPECT_EQ(median_of(samples), 3.0);
    std::vector<double> none;
    EXPECT_EQ(median_of(none), 0.0);
}

TEST_F(GlTest, GpuReportNamesTheGroupsOnXvfb) {
    GPU_TIMING_DETAIL = true;
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, std::nullopt);
    std::string report;
    // Frames until a report holds both groups. The report comes once a
    // second of real time has passed over resolved frames; drawn frames are
    // the progress, so the bound is a count of them, not a time: 1000, each
    // at least 10 ms after the last, are ten times that second or more
    // however slowly a busy machine draws them.
    for (int frame = 0; frame < 1000; ++frame) {
        {
            auto scene = server->begin_scope("Scene");
            target->clear(view4, Color{1, 1, 1, 1}, std::nullopt, std::nullopt);
            auto shadows = server->begin_scope("Shadows 0x1");
            target->clear(view4, Color{2, 2, 2, 2}, std::nullopt, std::nullopt);
        }
        ASSERT_TRUE(server->swap_buffers().has_value());
        report = gpu_report_text();
        if (report.find("  Scene\n") != std::string::npos &&
            report.find("  Scene/Shadows\n") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    GPU_TIMING_DETAIL = false;
    EXPECT_NE(report.find("  Scene\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  Scene/Shadows\n"), std::string::npos) << report;
    EXPECT_GT(GPU_FRAME_MICROS.load(), 0u);
}

}  // namespace
}  // namespace kelvane_graphics_gl
