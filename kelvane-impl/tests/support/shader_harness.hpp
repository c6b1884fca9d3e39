#pragma once
// The lighting shaders' test bench on a real GL context: a small geometry
// buffer written from arrays (the depth through a fill shader that writes
// gl_FragDepth), a pass drawn over it into an RGBA32F target and read back,
// and the buffer's channels read back as the GPU stored them, so that a C++
// telling of a shader's formulas starts from exactly the values the shader
// read.
//
//   GBufferPixels pixels(16);
//   pixels.at(3, 4) = {.depth = 0.5f, .normal = {0, 1, 0}};
//   auto gbuffer = write_gbuffer(pixels);
//   const GBufferPixels stored = read_gbuffer(*gbuffer);   // what the shader sees
//   auto target = float_target(16, gbuffer->depth_texture());
//   draw(resources->shaders.spot_light, "Primary", target, 16, gbuffer_inputs(*gbuffer), {...});
//   const auto out = read_floats(target);   // rows from the bottom, like the arrays

#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"

namespace kelvane_impl::renderer::testing {

// One pixel of the geometry buffer as the shaders decode it: `normal` is the
// world normal (stored as n × 0.5 + 0.5), colours in 0..1.
struct GBufferPixel {
    float depth = 1.0f;
    glm::vec4 diffuse{1.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    glm::vec4 ambient{0.0f};
    glm::vec4 material{0.0f, 1.0f, 1.0f, 1.0f};
};

// size × size pixels, rows from the bottom (texture order).
struct GBufferPixels {
    explicit GBufferPixels(std::size_t size) : size(size), pixels(size * size) {}

    GBufferPixel& at(std::size_t x, std::size_t y) { return pixels[y * size + x]; }
    const GBufferPixel& at(std::size_t x, std::size_t y) const { return pixels[y * size + x]; }
    // The texture coordinate of a pixel's centre.
    glm::vec2 uv(std::size_t x, std::size_t y) const {
        return {(float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)};
    }

    std::size_t size;
    std::vector<GBufferPixel> pixels;
};

namespace harness {

// Writes every channel and the depth; the decal mask is left to the clear.
constexpr std::string_view fill_shader_text = R"shader((
    name: "GBufferFromArrays",
    resources: [
        (name: "depthInput", kind: Texture(kind: Sampler2D, fallback: White), binding: 0),
        (name: "diffuseInput", kind: Texture(kind: Sampler2D, fallback: White), binding: 1),
        (name: "normalInput", kind: Texture(kind: Sampler2D, fallback: White), binding: 2),
        (name: "ambientInput", kind: Texture(kind: Sampler2D, fallback: White), binding: 3),
        (name: "materialInput", kind: Texture(kind: Sampler2D, fallback: White), binding: 4),
        (name: "properties", kind: PropertyGroup([(name: "worldViewProjection", kind: Matrix4())]), binding: 0),
    ],
    passes: [
        (
            name: "Fill",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: true),
                depth_write: true,
                stencil_test: None,
                depth_test: Some(Always),
                blend: None,
                stencil_op: StencilOp(fail: Keep, zfail: Keep, zpass: Keep, write_mask: 0xFFFF_FFFF),
            ),
            vertex_shader: r#"
                layout(location = 0) in vec3 vertexPosition;
                layout(location = 1) in vec2 vertexTexCoord;
                out vec2 texCoord;
                void main() {
                    texCoord = vertexTexCoord;
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
            "#,
            fragment_shader: r#"
                in vec2 texCoord;
                layout(location = 0) out vec4 outDiffuse;
                layout(location = 1) out vec4 outNormal;
                layout(location = 2) out vec4 outAmbient;
                layout(location = 3) out vec4 outMaterial;
                void main() {
                    outDiffuse = texture(diffuseInput, texCoord);
                    outNormal = vec4(texture(normalInput, texCoord).xyz * 0.5 + 0.5, 1.0);
                    outAmbient = texture(ambientInput, texCoord);
                    outMaterial = texture(materialInput, texCoord);
                    gl_FragDepth = texture(depthInput, texCoord).r;
                }
            "#,
        ),
    ],
))shader";

inline GLuint gl_texture_id(const kelvane_graphics::GpuTexture& texture) {
    return kelvane_graphics::backend_object<kelvane_graphics_gl::GlTexture>(*texture, "a GL texture").id();
}

// A whole level of a 2-D texture as floats: `channels` per texel.
inline std::vector<float> read_texture(const kelvane_graphics::GpuTexture& texture, std::size_t texels,
                                       GLenum format, std::size_t channels) {
    std::vector<float> out(texels * channels);
    glGetTextureImage(gl_texture_id(texture), 0, format, GL_FLOAT, GLsizei(out.size() * sizeof(float)),
                      out.data());
    return out;
}

}  // namespace harness

class ShaderHarnessGlTest : public BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        auto fill = RenderPassContainer::from_str(*server, harness::fill_shader_text);
        ASSERT_TRUE(fill.has_value()) << fill.error();
        fill_shader.emplace(std::move(*fill));
    }
    void TearDown() override {
        fill_shader.reset();
        BuiltInGlTest::TearDown();
    }

    // A geometry buffer of the pixels' size holding them (stencil 0).
    std::optional<GBuffer> write_gbuffer(const GBufferPixels& pixels) {
        auto made = GBuffer::create(*server, std::uint32_t(pixels.size), std::uint32_t(pixels.size));
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().to_string());
        if (!made) return std::nullopt;
        std::vector<float> depth, diffuse, normal, ambient, material;
        for (const GBufferPixel& p : pixels.pixels) {
            depth.push_back(p.depth);
            diffuse.insert(diffuse.end(), {p.diffuse.r, p.diffuse.g, p.diffuse.b, p.diffuse.a});
            const glm::vec3 n = glm::normalize(p.normal);
            normal.insert(normal.end(), {n.x, n.y, n.z, 0.0f});
            ambient.insert(ambient.end(), {p.ambient.r, p.ambient.g, p.ambient.b, p.ambient.a});
            material.insert(material.end(), {p.material.r, p.material.g, p.material.b, p.material.a});
        }
        const auto side = std::int32_t(pixels.size);
        made->gbuffer_frame->clear(kg::Viewport{{0, 0}, {side, side}}, kelvane_core::color::Color{0, 0, 0, 0},
                                   1.0f, 0);
        auto drawn = draw(*fill_shader, "Fill", made->gbuffer_frame, side,
                          {{"depthInput", red_texture(pixels.size, depth)},
                           {"diffuseInput", float_texture(pixels.size, diffuse)},
                           {"normalInput", float_texture(pixels.size, normal)},
                           {"ambientInput", float_texture(pixels.size, ambient)},
                           {"materialInput", float_texture(pixels.size, material)}},
                          {});
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return std::move(*made);
    }

    // The channels as stored (8-bit colours, 10-bit normals, 24-bit depth),
    // decoded as the shaders decode them.
    static GBufferPixels read_gbuffer(const GBuffer& gbuffer) {
        GBufferPixels out(gbuffer.width);
        const std::size_t n = std::size_t(gbuffer.width) * gbuffer.height;
        const auto depth = harness::read_texture(gbuffer.depth_texture(), n, GL_DEPTH_COMPONENT, 1);
        const auto diffuse = harness::read_texture(gbuffer.diffuse_texture(), n, GL_RGBA, 4);
        const auto normal = harness::read_texture(gbuffer.normal_texture(), n, GL_RGBA, 4);
        const auto ambient = harness::read_texture(gbuffer.ambient_texture(), n, GL_RGBA, 4);
        const auto material = harness::read_texture(gbuffer.material_texture(), n, GL_RGBA, 4);
        for (std::size_t i = 0; i < n; ++i) {
            GBufferPixel& p = out.pixels[i];
            p.depth = depth[i];
            p.diffuse = {diffuse[i * 4], diffuse[i * 4 + 1], diffuse[i * 4 + 2], diffuse[i * 4 + 3]};
            p.normal = glm::normalize(glm::vec3(normal[i * 4], normal[i * 4 + 1], normal[i * 4 + 2]) * 2.0f -
                                      glm::vec3(1.0f));
            p.ambient = {ambient[i * 4], ambient[i * 4 + 1], ambient[i * 4 + 2], ambient[i * 4 + 3]};
            p.material = {material[i * 4], material[i * 4 + 1], material[i * 4 + 2], material[i * 4 + 3]};
        }
        return out;
    }

    // The G-buffer textures under the names the deferred light shaders read.
    static std::vector<Input> light_inputs(const GBuffer& gbuffer) {
        return {{"depthTexture", gbuffer.depth_texture()},
                {"colorTexture", gbuffer.diffuse_texture()},
                {"normalTexture", gbuffer.normal_texture()},
                {"materialTexture", gbuffer.material_texture()}};
    }

    // An RGBA32F target cleared to zero, over a depth-stencil when one is given.
    kg::GpuFrameBuffer float_target(std::size_t size, kg::GpuTexture depth_stencil = nullptr) {
        auto colour = server->create_2d_render_target("HarnessTarget", kg::PixelKind::RGBA32F, size, size);
        EXPECT_TRUE(colour.has_value());
        std::optional<kg::Attachment> depth;
        if (depth_stencil)
            depth =
                kg::Attachment{kg::AttachmentKind::DepthStencil, std::move(depth_stencil), 0, std::nullopt};
        auto made = server->create_frame_buffer(
            depth, {kg::Attachment{kg::AttachmentKind::Color, std::move(*colour), 0, std::nullopt}});
        EXPECT_TRUE(made.has_value());
        const auto side = std::int32_t(size);
        (*made)->clear(kg::Viewport{{0, 0}, {side, side}}, kelvane_core::color::Color{0, 0, 0, 0},
                       std::nullopt, std::nullopt);
        return *made;
    }

    // An RGBA32F colour attachment 0, rows from the bottom.
    static std::vector<glm::vec4> read_floats(const kg::GpuFrameBuffer& target) {
        const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
        std::vector<glm::vec4> out(bytes.size() / 16);
        std::memcpy(out.data(), bytes.data(), out.size() * 16);
        return out;
    }

    // A cube whose faces (+X, −X, +Y, −Y, +Z, −Z) are each one RGBA32F colour,
    // `edge` texels a side, with `levels` mip levels of the same colours.
    kg::GpuTexture cube_texture(const std::array<glm::vec4, 6>& faces, std::size_t edge,
                                std::size_t levels = 1, kg::PixelKind kind = kg::PixelKind::RGBA32F) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t level = 0; level < levels; ++level) {
            const std::size_t e = std::max<std::size_t>(1, edge >> level);
            for (const glm::vec4& c : faces) {
                for (std::size_t i = 0; i < e * e; ++i) {
                    if (kind == kg::PixelKind::RGBA8) {
                        for (int k = 0; k < 4; ++k) bytes.push_back(std::uint8_t(std::lround(c[k] * 255.0f)));
                    } else {
                        const auto* raw = reinterpret_cast<const std::uint8_t*>(&c);
                        bytes.insert(bytes.end(), raw, raw + 16);
                    }
                }
            }
        }
        kg::GpuTextureDescriptor descriptor;
        descriptor.name = "HarnessCube";
        descriptor.kind = kg::texture_kind::Cube{edge};
        descriptor.pixel_kind = kind;
        descriptor.mip_count = levels;
        descriptor.data = std::span<const std::uint8_t>(bytes);
        descriptor.max_level = levels - 1;
        auto made = server->create_texture(descriptor);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().to_string());
        return made ? *made : nullptr;
    }

    std::optional<RenderPassContainer> fill_shader;
};

}  // namespace kelvane_impl::renderer::testing
