#pragma once
// Fixtures of the renderer cache tests, built in code: the test shader (a
// texture, a property group, an engine group the pass runner must leave
// alone), embedded texture, shader and surface resources, and the recording
// server's objects seen through their handles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-material/shader/shader.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::renderer::cache::testing {

namespace gp = kelvane_graphics::gpu_program;
namespace kg = kelvane_graphics;
using kelvane_graphics::testing::RecordingServer;
using kelvane_material::shader::RenderPassDefinition;
using kelvane_material::shader::Shader;

inline constexpr const char* test_vertex =
    "layout(location = 0) in vec3 vertexPosition;\n"
    "layout(location = 1) in vec2 vertexTexCoord;\n"
    "out vec2 texCoord;\n"
    "void main() {\n"
    "  texCoord = vertexTexCoord;\n"
    "  gl_Position = vec4(vertexPosition, 1.0);\n"
    "}\n";

// The diffuse texel times the colour; `on` off halves it; the three `ws`
// vectors add their x to red, green and blue.
inline constexpr const char* test_fragment =
    "in vec2 texCoord;\n"
    "out vec4 outColor;\n"
    "void main() {\n"
    "  vec4 c = texture(diffuseTexture, texCoord) * properties.color;\n"
    "  if (!properties.on) c.rgb *= 0.5;\n"
    "  c.rgb += vec3(properties.ws[0].x, properties.ws[1].x, properties.ws[2].x);\n"
    "  outColor = c;\n"
    "}\n";

inline kg::DrawParameters plain_draw() {
    kg::DrawParameters p;
    p.cull_face.reset();
    p.depth_test.reset();
    p.depth_write = false;
    return p;
}

// "Test": `diffuseTexture` (unit 0), the group `properties` (binding 0):
// `color` Color (white), `on` Bool (true), `ws` Vector3Array of 3 (zeros),
// and the engine group `kelvane_instanceData` (binding 1); one pass
// "Primary" of the given sources.
inline kelvane_material::shader::ShaderDefinition test_definition(std::string fragment = test_fragment) {
    kelvane_material::shader::ShaderDefinition d;
    d.name = "Test";
    d.resources = {
        gp::ShaderResourceDefinition{gp::ImmutableString("diffuseTexture"), gp::resource_kind::Texture{}, 0},
        gp::ShaderResourceDefinition{
            gp::ImmutableString("properties"),
            gp::resource_kind::PropertyGroup{{
                gp::ShaderProperty{gp::ImmutableString("color"),
                                   gp::property_kind::Color{255, 255, 255, 255}},
                gp::ShaderProperty{gp::ImmutableString("on"), gp::property_kind::Bool{true}},
                gp::ShaderProperty{gp::ImmutableString("ws"), gp::property_kind::Vector3Array{{}, 3}},
            }},
            0},
        gp::ShaderResourceDefinition{gp::ImmutableString("kelvane_instanceData"),
                                     gp::resource_kind::PropertyGroup{{gp::ShaderProperty{
                                         gp::ImmutableString("worldMatrix"), gp::property_kind::Matrix4{}}}},
                                     1},
    };
    RenderPassDefinition pass;
    pass.name = "Primary";
    pass.draw_parameters = plain_draw();
    pass.vertex_shader.code = test_vertex;
    pass.fragment_shader.code = std::move(fragment);
    d.passes.push_back(std::move(pass));
    return d;
}

inline kelvane_material::shader::ShaderResource shader_resource(
    kelvane_material::shader::ShaderDefinition d) {
    return kelvane_material::shader::ShaderResource::new_embedded(std::make_unique<Shader>(std::move(d)));
}

inline TextureResource texture_resource(kelvane_texture::Texture texture) {
    return TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>(std::move(texture)));
}

// A 2 × 2 RGBA8 texture of the given texels, nearest filtering without
// anisotropy (which would blend texels even under nearest filters).
inline kelvane_texture::Texture texture_2x2(std::vector<std::uint8_t> texels) {
    auto texture =
        *kelvane_texture::Texture::from_bytes(kelvane_texture::texture_kind::Rectangle{2, 2},
                                              kelvane_texture::TexturePixelKind::RGBA8, std::move(texels));
    texture.set_minification_filter(kelvane_texture::TextureMinificationFilter::Nearest);
    texture.set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Nearest);
    texture.set_anisotropy(1.0f);
    return texture;
}

inline scene::mesh::surface::SurfaceResource surface_resource(scene::mesh::surface::SurfaceData data) {
    return scene::mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<scene::mesh::surface::SurfaceData>(std::move(data)));
}

// A resource manager over the real file system that knows no paths.
inline kelvane_resource::ResourceManager quiet_manager() {
    return kelvane_resource::ResourceManager(std::make_shared<kelvane_core::task::TaskPool>(1, "cache-test"));
}

template <class T, class Handle>
T& recorded(const Handle& handle) {
    return kelvane_graphics::backend_object<T>(*handle, "a recorded object");
}

}  // namespace kelvane_impl::renderer::cache::testing
