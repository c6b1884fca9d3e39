#pragma once
// A graphics server for tests that records what it is asked: debug groups
// pushed and popped (in one event list, in order) and the descriptors of
// created textures, buffers, samplers and geometry (names copied, data sizes
// kept). Creations succeed with inert objects; everything else does nothing.
// Header-only, so that other libraries' tests (the renderer's) can use it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-graphics/server.hpp"

namespace kelvane_graphics::testing {

struct RecordedTexture {
    std::string name;
    GpuTextureKind kind;
    PixelKind pixel_kind;
    std::size_t mip_count;
    std::optional<std::size_t> data_size;
    std::size_t base_level;
    std::size_t max_level;
};

struct RecordedBuffer {
    std::string name;
    std::size_t size;
    BufferKind kind;
    BufferUsage usage;
};

class RecordingServer final : public GraphicsServer {
public:
    // "push Scene", "pop Scene", in call order.
    std::vector<std::string> events;
    std::vector<std::string> open_groups;
    std::vector<RecordedTexture> textures;
    std::vector<RecordedBuffer> buffers;
    std::vector<GpuSamplerDescriptor> samplers;
    std::vector<std::string> geometry_buffers;
    std::vector<std::string> programs;
    PipelineStatistics statistics;

    class Texture final : public GpuTextureTrait {
    public:
        Texture(GpuTextureKind kind, PixelKind pixel_kind) : kind_(kind), pixel_kind_(pixel_kind) {}
        std::expected<std::size_t, FrameworkError> set_data(
            const GpuTextureKind& kind, PixelKind pixel_kind, std::size_t mip_count,
            std::optional<std::span<const std::uint8_t>>) override {
            kind_ = kind;
            pixel_kind_ = pixel_kind;
            return checked_texture_size_bytes(kind, pixel_kind, mip_count).value_or(0);
        }
        GpuTextureKind kind() const override { return kind_; }
        PixelKind pixel_kind() const override { return pixel_kind_; }

    private:
        GpuTextureKind kind_;
        PixelKind pixel_kind_;
    };

    class Buffer final : public GpuBufferTrait {
    public:
        explicit Buffer(const GpuBufferDescriptor& d) : size_(d.size), kind_(d.kind), usage_(d.usage) {}
        BufferUsage usage() const override { return usage_; }
        BufferKind kind() const override { return kind_; }
        std::size_t size() const override { return size_; }
        std::expected<void, FrameworkError> write_data(std::span<const std::uint8_t> data) override {
            if (data.size() > size_) size_ = data.size();
            return {};
        }
        std::expected<void, FrameworkError> read_data(std::span<std::uint8_t>) override { return {}; }

    private:
        std::size_t size_;
        BufferKind kind_;
        BufferUsage usage_;
    };

    class Sampler final : public GpuSamplerTrait {
    public:
        std::string debug() const override { return "RecordingSampler"; }
    };

    class Shader final : public GpuShaderTrait {};
    class Program final : public GpuProgramTrait {};

    GpuResult<GpuBuffer> create_buffer(const GpuBufferDescriptor& d) override {
        buffers.push_back({std::string(d.name), d.size, d.kind, d.usage});
        return std::make_shared<Buffer>(d);
    }
    GpuResult<GpuTexture> create_texture(const GpuTextureDescriptor& d) override {
        textures.push_back({std::string(d.name), d.kind, d.pixel_kind, d.mip_count,
                            d.data ? std::optional<std::size_t>(d.data->size()) : std::nullopt, d.base_level,
                            d.max_level});
        return std::make_shared<Texture>(d.kind, d.pixel_kind);
    }
    GpuResult<GpuSampler> create_sampler(const GpuSamplerDescriptor& d) override {
        samplers.push_back(d);
        return std::make_shared<Sampler>();
    }
    GpuResult<GpuFrameBuffer> create_frame_buffer(std::optional<Attachment>,
                                                  std::vector<Attachment>) override {
        return std::unexpected(FrameworkError::custom("the recording server has no frame buffers"));
    }
    GpuFrameBuffer back_buffer() override { return nullptr; }
    GpuResult<GpuQuery> create_query() override {
        return std::unexpected(FrameworkError::custom("the recording server has no queries"));
    }
    GpuResult<GpuShader> create_shader(std::string, ShaderKind, std::string,
                                       std::span<const ShaderResourceDefinition>, std::int64_t) override {
        return std::make_shared<Shader>();
    }
    GpuResult<GpuProgram> create_program(std::string_view name, std::string, std::int64_t, std::string,
                                         std::int64_t, std::span<const ShaderResourceDefinition>) override {
        programs.emplace_back(name);
        return std::make_shared<Program>();
    }
    GpuResult<GpuProgram> create_program_from_shaders(std::string_view name, const GpuShader&,
                                                      const GpuShader&,
                                                      std::span<const ShaderResourceDefinition>) override {
        programs.emplace_back(name);
        return std::make_shared<Program>();
    }
    GpuResult<GpuAsyncReadBuffer> create_async_read_buffer(std::string_view, std::size_t,
                                                           std::size_t) override {
        return std::unexpected(FrameworkError::custom("the recording server has no read buffers"));
    }
    GpuResult<GpuGeometryBuffer> create_geometry_buffer(const GeometryBufferDescriptor& d) override {
        geometry_buffers.emplace_back(d.name);
        return std::unexpected(FrameworkError::custom("the recording server has no geometry buffers"));
    }
    void flush() override {}
    void finish() override {}
    void invalidate_resource_bindings_cache() override { statistics = {}; }
    PipelineStatistics pipeline_statistics() const override { return statistics; }
    std::expected<void, FrameworkError> swap_buffers() override { return {}; }
    void set_frame_size(std::uint32_t, std::uint32_t) override {}
    ServerCapabilities capabilities() const override { return {65536, 16, 16.0f}; }
    void set_polygon_fill_mode(PolygonFace, PolygonFillMode) override {}
    void generate_mipmap(const GpuTexture&) override {}
    ServerMemoryUsage memory_usage() const override { return {}; }
    void push_debug_group(std::string_view name) override {
        events.push_back("push " + std::string(name));
        open_groups.emplace_back(name);
    }
    // Records the innermost open group it closes ("pop" alone when none is open).
    void pop_debug_group() override {
        if (open_groups.empty()) {
            events.emplace_back("pop");
            return;
        }
        events.push_back("pop " + open_groups.back());
        open_groups.pop_back();
    }
};

}  // namespace kelvane_graphics::testing
