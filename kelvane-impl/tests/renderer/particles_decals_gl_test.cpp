// Particles, sprites and decals drawn on a real GL context (a private Xvfb
// with Mesa), unlit, against golden pictures: seeded particles and tinted
// sprites before a cube in the forward pass, and a decal painting the
// ground of its layer in a filled geometry buffer while sparing the cube of
// another layer and everything outside its box.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/scene/decal/decal.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/sprite/sprite.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::renderer::particles_decals_gl_tests {

namespace kg = kelvane_graphics;
namespace ps = scene::particle_system;
using bundle::BundleDrawContext;
using bundle::RenderDataBundle;
using bundle::RenderDataBundleStorage;
using cache::UniformMemoryAllocator;
using kelvane_core::color::Color;
using kelvane_core::sstorage::ImmutableString;
using kelvane_material::Material;

constexpr std::int32_t width = 160;
constexpr std::int32_t height = 120;

class ParticlesDecalsGl : public testing::BuiltInGlTest {
protected:
    void SetUp() override {
        testing::BuiltInGlTest::SetUp();
        if (!server) return;
        allocator.emplace(UniformMemoryAllocator::for_capabilities(server->capabilities()));
    }

    static kg::Viewport viewport() { return kg::Viewport{{0, 0}, {width, height}}; }

    kg::GpuTexture target_texture(kg::PixelKind kind) {
        auto made = server->create_2d_render_target("Target", kind, width, height);
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }

    kg::GpuFrameBuffer frame_buffer(const kg::GpuTexture& depth, const std::vector<kg::GpuTexture>& colors) {
        std::vector<kg::Attachment> attachments;
        for (const auto& texture : colors)
            attachments.push_back({kg::AttachmentKind::Color, texture, 0, std::nullopt});
        std::optional<kg::Attachment> depth_attachment;
        if (depth)
            depth_attachment = kg::Attachment{kg::AttachmentKind::DepthStencil, depth, 0, std::nullopt};
        auto made = server->create_frame_buffer(depth_attachment, std::move(attachments));
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }

    kg::GpuResult<kg::RenderPassStatistics> draw(const RenderDataBundleStorage& storage, const char* pass,
                                                 const kg::GpuFrameBuffer& target, RenderPath path,
                                                 const kg::GpuTexture& scene_depth = nullptr) {
        BundleDrawContext context{{*allocator},          *server, textures,   manager,     *resources,
                                  ImmutableString(pass), target,  viewport(), scene_depth, nullptr};
        allocator->clear();
        return bundle::render_to_frame_buffer(
            storage, geometry, shaders, [path](const RenderDataBundle& b) { return b.render_path == path; },
            bundle::every_instance, context);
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

    // A standard-material cube of the transform on `path`.
    void push_cube(RenderDataBundleStorage& storage, const glm::mat4& transform, Color color,
                   std::uint32_t layer, RenderPath path) {
        SurfaceInstanceData instance;
        instance.world_transform = transform;
        storage.push(
            cache::testing::surface_resource(scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))),
            standard_material(color, layer), path,
            scene::mesh::sort_key(storage.observer_info.view_matrix, glm::vec3(transform[3])), instance);
    }

    std::optional<UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
};

TEST_F(ParticlesDecalsGl, SeededParticlesAndTintedSpritesBeforeACube) {
    if (!server) GTEST_SKIP();
    const ObserverInfo observer = observer_at({0.0f, 1.0f, 6.0f}, {0.0f, 0.5f, 0.0f});
    RenderDataBundleStorage storage(observer);
    push_cube(storage,
              glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 1, 0)) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(1.6f)),
              {70, 110, 170, 255}, 0, RenderPath::Forward);

    // Fifty particles in one update, sprayed from a ball in front of the cube.
    kelvane_core::color_gradient::ColorGradient gradient;
    gradient.add_point({0.0f, {255, 230, 120, 255}});
    gradient.add_point({1.0f, {255, 80, 20, 255}});
    ps::ParticleSystem system =
        ps::ParticleSystemBuilder(scene::base::BaseBuilder())
            .with_emitters({ps::emitter::SphereEmitterBuilder(ps::emitter::BaseEmitterBuilder()
                                                                  .with_spawn_rate(100000)
                                                                  .with_max_particles(50)
                                                                  .with_lifetime_range({1.0f, 3.0f})
                                                                  .with_size_range({0.05f, 0.12f})
                                                                  .with_position({0.0f, 0.6f, 1.6f}))
                                .with_radius(1.3f)
                                .build()})
            .with_color_over_lifetime_gradient(gradient)
            .with_acceleration({0.0f, 0.0f, 0.0f})
            .build_particle_system();
    system.step(0.5f);
    ASSERT_EQ(std::ranges::count_if(system.particles, [](const ps::Particle& p) { return p.alive; }), 50);

    const Color tints[] = {{230, 40, 40, 255}, {40, 220, 60, 255}, {250, 220, 40, 255}};
    const glm::vec3 places[] = {{-2.2f, 1.6f, 1.0f}, {2.2f, 1.6f, 1.0f}, {0.0f, 2.4f, 1.0f}};
    std::vector<scene::sprite::Sprite> sprites;
    for (int i = 0; i < 3; ++i) {
        sprites.push_back(scene::sprite::SpriteBuilder(scene::base::BaseBuilder())
                              .with_color(tints[i])
                              .with_size(0.7f)
                              .with_rotation(0.3f * float(i))
                              .build_sprite());
        sprites.back().base.global_transform = glm::translate(glm::mat4(1.0f), places[i]);
    }

    scene::graph::Graph graph;
    cache::DynamicSurfaceCache surfaces;
    const ImmutableString pass("Forward");
    RenderContext context{observer, storage, graph, pass, surfaces};
    system.collect_render_data(context);
    for (auto& sprite : sprites) sprite.collect_render_data(context);
    storage.sort_bundles();
    ASSERT_EQ(storage.bundles.size(), 5u) << "the cube, the particles and three sprites";

    // The particles fade where they meet the scene behind them, so they read
    // the depth of the opaque scene: the cube drawn alone first.
    RenderDataBundleStorage opaque(observer);
    for (const RenderDataBundle& b : storage.bundles)
        if (b.material.data_ref()->shader == kelvane_material::shader::standard().resource)
            opaque.bundles.push_back(b);
    ASSERT_EQ(opaque.bundles.size(), 1u);
    const auto scene_depth = target_texture(kg::PixelKind::D24S8);
    const auto depth_pass = frame_buffer(scene_depth, {target_texture(kg::PixelKind::RGBA8)});
    ASSERT_TRUE(depth_pass);
    depth_pass->clear(viewport(), Color{0, 0, 0, 255}, 1.0f, 0);
    ASSERT_TRUE(draw(opaque, "Forward", depth_pass, RenderPath::Forward).has_value());
    const auto target =
        frame_buffer(target_texture(kg::PixelKind::D24S8), {target_texture(kg::PixelKind::RGBA8)});
    ASSERT_TRUE(target);
    target->clear(viewport(), Color{20, 20, 28, 255}, 1.0f, 0);
    const auto stats = draw(storage, "Forward", target, RenderPath::Forward, scene_depth);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 5u);
    EXPECT_EQ(stats->triangles_rendered, 12u + 100u + 6u);

    const auto pixels = *target->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("particles_sprites_cube", pixels, width, height));
    // Each sprite's centre shows its own tint over the background.
    for (int i = 0; i < 3; ++i) {
        const glm::vec4 clip = observer.view_projection_matrix * glm::vec4(places[i], 1.0f);
        const int x = int((clip.x / clip.w * 0.5f + 0.5f) * float(width));
        const int y = int((clip.y / clip.w * 0.5f + 0.5f) * float(height));
        const auto pixel =
            kelvane_graphics_gl::testing::pixel_at(pixels, width, std::size_t(x), std::size_t(y));
        const int tint[] = {tints[i].r, tints[i].g, tints[i].b};
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(int(pixel[c]), tint[c], 12) << "sprite " << i << " channel " << c;
    }
}

// A geometry buffer of one observer, filled by hand: a flat ground of decal
// layer 3 and a cube of layer 0 standing on it.
struct FilledGBuffer {
    kg::GpuTexture diffuse, normal, depth, mask;
    kg::GpuFrameBuffer main;
    kg::GpuFrameBuffer decals;
};

class DecalsGl : public ParticlesDecalsGl {
protected:
    FilledGBuffer fill(const ObserverInfo& observer) {
        FilledGBuffer g;
        g.diffuse = target_texture(kg::PixelKind::RGBA8);
        g.normal = target_texture(kg::PixelKind::RGB10A2);
        g.depth = target_texture(kg::PixelKind::D24S8);
        g.mask = target_texture(kg::PixelKind::R8UI);
        g.main = frame_buffer(g.depth, {g.diffuse, g.normal, target_texture(kg::PixelKind::RGB10A2),
                                        target_texture(kg::PixelKind::RGBA8), g.mask});
        g.decals = frame_buffer(nullptr, {g.diffuse, g.normal});
        if (!g.main || !g.decals) return g;
        g.main->clear(viewport(), Color{0, 0, 0, 0}, 1.0f, 0);
        RenderDataBundleStorage storage(observer);
        push_cube(storage,
                  glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, -0.1f, 0.0f}), {10.0f, 0.2f, 10.0f}),
                  {150, 150, 150, 255}, 3, RenderPath::Deferred);
        push_cube(storage, glm::translate(glm::mat4(1.0f), {0.6f, 0.5f, 0.0f}), {60, 90, 220, 255}, 0,
                  RenderPath::Deferred);
        const auto stats = draw(storage, "GBuffer", g.main, RenderPath::Deferred);
        EXPECT_TRUE(stats.has_value()) << stats.error();
        return g;
    }

    kg::GpuResult<kg::RenderPassStatistics> draw_decals_of(const scene::graph::Graph& graph,
                                                           const ObserverInfo& observer,
                                                           const FilledGBuffer& g) {
        const DecalTargets targets{g.decals, g.depth, g.mask, std::uint32_t(width), std::uint32_t(height)};
        return draw_decals(*server, graph, observer.view_projection_matrix, targets, textures, manager,
                           *resources, *uniforms);
    }

    const ObserverInfo observer = observer_at({0.0f, 3.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
};

// The decal's box: 3 × 2 × 3 about the origin, over the ground and the cube.
glm::mat4 decal_box() {
    return glm::scale(glm::mat4(1.0f), glm::vec3(3.0f, 2.0f, 3.0f));
}

TEST_F(DecalsGl, ARedDecalPaintsOnlyTheGroundOfItsLayerInsideItsBox) {
    if (!server) GTEST_SKIP();
    const FilledGBuffer g = fill(observer);
    ASSERT_TRUE(g.main && g.decals);
    const auto before = *g.main->read_pixels(kg::ReadTarget::color(0));
    const auto mask = *g.main->read_pixels(kg::ReadTarget::color(4));

    scene::graph::Graph graph;
    const auto handle = scene::decal::DecalBuilder(scene::base::BaseBuilder())
                            .with_color({255, 0, 0, 255})
                            .with_layer(3)
                            .build(graph);
    graph.pool_mut().borrow_mut(handle).base_mut().global_transform = decal_box();
    const auto stats = draw_decals_of(graph, observer, g);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 1u);

    const auto after = *g.main->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("decal_on_ground_layer", after, width, height));
    std::size_t painted = 0, spared_cube = 0;
    for (std::size_t p = 0; p < mask.size(); ++p) {
        const bool changed = after[4 * p] != before[4 * p] || after[4 * p + 1] != before[4 * p + 1];
        if (mask[p] != 3) {
            ASSERT_FALSE(changed) << "pixel " << p << " of layer " << int(mask[p]);
            spared_cube += before[4 * p + 2] > 150 ? 1 : 0;
            continue;
        }
        if (!changed) continue;
        ++painted;
        EXPECT_EQ(after[4 * p], 255) << p;
        EXPECT_EQ(after[4 * p + 1], 0) << p;
    }
    EXPECT_GT(painted, std::size_t(width * height / 20)) << "the ground inside the box is red";
    EXPECT_GT(spared_cube, std::size_t(200)) << "the cube keeps its blue";
    EXPECT_LT(painted, std::size_t(width * height / 2)) << "the ground outside the box is not";
}

TEST_F(DecalsGl, DecalsThatChangeNothingAndDecalsDrawnWhateverTheirFlags) {
    if (!server) GTEST_SKIP();
    const struct {
        const char* name;
        Color color;
        glm::mat4 transform;
        void (*flags)(scene::base::Base&);
        bool paints;
    } cases[] = {
        {"alpha 0", {255, 0, 0, 0}, decal_box(), [](scene::base::Base&) {}, false},
        // Drawn without error: the zero inverse puts every pixel its flat cube
        // covers at the box's centre.
        {"zero scale",
         {255, 0, 0, 255},
         glm::scale(decal_box(), {1.0f, 0.0f, 1.0f}),
         [](scene::base::Base&) {},
         true},
        {"hidden",
         {255, 0, 0, 255},
         decal_box(),
         [](scene::base::Base& b) { b.global_visibility = false; },
         true},
        {"disabled",
         {255, 0, 0, 255},
         decal_box(),
         [](scene::base::Base& b) { b.global_enabled = false; },
         true},
        {"masked out",
         {255, 0, 0, 255},
         decal_box(),
         [](scene::base::Base& b) { b.render_mask = scene::graph::physics::BitMask::none(); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilledGBuffer g = fill(observer);
        ASSERT_TRUE(g.main && g.decals);
        const auto before = *g.main->read_pixels(kg::ReadTarget::color(0));
        scene::graph::Graph graph;
        const auto handle = scene::decal::DecalBuilder(scene::base::BaseBuilder())
                                .with_color(c.color)
                                .with_layer(3)
                                .build(graph);
        scene::base::Base& base = graph.pool_mut().borrow_mut(handle).base_mut();
        base.global_transform = c.transform;
        c.flags(base);
        const auto stats = draw_decals_of(graph, observer, g);
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(stats->draw_calls, 1u);
        const auto after = *g.main->read_pixels(kg::ReadTarget::color(0));
        EXPECT_EQ(after != before, c.paints);
    }
}

TEST(DecalUniforms, ColourMatricesAndResolution) {
    const glm::vec4 grey = decal_color({128, 128, 128, 128});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[c], 0.2195f, 5e-5f) << c;
    EXPECT_NEAR(grey.a, 0.50196f, 5e-6f);
    EXPECT_EQ(decal_color({255, 0, 255, 0}), glm::vec4(1.0f, 0.0f, 1.0f, 0.0f));

    const glm::mat4 view_projection = glm::perspective(1.0f, 1.5f, 0.1f, 10.0f);
    const glm::mat4 world =
        glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f}) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    const DecalUniforms u = decal_uniforms(view_projection, world, 160, 120, {255, 255, 255, 255}, 7);
    EXPECT_EQ(u.world_view_projection, view_projection * world);
    const glm::vec4 back = u.inv_world_decal * world * glm::vec4(0.3f, -0.2f, 0.1f, 1.0f);
    EXPECT_NEAR(back.x, 0.3f, 1e-6f);
    EXPECT_NEAR(back.y, -0.2f, 1e-6f);
    const glm::vec4 undone = u.inv_view_proj * view_projection * glm::vec4(0.5f, 0.5f, -2.0f, 1.0f);
    EXPECT_NEAR(undone.z / undone.w, -2.0f, 1e-4f);
    EXPECT_EQ(u.resolution, glm::vec2(160.0f, 120.0f));
    EXPECT_EQ(u.layer_index, 7u);
    const DecalUniforms flat =
        decal_uniforms(view_projection, glm::scale(world, {1.0f, 0.0f, 1.0f}), 4, 4, {}, 0);
    EXPECT_EQ(flat.inv_world_decal, glm::mat4(0.0f));
}

}  // namespace kelvane_impl::renderer::particles_decals_gl_tests
