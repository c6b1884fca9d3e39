// Bundles drawn on a real GL context (a private Xvfb with Mesa): the engine's
// uniform blocks lie where GL's std140 puts them, three standard-material
// cubes fill a geometry buffer as its golden pictures show, and translucent
// bundles blend the far one under the near one whatever order they came in.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace kelvane_impl::renderer::bundle {
namespace {

namespace gp = kelvane_graphics::gpu_program;
namespace pk = gp::property_kind;
namespace kg = kelvane_graphics;
using kelvane_core::color::Color;
using kelvane_material::Material;

// ---- the blocks against GL's own layout ----

struct Member {
    const char* name;  // GL's name of the member, array members with "[0]"
    GLint offset;
};
struct BlockLayout {
    const char* group;
    std::vector<gp::ShaderProperty> properties;
    std::vector<Member> members;
    std::size_t written;  // what our writer makes of the block
    const char* use;      // a GLSL expression reading the block
};

gp::ShaderProperty member(const char* name, gp::ShaderPropertyKind kind) {
    return {gp::ImmutableString(name), std::move(kind)};
}

std::vector<gp::ShaderProperty> engine_members(const char* group) {
    const auto found = kelvane_material::shader::engine_group_properties(group);
    EXPECT_TRUE(found.has_value()) << group;
    return found ? std::vector<gp::ShaderProperty>(found->begin(), found->end())
                 : std::vector<gp::ShaderProperty>{};
}

std::vector<BlockLayout> block_layouts() {
    const ObserverInfo observer;
    const SurfaceInstanceData instance;
    return {
        {"kelvane_cameraData",
         engine_members("kelvane_cameraData"),
         {{"viewProjectionMatrix", 0},
          {"position", 64},
          {"upVector", 80},
          {"sideVector", 96},
          {"zNear", 108},
          {"zFar", 112},
          {"zRange", 116}},
         camera_block(observer).len(),
         "kelvane_cameraData.zRange"},
        {"kelvane_lightsBlock",
         engine_members("kelvane_lightsBlock"),
         {{"lightCount", 0},
          {"lightsColorRadius[0]", 16},
          {"lightsParameters[0]", 272},
          {"lightsPosition[0]", 528},
          {"lightsDirection[0]", 784}},
         lights_block({}, glm::vec3(0.0f)).len(),
         "kelvane_lightsBlock.lightsDirection[1].y"},
        {"kelvane_graphicsSettings",
         engine_members("kelvane_graphicsSettings"),
         {{"usePOM", 0}},
         graphics_settings_block(false).len(),
         "kelvane_graphicsSettings.usePOM"},
        {"kelvane_lightData",
         engine_members("kelvane_lightData"),
         {{"lightPosition", 0}, {"ambientLightColor", 16}},
         light_data_block(glm::vec3(0.0f), Color{}).len(),
         "kelvane_lightData.ambientLightColor.w"},
        {"kelvane_instanceData",
         engine_members("kelvane_instanceData"),
         {{"worldMatrix", 0},
          {"worldViewProjection", 64},
          {"blendShapesCount", 128},
          {"useSkeletalAnimation", 132},
          {"blendShapesWeights[0]", 144}},
         instance_block(instance, glm::mat4(1.0f)).len(),
         "kelvane_instanceData.blendShapesWeights[3].z"},
        {"kelvane_boneMatrices",
         engine_members("kelvane_boneMatrices"),
         {{"matrices[0]", 0}},
         bone_block({}).len(),
         "kelvane_boneMatrices.matrices[2][1][1]"},
        // No built-in shader declares these two yet; a shader that does
        // writes them as follows.
        {"kelvane_csmData",
         {member("lightSpaceMatrices", pk::Matrix4Array{{}, 3}),
          member("cascadeDistances", pk::FloatArray{{}, 3}), member("shadowBias", pk::Float{}),
          member("shadowsEnabled", pk::Bool{}), member("softShadows", pk::Bool{})},
         {{"lightSpaceMatrices[0]", 0},
          {"cascadeDistances[0]", 192},
          {"shadowBias", 240},
          {"shadowsEnabled", 244},
          {"softShadows", 248}},
         cascaded_shadow_block(nullptr).len(),
         "kelvane_csmData.softShadows"},
        {"kelvane_iblData",
         {member("blend", pk::Float{}), member("present", pk::Bool{}), member("min0", pk::Vector3{}),
          member("max0", pk::Vector3{}), member("position0", pk::Vector3{}), member("present0", pk::Float{}),
          member("min1", pk::Vector3{}), member("max1", pk::Vector3{}), member("position1", pk::Vector3{}),
          member("present1", pk::Float{})},
         {{"blend", 0},
          {"present", 4},
          {"min0", 16},
          {"max0", 32},
          {"position0", 48},
          {"present0", 60},
          {"min1", 64},
          {"max1", 80},
          {"position1", 96},
          {"present1", 108}},
         image_based_lighting_block(nullptr).len(),
         "kelvane_iblData.present1"},
    };
}

class BundleGl : public testing::BuiltInGlTest {};

TEST_F(BundleGl, BlockOffsetsAndSizesAreGlsOwn) {
    if (!server) GTEST_SKIP();
    const std::vector<BlockLayout> layouts = block_layouts();
    std::vector<gp::ShaderResourceDefinition> resources;
    std::string sum = "0.0";
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        resources.push_back({gp::ImmutableString(layouts[i].group),
                             gp::resource_kind::PropertyGroup{layouts[i].properties}, i});
        // Reading a member keeps each block active.
        sum += std::string(" + float(") + layouts[i].use + ")";
    }
    auto program =
        server->create_program("Blocks", "void main() { gl_Position = vec4(0.0); }", 0,
                               "out vec4 color;\nvoid main() { color = vec4(" + sum + "); }", 0, resources);
    ASSERT_TRUE(program.has_value()) << program.error();
    const GLuint id = kg::backend_object<kelvane_graphics_gl::GlProgram>(*program, "a GL program").id();
    for (const BlockLayout& layout : layouts) {
        SCOPED_TRACE(layout.group);
        const std::string block = std::string("U") + layout.group;
        const GLuint index = glGetUniformBlockIndex(id, block.c_str());
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint size = 0;
        glGetActiveUniformBlockiv(id, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        EXPECT_EQ(static_cast<std::size_t>(size), layout.written);
        for (const Member& m : layout.members) {
            const std::string name = std::string(layout.group) + "." + m.name;
            const char* names[] = {name.c_str()};
            GLuint uniform = GL_INVALID_INDEX;
            glGetUniformIndices(id, 1, names, &uniform);
            ASSERT_NE(uniform, GL_INVALID_INDEX) << name;
            GLint offset = -1;
            glGetActiveUniformsiv(id, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
            EXPECT_EQ(offset, m.offset) << name;
        }
    }
}

// ---- drawing ----

class BundleDrawGl : public testing::BuiltInGlTest {
protected:
    static constexpr std::int32_t width = 96;
    static constexpr std::int32_t height = 64;

    void SetUp() override {
        testing::BuiltInGlTest::SetUp();
        if (!server) return;
        allocator.emplace(UniformMemoryAllocator::for_capabilities(server->capabilities()));
    }

    kg::GpuTexture target_texture(const char* name, kg::PixelKind kind) {
        auto made = server->create_2d_render_target(name, kind, width, height);
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }

    kg::GpuFrameBuffer frame_buffer(std::vector<kg::PixelKind> colors) {
        std::vector<kg::Attachment> attachments;
        for (const kg::PixelKind kind : colors)
            attachments.push_back(
                {kg::AttachmentKind::Color, target_texture("Color", kind), 0, std::nullopt});
        auto made = server->create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::DepthStencil, target_texture("Depth", kg::PixelKind::D24S8), 0,
                           std::nullopt},
            std::move(attachments));
        EXPECT_TRUE(made.has_value());
        auto target = made ? *made : nullptr;
        if (target) target->clear(viewport(), Color{0, 0, 0, 0}, 1.0f, 0);
        return target;
    }

    static kg::Viewport viewport() { return kg::Viewport{{0, 0}, {width, height}}; }

    kg::GpuResult<kg::RenderPassStatistics> draw(const RenderDataBundleStorage& storage, const char* pass,
                                                 const kg::GpuFrameBuffer& target, RenderPath path) {
        BundleDrawContext context{{*allocator},          *server, textures,   manager, *resources,
                                  ImmutableString(pass), target,  viewport(), nullptr, nullptr};
        allocator->clear();
        return render_to_frame_buffer(
            storage, geometry, shaders, [path](const RenderDataBundle& b) { return b.render_path == path; },
            every_instance, context);
    }

    static MaterialResource standard_material(Color diffuse, std::uint32_t layer) {
        Material material = Material::from_shader(kelvane_material::shader::standard().resource);
        material.set_property("diffuseColor", diffuse);
        material.set_property("layerIndex", layer);
        return MaterialResource::new_embedded(std::make_unique<Material>(std::move(material)));
    }

    static ObserverInfo observer_at(glm::vec3 eye, glm::vec3 target) {
        ObserverInfo observer;
        observer.view_matrix = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
        observer.projection_matrix =
            glm::perspective(glm::radians(60.0f), float(width) / float(height), 0.1f, 50.0f);
        observer.view_projection_matrix = observer.projection_matrix * observer.view_matrix;
        observer.observer_position = eye;
        observer.z_near = 0.1f;
        observer.z_far = 50.0f;
        return observer;
    }

    std::optional<UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
    SurfaceResource cube =
        cache::testing::surface_resource(scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f)));
};

// RGB10A2 texels as four bytes each.
std::vector<std::uint8_t> rgb10a2_to_rgba8(const std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 4 <= packed.size(); i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, packed.data() + i, 4);
        for (int c = 0; c < 3; ++c)
            out.push_back(static_cast<std::uint8_t>(((word >> (10 * c)) & 1023u) * 255u / 1023u));
        out.push_back(static_cast<std::uint8_t>((word >> 30) * 85u));
    }
    return out;
}

TEST_F(BundleDrawGl, StandardCubesFillTheGeometryBuffer) {
    if (!server) GTEST_SKIP();
    const auto gbuffer = frame_buffer({kg::PixelKind::RGBA8, kg::PixelKind::RGB10A2, kg::PixelKind::RGB10A2,
                                       kg::PixelKind::RGBA8, kg::PixelKind::R8UI});
    ASSERT_TRUE(gbuffer);
    RenderDataBundleStorage storage(observer_at({0.0f, 2.5f, 6.0f}, {0.0f, 0.0f, 0.0f}));
    const Color colors[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 80, 230, 255}};
    for (int i = 0; i < 3; ++i) {
        SurfaceInstanceData instance;
        instance.world_transform =
            glm::rotate(glm::translate(glm::mat4(1.0f), {2.2f * float(i - 1), 0.0f, 0.0f}),
                        glm::radians(35.0f), glm::vec3(0, 1, 0)) *
            glm::scale(glm::mat4(1.0f), glm::vec3(1.5f));
        storage.push(cube, standard_material(colors[i], 3), RenderPath::Deferred, std::uint64_t(i), instance);
    }
    const auto stats = draw(storage, "GBuffer", gbuffer, RenderPath::Deferred);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 3u);
    EXPECT_EQ(stats->triangles_rendered, 36u);

    const auto diffuse = *gbuffer->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("render_bundles_gbuffer_diffuse", diffuse,
                                                              width, height));
    const auto normal = rgb10a2_to_rgba8(*gbuffer->read_pixels(kg::ReadTarget::color(1)));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("render_bundles_gbuffer_normal", normal, width,
                                                              height));
    // The decal mask holds the layer under every cube and nothing elsewhere.
    const auto mask = *gbuffer->read_pixels(kg::ReadTarget::color(4));
    ASSERT_EQ(mask.size(), std::size_t(width * height));
    std::size_t covered = 0;
    for (std::size_t p = 0; p < mask.size(); ++p) {
        const bool cube_here = diffuse[4 * p + 3] == 255;
        covered += cube_here ? 1 : 0;
        ASSERT_EQ(mask[p], cube_here ? 3 : 0) << p;
    }
    EXPECT_GT(covered, std::size_t(width * height / 10));
}

TEST_F(BundleDrawGl, TranslucentBundlesBlendFarUnderNearWhateverTheirPushOrder) {
    if (!server) GTEST_SKIP();
    const ObserverInfo observer = observer_at({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    const glm::vec3 near_at(0.0f, 0.0f, -3.0f);
    const glm::vec3 far_at(0.0f, 0.0f, -6.0f);
    const MaterialResource red = standard_material({255, 0, 0, 128}, 0);
    const MaterialResource blue = standard_material({0, 0, 255, 128}, 0);
    for (const bool near_first : {true, false}) {
        SCOPED_TRACE(near_first ? "near pushed first" : "far pushed first");
        const auto target = frame_buffer({kg::PixelKind::RGBA8});
        RenderDataBundleStorage storage(observer);
        const auto push = [&](const MaterialResource& m, glm::vec3 at, float scale) {
            SurfaceInstanceData instance;
            instance.world_transform = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(scale));
            storage.push(cache::testing::surface_resource(
                             scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))),
                         m, RenderPath::Forward, scene::mesh::sort_key(observer.view_matrix, at), instance);
        };
        if (near_first) push(blue, near_at, 1.0f);
        push(red, far_at, 3.0f);
        if (!near_first) push(blue, near_at, 1.0f);
        storage.sort_bundles();
        const auto stats = draw(storage, "Forward", target, RenderPath::Forward);
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(stats->draw_calls, 2u);
        const auto pixels = *target->read_pixels(kg::ReadTarget::color(0));
        const auto at = [&](int x, int y) { return &pixels[4 * std::size_t(y * width + x)]; };
        // The centre: blue over red over nothing.
        const std::uint8_t* centre = at(width / 2, height / 2);
        EXPECT_NEAR(centre[0], 64, 3);
        EXPECT_EQ(centre[1], 0);
        EXPECT_NEAR(centre[2], 128, 3);
        // Beside the near cube only the far one.
        const std::uint8_t* side = at(width / 2 + 15, height / 2);
        EXPECT_NEAR(side[0], 128, 3);
        EXPECT_EQ(side[2], 0);
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer::bundle
