#pragma once
// Compiled shaders and the pass runner. A shader definition names passes
// (two GLSL stages and a draw state each) and resources (texture samplers
// and property groups, each at a binding point). `RenderPassContainer` is
// one definition compiled: a GPU program per pass. `run_pass` draws a
// geometry with one pass, binding what the caller hands over in a small
// table of named values; `ShaderCache` keeps one container per shader
// resource.
//
// What callers may rely on:
// - A container is immutable once made and owns its programs.
// - `run_pass` issues exactly one draw or none. Textures and property groups
//   are matched by resource name; resources named "kelvane_..." belong to
//   the engine's own drawing code and are never bound here. A property group
//   the table lacks (or holds a texture for) draws with the shader's
//   defaults; a texture resource without a texture in the table fails with
//   "No texture bound to {} resource binding!" and draws nothing.
// - After its first calls (the pooled uniform buffers made), `run_pass`
//   allocates nothing: bindings go to a fixed list of 32 on the stack and
//   each group is staged in a fixed 16384-byte block.
// - `ShaderCache::get` compiles a shader once: a shader that does not
//   compile logs "shader '{}' does not compile: {}" once, gives nothing from
//   then on, and is tried again only when its entry is removed (a reload).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/entry.hpp"
#include "kelvane-impl/renderer/cache/named_values.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_graphics::DrawCallStatistics;
using kelvane_graphics::DrawParameters;
using kelvane_graphics::ElementRange;
using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuGeometryBuffer;
using kelvane_graphics::GpuProgram;
using kelvane_graphics::GpuResult;
using kelvane_graphics::Viewport;
using kelvane_graphics::gpu_program::ShaderResourceDefinition;
using kelvane_material::shader::ShaderDefinition;
using kelvane_material::shader::ShaderResource;

// The most resources one draw binds.
inline constexpr std::size_t max_draw_bindings = 32;

struct RenderPassData {
    GpuProgram program;
    DrawParameters draw_parameters;
};

class RenderPassContainer {
public:
    // One program per pass, named "<shader>_<pass>"; a later pass of the same
    // name replaces an earlier one. The first pass that fails to compile or
    // link fails the whole container ("Failed to create {} shader' GPU
    // program. Reason: {}") and the programs made so far are dropped.
    static GpuResult<RenderPassContainer> create(GraphicsServer& server, const ShaderDefinition& definition);
    // Reads the definition text (the engine's groups completed) and compiles
    // it; text that does not read fails with the shader error's display text.
    static GpuResult<RenderPassContainer> from_str(GraphicsServer& server, std::string_view text);

    // The pass of that name, or "No render pass with name {}!".
    GpuResult<std::reference_wrapper<const RenderPassData>> get(const ImmutableString& pass_name) const;

    // Draws `range` of the geometry once with the named pass (see above).
    // `override_parameters` replaces the pass's whole draw state for this
    // call only.
    template <std::size_t N>
    GpuResult<DrawCallStatistics> run_pass(const ImmutableString& pass_name,
                                           const GpuFrameBuffer& frame_buffer,
                                           const GpuGeometryBuffer& geometry, Viewport viewport,
                                           const RenderMaterial<N>& material,
                                           UniformBufferCache& uniform_buffers, ElementRange range,
                                           const DrawParameters* override_parameters = nullptr) const {
        return run_pass_with(pass_name, frame_buffer, geometry, viewport, material.entries(), uniform_buffers,
                             range, override_parameters);
    }

    // The pass runner behind every `run_pass<N>`: `bindings` sorted by name hash.
    // More than one instance is one instanced draw (the shader tells them
    // apart by gl_InstanceID).
    GpuResult<DrawCallStatistics> run_pass_with(const ImmutableString& pass_name,
                                                const GpuFrameBuffer& frame_buffer,
                                                const GpuGeometryBuffer& geometry, Viewport viewport,
                                                std::span<const NamedValue<GpuResourceBinding>> bindings,
                                                UniformBufferCache& uniform_buffers, ElementRange range,
                                                const DrawParameters* override_parameters,
                                                std::size_t instance_count = 1) const;

    std::span<const ShaderResourceDefinition> resources() const { return resources_; }
    std::size_t pass_count() const { return passes_.size(); }

private:
    std::vector<ShaderResourceDefinition> resources_;
    kelvane_core::hash::HashMap<ImmutableString, RenderPassData> passes_;
};

class ShaderCache {
public:
    // The compiled passes of a loaded shader: compiled on first use, then
    // found through the shader's cache index. Nothing for a shader not
    // loaded, or one that failed to compile (logged once when it failed).
    // Holds the shader's lock for the whole call.
    const RenderPassContainer* get(GraphicsServer& server, const ShaderResource& shader);

    // Drops the shader's entry (a reload): the next `get` compiles again.
    void remove(const ShaderResource& shader);
    // Drops the entries of shaders that are gone.
    void remove_orphans() { entries_.remove_orphans(); }
    // Live entries, failed compilations included.
    std::uint64_t alive_count() const { return entries_.alive_count(); }

private:
    // None: the shader did not compile.
    EntryCache<std::optional<RenderPassContainer>> entries_;
};

}  // namespace kelvane_impl::renderer::cache
