// The built-in shader programs on a real GL context (a private Xvfb with
// Mesa): every pass compiles and links with its resources at their bindings,
// compiler messages name the lines of the definition text, and the passes
// draw what their materials say: alpha tests, geometry-buffer outputs,
// shadow depths and distances, forward colour, 2D lights, terrain holes, UI
// glyphs and clipping.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_material {
namespace {

using namespace kelvane_graphics_gl::testing;
using kelvane_graphics_gl::GlGraphicsServer;
using kelvane_graphics_gl::GlProgram;
namespace gp = kelvane_graphics::gpu_program;
namespace kg = kelvane_graphics;
using Pixel = std::array<std::uint8_t, 4>;

constexpr std::size_t size = 4;
const kg::Viewport view{{0, 0}, {4, 4}};

const shader::RenderPassDefinition& pass_of(const shader::BuiltInShader& built, std::string_view name) {
    static const shader::RenderPassDefinition none;
    const auto& definition = built.resource.data_ref()->definition;
    for (const auto& pass : definition.passes)
        if (pass.name == name) return pass;
    ADD_FAILURE() << "no pass " << name;
    return none;
}

std::vector<gp::ShaderResourceDefinition> resources_of(const shader::BuiltInShader& built) {
    return built.resource.data_ref()->definition.resources;
}

// Vertices of a quad over the whole view, with the attributes given as
// (location, components) in this order; `vertex` writes one vertex's floats.
template <class F>
kg::GpuGeometryBuffer geometry(GlGraphicsServer& server,
                               std::vector<std::pair<std::uint32_t, std::uint8_t>> layout, F&& vertex) {
    std::vector<float> data;
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (const auto& c : corners) vertex(c[0], c[1], data);
    static const kg::TriangleDefinition triangles[] = {{{0, 1, 2}}, {{0, 2, 3}}};
    kg::GeometryBufferDescriptor d;
    d.name = "Quad";
    d.elements = kg::elements_descriptor::Triangles{triangles};
    kg::VertexBufferDescriptor vb;
    vb.usage = kg::BufferUsage::StaticDraw;
    std::size_t stride = 0;
    for (const auto& [location, count] : layout) {
        vb.attributes.push_back(kg::AttributeDefinition{location, kg::AttributeKind::Float, count, false, 0});
        stride += count * sizeof(float);
    }
    vb.element_size = stride;
    vb.data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                            data.size() * sizeof(float));
    d.buffers.push_back(vb);
    auto made = server.create_geometry_buffer(d);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().to_string());
    return made ? *made : nullptr;
}

// Position, texture coordinates, normal +Z and tangent +X: a mesh facing the camera.
kg::GpuGeometryBuffer mesh_quad(GlGraphicsServer& server) {
    return geometry(server, {{0, 3}, {1, 2}, {2, 3}, {3, 4}}, [](float x, float y, std::vector<float>& out) {
        out.insert(out.end(), {x, y, 0.0f, (x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f, 0, 0, 1, 1, 0, 0, 1});
    });
}

// Position, texture coordinates and a vertex colour.
kg::GpuGeometryBuffer colored_quad(GlGraphicsServer& server, glm::vec4 color) {
    return geometry(server, {{0, 3}, {1, 2}, {2, 4}}, [color](float x, float y, std::vector<float>& out) {
        out.insert(out.end(),
                   {x, y, 0.0f, (x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f, color.r, color.g, color.b, color.a});
    });
}

// ---------------------------------------------------------------------------
// Packing a property group: the shader's defaults, overridden by views.

using Overrides = std::map<std::string, MaterialPropertyRef>;

template <std::size_t N>
void push_view(kg::UniformBuffer<N>& out, const MaterialPropertyRef& view, std::size_t max_len) {
    std::visit(
        [&](const auto& value) {
            using V = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_pointer_v<V>) {
                out.push(*value);
            } else {
                out.push_slice_with_max_size(value, max_len);
            }
        },
        view.value);
}

// The default of a shader property as a view into it.
MaterialPropertyRef default_view(const gp::ShaderPropertyKind& kind,
                                 kelvane_core::color::Color& color_storage) {
    return std::visit(
        [&](const auto& k) -> MaterialPropertyRef {
            using K = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<K, gp::property_kind::Color>) {
                color_storage = kelvane_core::color::Color{k.r, k.g, k.b, k.a};
                return MaterialPropertyRef{&color_storage};
            } else if constexpr (requires { k.max_len; }) {
                return MaterialPropertyRef{std::span(k.value)};
            } else {
                return MaterialPropertyRef{&k.value};
            }
        },
        static_cast<const gp::ShaderPropertyKind::variant&>(kind));
}

std::size_t max_len_of(const gp::ShaderPropertyKind& kind) {
    return std::visit(
        [](const auto& k) -> std::size_t {
            if constexpr (requires { k.max_len; }) {
                return k.max_len;
            } else {
                return 0;
            }
        },
        static_cast<const gp::ShaderPropertyKind::variant&>(kind));
}

kg::GpuBuffer pack_group(GlGraphicsServer& server, const gp::ShaderResourceDefinition& group,
                         const Overrides& overrides) {
    kg::UniformBuffer<16384> packer;
    for (const auto& property : std::get<gp::resource_kind::PropertyGroup>(group.kind).properties) {
        kelvane_core::color::Color color;
        const auto found = overrides.find(std::string(property.name.text()));
        const MaterialPropertyRef view =
            found != overrides.end() ? found->second : default_view(property.kind, color);
        push_view(packer, view, max_len_of(property.kind));
    }
    const auto block = packer.finish();
    auto buffer = server.create_buffer(
        kg::GpuBufferDescriptor{"Block", block.len(), kg::BufferKind::Uniform, kg::BufferUsage::DynamicDraw});
    EXPECT_TRUE(buffer.has_value());
    EXPECT_TRUE((*buffer)->write_data(block.bytes()).has_value());
    return *buffer;
}

// ---------------------------------------------------------------------------
// One draw of a built-in pass: textures by name (fallbacks for the rest),
// groups packed from their defaults and the given values by group name.

class BuiltInDraw : public GlTest {
protected:
    kg::GpuTexture pixel_texture(Pixel p) {
        return texture_2d(*server, kg::PixelKind::RGBA8, 1, 1, std::span<const std::uint8_t>(p.data(), 4));
    }
    kg::GpuTexture fallback(gp::SamplerFallback kind) {
        switch (kind) {
            case gp::SamplerFallback::White:
                return pixel_texture({255, 255, 255, 255});
            case gp::SamplerFallback::Normal:
                return pixel_texture({128, 128, 255, 255});
            case gp::SamplerFallback::Black:
                return pixel_texture({0, 0, 0, 255});
            case gp::SamplerFallback::Volume:
                break;
        }
        static const std::uint8_t zero[4] = {0, 0, 0, 0};
        auto made = server->create_texture(kg::GpuTextureDescriptor{
            "Volume", kg::texture_kind::Volume{1, 1, 1}, kg::PixelKind::RGBA8, 1, std::span(zero), 0, 0});
        EXPECT_TRUE(made.has_value());
        return *made;
    }

    kg::GpuProgram compile(const shader::BuiltInShader& built, std::string_view pass_name) {
        const auto& pass = pass_of(built, pass_name);
        const auto resources = resources_of(built);
        auto program =
            server->create_program(pass_name, pass.vertex_shader.code, pass.vertex_shader_line,
                                   pass.fragment_shader.code, pass.fragment_shader_line, resources);
        EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().to_string());
        return program ? *program : nullptr;
    }

    void draw(kg::GpuFrameBuffer& target, const shader::BuiltInShader& built, std::string_view pass_name,
              const kg::GpuGeometryBuffer& mesh, const std::map<std::string, kg::GpuTexture>& textures,
              const std::map<std::string, Overrides>& groups,
              std::optional<kg::DrawParameters> parameters = std::nullopt) {
        const auto program = compile(built, pass_name);
        ASSERT_NE(program, nullptr);
        const auto sampler = nearest_sampler(*server);
        std::vector<kg::ResourceBinding> bindings;
        for (const auto& resource : resources_of(built)) {
            if (const auto* texture = std::get_if<gp::resource_kind::Texture>(&resource.kind)) {
                const auto given = textures.find(std::string(resource.name.text()));
                bindings.push_back(kg::resource_binding::Texture{
                    given != textures.end() ? given->second : fallback(texture->fallback), sampler,
                    resource.binding});
            } else {
                const auto given = groups.find(std::string(resource.name.text()));
                bindings.push_back(kg::resource_binding::Buffer{
                    pack_group(*server, resource, given != groups.end() ? given->second : Overrides{}),
                    resource.binding, std::nullopt});
            }
        }
        const kg::ResourceBindGroup bind_groups[] = {bindings};
        auto drawn = target->draw(mesh, view, program,
                                  parameters ? *parameters : pass_of(built, pass_name).draw_parameters,
                                  bind_groups, kg::element_range::Full{});
        ASSERT_TRUE(drawn.has_value()) << drawn.error();
    }
};

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// ---------------------------------------------------------------------------

TEST_F(BuiltInDraw, EveryPassCompilesWithItsResourcesAtTheirBindings) {
    for (const shader::BuiltInShader* built :
         {&shader::standard(), &shader::standard_2d(), &shader::standard_sprite(), &shader::standard_widget(),
          &shader::standard_terrain(), &shader::standard_twosides(), &shader::standard_particle_system(),
          &shader::standard_tile()}) {
        const auto definition = built->resource.data_ref()->definition;
        for (const auto& pass : definition.passes) {
            SCOPED_TRACE(definition.name + " " + pass.name);
            const auto program = compile(*built, pass.name);
            ASSERT_NE(program, nullptr);
            const GLuint id = kg::backend_object<GlProgram>(program, "A program").id();
            for (const auto& resource : definition.resources) {
                const std::string name(resource.name.text());
                if (std::holds_alternative<gp::resource_kind::Texture>(resource.kind)) {
                    const GLint location = glGetUniformLocation(id, name.c_str());
                    if (location < 0) continue;  // not read by this pass
                    GLint unit = -1;
                    glGetUniformiv(id, location, &unit);
                    EXPECT_EQ(unit, static_cast<GLint>(resource.binding)) << name;
                } else {
                    const GLuint index = glGetUniformBlockIndex(id, ("U" + name).c_str());
                    if (index == GL_INVALID_INDEX) continue;
                    GLint binding = -1;
                    glGetActiveUniformBlockiv(id, index, GL_UNIFORM_BLOCK_BINDING, &binding);
                    EXPECT_EQ(binding, static_cast<GLint>(resource.binding)) << name;
                }
            }
        }
    }
}

TEST_F(BuiltInDraw, CompilerMessagesNameTheLinesOfTheDefinition) {
    const std::string text =
        "(\n"                                         // 1
        "    name: \"Broken\",\n"                     // 2
        "    resources: [],\n"                        // 3
        "    passes: [\n"                             // 4
        "        (\n"                                 // 5
        "            name: \"Forward\",\n"            // 6
        "            vertex_shader: r#\"\n"           // 7
        "void main() { gl_Position = vec4(0.0); }\n"  // 8
        "\"#,\n"                                      // 9
        "            fragment_shader:\n"              // 10
        "                r#\"\n"                      // 11
        "out vec4 color;\n"                           // 12
        "void main() {\n"                             // 13
        "    color = vec4(1.0)\n"                     // 14
        "}\n"                                         // 15
        "\"#,\n"                                      // 16
        "        ),\n"                                // 17
        "    ],\n"
        ")";
    auto definition = shader::from_str(text);
    ASSERT_TRUE(definition.has_value()) << definition.error().to_string();
    const auto& pass = definition->passes[0];
    EXPECT_EQ(pass.vertex_shader_line, 6);
    EXPECT_EQ(pass.fragment_shader_line, 10);
    auto program = server->create_program("Broken", pass.vertex_shader.code, pass.vertex_shader_line,
                                          pass.fragment_shader.code, pass.fragment_shader_line, {});
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error().to_string(),
              "Compilation of \"Broken_FragmentShader\" shader has failed: 0:15(1): error: syntax error, "
              "unexpected '}', expecting ',' or ';'\n");
}

TEST_F(BuiltInDraw, StandardGBufferTestsAlphaAndWritesEveryTarget) {
    auto target = frame_buffer(*server,
                               {kg::PixelKind::RGBA8, kg::PixelKind::RGBA8, kg::PixelKind::RGBA8,
                                kg::PixelKind::RGBA8, kg::PixelKind::R32UI},
                               kg::PixelKind::D24S8);
    const auto mesh = mesh_quad(*server);
    const std::uint32_t layer = 7;
    Material material = Material::from_shader(shader::standard().resource);
    material.set_property("layerIndex", layer);
    const Overrides properties{
        {"layerIndex",
         material.binding_ref("properties")->as_property_group()->property_ref("layerIndex")->as_ref()}};

    target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    draw(target, shader::standard(), "GBuffer", mesh, {{"diffuseTexture", pixel_texture({90, 60, 30, 127})}},
         {{"properties", properties}});
    EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1), (Pixel{0, 0, 0, 0}));

    draw(target, shader::standard(), "GBuffer", mesh, {{"diffuseTexture", pixel_texture({90, 60, 30, 128})}},
         {{"properties", properties}});
    EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1), (Pixel{90, 60, 30, 255}));
    const Pixel normal = pixel_at(*target->read_pixels(kg::ReadTarget::color(1)), size, 1, 1);
    EXPECT_NEAR(normal[0], 127.5, 1.0);
    EXPECT_NEAR(normal[1], 127.5, 1.0);
    EXPECT_NEAR(normal[2], 255.0, 1.0);
    EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(2)), size, 1, 1), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(3)), size, 1, 1),
              (Pixel{0, 255, 255, 255}));
    const auto mask = *target->read_pixels(kg::ReadTarget::color(4));
    std::uint32_t decal = 0;
    std::memcpy(&decal, mask.data() + (1 * size + 1) * 4, 4);
    EXPECT_EQ(decal, layer);
}

TEST_F(BuiltInDraw, ShadowPassesCutOutAndMeasure) {
    auto depth_only = frame_buffer(*server, {}, kg::PixelKind::D24S8);
    const auto mesh = mesh_quad(*server);
    const auto depth_at_center = [&] {
        const auto bytes = *depth_only->read_pixels(kg::ReadTarget::depth());
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + (1 * size + 1) * 4, 4);
        return (word >> 8) / 16777215.0;
    };
    depth_only->clear(view, std::nullopt, 1.0f, 0);
    draw(depth_only, shader::standard(), "SpotShadow", mesh,
         {{"diffuseTexture", pixel_texture({0, 0, 0, 50})}}, {});
    EXPECT_NEAR(depth_at_center(), 1.0, 1e-6);
    draw(depth_only, shader::standard(), "SpotShadow", mesh,
         {{"diffuseTexture", pixel_texture({0, 0, 0, 52})}}, {});
    EXPECT_NEAR(depth_at_center(), 0.5, 1e-4);

    // The distance to the light: the light 5 m in front of the pixel (2, 2).
    auto distances = frame_buffer(*server, {kg::PixelKind::R32F}, kg::PixelKind::D24S8);
    distances->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    const glm::vec3 light(0.25f, 0.25f, 5.0f);
    draw(distances, shader::standard(), "PointShadow", mesh, {},
         {{"kelvane_lightData", {{"lightPosition", MaterialPropertyRef{&light}}}}});
    const auto bytes = *distances->read_pixels(kg::ReadTarget::color(0));
    float distance = 0.0f;
    std::memcpy(&distance, bytes.data() + (2 * size + 2) * 4, 4);
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
}

TEST_F(BuiltInDraw, ForwardMultipliesTheMaterialsColourByTheLinearDiffuse) {
    auto target = frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8);
    target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    Material material = Material::from_shader(shader::standard().resource);
    material.set_property("diffuseColor", kelvane_core::color::Color{255, 128, 64, 255});
    const auto* group = material.binding_ref("properties")->as_property_group();
    draw(target, shader::standard(), "Forward", mesh_quad(*server),
         {{"diffuseTexture", pixel_texture({188, 188, 188, 255})}},
         {{"properties", {{"diffuseColor", group->property_ref("diffuseColor")->as_ref()}}}});
    const Pixel pixel = pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1);
    const float linear = srgb_to_linear(188.0f / 255.0f);
    const float expected[3] = {linear * 255.0f, 128.0f / 255.0f * linear * 255.0f,
                               64.0f / 255.0f * linear * 255.0f};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], 1.0) << c;
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(BuiltInDraw, TwoDimensionalLightingTakesAtMostSixteenLights) {
    auto target = frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8);
    const auto mesh = colored_quad(*server, glm::vec4(1.0f));
    // Sixteen dim lights, then four bright ones that must never count.
    std::vector<glm::vec4> color_radius(16, glm::vec4(0.02f, 0.02f, 0.02f, 100.0f));
    color_radius.insert(color_radius.end(), 4, glm::vec4(1.0f, 1.0f, 1.0f, 100.0f));
    const std::vector<glm::vec2> parameters(20, glm::vec2(0.0f, -1.0f));
    const std::vector<glm::vec3> positions(20, glm::vec3(0.0f, 0.0f, 1.0f));
    const std::vector<glm::vec3> directions(20, glm::vec3(0.0f, 0.0f, -1.0f));
    const auto drawn_with = [&](std::int32_t count) {
        target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
        draw(target, shader::standard_2d(), "Forward", mesh, {},
             {{"kelvane_lightsBlock",
               {{"lightCount", MaterialPropertyRef{&count}},
                {"lightsColorRadius", MaterialPropertyRef{std::span(color_radius)}},
                {"lightsParameters", MaterialPropertyRef{std::span(parameters)}},
                {"lightsPosition", MaterialPropertyRef{std::span(positions)}},
                {"lightsDirection", MaterialPropertyRef{std::span(directions)}}}}});
        return pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1);
    };
    const Pixel sixteen = drawn_with(16);
    EXPECT_GT(sixteen[0], 40);
    EXPECT_LT(sixteen[0], 120);
    EXPECT_EQ(drawn_with(20), sixteen);
    EXPECT_LT(drawn_with(8)[0], sixteen[0]);
}

TEST_F(BuiltInDraw, TerrainHolesAreCutInEveryPass) {
    auto target = frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8);
    // The terrain lies in x and z; the view looks down at it.
    const auto mesh = geometry(*server, {{0, 3}, {1, 2}}, [](float x, float y, std::vector<float>& out) {
        out.insert(out.end(), {x, 0.0f, y, (x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f});
    });
    glm::mat4 down(0.0f);
    down[0][0] = 1.0f;  // x stays x
    down[2][1] = 1.0f;  // z becomes the screen's y
    down[3][3] = 1.0f;
    const Overrides instance{{"worldViewProjection", MaterialPropertyRef{&down}}};
    for (const auto& [red, drawn] : {std::pair{125, false}, std::pair{130, true}}) {
        target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
        draw(target, shader::standard_terrain(), "Forward", mesh,
             {{"holeMaskTexture", pixel_texture({static_cast<std::uint8_t>(red), 0, 0, 255})}},
             {{"kelvane_instanceData", instance}});
        EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1),
                  (drawn ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 0}))
            << red;
    }
}

TEST_F(BuiltInDraw, WidgetGlyphsAndClipping) {
    auto target = frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8);
    target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    const kelvane_core::color::Color brush{200, 100, 50, 255};
    const bool font = true;
    const float opacity = 0.5f;
    kg::DrawParameters ui;
    ui.cull_face.reset();
    ui.depth_test.reset();
    ui.depth_write = false;
    draw(target, shader::standard_widget(), "Forward",
         colored_quad(*server, glm::vec4(1.0f, 1.0f, 1.0f, 0.8f)),
         {{"kelvane_widgetTexture", pixel_texture({128, 0, 0, 0})}},
         {{"kelvane_widgetData",
           {{"solidColor", MaterialPropertyRef{&brush}},
            {"isFont", MaterialPropertyRef{&font}},
            {"opacity", MaterialPropertyRef{&opacity}}}}},
         ui);
    const Pixel glyph = pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1);
    EXPECT_EQ(glyph[0], 200);
    EXPECT_EQ(glyph[1], 100);
    EXPECT_EQ(glyph[2], 50);
    EXPECT_NEAR(glyph[3], 128.0 * 0.5 * 0.8, 1.0);

    // A gradient of more stops than the block holds, all at one place: a
    // colour, not a division by zero.
    const std::int32_t linear_brush = 1;
    const std::int32_t many = 40;
    const std::vector<glm::vec4> colors(16, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    const std::vector<float> stops(16, 0.5f);
    const bool no_font = false;
    const float opaque = 1.0f;
    const glm::vec2 resolution(4.0f), bounds_max(4.0f), end(1.0f, 0.0f);
    target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    draw(target, shader::standard_widget(), "Forward", colored_quad(*server, glm::vec4(1.0f)), {},
         {{"kelvane_widgetData",
           {{"brushType", MaterialPropertyRef{&linear_brush}},
            {"gradientPointCount", MaterialPropertyRef{&many}},
            {"gradientColors", MaterialPropertyRef{std::span(colors)}},
            {"gradientStops", MaterialPropertyRef{std::span(stops)}},
            {"isFont", MaterialPropertyRef{&no_font}},
            {"opacity", MaterialPropertyRef{&opaque}},
            {"resolution", MaterialPropertyRef{&resolution}},
            {"boundsMax", MaterialPropertyRef{&bounds_max}},
            {"gradientEnd", MaterialPropertyRef{&end}}}}},
         ui);
    for (std::size_t x = 0; x < size; ++x) {
        EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, x, 1),
                  (Pixel{51, 102, 153, 255}))
            << x;
    }

    // Clipping geometry counts into the stencil and writes no colour. The
    // pass has no stencil test of its own (GL writes no stencil without one):
    // the UI renderer draws it with an always-passing test.
    target->clear(view, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, 0);
    kg::DrawParameters clip = pass_of(shader::standard_widget(), "Clip").draw_parameters;
    EXPECT_EQ(clip.stencil_op.zpass, kg::StencilAction::Incr);
    EXPECT_EQ(clip.color_write, (kg::ColorMask{false, false, false, false}));
    clip.stencil_test = kg::StencilFunc{kg::CompareFunc::Always, 0, 0xFF};
    draw(target, shader::standard_widget(), "Clip", colored_quad(*server, glm::vec4(1.0f)), {}, {}, clip);
    EXPECT_EQ(pixel_at(*target->read_pixels(kg::ReadTarget::color(0)), size, 1, 1), (Pixel{0, 0, 0, 0}));
    const auto stencil = *target->read_pixels(kg::ReadTarget::depth());
    std::uint32_t word = 0;
    std::memcpy(&word, stencil.data() + (1 * size + 1) * 4, 4);
    EXPECT_EQ(word & 0xFF, 1u);
}

}  // namespace
}  // namespace kelvane_material
