#include "kelvane-impl/renderer/bundle/draw.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-impl/renderer/bundle/resource_lock.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace kelvane_impl::renderer::bundle {

namespace gp = kelvane_graphics::gpu_program;
namespace kg = kelvane_graphics;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

// A fixed list of at most 32 bindings: a draw allocates nothing. A group
// that would need more is marked and never drawn.
class BindingGroup {
public:
    void push(kg::ResourceBinding binding) {
        if (count_ == bindings_.size()) {
            ++overflow_;
            return;
        }
        bindings_[count_++] = std::move(binding);
    }
    void clear() {
        count_ = 0;
        overflow_ = 0;
    }
    bool overflowed() const { return overflow_ > 0; }
    std::size_t needed() const { return count_ + overflow_; }
    kg::ResourceBindGroup group() const { return {bindings_.data(), count_}; }

private:
    std::array<kg::ResourceBinding, cache::max_draw_bindings> bindings_{};
    std::size_t count_ = 0;
    std::size_t overflow_ = 0;
};

// Every message about one bundle is keyed by its surface's UUID: one report
// per surface until the text changes.
void report_bundle(const RenderDataBundle& bundle, const std::string& text) {
    const std::uint64_t id = kelvane_core::hash::hash_text(bundle.data.untyped.resource_uuid().to_string());
    Log::writeln_once(id, MessageKind::Error, text);
}

void report_invalid_material(const RenderDataBundle& bundle,
                             const kelvane_resource::ResourceHeader& material) {
    report_bundle(bundle,
                  fmt::format("Unable to use material {}, because it is in invalid state (failed to load "
                              "or still loading)!",
                              kelvane_resource::to_string(material.kind)));
}

kg::ResourceBinding block_binding(const cache::UniformMemoryAllocator& allocator,
                                  const UniformBlockLocation& at, std::size_t binding) {
    const kg::GpuBuffer* page = allocator.page_buffer(at.page);
    if (page == nullptr) common::panic(fmt::format("Uniform memory page {} was never uploaded.", at.page));
    return kg::resource_binding::Buffer{*page, binding, kg::BufferSegment{at.offset, at.size}};
}

kg::ResourceBinding texture_at(const GpuTexture& texture, const GpuTexture& otherwise,
                               const kg::GpuSampler& sampler, std::size_t binding) {
    return kg::resource_binding::Texture{texture ? texture : otherwise, sampler, binding};
}

bool pass_blends(const RenderDataBundle& bundle, cache::ShaderCache& shader_cache, kg::GraphicsServer& server,
                 const ImmutableString& pass_name) {
    kelvane_material::shader::ShaderResource shader;
    {
        const auto guard = bundle.material.untyped.lock();
        const auto* material = loaded_data<kelvane_material::Material>(guard);
        if (material == nullptr) return false;
        shader = material->shader;
    }
    const cache::RenderPassContainer* passes = shader_cache.get(server, shader);
    if (passes == nullptr) return false;
    const auto pass = passes->get(pass_name);
    return pass.has_value() && pass->get().draw_parameters.blend.has_value();
}

struct ShaderFacts {
    bool loaded = false;
    bool pass_disabled = false;
    std::string name;
};

ShaderFacts shader_facts(const kelvane_material::shader::ShaderResource& shader, std::string_view pass_name) {
    const auto guard = shader.untyped.lock();
    const auto* data = loaded_data<kelvane_material::shader::Shader>(guard);
    if (data == nullptr) return {};
    const auto& disabled = data->definition.disabled_passes;
    return {true, std::find(disabled.begin(), disabled.end(), pass_name) != disabled.end(),
            data->definition.name};
}

// The bundle's group: every resource of the shader but the per-instance ones.
void bind_bundle_resources(BindingGroup& group, std::span<const gp::ShaderResourceDefinition> resources,
                           const kelvane_material::Material& material, const GlobalUniformBlocks& globals,
                           const BundleUniformData& uniforms, BundleDrawContext& context) {
    const RendererResources& r = context.renderer_resources;
    const UniformMemoryAllocator& allocator = context.uniforms.uniform_memory_allocator;
    const CascadedShadowData* csm = context.uniforms.cascaded_shadow_data;
    const ImageBasedLightingData* ibl = context.uniforms.image_based_lighting;
    for (const gp::ShaderResourceDefinition& resource : resources) {
        const std::string_view name = resource.name.text();
        const std::size_t at = resource.binding;
        if (name == "brdfLUT") {
            group.push(kg::resource_binding::Texture{r.brdf_lut, r.linear_clamp_sampler, at});
        } else if (name == "kelvane_cameraData") {
            group.push(block_binding(allocator, globals.camera, at));
        } else if (name == "kelvane_lightsBlock") {
            group.push(block_binding(allocator, globals.lights, at));
        } else if (name == "kelvane_graphicsSettings") {
            group.push(block_binding(allocator, globals.graphics_settings, at));
        } else if (name == "kelvane_csmData") {
            group.push(block_binding(allocator, globals.cascaded_shadow_data, at));
        } else if (name == "kelvane_iblData") {
            group.push(block_binding(allocator, globals.image_based_lighting, at));
        } else if (name == "kelvane_lightData") {
            group.push(block_binding(allocator, uniforms.light_data, at));
        } else if (name == "shadowCascade0" || name == "shadowCascade1" || name == "shadowCascade2") {
            const std::size_t cascade = static_cast<std::size_t>(name.back() - '0');
            const GpuTexture none;
            group.push(texture_at(csm != nullptr ? csm->cascade_textures[cascade] : none, r.black_dummy,
                                  r.nearest_clamp_sampler, at));
        } else if (name == "irradianceMap0" || name == "irradianceMap1") {
            const std::size_t slot = static_cast<std::size_t>(name.back() - '0');
            const GpuTexture none;
            group.push(texture_at(ibl != nullptr ? ibl->irradiance_maps[slot] : none, r.environment_dummy,
                                  r.linear_mip_clamp_sampler, at));
        } else if (name == "prefilteredSpecularMap0" || name == "prefilteredSpecularMap1") {
            const std::size_t slot = static_cast<std::size_t>(name.back() - '0');
            const GpuTexture none;
            group.push(texture_at(ibl != nullptr ? ibl->prefiltered_specular_maps[slot] : none,
                                  r.environment_dummy, r.linear_mip_clamp_sampler, at));
        } else if (name == "kelvane_sceneDepth") {
            group.push(texture_at(context.scene_depth, r.black_dummy, r.nearest_clamp_sampler, at));
        } else if (name == "kelvane_sceneColor") {
            group.push(texture_at(context.scene_color, r.black_dummy, r.linear_clamp_sampler, at));
        } else if (name == "kelvane_instanceData" || name == "kelvane_boneMatrices") {
            continue;  // per instance
        } else if (std::holds_alternative<gp::resource_kind::Texture>(resource.kind)) {
            group.push(make_texture_binding(context.server, context.texture_cache, context.resource_manager,
                                            material, resource, r, context.plain_sampling));
        } else {
            for (const auto& [binding, location] : uniforms.material_property_groups) {
                if (binding == at) {
                    group.push(block_binding(allocator, location, at));
                    break;
                }
            }
        }
    }
}

void bind_instance_resources(BindingGroup& group, std::span<const gp::ShaderResourceDefinition> resources,
                             const InstanceUniformData& instance, BundleDrawContext& context) {
    const UniformMemoryAllocator& allocator = context.uniforms.uniform_memory_allocator;
    for (const gp::ShaderResourceDefinition& resource : resources) {
        const std::string_view name = resource.name.text();
        if (name == "kelvane_instanceData") {
            group.push(block_binding(allocator, instance.instance, resource.binding));
        } else if (name == "kelvane_boneMatrices") {
            if (instance.bone_matrices) {
                group.push(block_binding(allocator, *instance.bone_matrices, resource.binding));
            } else {
                // A rigid instance reads zeros rather than whatever was bound last.
                group.push(
                    kg::resource_binding::Buffer{context.renderer_resources.bone_matrices_stub_uniform_buffer,
                                                 resource.binding, std::nullopt});
            }
        }
    }
}

using Entry = std::pair<const RenderDataBundle*, const std::optional<BundleUniformData>*>;

// Draws one bundle's instances; nothing (and a report) when it cannot be drawn.
kg::GpuResult<RenderPassStatistics> draw_bundle(
    const RenderDataBundle& bundle, const BundleUniformData& uniforms, const GlobalUniformBlocks& globals,
    cache::GeometryCache& geometry_cache, cache::ShaderCache& shader_cache,
    const InstanceFilter& instance_filter, BundleDrawContext& context) {
    RenderPassStatistics stats;
    const auto material_guard = bundle.material.untyped.lock();
    const auto* material = loaded_data<kelvane_material::Material>(material_guard);
    if (material == nullptr) {
        report_invalid_material(bundle, *material_guard);
        return stats;
    }
    bool surface_loaded = false;
    {
        const auto guard = bundle.data.untyped.lock();
        surface_loaded = loaded_data<scene::mesh::surface::SurfaceData>(guard) != nullptr;
    }
    if (!surface_loaded) {
        report_bundle(bundle,
                      "Unable to get geometry for rendering! Reason: the surface data is not loaded.");
        return stats;
    }
    auto geometry = geometry_cache.get(context.server, bundle.data);
    if (!geometry) {
        report_bundle(bundle,
                      fmt::format("Unable to get geometry for rendering! Reason: {}", geometry.error()));
        return stats;
    }
    const cache::RenderPassContainer* passes = shader_cache.get(context.server, material->shader);
    if (passes == nullptr) {
        report_bundle(bundle, fmt::format("Unable to get a compiled shader set for material {}!",
                                          material->shader.untyped.resource_uuid().to_string()));
        return stats;
    }
    const auto pass = passes->get(context.render_pass_name);
    if (!pass) {
        const ShaderFacts facts = shader_facts(material->shader, context.render_pass_name.text());
        if (facts.loaded && !facts.pass_disabled) {
            report_bundle(bundle,
                          fmt::format("There's no render pass {} in {} shader! If it is not needed, add it "
                                      "to disabled passes.",
                                      context.render_pass_name.text(), common::debug_quoted(facts.name)));
        }
        return stats;
    }
    const cache::RenderPassData& pass_data = pass->get();
    const auto resources = passes->resources();

    BindingGroup bundle_group;
    bind_bundle_resources(bundle_group, resources, *material, globals, uniforms, context);
    BindingGroup instance_group;
    for (std::size_t i = 0; i < bundle.instances.size(); ++i) {
        if (!instance_filter(bundle.instances[i])) continue;
        instance_group.clear();
        bind_instance_resources(instance_group, resources, uniforms.instances[i], context);
        if (bundle_group.overflowed() || instance_group.overflowed()) {
            const ShaderFacts facts = shader_facts(material->shader, context.render_pass_name.text());
            report_bundle(bundle,
                          fmt::format("Shader {} needs {} bindings in one group; a draw takes at most {}.",
                                      common::debug_quoted(facts.name),
                                      std::max(bundle_group.needed(), instance_group.needed()),
                                      cache::max_draw_bindings));
            return RenderPassStatistics{};
        }
        const std::array<kg::ResourceBindGroup, 2> groups{bundle_group.group(), instance_group.group()};
        auto drawn =
            context.frame_buffer->draw(geometry.value()->buffer, context.viewport, pass_data.program,
                                       pass_data.draw_parameters, groups, bundle.instances[i].element_range);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        stats += *drawn;
    }
    return stats;
}

}  // namespace

bool every_bundle(const RenderDataBundle&) {
    return true;
}
bool every_instance(const SurfaceInstanceData&) {
    return true;
}

kg::GpuResult<RenderPassStatistics> render_to_frame_buffer(const RenderDataBundleStorage& storage,
                                                           cache::GeometryCache& geometry_cache,
                                                           cache::ShaderCache& shader_cache,
                                                           const BundleFilter& bundle_filter,
                                                           const InstanceFilter& instance_filter,
                                                           BundleDrawContext& context) {
    const GlobalUniformBlocks globals = write_global_uniform_blocks(storage, context.uniforms);
    const ObserverInfo& observer = storage.observer_info;
    const glm::mat4 view_projection = observer.projection_matrix * observer.view_matrix;

    std::vector<const RenderDataBundle*> filtered;
    std::vector<std::optional<BundleUniformData>> uniforms;
    for (const RenderDataBundle& bundle : storage.bundles) {
        if (!bundle_filter(bundle)) continue;
        filtered.push_back(&bundle);
        uniforms.push_back(write_uniforms(bundle, view_projection, context.uniforms));
    }

    if (auto uploaded = context.uniforms.uniform_memory_allocator.upload(context.server); !uploaded)
        return std::unexpected(std::move(uploaded.error()));

    std::vector<Entry> opaque;
    std::vector<Entry> blended;
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        const bool blends = pass_blends(*filtered[i], shader_cache, context.server, context.render_pass_name);
        (blends ? blended : opaque).emplace_back(filtered[i], &uniforms[i]);
    }
    // Opaque nearest first, so depth testing spares what lies behind; then
    // the blended farthest first, each over what is behind it.
    std::reverse(opaque.begin(), opaque.end());
    opaque.insert(opaque.end(), blended.begin(), blended.end());

    RenderPassStatistics totals;
    for (const auto& [bundle, data] : opaque) {
        if (!data->has_value()) {
            // No blocks were written: the material or its shader is not
            // ready. The material is named; a shader still loading is not.
            const auto guard = bundle->material.untyped.lock();
            if (loaded_data<kelvane_material::Material>(guard) == nullptr)
                report_invalid_material(*bundle, *guard);
            continue;
        }
        auto drawn =
            draw_bundle(*bundle, **data, globals, geometry_cache, shader_cache, instance_filter, context);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        totals += *drawn;
    }
    return totals;
}

kg::resource_binding::Texture make_texture_binding(kg::GraphicsServer& server,
                                                   cache::TextureCache& texture_cache,
                                                   const kelvane_resource::ResourceManager& manager,
                                                   const kelvane_material::Material& material,
                                                   const gp::ShaderResourceDefinition& resource,
                                                   const RendererResources& renderer_resources, bool plain) {
    const auto* texture_kind = std::get_if<gp::resource_kind::Texture>(&resource.kind);
    const gp::SamplerFallback fallback =
        texture_kind != nullptr ? texture_kind->fallback : gp::SamplerFallback::White;
    kg::resource_binding::Texture out{renderer_resources.fallback_texture(fallback),
                                      renderer_resources.linear_wrap_sampler, resource.binding};
    const kelvane_material::MaterialResourceBinding* binding = material.binding_ref(resource.name);
    if (binding == nullptr) return out;
    const kelvane_material::MaterialTextureBinding* texture = binding->as_texture();
    if (texture == nullptr) {
        Log::writeln(
            MessageKind::Error,
            fmt::format("Unable to use texture binding {}, types mismatch! Expected {} got {}",
                        resource.name.text(), kelvane_core::reflect::Ref::of(resource.kind).debug_text(),
                        kelvane_core::reflect::Ref::of(*binding).debug_text()));
        return out;
    }
    if (!texture->value) return out;
    if (cache::TextureRenderData* entry = texture_cache.get(server, manager, *texture->value)) {
        out.texture = entry->gpu_texture;
        out.sampler = plain ? entry->plain_sampler : entry->gpu_sampler;
    }
    return out;
}

}  // namespace kelvane_impl::renderer::bundle
