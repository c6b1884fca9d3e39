#include "kelvane-impl/renderer/cache/shader.hpp"

#include <cstddef>
#include <memory>
#include <new>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/renderer/cache/property_block.hpp"

namespace kelvane_impl::renderer::cache {

namespace rk = kelvane_graphics::gpu_program::resource_kind;
namespace rb = kelvane_graphics::resource_binding;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_graphics::FrameworkError;
using kelvane_graphics::ResourceBindGroup;
using kelvane_graphics::ResourceBinding;
using kelvane_material::shader::Shader;

namespace {

// The bindings of one draw, on the stack; every handle is released when the
// list goes, on every path. Only the bindings pushed are ever made: a draw
// binds a few, and making and dropping all 32 slots on every draw cost more
// than matching the names.
class BindingList {
public:
    BindingList() = default;
    BindingList(const BindingList&) = delete;
    BindingList& operator=(const BindingList&) = delete;
    ~BindingList() { std::destroy_n(data(), count_); }

    void push(ResourceBinding binding) {
        if (count_ == max_draw_bindings) {
            common::panic(fmt::format("A draw binds more than {} resources.", max_draw_bindings));
        }
        std::construct_at(data() + count_, std::move(binding));
        ++count_;
    }
    ResourceBindGroup group() const { return ResourceBindGroup(data(), count_); }

private:
    ResourceBinding* data() { return std::launder(reinterpret_cast<ResourceBinding*>(storage_)); }
    const ResourceBinding* data() const {
        return std::launder(reinterpret_cast<const ResourceBinding*>(storage_));
    }

    alignas(ResourceBinding) std::byte storage_[max_draw_bindings * sizeof(ResourceBinding)];
    std::size_t count_ = 0;
};

bool is_engine_resource(const ImmutableString& name) {
    return name.text().starts_with("kelvane_");
}

}  // namespace

GpuResult<RenderPassContainer> RenderPassContainer::create(GraphicsServer& server,
                                                           const ShaderDefinition& definition) {
    RenderPassContainer container;
    for (const auto& pass : definition.passes) {
        const std::string program_name = fmt::format("{}_{}", definition.name, pass.name);
        auto program =
            server.create_program(program_name, pass.vertex_shader.code, pass.vertex_shader_line,
                                  pass.fragment_shader.code, pass.fragment_shader_line, definition.resources);
        if (!program) {
            return std::unexpected(
                FrameworkError::custom(fmt::format("Failed to create {} shader' GPU program. Reason: {}",
                                                   program_name, program.error().to_string())));
        }
        container.passes_.insert_or_assign(ImmutableString(pass.name),
                                           RenderPassData{std::move(*program), pass.draw_parameters});
    }
    container.resources_ = definition.resources;
    return container;
}

GpuResult<RenderPassContainer> RenderPassContainer::from_str(GraphicsServer& server, std::string_view text) {
    const auto shader = Shader::from_string_bytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!shader) return std::unexpected(FrameworkError::custom(shader.error().display()));
    return create(server, shader->definition);
}

GpuResult<std::reference_wrapper<const RenderPassData>> RenderPassContainer::get(
    const ImmutableString& pass_name) const {
    const auto found = passes_.find(pass_name);
    if (found == passes_.end()) {
        return std::unexpected(
            FrameworkError::custom(fmt::format("No render pass with name {}!", pass_name)));
    }
    return std::cref(found->second);
}

GpuResult<DrawCallStatistics> RenderPassContainer::run_pass_with(
    const ImmutableString& pass_name, const GpuFrameBuffer& frame_buffer, const GpuGeometryBuffer& geometry,
    Viewport viewport, std::span<const NamedValue<GpuResourceBinding>> bindings,
    UniformBufferCache& uniform_buffers, ElementRange range, const DrawParameters* override_parameters,
    std::size_t instance_count) const {
    const auto pass = get(pass_name);
    if (!pass) return std::unexpected(pass.error());

    BindingList list;
    for (const ShaderResourceDefinition& resource : resources_) {
        if (is_engine_resource(resource.name)) continue;
        const GpuResourceBinding* bound = find_named(bindings, resource.name);
        if (std::holds_alternative<rk::Texture>(resource.kind)) {
            const auto* texture =
                bound != nullptr ? std::get_if<gpu_resource_binding::Texture>(bound) : nullptr;
            if (texture == nullptr) {
                return std::unexpected(FrameworkError::custom(
                    fmt::format("No texture bound to {} resource binding!", resource.name)));
            }
            list.push(rb::Texture{texture->texture, texture->sampler, resource.binding});
            continue;
        }
        const auto& group = std::get<rk::PropertyGroup>(resource.kind);
        StagingBuffer staging;
        const auto* values =
            bound != nullptr ? std::get_if<gpu_resource_binding::PropertyGroup>(bound) : nullptr;
        if (values != nullptr) {
            write_bound_values(group.properties, values->properties, staging);
        } else {
            write_shader_values(group.properties, staging);
        }
        StagedBlock block = staging.finish();
        auto buffer = uniform_buffers.write(block);
        if (!buffer) return std::unexpected(std::move(buffer.error()));
        list.push(rb::Buffer{std::move(*buffer), resource.binding, std::nullopt});
    }

    const RenderPassData& data = pass->get();
    const ResourceBindGroup groups[] = {list.group()};
    const DrawParameters& parameters =
        override_parameters != nullptr ? *override_parameters : data.draw_parameters;
    if (instance_count > 1) {
        return frame_buffer->draw_instances(instance_count, geometry, viewport, data.program, parameters,
                                            groups, range);
    }
    return frame_buffer->draw(geometry, viewport, data.program, parameters, groups, range);
}

const RenderPassContainer* ShaderCache::get(GraphicsServer& server, const ShaderResource& shader) {
    const auto header = shader.untyped.lock();
    if (!header->state.is_ok()) return nullptr;
    const auto* data = dynamic_cast<const Shader*>(header->state.data());
    if (data == nullptr) return nullptr;
    if (auto* entry = entries_.find(*data->cache_index)) return entry->has_value() ? &**entry : nullptr;

    auto compiled = RenderPassContainer::create(server, data->definition);
    if (!compiled) {
        // Kept as a failed entry: the shader is not compiled again every
        // frame, only after a reload removes the entry.
        Log::writeln(MessageKind::Error, fmt::format("shader '{}' does not compile: {}",
                                                     data->definition.name, compiled.error().to_string()));
        entries_.store(std::nullopt, data->cache_index);
        return nullptr;
    }
    auto& stored = entries_.store(std::move(*compiled), data->cache_index);
    return &*stored;
}

void ShaderCache::remove(const ShaderResource& shader) {
    const auto header = shader.untyped.lock();
    if (const auto* data = dynamic_cast<const Shader*>(header->state.data()))
        entries_.remove(*data->cache_index);
}

}  // namespace kelvane_impl::renderer::cache
