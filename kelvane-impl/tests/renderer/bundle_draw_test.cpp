// Drawing a storage on the recording server: the order of opaque and
// blended bundles, what is bound per bundle and per instance, the filters,
// the empty storage, and the reports of bundles that cannot be drawn (once
// per surface, silent for disabled passes); and how a material's texture
// binding falls back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer::bundle {
namespace {

namespace gp = kelvane_graphics::gpu_program;
namespace kg = kelvane_graphics;
using cache::testing::RecordingServer;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
using kelvane_material::Material;
using kelvane_material::shader::RenderPassDefinition;
using kelvane_material::shader::ShaderDefinition;
using kelvane_material::shader::ShaderResource;

gp::ShaderResourceDefinition texture(const char* name, std::size_t binding,
                                     gp::SamplerFallback fallback = gp::SamplerFallback::White) {
    return {gp::ImmutableString(name), gp::resource_kind::Texture{gp::SamplerKind::Sampler2D, fallback},
            binding};
}
gp::ShaderResourceDefinition group(const char* name, std::size_t binding) {
    return {gp::ImmutableString(name),
            gp::resource_kind::PropertyGroup{
                {gp::ShaderProperty{gp::ImmutableString("tint"), gp::property_kind::Float{1.0f}}}},
            binding};
}

// A shader named `name` with the engine's camera, instance and bone groups,
// a diffuse texture and one pass "Forward" (blending or not), or none.
ShaderDefinition definition(const char* name, std::optional<bool> forward_blends) {
    ShaderDefinition d;
    d.name = name;
    d.resources = {texture("diffuseTexture", 0), group("kelvane_cameraData", 0),
                   group("kelvane_instanceData", 1), group("kelvane_boneMatrices", 2)};
    if (forward_blends) {
        RenderPassDefinition pass;
        pass.name = "Forward";
        pass.draw_parameters = cache::testing::plain_draw();
        if (*forward_blends) pass.draw_parameters.blend = kg::BlendParameters{};
        pass.vertex_shader.code = "void main() {}";
        pass.fragment_shader.code = "void main() {}";
        d.passes.push_back(pass);
    }
    return d;
}

MaterialResource material_on(ShaderDefinition d) {
    return MaterialResource::new_embedded(
        std::make_unique<Material>(Material::from_shader(cache::testing::shader_resource(std::move(d)))));
}

SurfaceResource cube() {
    return cache::testing::surface_resource(scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f)));
}

// An instance tagged by the element offset its draw will carry.
SurfaceInstanceData tagged(std::size_t tag) {
    SurfaceInstanceData instance;
    instance.element_range = kg::element_range::Specific{tag, 1};
    return instance;
}

class BundleDraw : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = RendererResources::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        resources.emplace(std::move(*made));
        target = std::make_shared<RecordingServer::FrameBuffer>();
    }

    kg::GpuResult<kg::RenderPassStatistics> draw(const RenderDataBundleStorage& storage,
                                                 const InstanceFilter& instances = every_instance) {
        BundleDrawContext context{{allocator}, *server,
                                  textures,    manager,
                                  *resources,  ImmutableString("Forward"),
                                  target,      kg::Viewport{{0, 0}, {8, 8}},
                                  nullptr,     nullptr};
        allocator.clear();
        return render_to_frame_buffer(storage, geometry, shaders, every_bundle, instances, context);
    }

    // The tags of the frame's draws, in order.
    std::vector<std::size_t> drawn_tags() const {
        std::vector<std::size_t> out;
        for (const auto& d : target->draws)
            out.push_back(std::get<kg::element_range::Specific>(d.range).offset);
        return out;
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    std::optional<RendererResources> resources;
    std::shared_ptr<RecordingServer::FrameBuffer> target;
    UniformMemoryAllocator allocator{65536, 256};
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
};

TEST_F(BundleDraw, OpaqueBundlesNearestFirstThenBlendedFarthestFirst) {
    const MaterialResource opaque = material_on(definition("Opaque", false));
    const MaterialResource blended = material_on(definition("Blended", true));
    RenderDataBundleStorage storage;
    // Storage order A, B, C (opaque) mixed with D, E (blended).
    storage.push(cube(), opaque, RenderPath::Forward, 1, tagged('A'));
    storage.push(cube(), blended, RenderPath::Forward, 2, tagged('D'));
    storage.push(cube(), opaque, RenderPath::Forward, 3, tagged('B'));
    storage.push(cube(), blended, RenderPath::Forward, 4, tagged('E'));
    storage.push(cube(), opaque, RenderPath::Forward, 5, tagged('C'));
    const auto stats = draw(storage);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(drawn_tags(), (std::vector<std::size_t>{'C', 'B', 'A', 'D', 'E'}));
    EXPECT_EQ(stats->draw_calls, 5u);
    EXPECT_EQ(stats->triangles_rendered, 5u);
}

TEST_F(BundleDraw, InstancesBindTheirOwnBlocksAndTheStubWithoutBones) {
    const MaterialResource m = material_on(definition("Skins", false));
    RenderDataBundleStorage storage;
    const SurfaceResource surface = cube();
    SurfaceInstanceData skinned = tagged(1);
    skinned.bone_matrices = {glm::mat4(1.0f)};
    storage.push(surface, m, RenderPath::Forward, 0, tagged(0));
    storage.push(surface, m, RenderPath::Forward, 0, skinned);
    storage.push(surface, m, RenderPath::Forward, 0, tagged(2));
    // The filter keeps instances 0 and 1: the third costs nothing.
    const auto stats = draw(storage, [](const SurfaceInstanceData& i) {
        return std::get<kg::element_range::Specific>(i.element_range).offset < 2;
    });
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->draw_calls, 2u);
    ASSERT_EQ(target->draws.size(), 2u);
    const auto binding_at = [&](std::size_t draw, std::size_t point,
                                bool buffer) -> const kg::ResourceBinding* {
        for (const auto& b : target->draws[draw].bindings) {
            if (const auto* t = std::get_if<kg::resource_binding::Texture>(&b);
                t && !buffer && t->binding == point)
                return &b;
            if (const auto* u = std::get_if<kg::resource_binding::Buffer>(&b);
                u && buffer && u->binding == point)
                return &b;
        }
        return nullptr;
    };
    for (std::size_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        // Diffuse texture (the white placeholder), camera, instance, bones: four.
        EXPECT_EQ(target->draws[d].bindings.size(), 4u);
        const auto* diffuse = binding_at(d, 0, false);
        ASSERT_NE(diffuse, nullptr);
        EXPECT_EQ(std::get<kg::resource_binding::Texture>(*diffuse).texture, resources->white_dummy);
        const auto* camera = binding_at(d, 0, true);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(std::get<kg::resource_binding::Buffer>(*camera).segment->size, 128u);
        const auto* instance = binding_at(d, 1, true);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(std::get<kg::resource_binding::Buffer>(*instance).segment->size, 656u);
    }
    const auto& stub = std::get<kg::resource_binding::Buffer>(*binding_at(0, 2, true));
    EXPECT_EQ(stub.buffer, resources->bone_matrices_stub_uniform_buffer);
    EXPECT_FALSE(stub.segment.has_value());
    const auto& bones = std::get<kg::resource_binding::Buffer>(*binding_at(1, 2, true));
    EXPECT_NE(bones.buffer, resources->bone_matrices_stub_uniform_buffer);
    EXPECT_EQ(bones.segment->size, 16384u);
}

TEST_F(BundleDraw, AnEmptyStorageStillUploadsAndDrawsNothing) {
    const auto stats = draw(RenderDataBundleStorage{});
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(*stats, kg::RenderPassStatistics{});
    EXPECT_TRUE(target->draws.empty());
    ASSERT_NE(allocator.page_buffer(0), nullptr);
    EXPECT_TRUE(allocator.pages()[0].submitted);
}

TEST_F(BundleDraw, UnusableBundlesAreReportedOncePerSurface) {
    const auto pending = [](kelvane_resource::ResourceKind kind) {
        return MaterialResource(
            kelvane_resource::UntypedResource::new_pending(kelvane_resource::Uuid::new_v4(), kind));
    };
    ShaderDefinition disabling = definition("Quiet", std::nullopt);
    disabling.disabled_passes = {"Forward"};
    struct Case {
        const char* name;
        std::vector<MaterialResource> materials;  // one bundle (surface) each
        std::vector<std::string> lines;
    };
    const MaterialResource loading = pending(kelvane_resource::ResourceKind::Embedded);
    const std::string invalid_embedded =
        "[ERROR]: Unable to use material Embedded, because it is in invalid state (failed to load or still "
        "loading)!";
    const Case cases[] = {
        {"a material still loading", {loading}, {invalid_embedded}},
        {"an external one",
         {pending(kelvane_resource::ResourceKind::External)},
         {"[ERROR]: Unable to use material External, because it is in invalid state (failed to load or still "
          "loading)!"}},
        {"two surfaces of one broken material", {loading, loading}, {invalid_embedded, invalid_embedded}},
        {"a missing pass",
         {material_on(definition("X", std::nullopt))},
         {"[ERROR]: There's no render pass Forward in \"X\" shader! If it is not needed, add it to disabled "
          "passes."}},
        {"a disabled pass", {material_on(disabling)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDataBundleStorage storage;
        for (const MaterialResource& m : c.materials)
            storage.push(cube(), m, RenderPath::Forward, 0, tagged(0));
        StdoutCapture capture;
        for (int frame = 0; frame < 3; ++frame) {
            const auto stats = draw(storage);
            ASSERT_TRUE(stats.has_value());
            EXPECT_EQ(stats->draw_calls, 0u);
        }
        EXPECT_EQ(lines_of(capture.take()), c.lines);
    }
}

TEST_F(BundleDraw, AGroupOfMoreThanThirtyTwoBindingsIsNotDrawn) {
    ShaderDefinition wide = definition("Wide", false);
    static std::vector<std::string> names;
    for (std::size_t i = 0; i < 31; ++i) names.push_back("extra" + std::to_string(i));
    for (std::size_t i = 0; i < names.size(); ++i) wide.resources.push_back(texture(names[i].c_str(), i + 1));
    RenderDataBundleStorage storage;
    storage.push(cube(), material_on(std::move(wide)), RenderPath::Forward, 0, tagged(0));
    StdoutCapture capture;
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(draw(storage)->draw_calls, 0u);
    EXPECT_EQ(lines_of(capture.take()),
              (std::vector<std::string>{
                  "[ERROR]: Shader \"Wide\" needs 33 bindings in one group; a draw takes at most 32."}));
}

TEST_F(BundleDraw, TextureBindingsFallBackByTheResourcesFallback) {
    Material material;
    material.bind("normalTexture", kelvane_material::MaterialTextureBinding{});
    material.bind("diffuseTexture", kelvane_material::MaterialPropertyGroup{});
    const auto normal =
        make_texture_binding(*server, textures, manager, material,
                             texture("normalTexture", 3, gp::SamplerFallback::Normal), *resources);
    EXPECT_EQ(normal.texture, resources->normal_dummy);
    EXPECT_EQ(normal.sampler, resources->linear_wrap_sampler);
    EXPECT_EQ(normal.binding, 3u);
    const auto unbound = make_texture_binding(*server, textures, manager, material,
                                              texture("emission", 1, gp::SamplerFallback::Black), *resources);
    EXPECT_EQ(unbound.texture, resources->black_dummy);

    StdoutCapture capture;
    const auto mismatched =
        make_texture_binding(*server, textures, manager, material, texture("diffuseTexture", 0), *resources);
    const auto lines = lines_of(capture.take());
    EXPECT_EQ(mismatched.texture, resources->white_dummy);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("[ERROR]: Unable to use texture binding diffuseTexture, types mismatch! "
                             "Expected Texture"))
        << lines[0];

    const TextureResource bound = cache::testing::texture_resource(
        cache::testing::texture_2x2({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    material.bind("diffuseTexture", bound);
    const auto real =
        make_texture_binding(*server, textures, manager, material, texture("diffuseTexture", 0), *resources);
    ASSERT_NE(textures.get(*server, manager, bound), nullptr);
    EXPECT_EQ(real.texture, textures.get(*server, manager, bound)->gpu_texture);
}

// A capture's draw reads a material's texture through its sampler without
// anisotropy; any other draw through the texture's own.
TEST_F(BundleDraw, APlainDrawTakesTheTexturesSamplerWithoutAnisotropy) {
    const TextureResource bound = cache::testing::texture_resource(
        cache::testing::texture_2x2({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    bound.data_ref().get_mut().set_anisotropy(16.0f);
    Material material;
    material.bind("diffuseTexture", bound);
    const auto sharp =
        make_texture_binding(*server, textures, manager, material, texture("diffuseTexture", 0), *resources);
    const auto plain = make_texture_binding(*server, textures, manager, material,
                                            texture("diffuseTexture", 0), *resources, true);
    const cache::TextureRenderData* entry = textures.get(*server, manager, bound);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(sharp.sampler, entry->gpu_sampler);
    EXPECT_EQ(plain.sampler, entry->plain_sampler);
    EXPECT_NE(plain.sampler, sharp.sampler);
    EXPECT_EQ(plain.texture, sharp.texture);
}

}  // namespace
}  // namespace kelvane_impl::renderer::bundle
