#pragma once
// Occlusion queries and asynchronous pixel read-back on OpenGL. Query names
// are pooled by the server instead of deleted; a read buffer copies into a
// pixel buffer behind a fence and hands the bytes over once the fence has
// signalled, never waiting.

#include <cstdint>
#include <memory>
#include <optional>

#include "kelvane-graphics/query.hpp"
#include "kelvane-graphics/read_buffer.hpp"

namespace kelvane_graphics_gl {

class GlGraphicsServer;
class GlBuffer;
using namespace kelvane_graphics;

class GlQuery final : public GpuQueryTrait {
public:
    GlQuery(std::uint32_t id, std::weak_ptr<GlGraphicsServer> server, std::optional<QueryKind> used_as);
    ~GlQuery() override;

    std::string debug() const override;
    void begin(QueryKind kind) override;
    void end() override;
    bool is_started() const override { return active_query_.has_value(); }
    std::optional<QueryResult> try_get_result() override;

    std::uint32_t id() const { return id_; }

private:
    std::uint32_t id_;
    std::weak_ptr<GlGraphicsServer> server_;
    std::optional<QueryKind> active_query_;
    std::optional<QueryKind> used_as_;  // the target GL tied the name to
};

class GlAsyncReadBuffer final : public GpuAsyncReadBufferTrait {
public:
    GlAsyncReadBuffer(std::weak_ptr<GlGraphicsServer> server, std::unique_ptr<GlBuffer> buffer,
                      std::size_t pixel_size, std::size_t pixel_count);
    ~GlAsyncReadBuffer() override;

    std::expected<void, FrameworkError> schedule_pixels_transfer(const GpuFrameBuffer& frame_buffer,
                                                                 std::uint32_t index,
                                                                 std::optional<Viewport> rect) override;
    bool is_request_running() const override { return request_ != nullptr; }
    std::optional<std::vector<std::uint8_t>> try_read() override;

private:
    void* request_ = nullptr;  // the GL fence, none when idle
    std::size_t pixel_count_;
    std::size_t pixel_size_;
    std::weak_ptr<GlGraphicsServer> server_;
    std::unique_ptr<GlBuffer> buffer_;
};

}  // namespace kelvane_graphics_gl
