#include "kelvane-impl/renderer/deferred_light_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <variant>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/renderer/ambient_probes.hpp"
#include "kelvane-impl/renderer/capture_distance.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/light_reach.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"
#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
namespace in = pass_inputs;
using cache::ImmutableString;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using scene::mesh::surface::SurfaceData;

std::atomic<float> REFLECTION_SHADE{0.35f};

namespace {

constexpr float tiny_length = 1.1920929e-7f;

// The renderer is replaced only once its successor exists, so a refusal
// leaves the old maps drawing; an unchanged one keeps its maps.
template <class ShadowRenderer>
std::expected<void, kg::FrameworkError> remake_shadow_renderer_if_changed(kg::GraphicsServer& server,
                                                                          ShadowRenderer& renderer,
                                                                          std::size_t size,
                                                                          ShadowMapPrecision precision) {
    if (renderer.size() == size && renderer.precision() == precision) return {};
    auto made = ShadowRenderer::create(server, size, precision);
    if (!made) return std::unexpected(std::move(made.error()));
    renderer = std::move(*made);
    return {};
}

template <class T>
std::unexpected<kg::FrameworkError> failure(T& result) {
    return std::unexpected(std::move(result.error()));
}

// Every name the lighting passes hand the pass runner, made once.
struct LightingNames {
    ImmutableString primary{"Primary"};
    ImmutableString properties{"properties"};
    ImmutableString world_view_projection{"worldViewProjection"};
    ImmutableString view_matrix{"viewMatrix"};
    ImmutableString inv_view_proj{"invViewProj"};
    ImmutableString camera_position{"cameraPosition"};
    ImmutableString light_view_proj_matrices{"lightViewProjMatrices"};
    ImmutableString cascade_distances{"cascadeDistances"};
    ImmutableString cascade_texel_sizes{"cascadeTexelSizes"};
    ImmutableString shadow_bias{"shadowBias"};
    ImmutableString shadow_cascade[3]{ImmutableString{"shadowCascade0"}, ImmutableString{"shadowCascade1"},
                                      ImmutableString{"shadowCascade2"}};
    ImmutableString depth_texture{"depthTexture"};
    ImmutableString normal_texture{"normalTexture"};
    ImmutableString material_texture{"materialTexture"};
    ImmutableString cubemap_texture{"cubemapTexture"};
    // Ambient pass.
    ImmutableString ambient_color{"ambientColor"};
    ImmutableString skybox_lighting{"skyboxLighting"};
    ImmutableString environment_lighting_brightness{"environmentLightingBrightness"};
    ImmutableString probe_blend{"probeBlend"};
    ImmutableString mirrored{"mirrored"};
    ImmutableString mirror_blend{"mirrorBlend"};
    ImmutableString mirror_centre0{"mirrorCentre0"};
    ImmutableString mirror_centre1{"mirrorCentre1"};
    ImmutableString capture_distance_scale{"captureDistanceScale"};
    ImmutableString probe_box_min[2]{ImmutableString{"probeBoxMin0"}, ImmutableString{"probeBoxMin1"}};
    ImmutableString probe_box_max[2]{ImmutableString{"probeBoxMax0"}, ImmutableString{"probeBoxMax1"}};
    ImmutableString probe_box_center[2]{ImmutableString{"probeBoxCenter0"},
                                        ImmutableString{"probeBoxCenter1"}};
    ImmutableString probe_parallax[2]{ImmutableString{"probeParallaxEnabled0"},
                                      ImmutableString{"probeParallaxEnabled1"}};
    ImmutableString sun_shadows{"sunShadows"};
    ImmutableString sun_direction{"sunDirection"};
    ImmutableString reflection_shade{"reflectionShade"};
    ImmutableString diffuse_texture{"diffuseTexture"};
    ImmutableString ao_sampler{"aoSampler"};
    ImmutableString baked_lighting_texture{"bakedLightingTexture"};
    ImmutableString prefiltered_specular[2]{ImmutableString{"prefilteredSpecularMap0"},
                                            ImmutableString{"prefilteredSpecularMap1"}};
    ImmutableString irradiance[2]{ImmutableString{"irradianceMap0"}, ImmutableString{"irradianceMap1"}};
    ImmutableString brdf_lut{"brdfLUT"};
    ImmutableString mirror_map[2]{ImmutableString{"mirrorMap0"}, ImmutableString{"mirrorMap1"}};
    // Light passes.
    ImmutableString color_texture{"colorTexture"};
    ImmutableString light_color{"lightColor"};
    ImmutableString light_direction{"lightDirection"};
    ImmutableString light_intensity{"lightIntensity"};
    ImmutableString light_specular{"lightSpecular"};
    ImmutableString light_relief{"lightRelief"};
    ImmutableString shadows_enabled{"shadowsEnabled"};
    ImmutableString soft_shadows{"softShadows"};
    ImmutableString penumbra_radius{"penumbraRadius"};
    ImmutableString occluder_boxes{"occluderBoxes"};
    ImmutableString occluder_cylinders{"occluderCylinders"};
    ImmutableString occluder_box_count{"occluderBoxCount"};
    ImmutableString occluder_cylinder_count{"occluderCylinderCount"};
    ImmutableString light_pos{"lightPos"};
    ImmutableString light_radius{"lightRadius"};
    ImmutableString shadow_alpha{"shadowAlpha"};
    ImmutableString point_shadow_texture{"pointShadowTexture"};
    ImmutableString light_view_proj_matrix{"lightViewProjMatrix"};
    ImmutableString half_hotspot_cone_angle_cos{"halfHotspotConeAngleCos"};
    ImmutableString half_cone_angle_cos{"halfConeAngleCos"};
    ImmutableString shadow_map_inv_size{"shadowMapInvSize"};
    ImmutableString cookie_enabled{"cookieEnabled"};
    ImmutableString spot_shadow_texture{"spotShadowTexture"};
    ImmutableString cookie_texture{"cookieTexture"};
};

const LightingNames& lighting_names() {
    static const LightingNames names;
    return names;
}

// A light pass's inputs: the geometry buffer's depth, diffuse, normal and
// material textures, then the pass's own.
template <class... Rest>
auto light_pass_material(const LightingNames& names, const GBuffer& gbuffer, const kg::GpuSampler& sampler,
                         Rest&&... rest) {
    return cache::RenderMaterial<4 + sizeof...(Rest)>(
        std::array{in::texture(names.depth_texture, gbuffer.depth_texture(), sampler),
                   in::texture(names.color_texture, gbuffer.diffuse_texture(), sampler),
                   in::texture(names.normal_texture, gbuffer.normal_texture(), sampler),
                   in::texture(names.material_texture, gbuffer.material_texture(), sampler),
                   std::forward<Rest>(rest)...});
}

// A probe's convolutions with the GPU copy of the texture data they were
// made from. The texture cache makes a new copy for every loaded data (a
// reload included) and keeps one while the data stays, so an unchanged copy
// means unchanged data; holding it weakly keeps its identity from being
// taken by a later copy.
struct KeyedProbeConvolution final : PerViewState {
    KeyedProbeConvolution(HdriProbeConvolution convolution, const kg::GpuTexture& source)
        : convolution(std::move(convolution)), source(source) {}
    bool made_from(const kg::GpuTexture& texture) const {
        return !source.expired() && !source.owner_before(texture) && !texture.owner_before(source);
    }
    HdriProbeConvolution convolution;
    std::weak_ptr<kg::GpuTextureTrait> source;
};

// The convolutions of `source` at `face` texels drawn earlier in this scene
// frame, if any.
const DeferredLightRenderer::DrawnConvolution* drawn_convolution_of(
    const std::vector<DeferredLightRenderer::DrawnConvolution>& drawn, const kg::GpuTexture& source,
    std::size_t face) {
    for (const auto& d : drawn) {
        const bool same =
            !d.source.expired() && !d.source.owner_before(source) && !source.owner_before(d.source);
        if (same && d.specular.size() == face) return &d;
    }
    return nullptr;
}

bool same_texture(const std::weak_ptr<kg::GpuTextureTrait>& kept, const kg::GpuTexture& texture) {
    return !kept.expired() && !kept.owner_before(texture) && !texture.owner_before(kept);
}

// A view's convolutions of one environment cube, made when the cube had
// been redrawn `redraws` times.
struct KeptEnvironment final : PerViewState {
    KeptEnvironment(const kg::GpuTexture& source, std::uint64_t redraws,
                    EnvironmentMapSpecularConvolution specular,
                    EnvironmentMapIrradianceConvolution irradiance)
        : source(source),
          redraws(redraws),
          specular(std::move(specular)),
          irradiance(std::move(irradiance)) {}
    std::weak_ptr<kg::GpuTextureTrait> source;
    std::uint64_t redraws;
    EnvironmentMapSpecularConvolution specular;
    EnvironmentMapIrradianceConvolution irradiance;
};

// The view's kept convolutions of `source`, if any; kept ones of cubes
// that are gone are dropped on the way.
std::vector<PerViewStateBox>::iterator kept_environment_of(std::vector<PerViewStateBox>& kept,
                                                           const kg::GpuTexture& source) {
    std::erase_if(kept, [](const PerViewStateBox& k) {
        const auto* e = dynamic_cast<const KeptEnvironment*>(k.get());
        return e == nullptr || e->source.expired();
    });
    return std::ranges::find_if(kept, [&](const PerViewStateBox& k) {
        return same_texture(static_cast<const KeptEnvironment&>(*k).source, source);
    });
}

// A convolution's frame buffer is held only by the views that show it and
// by this frame's list of drawn convolutions; held by more than its own
// view, it is another's too and must not be drawn over.
bool held_elsewhere(const kg::GpuFrameBuffer& framebuffer) {
    return framebuffer.use_count() > 1;
}

bool is_cube(const kg::GpuTexture& texture) {
    return texture && std::holds_alternative<kg::texture_kind::Cube>(texture->kind());
}

std::size_t cube_face_size(const kg::GpuTexture& texture) {
    if (!texture) return 1;
    const kg::GpuTextureKind kind = texture->kind();
    const auto* cube = std::get_if<kg::texture_kind::Cube>(&kind);
    return cube != nullptr ? std::max<std::size_t>(cube->size, 1) : 1;
}

// A light's rotation: the basis of its global transform with the scale
// taken out (an axis of no length stays zero).
glm::mat4 light_rotation(const glm::mat4& global) {
    glm::mat4 rotation(1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 column(global[axis]);
        const float length = glm::length(column);
        rotation[axis] = glm::vec4(length > tiny_length ? column / length : glm::vec3(0.0f), 0.0f);
    }
    return rotation;
}

}  // namespace

kg::GpuResult<DeferredLightRenderer> DeferredLightRenderer::create(kg::GraphicsServer& server,
                                                                   const QualitySettings& quality) {
    auto spot = shadow::SpotShadowMapRenderer::create(server, quality.spot_shadow_map_size,
                                                      quality.spot_shadow_map_precision);
    if (!spot) return failure(spot);
    auto point = shadow::PointShadowMapRenderer::create(server, quality.point_shadow_map_size,
                                                        quality.point_shadow_map_precision);
    if (!point) return failure(point);
    auto csm =
        shadow::CsmRenderer::create(server, quality.csm_shadow_map_size, quality.csm_shadow_map_precision);
    if (!csm) return failure(csm);
    auto sphere =
        cache::from_surface_data("Sphere", SurfaceData::make_sphere(10, 10, 1.0f, glm::mat4(1.0f)), server);
    if (!sphere) return failure(sphere);
    auto cone = cache::from_surface_data(
        "Cone",
        SurfaceData::make_cone(16, 0.5f, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, 0.0f))),
        server);
    if (!cone) return failure(cone);
    auto sky_box = cache::from_surface_data("SkyBox", SurfaceData::make_cube(glm::mat4(1.0f)), server);
    if (!sky_box) return failure(sky_box);
    auto volumes = LightVolumeRenderer::create(server);
    if (!volumes) return failure(volumes);
    return DeferredLightRenderer{std::move(*spot),
                                 std::move(*point),
                                 std::move(*csm),
                                 std::move(*sphere),
                                 std::move(*cone),
                                 std::move(*sky_box),
                                 std::move(*volumes),
                                 std::nullopt,
                                 {},
                                 {},
                                 {}};
}

std::expected<void, kg::FrameworkError> DeferredLightRenderer::apply_quality_settings(
    kg::GraphicsServer& server, const QualitySettings& quality) {
    if (auto spot = remake_shadow_renderer_if_changed(
            server, spot_shadow_renderer, quality.spot_shadow_map_size, quality.spot_shadow_map_precision);
        !spot)
        return spot;
    if (auto point = remake_shadow_renderer_if_changed(
            server, point_shadow_renderer, quality.point_shadow_map_size, quality.point_shadow_map_precision);
        !point)
        return point;
    return remake_shadow_renderer_if_changed(server, csm_renderer, quality.csm_shadow_map_size,
                                             quality.csm_shadow_map_precision);
}

void DeferredLightRenderer::cube_redrawn(const kg::GpuTexture& cube) {
    std::erase_if(redrawn, [](const Redrawn& r) { return r.cube.expired(); });
    const auto known =
        std::ranges::find_if(redrawn, [&](const Redrawn& r) { return same_texture(r.cube, cube); });
    if (known != redrawn.end())
        ++known->redraws;
    else
        redrawn.push_back({cube, 1});
}

const DeferredLightRenderer::DrawnConvolution* DeferredLightRenderer::shared_convolution_of(
    const kg::GpuTexture& source, std::size_t face, bool kept_sky_box) const {
    if (const DrawnConvolution* drawn = drawn_convolution_of(drawn_this_frame, source, face)) return drawn;
    return kept_sky_box ? drawn_convolution_of(sky_box_convolutions, source, face) : nullptr;
}

void DeferredLightRenderer::keep_sky_box_convolution(const DrawnConvolution& drawn) {
    std::erase_if(sky_box_convolutions, [](const DrawnConvolution& d) { return d.source.expired(); });
    const bool known = std::ranges::any_of(sky_box_convolutions, [&](const DrawnConvolution& d) {
        return !d.source.owner_before(drawn.source) && !drawn.source.owner_before(d.source);
    });
    if (!known) sky_box_convolutions.push_back(drawn);
}

std::uint64_t DeferredLightRenderer::redraws_of(const kg::GpuTexture& cube) const {
    const auto known =
        std::ranges::find_if(redrawn, [&](const Redrawn& r) { return same_texture(r.cube, cube); });
    return known != redrawn.end() ? known->redraws : 0;
}

kg::GpuResult<DeferredLightingOutcome> DeferredLightRenderer::render(const DeferredLightingContext& context) {
    const LightingNames& names = lighting_names();
    kg::GraphicsServer& server = context.server;
    const RendererResources& resources = context.resources;
    const QualitySettings& quality = context.quality;
    RenderDataContainer& view = context.view;
    const GBuffer& gbuffer = view.gbuffer;
    const GpuFrameBuffer& target = view.hdr_scene_frame;
    const ObserverInfo& eye = context.observer.observer_info;
    scene::Scene& scene = context.scene;
    const bool camera = !context.observer.reflection_probe_data.has_value();

    const kg::RenderingScope scope = server.begin_scope("DeferredLighting");
    sun_shadow.reset();

    DeferredLightingOutcome outcome;
    const auto add = [&outcome](const auto& statistics) { outcome.passes += statistics; };

    const std::uint32_t width = gbuffer.width;
    const std::uint32_t height = gbuffer.height;
    const kg::Viewport frame{{0, 0}, {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}};
    const kelvane_math::Frustum& frustum = context.observer.frustum;
    const glm::mat4 full_screen = make_viewport_matrix(width, height);
    const glm::mat4 inverse_projection = inverse_or_zero(eye.projection_matrix);
    const glm::mat4 inverse_view_projection = inverse_or_zero(eye.view_projection_matrix);

    // Ambient occlusion, for cameras only. A probe face is seen only as a
    // mirror on a curved or rough surface, through its blurred mip levels,
    // where the creases the occlusion darkens are a pixel or two; on a
    // software rasteriser it was a third of a face's cost.
    const auto* ssao =
        dynamic_cast<const ssao::ScreenSpaceAmbientOcclusionRenderer*>(view.ssao_renderer.get());
    const bool use_ssao = quality.use_ssao && ssao != nullptr && camera;
    if (use_ssao) {
        const glm::mat4 view_rotation(glm::mat3(eye.view_matrix));
        auto occluded = ssao->render(
            {server, view_rotation, eye.projection_matrix, gbuffer, resources, context.uniform_buffers});
        if (!occluded) return failure(occluded);
        add(*occluded);
    }

    // Sky box.
    const std::optional<scene::skybox::SkyBox>& sky_box = *scene.sky_box;
    const std::optional<cache::TextureResource> sky_cube = sky_box ? sky_box->cubemap() : std::nullopt;
    if (sky_cube) {
        if (cache::TextureRenderData* sky =
                context.texture_cache.get(server, context.resource_manager, *sky_cube)) {
            const glm::mat4 sky_matrix = eye.view_projection_matrix *
                                         glm::translate(glm::mat4(1.0f), eye.observer_position) *
                                         glm::scale(glm::mat4(1.0f), glm::vec3(eye.z_far / 1.4142135f));
            const cache::PropertyGroup<1> properties(
                std::array{in::value(names.world_view_projection, sky_matrix)});
            const cache::RenderMaterial<2> material(
                std::array{in::texture(names.cubemap_texture, sky->gpu_texture, sky->gpu_sampler),
                           in::group(names.properties, properties)});
            const kg::RenderingScope sky_scope = server.begin_scope("SkyBox");
            auto drawn = resources.shaders.sky_box.run_pass(names.primary, target, sky_box_volume, frame,
                                                            material, context.uniform_buffers,
                                                            kg::element_range::Specific{0, 12});
            if (!drawn) return failure(drawn);
            add(*drawn);
        }
    }

    // The observer's environment, used when no probe slot names a probe.
    const bool probe_named =
        scene.active_hdri_probes[0].has_value() || scene.active_hdri_probes[1].has_value();
    std::optional<cache::TextureResource> environment_resource = context.observer.environment;
    if (!environment_resource) environment_resource = context.render_data.environment_map;
    if (!environment_resource) environment_resource = sky_cube;
    kg::GpuTexture environment;
    if (environment_resource) {
        if (cache::TextureRenderData* found =
                context.texture_cache.get(server, context.resource_manager, *environment_resource))
            environment = found->gpu_texture;
    }
    const kg::GpuTexture& to_convolve = environment ? environment : resources.environment_dummy;
    // The sky box's cube is made from its faces' texels and never drawn
    // into: an unchanged GPU copy has unchanged convolutions, which a view
    // lit for the first time takes as they were kept; a view that asks
    // again has its own made.
    const bool of_the_sky_box = environment && !context.observer.environment &&
                                !context.render_data.environment_map && sky_cube.has_value();
    const bool first_lit = view.convolved_environment.expired();
    if (!probe_named && (view.convolution_due || view.convolved_environment.expired() ||
                         view.convolved_environment.lock() != to_convolve)) {
        view.convolved_environment = to_convolve;
        const std::size_t face = cube_face_size(to_convolve);
        const std::uint64_t redraws = redraws_of(to_convolve);
        const auto kept = kept_environment_of(view.kept_environments, to_convolve);
        const auto* unchanged =
            kept == view.kept_environments.end() ? nullptr : static_cast<const KeptEnvironment*>(kept->get());
        if (unchanged != nullptr &&
            (view.convolution_due || unchanged->redraws != redraws || unchanged->specular.size() != face)) {
            // Out of date: its frame buffers may be drawn into again.
            view.kept_environments.erase(kept);
            unchanged = nullptr;
        }
        if (unchanged != nullptr) {
            view.specular_convolution =
                std::make_unique<EnvironmentMapSpecularConvolution>(unchanged->specular);
            view.irradiance_convolution =
                std::make_unique<EnvironmentMapIrradianceConvolution>(unchanged->irradiance);
        } else if (const DrawnConvolution* drawn = shared_convolution_of(
                       to_convolve, face, of_the_sky_box && (first_lit || !view.convolution_due))) {
            view.specular_convolution = std::make_unique<EnvironmentMapSpecularConvolution>(drawn->specular);
            view.irradiance_convolution =
                std::make_unique<EnvironmentMapIrradianceConvolution>(drawn->irradiance);
        } else {
            auto* specular =
                dynamic_cast<EnvironmentMapSpecularConvolution*>(view.specular_convolution.get());
            if (specular == nullptr || specular->size() != face || held_elsewhere(specular->framebuffer)) {
                auto made = EnvironmentMapSpecularConvolution::create(server, face);
                if (!made) return failure(made);
                view.specular_convolution =
                    std::make_unique<EnvironmentMapSpecularConvolution>(std::move(*made));
                specular = static_cast<EnvironmentMapSpecularConvolution*>(view.specular_convolution.get());
            }
            auto* irradiance =
                dynamic_cast<EnvironmentMapIrradianceConvolution*>(view.irradiance_convolution.get());
            if (irradiance == nullptr || held_elsewhere(irradiance->framebuffer)) {
                auto made = EnvironmentMapIrradianceConvolution::create(server);
                if (!made) return failure(made);
                view.irradiance_convolution =
                    std::make_unique<EnvironmentMapIrradianceConvolution>(std::move(*made));
                irradiance =
                    static_cast<EnvironmentMapIrradianceConvolution*>(view.irradiance_convolution.get());
            }
            auto filtered = specular->render(server, to_convolve, resources, context.uniform_buffers);
            if (!filtered) return failure(filtered);
            add(*filtered);
            auto gathered = irradiance->render(server, to_convolve, resources, context.uniform_buffers);
            if (!gathered) return failure(gathered);
            add(*gathered);
            drawn_this_frame.push_back(DrawnConvolution{to_convolve, *specular, *irradiance});
            if (of_the_sky_box) keep_sky_box_convolution(drawn_this_frame.back());
        }
        if (unchanged == nullptr) {
            const auto* specular =
                static_cast<const EnvironmentMapSpecularConvolution*>(view.specular_convolution.get());
            const auto* irradiance =
                static_cast<const EnvironmentMapIrradianceConvolution*>(view.irradiance_convolution.get());
            view.kept_environments.push_back(
                std::make_unique<KeptEnvironment>(to_convolve, redraws, *specular, *irradiance));
        }
        view.convolution_due = false;
    }

    // HDRI probes: each convolved once per loaded data, once for both slots.
    if (view.hdri_probe_convolutions.size() < scene.hdri_probes.size())
        view.hdri_probe_convolutions.resize(scene.hdri_probes.size());
    for (const auto& slot : scene.active_hdri_probes) {
        if (!slot || *slot >= scene.hdri_probes.size()) continue;
        const cache::TextureResource& probe = scene.hdri_probes[*slot];
        auto& entry = view.hdri_probe_convolutions[*slot];
        cache::TextureRenderData* found = context.texture_cache.get(server, context.resource_manager, probe);
        if (found == nullptr || !is_cube(found->gpu_texture)) continue;
        if (const auto* kept = dynamic_cast<const KeyedProbeConvolution*>(entry.get());
            kept != nullptr && kept->made_from(found->gpu_texture))
            continue;
        const kg::GpuTexture probe_texture = found->gpu_texture;
        auto made = HdriProbeConvolution::create(server, cube_face_size(probe_texture));
        if (!made) return failure(made);
        auto filtered = made->specular.render(server, probe_texture, resources, context.uniform_buffers);
        if (!filtered) return failure(filtered);
        add(*filtered);
        auto gathered = made->irradiance.render(server, probe_texture, resources, context.uniform_buffers);
        if (!gathered) return failure(gathered);
        add(*gathered);
        entry = std::make_unique<KeyedProbeConvolution>(std::move(*made), probe_texture);
    }

    // The maps the ambient pass reads.
    std::array<kg::GpuTexture, 2> specular_maps{resources.environment_dummy, resources.environment_dummy};
    std::array<kg::GpuTexture, 2> irradiance_maps{resources.environment_dummy, resources.environment_dummy};
    if (probe_named) {
        for (std::size_t k = 0; k < 2; ++k) {
            const auto slot = scene.active_hdri_probes[k];
            if (!slot || *slot >= view.hdri_probe_convolutions.size()) continue;
            const auto* kept =
                dynamic_cast<const KeyedProbeConvolution*>(view.hdri_probe_convolutions[*slot].get());
            if (kept == nullptr) continue;
            specular_maps[k] = kept->convolution.specular.cube_map();
            irradiance_maps[k] = kept->convolution.irradiance.cube_map();
        }
    } else {
        if (const auto* specular =
                dynamic_cast<const EnvironmentMapSpecularConvolution*>(view.specular_convolution.get()))
            specular_maps = {specular->cube_map(), specular->cube_map()};
        if (const auto* irradiance =
                dynamic_cast<const EnvironmentMapIrradianceConvolution*>(view.irradiance_convolution.get()))
            irradiance_maps = {irradiance->cube_map(), irradiance->cube_map()};
    }

    const bool skybox_lighting =
        probe_named ||
        (context.environment_lighting_source == scene::EnvironmentLightingSource::SkyBox && environment);
    const glm::vec4 ambient_color = linear_light_color(context.ambient_color);
    const float probe_blend = std::clamp(scene.hdri_probe_blend, 0.0f, 1.0f);

    // The mirror: both captures or none, never for a probe's capture.
    bool mirrored = false;
    std::array<kg::GpuTexture, 2> mirror_maps{resources.environment_dummy, resources.environment_dummy};
    float mirror_blend = 0.0f;
    std::array<glm::vec3, 2> mirror_centres{glm::vec3(0.0f), glm::vec3(0.0f)};
    if (scene.mirror && camera) {
        cache::TextureRenderData* first =
            context.texture_cache.get(server, context.resource_manager, scene.mirror->first);
        kg::GpuTexture first_texture = first != nullptr ? first->gpu_texture : nullptr;
        cache::TextureRenderData* second =
            context.texture_cache.get(server, context.resource_manager, scene.mirror->second);
        if (first_texture && second != nullptr) {
            mirrored = true;
            mirror_maps = {first_texture, second->gpu_texture};
            mirror_blend = std::clamp(scene.mirror->blend, 0.0f, 1.0f);
            mirror_centres = {scene.mirror->first_centre, scene.mirror->second_centre};
        }
    }

    const std::array<ProbeBox, 2> boxes = probe_boxes(scene);
    if (auto line = probe_state_change(boxes, probe_blend)) Log::writeln(MessageKind::Information, *line);

    // The sun's cascades, drawn once for the ambient pass and the sun's own
    // pass.
    const std::vector<bundle::LightSource>& lights = context.render_data.light_sources;
    const shadow::ShadowDrawCaches caches{context.geometry_cache,   context.shader_cache,
                                          context.texture_cache,    context.uniform_memory_allocator,
                                          context.dynamic_surfaces, resources,
                                          context.resource_manager};
    const shadow::CascadeCamera cascade_camera{context.observer.projection, eye,
                                               context.observer.render_mask};
    const bundle::LightSource* sun = nullptr;
    bool sun_shadows = false;
    float sun_bias = 0.0f;
    glm::vec3 sun_direction(0.0f, 1.0f, 0.0f);
    const auto draw_cascades = [&](const bundle::LightSource& light) -> kg::GpuResult<void> {
        auto drawn = csm_renderer.render({server, scene.graph, light, cascade_camera, caches,
                                          glm::vec2(float(width), float(height)), context.elapsed_time});
        if (!drawn) return failure(drawn);
        add(*drawn);
        ++outcome.lighting.cascaded_shadow_maps;
        return {};
    };
    if (!lights.empty() && quality.csm_enabled && camera) {
        for (const bundle::LightSource& light : lights) {
            if (std::holds_alternative<bundle::light_source_kind::Directional>(light.kind) &&
                light.cast_shadows) {
                sun = &light;
                break;
            }
        }
    }
    if (sun != nullptr) {
        if (auto drawn = draw_cascades(*sun); !drawn) return failure(drawn);
        sun_shadows = true;
        sun_bias = std::get<bundle::light_source_kind::Directional>(sun->kind).csm_options.shadow_bias;
        const float length = glm::length(sun->up_vector);
        if (length > tiny_length) sun_direction = sun->up_vector / length;
    }
    const auto cascades = csm_renderer.cascades();
    std::array<glm::mat4, 3> cascade_matrices;
    std::array<float, 3> cascade_distances;
    std::array<float, 3> cascade_texel_sizes;
    std::array<kg::GpuTexture, 3> cascade_textures;
    for (std::size_t i = 0; i < 3; ++i) {
        cascade_matrices[i] = cascades[i].view_proj_matrix;
        cascade_distances[i] = cascades[i].z_far;
        cascade_texel_sizes[i] = cascades[i].texel_size;
        cascade_textures[i] = cascades[i].texture();
    }

    // The ambient pass.
    {
        const float brightness = scene.rendering_options->environment_lighting_brightness;
        const float capture_scale = capture_distance::distance_scale;
        const float reflection_shade = REFLECTION_SHADE.load(std::memory_order_relaxed);
        const cache::PropertyGroup<27> properties(std::array{
            in::value(names.world_view_projection, full_screen),
            in::value(names.ambient_color, ambient_color),
            in::value(names.camera_position, eye.observer_position),
            in::value(names.inv_view_proj, inverse_view_projection),
            in::value(names.skybox_lighting, skybox_lighting),
            in::value(names.environment_lighting_brightness, brightness),
            in::value(names.probe_blend, probe_blend),
            in::value(names.mirrored, mirrored),
            in::value(names.mirror_blend, mirror_blend),
            in::value(names.mirror_centre0, mirror_centres[0]),
            in::value(names.mirror_centre1, mirror_centres[1]),
            in::value(names.capture_distance_scale, capture_scale),
            in::value(names.probe_box_min[0], boxes[0].min),
            in::value(names.probe_box_max[0], boxes[0].max),
            in::value(names.probe_box_center[0], boxes[0].centre),
            in::value(names.probe_parallax[0], boxes[0].parallax),
            in::value(names.probe_box_min[1], boxes[1].min),
            in::value(names.probe_box_max[1], boxes[1].max),
            in::value(names.probe_box_center[1], boxes[1].centre),
            in::value(names.probe_parallax[1], boxes[1].parallax),
            in::value(names.sun_shadows, sun_shadows),
            in::value(names.view_matrix, eye.view_matrix),
            in::values(names.light_view_proj_matrices, std::span<const glm::mat4>(cascade_matrices)),
            in::values(names.cascade_distances, std::span<const float>(cascade_distances)),
            in::value(names.shadow_bias, sun_bias),
            in::value(names.sun_direction, sun_direction),
            in::value(names.reflection_shade, reflection_shade),
        });
        // The geometry buffer is read where its texels lie, one to a pixel, so
        // a plain read gives what a filtered one would; a software rasteriser
        // pays four taps for each filtered one. Only the occlusion map, drawn
        // at half the size, is filtered.
        const kg::GpuTexture& occlusion = use_ssao ? ssao->ao_map() : resources.white_dummy;
        const kg::GpuSampler& occlusion_sampler =
            use_ssao ? resources.linear_clamp_sampler : resources.nearest_clamp_sampler;
        const cache::RenderMaterial<17> material(std::array{
            in::texture(names.diffuse_texture, gbuffer.diffuse_texture(), resources.nearest_clamp_sampler),
            in::texture(names.ao_sampler, occlusion, occlusion_sampler),
            in::texture(names.baked_lighting_texture, gbuffer.ambient_texture(),
                        resources.nearest_clamp_sampler),
            in::texture(names.depth_texture, gbuffer.depth_texture(), resources.nearest_clamp_sampler),
            in::texture(names.normal_texture, gbuffer.normal_texture(), resources.nearest_clamp_sampler),
            in::texture(names.material_texture, gbuffer.material_texture(), resources.nearest_clamp_sampler),
            in::texture(names.prefiltered_specular[0], specular_maps[0], resources.linear_mip_clamp_sampler),
            in::texture(names.prefiltered_specular[1], specular_maps[1], resources.linear_mip_clamp_sampler),
            in::texture(names.irradiance[0], irradiance_maps[0], resources.linear_clamp_sampler),
            in::texture(names.irradiance[1], irradiance_maps[1], resources.linear_clamp_sampler),
            in::texture(names.brdf_lut, resources.brdf_lut, resources.linear_clamp_sampler),
            in::texture(names.mirror_map[0], mirror_maps[0], resources.linear_mip_clamp_sampler),
            in::texture(names.mirror_map[1], mirror_maps[1], resources.linear_mip_clamp_sampler),
            in::texture(names.shadow_cascade[0], cascade_textures[0], resources.nearest_clamp_sampler),
            in::texture(names.shadow_cascade[1], cascade_textures[1], resources.nearest_clamp_sampler),
            in::texture(names.shadow_cascade[2], cascade_textures[2], resources.nearest_clamp_sampler),
            in::group(names.properties, properties),
        });
        const cache::RenderPassContainer& ambient =
            resources.shaders.ambient_light_for(mirrored, skybox_lighting, sun_shadows, probe_named);
        const kg::RenderingScope ambient_scope = server.begin_scope("AmbientLight");
        auto drawn = ambient.run_pass(names.primary, target, resources.quad, frame, material,
                                      context.uniform_buffers, kg::element_range::Full{});
        if (!drawn) return failure(drawn);
        add(*drawn);
    }

    // The lights, one by one.
    kg::DrawParameters first_mark;
    first_mark.cull_face = kg::CullFace::Front;
    first_mark.color_write = kg::ColorMask{false, false, false, false};
    first_mark.depth_write = false;
    first_mark.stencil_test = kg::StencilFunc{kg::CompareFunc::Always, 0, 0xFFFF'FFFF};
    first_mark.depth_test = kg::CompareFunc::Less;
    first_mark.blend = std::nullopt;
    first_mark.stencil_op =
        kg::StencilOp{kg::StencilAction::Keep, kg::StencilAction::Incr, kg::StencilAction::Keep, 0xFFFF'FFFF};
    kg::DrawParameters second_mark = first_mark;
    second_mark.cull_face = kg::CullFace::Back;
    second_mark.stencil_op.zfail = kg::StencilAction::Decr;

    const glm::vec3 eye_position = eye.observer_position;
    // A spot or point pass, cut to the light's reach.
    const auto draw_clipped = [&](const cache::RenderPassContainer& shader, const auto& material,
                                  const LightReach& reach) -> kg::GpuResult<void> {
        auto pass = shader.get(names.primary);
        if (!pass) return failure(pass);
        const auto clipped = reach.clip(pass->get().draw_parameters);
        auto drawn =
            shader.run_pass(names.primary, target, resources.quad, frame, material, context.uniform_buffers,
                            kg::element_range::Full{}, clipped ? &*clipped : nullptr);
        if (!drawn) return failure(drawn);
        add(*drawn);
        return {};
    };
    for (const bundle::LightSource& light : lights) {
        const auto shape = light_shape(light, quality);
        if (!shape) continue;
        const float distance = glm::length(light.position - eye_position);
        const float r = shape->bounding_radius;
        if (!sphere_in_frustum(frustum, light.position, r)) continue;
        const glm::mat4 world = glm::translate(glm::mat4(1.0f), light.position) *
                                light_rotation(light.global_transform) *
                                glm::scale(glm::mat4(1.0f), shape->volume_scale);
        const glm::mat4 volume_matrix = eye.view_projection_matrix * world;
        const glm::vec3 direction = light_direction(light);
        const auto reach = light_reach(*shape, light.position, eye.view_projection_matrix, eye_position,
                                       static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        if (!reach) continue;
        const std::size_t level = shadow_resolution_index(*shape, distance);
        const float alpha = shadow_alpha(*shape, distance);
        const bool directional = shape->kind == LightKind::Directional;

        bool lit = true;
        if (quality.use_light_occlusion_culling) {
            const GpuGeometryBuffer& volume = shape->kind == LightKind::Spot ? cone_volume : sphere_volume;
            const cache::PropertyGroup<1> marker_properties(
                std::array{in::value(names.world_view_projection, volume_matrix)});
            const cache::RenderMaterial<1> marker(std::array{in::group(names.properties, marker_properties)});
            for (const kg::DrawParameters* parameters : {&first_mark, &second_mark}) {
                auto marked = resources.shaders.volume_marker_lighting.run_pass(
                    names.primary, target, volume, frame, marker, context.uniform_buffers,
                    kg::element_range::Full{}, parameters);
                if (!marked) return failure(marked);
                add(*marked);
            }
            if (!directional && context.visibility != nullptr) {
                const auto known = context.visibility->visibility_info(eye_position, light.handle);
                if (!known || *known == Visibility::Invisible) {
                    if (auto begun = context.visibility->begin_query(server, eye_position, light.handle);
                        !begun)
                        return failure(begun);
                    const cache::PropertyGroup<1> counter_properties(
                        std::array{in::value(names.world_view_projection, full_screen)});
                    const cache::RenderMaterial<1> counter(
                        std::array{in::group(names.properties, counter_properties)});
                    auto counted = resources.shaders.pixel_counter.run_pass(
                        names.primary, target, resources.quad, frame, counter, context.uniform_buffers,
                        kg::element_range::Full{});
                    context.visibility->end_query();
                    if (!counted) return failure(counted);
                    add(*counted);
                    const auto now = context.visibility->visibility_info(eye_position, light.handle);
                    lit = now && *now != Visibility::Invisible;
                }
            }
        }

        if (lit) {
            const bool shadowed = casts_shadow_map(*shape, light, quality, distance, camera);
            const glm::vec4 color = linear_light_color(light.color);
            if (const auto* spot = std::get_if<bundle::light_source_kind::Spot>(&light.kind)) {
                const glm::mat4 light_view =
                    shadow::spot_view_matrix(light.position, light.up_vector, light.look_vector);
                const glm::mat4 light_projection = shadow::spot_projection_matrix(spot->full_cone_angle, r);
                const glm::mat4 light_view_projection = light_projection * light_view;
                if (shadowed) {
                    auto drawn = spot_shadow_renderer.render(
                        {server, scene.graph, context.observer.render_mask, context.elapsed_time, r,
                         light.position, light_view, light_projection, level, caches});
                    if (!drawn) return failure(drawn);
                    add(*drawn);
                    ++outcome.lighting.spot_shadow_maps;
                }
                kg::GpuTexture cookie = resources.white_dummy;
                kg::GpuSampler cookie_sampler = resources.linear_wrap_sampler;
                bool cookie_enabled = false;
                if (spot->cookie_texture) {
                    if (cache::TextureRenderData* found = context.texture_cache.get(
                            server, context.resource_manager, *spot->cookie_texture)) {
                        cookie = found->gpu_texture;
                        cookie_sampler = found->gpu_sampler;
                        cookie_enabled = true;
                    }
                }
                const float hotspot_cos = std::cos(spot->hotspot_cone_angle * 0.5f);
                const float cone_cos = std::cos(spot->full_cone_angle * 0.5f);
                const float inverse_size =
                    1.0f / float(shadow::level_edge(spot_shadow_renderer.size(), level));
                const cache::PropertyGroup<18> properties(std::array{
                    in::value(names.world_view_projection, full_screen),
                    in::value(names.light_view_proj_matrix, light_view_projection),
                    in::value(names.inv_view_proj, inverse_view_projection),
                    in::value(names.light_pos, light.position),
                    in::value(names.light_color, color),
                    in::value(names.camera_position, eye_position),
                    in::value(names.light_direction, direction),
                    in::value(names.light_radius, r),
                    in::value(names.half_hotspot_cone_angle_cos, hotspot_cos),
                    in::value(names.half_cone_angle_cos, cone_cos),
                    in::value(names.shadow_map_inv_size, inverse_size),
                    in::value(names.shadow_bias, spot->shadow_bias),
                    in::value(names.light_intensity, light.intensity),
                    in::value(names.light_specular, light.specular),
                    in::value(names.shadow_alpha, alpha),
                    in::value(names.cookie_enabled, cookie_enabled),
                    in::value(names.shadows_enabled, shadowed),
                    in::value(names.soft_shadows, quality.spot_soft_shadows),
                });
                const auto material = light_pass_material(
                    names, gbuffer, resources.nearest_clamp_sampler,
                    in::texture(names.spot_shadow_texture, spot_shadow_renderer.cascade_texture(level),
                                resources.nearest_clamp_sampler),
                    in::texture(names.cookie_texture, cookie, cookie_sampler),
                    in::group(names.properties, properties));
                const kg::RenderingScope spot_scope = server.begin_scope("SpotLight");
                if (auto drawn = draw_clipped(resources.shaders.spot_light, material, *reach); !drawn)
                    return failure(drawn);
                ++outcome.lighting.spot_lights;
            } else if (const auto* point = std::get_if<bundle::light_source_kind::Point>(&light.kind)) {
                if (shadowed) {
                    auto drawn = point_shadow_renderer.render({server, scene.graph, caches, level,
                                                               context.observer.render_mask,
                                                               context.elapsed_time, light.position, r});
                    if (!drawn) return failure(drawn);
                    add(*drawn);
                    ++outcome.lighting.point_shadow_maps;
                }
                const auto box_count =
                    static_cast<std::int32_t>(std::min<std::size_t>(light.box_occluders.size(), 6));
                const auto cylinder_count =
                    static_cast<std::int32_t>(std::min<std::size_t>(light.cylinder_occluders.size(), 6));
                const cache::PropertyGroup<17> properties(std::array{
                    in::values(names.occluder_boxes, std::span<const glm::mat4>(light.box_occluders.data(),
                                                                                std::size_t(box_count))),
                    in::values(names.occluder_cylinders,
                               std::span<const glm::mat4>(light.cylinder_occluders.data(),
                                                          std::size_t(cylinder_count))),
                    in::value(names.occluder_box_count, box_count),
                    in::value(names.occluder_cylinder_count, cylinder_count),
                    in::value(names.world_view_projection, full_screen),
                    in::value(names.inv_view_proj, inverse_view_projection),
                    in::value(names.light_color, color),
                    in::value(names.light_pos, light.position),
                    in::value(names.camera_position, eye_position),
                    in::value(names.light_radius, r),
                    in::value(names.shadow_bias, point->shadow_bias),
                    in::value(names.light_intensity, light.intensity),
                    in::value(names.light_specular, light.specular),
                    in::value(names.light_relief, light.relief),
                    in::value(names.shadow_alpha, alpha),
                    in::value(names.shadows_enabled, shadowed),
                    in::value(names.soft_shadows, quality.point_soft_shadows),
                });
                const auto material = light_pass_material(
                    names, gbuffer, resources.nearest_clamp_sampler,
                    in::texture(names.point_shadow_texture, point_shadow_renderer.cascade_texture(level),
                                resources.nearest_clamp_sampler),
                    in::group(names.properties, properties));
                const kg::RenderingScope point_scope = server.begin_scope("PointLight");
                if (auto drawn = draw_clipped(resources.shaders.point_light, material, *reach); !drawn)
                    return failure(drawn);
                ++outcome.lighting.point_lights;
            } else {
                const auto& options =
                    std::get<bundle::light_source_kind::Directional>(light.kind).csm_options;
                if (shadowed && &light != sun) {
                    if (auto drawn = draw_cascades(light); !drawn) return failure(drawn);
                }
                const auto now = csm_renderer.cascades();
                bundle::CascadedShadowData record;
                for (std::size_t i = 0; i < 3; ++i) {
                    record.view_projection_matrices[i] = now[i].view_proj_matrix;
                    record.cascade_distances[i] = now[i].z_far;
                    record.cascade_textures[i] = now[i].texture();
                    cascade_texel_sizes[i] = now[i].texel_size;
                }
                record.shadow_bias = options.shadow_bias;
                record.shadows_enabled = shadowed;
                record.soft_shadows = quality.csm_soft_shadows;
                sun_shadow = record;
                const cache::PropertyGroup<14> properties(std::array{
                    in::value(names.world_view_projection, full_screen),
                    in::value(names.view_matrix, eye.view_matrix),
                    in::value(names.inv_view_proj, inverse_view_projection),
                    in::values(names.light_view_proj_matrices,
                               std::span<const glm::mat4>(sun_shadow->view_projection_matrices)),
                    in::value(names.light_color, color),
                    in::value(names.light_direction, direction),
                    in::value(names.camera_position, eye_position),
                    in::value(names.light_intensity, light.intensity),
                    in::value(names.shadows_enabled, sun_shadow->shadows_enabled),
                    in::value(names.shadow_bias, options.shadow_bias),
                    in::value(names.soft_shadows, quality.csm_soft_shadows),
                    in::values(names.cascade_distances,
                               std::span<const float>(sun_shadow->cascade_distances)),
                    in::value(names.penumbra_radius, options.penumbra),
                    in::values(names.cascade_texel_sizes, std::span<const float>(cascade_texel_sizes)),
                });
                const auto material =
                    light_pass_material(names, gbuffer, resources.nearest_clamp_sampler,
                                        in::texture(names.shadow_cascade[0], record.cascade_textures[0],
                                                    resources.nearest_clamp_sampler),
                                        in::texture(names.shadow_cascade[1], record.cascade_textures[1],
                                                    resources.nearest_clamp_sampler),
                                        in::texture(names.shadow_cascade[2], record.cascade_textures[2],
                                                    resources.nearest_clamp_sampler),
                                        in::group(names.properties, properties));
                const cache::RenderPassContainer& sun_program = resources.shaders.directional_light_for(
                    sun_shadow->shadows_enabled, quality.csm_soft_shadows);
                const kg::RenderingScope sun_scope = server.begin_scope("DirectionalLight");
                auto drawn = sun_program.run_pass(names.primary, target, resources.quad, frame, material,
                                                  context.uniform_buffers, kg::element_range::Full{});
                if (!drawn) return failure(drawn);
                add(*drawn);
                ++outcome.lighting.directional_lights;
            }
        }

        if (quality.use_light_scatter && light.scatter_enabled) {
            auto scattered = light_volumes.render_volume(
                {server, light, gbuffer, eye.view_matrix, inverse_projection, eye.view_projection_matrix,
                 frame, scene.graph, target, context.uniform_buffers, resources});
            if (!scattered) return failure(scattered);
            add(*scattered);
        }
    }
    return outcome;
}

}  // namespace kelvane_impl::renderer
