#pragma once
// Small scenes for the drawing tests: a quad of two triangles at a depth,
// a textured and tinted program, and frame buffers of given attachments.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics/uniform.hpp"

namespace kelvane_graphics_gl::testing {

namespace gp = gpu_program;

// The whole of a 4 × 4 target.
inline const Viewport view4{{0, 0}, {4, 4}};

// Position (x, y, z) and texture coordinates (u, v) per vertex.
inline GpuGeometryBuffer quad(GlGraphicsServer& server, float z, float x0 = -1.0f, float y0 = -1.0f,
                              float x1 = 1.0f, float y1 = 1.0f) {
    const float vertices[] = {x0, y0, z, 0.0f, 0.0f, x1, y0, z, 1.0f, 0.0f,
                              x1, y1, z, 1.0f, 1.0f, x0, y1, z, 0.0f, 1.0f};
    static const TriangleDefinition triangles[] = {{{0, 1, 2}}, {{0, 2, 3}}};
    GeometryBufferDescriptor d;
    d.name = "Quad";
    d.elements = elements_descriptor::Triangles{triangles};
    VertexBufferDescriptor vb;
    vb.usage = BufferUsage::StaticDraw;
    vb.attributes = {AttributeDefinition{0, AttributeKind::Float, 3, false, 0},
                     AttributeDefinition{1, AttributeKind::Float, 2, false, 0}};
    vb.element_size = 20;
    vb.data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(vertices), sizeof vertices);
    d.buffers.push_back(vb);
    auto geometry = server.create_geometry_buffer(d);
    EXPECT_TRUE(geometry.has_value()) << (geometry ? "" : geometry.error().to_string());
    return geometry ? *geometry : nullptr;
}

inline constexpr const char* passing_vertex =
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "out vec2 texCoord;\n"
    "void main() {\n"
    "  texCoord = uv;\n"
    "  gl_Position = vec4(position, 1.0);\n"
    "}\n";

// The sampler "diffuse" (unit 0) times the group "Tint" (binding point 0).
inline std::vector<gp::ShaderResourceDefinition> tint_resources() {
    return {
        gp::ShaderResourceDefinition{gp::ImmutableString("diffuse"), gp::resource_kind::Texture{}, 0},
        gp::ShaderResourceDefinition{
            gp::ImmutableString("Tint"),
            gp::resource_kind::PropertyGroup{{gp::ShaderProperty{
                gp::ImmutableString("color"), gp::property_kind::Vector4{glm::vec4(1.0f)}}}},
            0},
    };
}

inline GpuProgram tint_program(GlGraphicsServer& server) {
    auto program = server.create_program("Tinted", passing_vertex, 0,
                                         "in vec2 texCoord;\nout vec4 color;\n"
                                         "void main() { color = texture(diffuse, texCoord) * Tint.color; }\n",
                                         0, tint_resources());
    EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().to_string());
    return program ? *program : nullptr;
}

inline GpuBuffer uniform_block(GlGraphicsServer& server, glm::vec4 value) {
    UniformBuffer<256> packer;
    packer.push(value);
    const auto block = packer.finish();
    auto buffer = server.create_buffer(
        GpuBufferDescriptor{"TintBlock", block.len(), BufferKind::Uniform, BufferUsage::DynamicDraw});
    EXPECT_TRUE(buffer.has_value());
    EXPECT_TRUE((*buffer)->write_data(block.bytes()).has_value());
    return *buffer;
}

inline GpuSampler nearest_sampler(GlGraphicsServer& server) {
    GpuSamplerDescriptor d;
    d.minification_filter = MinificationFilter::Nearest;
    d.magnification_filter = MagnificationFilter::Nearest;
    d.s_wrap_mode = d.t_wrap_mode = d.r_wrap_mode = WrapMode::ClampToEdge;
    return *server.create_sampler(d);
}

inline GpuTexture texture_2d(GlGraphicsServer& server, PixelKind kind, std::size_t width, std::size_t height,
                             std::span<const std::uint8_t> data) {
    auto texture = server.create_texture(
        GpuTextureDescriptor{"Texture", texture_kind::Rectangle{width, height}, kind, 1, data, 0, 0});
    EXPECT_TRUE(texture.has_value()) << (texture ? "" : texture.error().to_string());
    return texture ? *texture : nullptr;
}

inline GpuFrameBuffer frame_buffer(GlGraphicsServer& server, std::vector<PixelKind> colors,
                                   std::optional<PixelKind> depth, std::size_t size = 4) {
    std::vector<Attachment> color_attachments;
    for (PixelKind kind : colors) {
        color_attachments.push_back(Attachment{
            AttachmentKind::Color, *server.create_2d_render_target("Color", kind, size, size), 0, {}});
    }
    std::optional<Attachment> depth_attachment;
    if (depth) {
        depth_attachment =
            Attachment{*depth == PixelKind::D24S8 ? AttachmentKind::DepthStencil : AttachmentKind::Depth,
                       *server.create_2d_render_target("Depth", *depth, size, size),
                       0,
                       {}};
    }
    auto made = server.create_frame_buffer(depth_attachment, color_attachments);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().to_string());
    return made ? *made : nullptr;
}

// The pixel at (x, y) of an RGBA8 read-back of the given width.
inline std::array<std::uint8_t, 4> pixel_at(const std::vector<std::uint8_t>& bytes, std::size_t width,
                                            std::size_t x, std::size_t y) {
    const std::size_t at = (y * width + x) * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

inline DrawParameters plain_draw() {
    DrawParameters p;
    p.cull_face.reset();
    p.depth_test.reset();
    p.depth_write = false;
    return p;
}

}  // namespace kelvane_graphics_gl::testing
