#pragma once
// A graphics server for tests that records what it is asked: debug groups
// pushed and popped (in one event list, in order) and the descriptors of
// created textures, buffers, samplers and geometry (names copied, data sizes
// kept), frame buffers with their attachments and read buffers.
// Creations succeed with inert objects that count what is done to them
// (buffer writes and their last bytes, texture uploads, geometry updates,
// the draws, clears and blits of a frame buffer); read-backs and queries
// answer what a test hands them. A test refuses a kind of creation by
// setting its `refuse_...` error. Everything else does nothing.
// Header-only, so that other libraries' tests (the renderer's) can use it.

#include <cstddef>
#include <functional>
#include <memory>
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
    // The texture made, while anyone holds it.
    std::weak_ptr<GpuTextureTrait> object;
};

struct RecordedBuffer {
    std::string name;
    std::size_t size;
    BufferKind kind;
    BufferUsage usage;
};

struct RecordedGeometry {
    std::string name;
    ElementKind element_kind;
    std::size_t element_count;
    BufferUsage element_usage;
    // Per vertex buffer: its attributes, stride, bytes and usage.
    std::vector<VertexBufferDescriptor> buffers;
    std::vector<std::size_t> data_sizes;
};

// One attachment of a frame buffer as it was asked for; the texture is
// held weakly, so that recording keeps nothing alive.
struct RecordedAttachment {
    AttachmentKind kind;
    std::weak_ptr<GpuTextureTrait> texture;
    std::size_t level;
    std::optional<CubeMapFace> cube_map_face;
};

struct RecordedFrameBuffer {
    std::optional<RecordedAttachment> depth;
    std::vector<RecordedAttachment> colors;
};

struct RecordedReadBuffer {
    std::string name;
    std::size_t pixel_size;
    std::size_t pixel_count;
};

// One draw: the program, the draw state, every binding of every group in
// order, the element range.
struct RecordedDraw {
    GpuProgram program;
    DrawParameters parameters;
    std::vector<ResourceBinding> bindings;
    ElementRange range;
    Viewport viewport;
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
    std::vector<RecordedGeometry> geometries;
    std::vector<std::string> programs;
    std::vector<RecordedFrameBuffer> frame_buffers;
    std::vector<RecordedReadBuffer> read_buffers;
    // Textures, frame buffers and read buffers in the order they were made:
    // "texture <name>", "frame buffer", "read buffer <name>".
    std::vector<std::string> created;
    PipelineStatistics statistics;

    // Set to refuse every creation of that kind with the error.
    std::optional<FrameworkError> refuse_textures;
    std::optional<FrameworkError> refuse_samplers;
    std::optional<FrameworkError> refuse_buffers;
    std::optional<FrameworkError> refuse_geometry;
    std::optional<FrameworkError> refuse_queries;
    // Refuses the textures it answers an error for (by their descriptor),
    // when every texture is not to be refused.
    std::function<std::optional<FrameworkError>(const GpuTextureDescriptor&)> refuse_texture_if;
    // A program whose vertex or fragment source holds this text fails as the
    // GL server's compiler would ("Compilation of \"<name>_FragmentShader\"
    // shader has failed: ...").
    std::string refuse_programs_with;

    class Texture final : public GpuTextureTrait {
    public:
        Texture(GpuTextureKind kind, PixelKind pixel_kind) : kind_(kind), pixel_kind_(pixel_kind) {}
        std::expected<std::size_t, FrameworkError> set_data(
            const GpuTextureKind& kind, PixelKind pixel_kind, std::size_t mip_count,
            std::optional<std::span<const std::uint8_t>>) override {
            if (refuse_uploads) return std::unexpected(*refuse_uploads);
            ++uploads;
            kind_ = kind;
            pixel_kind_ = pixel_kind;
            return checked_texture_size_bytes(kind, pixel_kind, mip_count).value_or(0);
        }
        // Successful set_data calls; set refuse_uploads to make them fail.
        std::size_t uploads = 0;
        std::optional<FrameworkError> refuse_uploads;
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
            ++writes;
            contents.assign(data.begin(), data.end());
            return {};
        }
        // Calls of write_data, and the bytes of the last one.
        std::size_t writes = 0;
        std::vector<std::uint8_t> contents;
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

    class Geometry final : public GpuGeometryBufferTrait {
    public:
        explicit Geometry(std::size_t elements) : elements_(elements) {}
        void set_buffer_data(std::size_t, std::span<const std::uint8_t>) override { ++buffer_writes; }
        std::size_t element_count() const override { return elements_; }
        void set_triangles(std::span<const TriangleDefinition> triangles) override {
            ++element_writes;
            elements_ = triangles.size();
        }
        void set_lines(std::span<const LineDefinition> lines) override {
            ++element_writes;
            elements_ = lines.size();
        }
        void set_points(std::span<const std::uint32_t> points) override {
            ++element_writes;
            elements_ = points.size();
        }
        std::size_t buffer_writes = 0;
        std::size_t element_writes = 0;

    private:
        std::size_t elements_;
    };

    // Records its draws (or, with keep_draws off, only counts them) and
    // reports a triangle per element of the range; counts its clears and
    // blits. Holds the attachments it was made with.
    class FrameBuffer final : public GpuFrameBufferTrait {
    public:
        FrameBuffer() = default;
        FrameBuffer(std::optional<Attachment> depth, std::vector<Attachment> colors)
            : depth_(std::move(depth)), colors_(std::move(colors)) {}

        std::vector<RecordedDraw> draws;
        std::size_t draw_count = 0;
        // Instances of every draw_instances call, in order.
        std::vector<std::size_t> instance_counts;
        bool keep_draws = true;
        std::size_t clears = 0;
        std::size_t blits = 0;

        std::span<const Attachment> color_attachments() const override { return colors_; }
        const std::optional<Attachment>& depth_attachment() const override { return depth_; }
        void set_cubemap_face(std::size_t, CubeMapFace, std::size_t) override {}
        void blit_to(const GpuFrameBuffer&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool, bool, bool) override {
            ++blits;
        }
        void clear(Viewport, std::optional<kelvane_core::color::Color>, std::optional<float>,
                   std::optional<std::int32_t>) override {
            ++clears;
        }
        std::optional<std::vector<std::uint8_t>> read_pixels(ReadTarget) override { return std::nullopt; }
        std::expected<DrawCallStatistics, FrameworkError> draw(const GpuGeometryBuffer& geometry,
                                                               Viewport viewport, const GpuProgram& program,
                                                               const DrawParameters& parameters,
                                                               std::span<const ResourceBindGroup> groups,
                                                               ElementRange range) override {
            ++draw_count;
            if (keep_draws) {
                RecordedDraw draw{program, parameters, {}, range, viewport};
                for (const auto& group : groups)
                    draw.bindings.insert(draw.bindings.end(), group.begin(), group.end());
                draws.push_back(std::move(draw));
            }
            if (const auto* specific = std::get_if<element_range::Specific>(&range)) {
                return DrawCallStatistics{specific->count};
            }
            return DrawCallStatistics{geometry ? geometry->element_count() : 0};
        }
        std::expected<DrawCallStatistics, FrameworkError> draw_instances(
            std::size_t instances, const GpuGeometryBuffer& geometry, Viewport viewport,
            const GpuProgram& program, const DrawParameters& parameters,
            std::span<const ResourceBindGroup> groups, ElementRange range) override {
            instance_counts.push_back(instances);
            return draw(geometry, viewport, program, parameters, groups, range);
        }

    private:
        std::optional<Attachment> depth_;
        std::vector<Attachment> colors_;
    };

    // A read-back that stays pending until a test hands it its bytes.
    class ReadBuffer final : public GpuAsyncReadBufferTrait {
    public:
        std::size_t scheduled = 0;
        // Set to answer the pending request: try_read gives it once.
        std::optional<std::vector<std::uint8_t>> answer;

        std::expected<void, FrameworkError> schedule_pixels_transfer(const GpuFrameBuffer&, std::uint32_t,
                                                                     std::optional<Viewport>) override {
            if (running_) return {};
            running_ = true;
            ++scheduled;
            return {};
        }
        bool is_request_running() const override { return running_; }
        std::optional<std::vector<std::uint8_t>> try_read() override {
            if (!running_ || !answer) return std::nullopt;
            running_ = false;
            auto bytes = std::move(*answer);
            answer.reset();
            return bytes;
        }

    private:
        bool running_ = false;
    };

    // A query whose answer a test sets; none until then.
    class Query final : public GpuQueryTrait {
    public:
        std::optional<QueryResult> result;
        std::size_t begins = 0;
        std::size_t ends = 0;

        std::string debug() const override { return "RecordingQuery"; }
        void begin(QueryKind kind) override {
            ++begins;
            last_kind = kind;
        }
        void end() override { ++ends; }
        bool is_started() const override { return begins > 0; }
        std::optional<QueryResult> try_get_result() override { return begins > 0 ? result : std::nullopt; }
        std::optional<QueryKind> last_kind;
    };
    // Every query made, in order.
    std::vector<std::shared_ptr<Query>> queries;
    std::vector<std::shared_ptr<ReadBuffer>> read_buffer_objects;

    GpuResult<GpuBuffer> create_buffer(const GpuBufferDescriptor& d) override {
        if (refuse_buffers) return std::unexpected(*refuse_buffers);
        buffers.push_back({std::string(d.name), d.size, d.kind, d.usage});
        return std::make_shared<Buffer>(d);
    }
    GpuResult<GpuTexture> create_texture(const GpuTextureDescriptor& d) override {
        if (refuse_textures) return std::unexpected(*refuse_textures);
        if (refuse_texture_if)
            if (std::optional<FrameworkError> refused = refuse_texture_if(d))
                return std::unexpected(*refused);
        auto texture = std::make_shared<Texture>(d.kind, d.pixel_kind);
        textures.push_back({std::string(d.name), d.kind, d.pixel_kind, d.mip_count,
                            d.data ? std::optional<std::size_t>(d.data->size()) : std::nullopt, d.base_level,
                            d.max_level, texture});
        created.push_back("texture " + std::string(d.name));
        return texture;
    }
    GpuResult<GpuSampler> create_sampler(const GpuSamplerDescriptor& d) override {
        if (refuse_samplers) return std::unexpected(*refuse_samplers);
        samplers.push_back(d);
        return std::make_shared<Sampler>();
    }
    GpuResult<GpuFrameBuffer> create_frame_buffer(std::optional<Attachment> depth,
                                                  std::vector<Attachment> colors) override {
        const auto recorded = [](const Attachment& a) {
            return RecordedAttachment{a.kind, a.texture, a.level, a.cube_map_face};
        };
        RecordedFrameBuffer entry;
        if (depth) entry.depth = recorded(*depth);
        for (const Attachment& color : colors) entry.colors.push_back(recorded(color));
        frame_buffers.push_back(std::move(entry));
        created.emplace_back("frame buffer");
        return std::make_shared<FrameBuffer>(std::move(depth), std::move(colors));
    }
    GpuFrameBuffer back_buffer() override { return nullptr; }
    GpuResult<GpuQuery> create_query() override {
        if (refuse_queries) return std::unexpected(*refuse_queries);
        queries.push_back(std::make_shared<Query>());
        return queries.back();
    }
    GpuResult<GpuShader> create_shader(std::string, ShaderKind, std::string,
                                       std::span<const ShaderResourceDefinition>, std::int64_t) override {
        return std::make_shared<Shader>();
    }
    GpuResult<GpuProgram> create_program(std::string_view name, std::string vertex, std::int64_t,
                                         std::string fragment, std::int64_t,
                                         std::span<const ShaderResourceDefinition>) override {
        if (!refuse_programs_with.empty()) {
            const bool in_vertex = vertex.find(refuse_programs_with) != std::string::npos;
            if (in_vertex || fragment.find(refuse_programs_with) != std::string::npos) {
                return std::unexpected(framework_error::ShaderCompilationFailed{
                    std::string(name) + (in_vertex ? "_VertexShader" : "_FragmentShader"),
                    "0:1(1): error: " + refuse_programs_with});
            }
        }
        programs.emplace_back(name);
        return std::make_shared<Program>();
    }
    GpuResult<GpuProgram> create_program_from_shaders(std::string_view name, const GpuShader&,
                                                      const GpuShader&,
                                                      std::span<const ShaderResourceDefinition>) override {
        programs.emplace_back(name);
        return std::make_shared<Program>();
    }
    GpuResult<GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name, std::size_t pixel_size,
                                                           std::size_t pixel_count) override {
        read_buffers.push_back({std::string(name), pixel_size, pixel_count});
        created.push_back("read buffer " + std::string(name));
        read_buffer_objects.push_back(std::make_shared<ReadBuffer>());
        return read_buffer_objects.back();
    }
    GpuResult<GpuGeometryBuffer> create_geometry_buffer(const GeometryBufferDescriptor& d) override {
        if (refuse_geometry) return std::unexpected(*refuse_geometry);
        geometry_buffers.emplace_back(d.name);
        RecordedGeometry recorded{std::string(d.name), ElementKind::Triangle, 0, d.usage, d.buffers, {}};
        std::visit(
            [&](const auto& elements) {
                using E = std::decay_t<decltype(elements)>;
                if constexpr (std::is_same_v<E, elements_descriptor::Triangles>) {
                    recorded.element_kind = ElementKind::Triangle;
                    recorded.element_count = elements.triangles.size();
                } else if constexpr (std::is_same_v<E, elements_descriptor::Lines>) {
                    recorded.element_kind = ElementKind::Line;
                    recorded.element_count = elements.lines.size();
                } else {
                    recorded.element_kind = ElementKind::Point;
                    recorded.element_count = elements.points.size();
                }
            },
            d.elements);
        for (auto& buffer : recorded.buffers) {
            recorded.data_sizes.push_back(buffer.data ? buffer.data->size() : 0);
            buffer.data.reset();  // the caller's bytes do not outlive the call
        }
        geometries.push_back(recorded);
        return std::make_shared<Geometry>(recorded.element_count);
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
