#pragma once
// A graphics server in front of another (the recording one or a real GL
// one) that refuses its Nth creation of any GPU object (textures, frame
// buffers, read buffers, buffers, samplers, geometry, programs, queries)
// with "creation N refused", and counts them all. With N = 0 it refuses
// nothing, which tells a test how many creations a whole build takes.

#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "kelvane-graphics/server.hpp"

namespace kelvane_impl::testing {

namespace kgs = kelvane_graphics;

class NthRefusingServer final : public kgs::GraphicsServer {
public:
    NthRefusingServer(kgs::GraphicsServer& inner, std::size_t refuse_at)
        : inner_(inner), refuse_at_(refuse_at) {}

    std::size_t creations = 0;

    static kgs::FrameworkError refusal(std::size_t n) {
        return kgs::FrameworkError::custom(fmt::format("creation {} refused", n));
    }

    kgs::GpuResult<kgs::GpuBuffer> create_buffer(const kgs::GpuBufferDescriptor& d) override {
        return counted([&] { return inner_.create_buffer(d); });
    }
    kgs::GpuResult<kgs::GpuTexture> create_texture(const kgs::GpuTextureDescriptor& d) override {
        return counted([&] { return inner_.create_texture(d); });
    }
    kgs::GpuResult<kgs::GpuSampler> create_sampler(const kgs::GpuSamplerDescriptor& d) override {
        return counted([&] { return inner_.create_sampler(d); });
    }
    kgs::GpuResult<kgs::GpuFrameBuffer> create_frame_buffer(std::optional<kgs::Attachment> depth,
                                                            std::vector<kgs::Attachment> colors) override {
        return counted([&] { return inner_.create_frame_buffer(std::move(depth), std::move(colors)); });
    }
    kgs::GpuFrameBuffer back_buffer() override { return inner_.back_buffer(); }
    kgs::GpuResult<kgs::GpuQuery> create_query() override {
        return counted([&] { return inner_.create_query(); });
    }
    kgs::GpuResult<kgs::GpuShader> create_shader(std::string name, kgs::ShaderKind kind, std::string source,
                                                 std::span<const kgs::ShaderResourceDefinition> resources,
                                                 std::int64_t line) override {
        return inner_.create_shader(std::move(name), kind, std::move(source), resources, line);
    }
    kgs::GpuResult<kgs::GpuProgram> create_program(
        std::string_view name, std::string vertex, std::int64_t vertex_line, std::string fragment,
        std::int64_t fragment_line, std::span<const kgs::ShaderResourceDefinition> resources) override {
        return counted([&] {
            return inner_.create_program(name, std::move(vertex), vertex_line, std::move(fragment),
                                         fragment_line, resources);
        });
    }
    kgs::GpuResult<kgs::GpuProgram> create_program_from_shaders(
        std::string_view name, const kgs::GpuShader& vertex, const kgs::GpuShader& fragment,
        std::span<const kgs::ShaderResourceDefinition> resources) override {
        return counted([&] { return inner_.create_program_from_shaders(name, vertex, fragment, resources); });
    }
    kgs::GpuResult<kgs::GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name,
                                                                     std::size_t pixel_size,
                                                                     std::size_t pixel_count) override {
        return counted([&] { return inner_.create_async_read_buffer(name, pixel_size, pixel_count); });
    }
    kgs::GpuResult<kgs::GpuGeometryBuffer> create_geometry_buffer(
        const kgs::GeometryBufferDescriptor& d) override {
        return counted([&] { return inner_.create_geometry_buffer(d); });
    }
    void flush() override { inner_.flush(); }
    void finish() override { inner_.finish(); }
    void invalidate_resource_bindings_cache() override { inner_.invalidate_resource_bindings_cache(); }
    kgs::PipelineStatistics pipeline_statistics() const override { return inner_.pipeline_statistics(); }
    std::expected<void, kgs::FrameworkError> swap_buffers() override { return inner_.swap_buffers(); }
    void set_frame_size(std::uint32_t width, std::uint32_t height) override {
        inner_.set_frame_size(width, height);
    }
    kgs::ServerCapabilities capabilities() const override { return inner_.capabilities(); }
    void set_polygon_fill_mode(kgs::PolygonFace face, kgs::PolygonFillMode mode) override {
        inner_.set_polygon_fill_mode(face, mode);
    }
    void generate_mipmap(const kgs::GpuTexture& texture) override { inner_.generate_mipmap(texture); }
    kgs::ServerMemoryUsage memory_usage() const override { return inner_.memory_usage(); }
    void push_debug_group(std::string_view name) override { inner_.push_debug_group(name); }
    void pop_debug_group() override { inner_.pop_debug_group(); }

private:
    template <class Make>
    auto counted(Make make) -> decltype(make()) {
        ++creations;
        if (creations == refuse_at_) return std::unexpected(refusal(creations));
        return make();
    }

    kgs::GraphicsServer& inner_;
    std::size_t refuse_at_;
};

}  // namespace kelvane_impl::testing
