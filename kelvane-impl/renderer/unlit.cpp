#include "kelvane-impl/renderer/unlit.hpp"

#include <algorithm>
#include <array>

#include "kelvane-impl/renderer/gbuffer.hpp"

namespace kelvane_impl::renderer::unlit {

namespace {

// Both passes read one texture over the unit quad; "Linear" blends by the
// texel's alpha so that what the geometry buffer left empty (alpha 0)
// keeps the colour the frame was cleared to.
constexpr std::string_view shader_text = R"shader((
    name: "Unlit",
    resources: [
        (name: "sourceTexture", kind: Texture(kind: Sampler2D, fallback: Black), binding: 0),
        (name: "properties", kind: PropertyGroup([(name: "worldViewProjection", kind: Matrix4())]), binding: 0),
    ],
    passes: [
        (
            name: "Linear",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: false),
                depth_write: false,
                stencil_test: None,
                depth_test: None,
                blend: Some(BlendParameters(
                    func: BlendFunc(sfactor: SrcAlpha, dfactor: OneMinusSrcAlpha, alpha_sfactor: Zero, alpha_dfactor: One),
                    equation: BlendEquation(rgb: Add, alpha: Add),
                )),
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
                out vec4 FragColor;
                void main() {
                    vec4 c = texture(sourceTexture, texCoord);
                    FragColor = vec4(pow(c.rgb, vec3(2.2)), c.a);
                }
            "#,
        ),
        (
            name: "Encode",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: true),
                depth_write: false,
                stencil_test: None,
                depth_test: None,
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
                out vec4 FragColor;
                void main() {
                    vec3 c = max(texture(sourceTexture, texCoord).rgb, vec3(0.0));
                    FragColor = vec4(pow(c, vec3(1.0 / 2.2)), 1.0);
                }
            "#,
        ),
    ],
))shader";

GpuResult<DrawCallStatistics> run(const cache::RenderPassContainer& shader, const char* pass,
                                  const RendererResources& resources,
                                  cache::UniformBufferCache& uniform_buffers, const GpuTexture& source,
                                  const GpuFrameBuffer& target, Viewport viewport) {
    const glm::mat4 matrix = make_viewport_matrix(static_cast<std::uint32_t>(std::max(viewport.size.x, 1)),
                                                  static_cast<std::uint32_t>(std::max(viewport.size.y, 1)));
    const cache::PropertyGroup<1> properties(std::array{cache::NamedValue<cache::MaterialPropertyRef>{
        cache::ImmutableString("worldViewProjection"), {&matrix}}});
    const cache::RenderMaterial<2> material(std::array{
        cache::NamedValue<cache::GpuResourceBinding>{
            cache::ImmutableString("sourceTexture"),
            cache::GpuResourceBinding::texture(source, resources.nearest_clamp_sampler)},
        cache::NamedValue<cache::GpuResourceBinding>{cache::ImmutableString("properties"),
                                                     cache::GpuResourceBinding::property_group(properties)}});
    return shader.run_pass(cache::ImmutableString(pass), target, resources.quad, viewport, material,
                           uniform_buffers, kelvane_graphics::element_range::Full{});
}

}  // namespace

GpuResult<cache::RenderPassContainer> create_shader(kelvane_graphics::GraphicsServer& server) {
    return cache::RenderPassContainer::from_str(server, shader_text);
}

GpuResult<DrawCallStatistics> linearise(const cache::RenderPassContainer& shader,
                                        const RendererResources& resources,
                                        cache::UniformBufferCache& uniform_buffers, const GpuTexture& diffuse,
                                        const GpuFrameBuffer& target, Viewport viewport) {
    return run(shader, "Linear", resources, uniform_buffers, diffuse, target, viewport);
}

GpuResult<DrawCallStatistics> encode(const cache::RenderPassContainer& shader,
                                     const RendererResources& resources,
                                     cache::UniformBufferCache& uniform_buffers, const GpuTexture& hdr,
                                     const GpuFrameBuffer& target, Viewport viewport) {
    return run(shader, "Encode", resources, uniform_buffers, hdr, target, viewport);
}

}  // namespace kelvane_impl::renderer::unlit
