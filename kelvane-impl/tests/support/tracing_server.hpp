#pragma once
// A graphics server in front of another (usually a real GL one) that passes
// every call on and keeps a trace of what a frame did: the debug scopes it
// opened, by name, in order, and how many GPU objects it made. Tests of
// whole frames read the scopes ("Fog", "Reflection Probe 0x…") and check
// that a frame after the first makes nothing new.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-graphics/server.hpp"

namespace kelvane_impl::testing {

namespace kgt = kelvane_graphics;

class TracingServer final : public kgt::GraphicsServer {
public:
    explicit TracingServer(std::shared_ptr<kgt::GraphicsServer> inner) : inner_(std::move(inner)) {}

    // Every scope opened, in order.
    std::vector<std::string> scopes;
    // Textures, buffers, samplers, frame buffers, queries, programs, read
    // buffers and geometry made.
    std::size_t creations = 0;

    kgt::GpuResult<kgt::GpuBuffer> create_buffer(const kgt::GpuBufferDescriptor& d) override {
        return made(inner_->create_buffer(d));
    }
    kgt::GpuResult<kgt::GpuTexture> create_texture(const kgt::GpuTextureDescriptor& d) override {
        return made(inner_->create_texture(d));
    }
    kgt::GpuResult<kgt::GpuSampler> create_sampler(const kgt::GpuSamplerDescriptor& d) override {
        return made(inner_->create_sampler(d));
    }
    kgt::GpuResult<kgt::GpuFrameBuffer> create_frame_buffer(std::optional<kgt::Attachment> depth,
                                                            std::vector<kgt::Attachment> colors) override {
        return made(inner_->create_frame_buffer(std::move(depth), std::move(colors)));
    }
    kgt::GpuFrameBuffer back_buffer() override { return inner_->back_buffer(); }
    kgt::GpuResult<kgt::GpuQuery> create_query() override { return made(inner_->create_query()); }
    kgt::GpuResult<kgt::GpuShader> create_shader(std::string name, kgt::ShaderKind kind, std::string source,
                                                 std::span<const kgt::ShaderResourceDefinition> resources,
                                                 std::int64_t line) override {
        return made(inner_->create_shader(std::move(name), kind, std::move(source), resources, line));
    }
    kgt::GpuResult<kgt::GpuProgram> create_program(
        std::string_view name, std::string vertex, std::int64_t vertex_line, std::string fragment,
        std::int64_t fragment_line, std::span<const kgt::ShaderResourceDefinition> resources) override {
        return made(inner_->create_program(name, std::move(vertex), vertex_line, std::move(fragment),
                                           fragment_line, resources));
    }
    kgt::GpuResult<kgt::GpuProgram> create_program_from_shaders(
        std::string_view name, const kgt::GpuShader& vertex, const kgt::GpuShader& fragment,
        std::span<const kgt::ShaderResourceDefinition> resources) override {
        return made(inner_->create_program_from_shaders(name, vertex, fragment, resources));
    }
    kgt::GpuResult<kgt::GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name,
                                                                     std::size_t pixel_size,
                                                                     std::size_t pixel_count) override {
        return made(inner_->create_async_read_buffer(name, pixel_size, pixel_count));
    }
    kgt::GpuResult<kgt::GpuGeometryBuffer> create_geometry_buffer(
        const kgt::GeometryBufferDescriptor& d) override {
        return made(inner_->create_geometry_buffer(d));
    }
    void flush() override { inner_->flush(); }
    void finish() override { inner_->finish(); }
    void invalidate_resource_bindings_cache() override { inner_->invalidate_resource_bindings_cache(); }
    kgt::PipelineStatistics pipeline_statistics() const override { return inner_->pipeline_statistics(); }
    std::expected<void, kgt::FrameworkError> swap_buffers() override { return inner_->swap_buffers(); }
    void set_frame_size(std::uint32_t width, std::uint32_t height) override {
        inner_->set_frame_size(width, height);
    }
    kgt::ServerCapabilities capabilities() const override { return inner_->capabilities(); }
    void set_polygon_fill_mode(kgt::PolygonFace face, kgt::PolygonFillMode mode) override {
        inner_->set_polygon_fill_mode(face, mode);
    }
    void generate_mipmap(const kgt::GpuTexture& texture) override { inner_->generate_mipmap(texture); }
    kgt::ServerMemoryUsage memory_usage() const override { return inner_->memory_usage(); }
    void push_debug_group(std::string_view name) override {
        scopes.emplace_back(name);
        inner_->push_debug_group(name);
    }
    void pop_debug_group() override { inner_->pop_debug_group(); }

    // Scopes whose name begins with `prefix`.
    std::size_t scopes_starting(std::string_view prefix) const {
        std::size_t n = 0;
        for (const std::string& s : scopes) n += s.starts_with(prefix) ? 1 : 0;
        return n;
    }

private:
    template <class T>
    T made(T result) {
        ++creations;
        return result;
    }

    std::shared_ptr<kgt::GraphicsServer> inner_;
};

}  // namespace kelvane_impl::testing
