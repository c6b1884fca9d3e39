#include "kelvane-graphics-gl/query.hpp"

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "kelvane-graphics-gl/buffer.hpp"
#include "kelvane-graphics-gl/frame_buffer.hpp"
#include "kelvane-graphics-gl/gl_values.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {

GlQuery::GlQuery(std::uint32_t id, std::weak_ptr<GlGraphicsServer> server, std::optional<QueryKind> used_as)
    : id_(id), server_(std::move(server)), used_as_(used_as) {}

GlQuery::~GlQuery() {
    auto server = server_.lock();
    if (!server) return;
    server->state().borrow_mut()->live_queries.push_back(ReleasedQuery{id_, used_as_});
}

std::string GlQuery::debug() const {
    std::string active = "None";
    if (active_query_) {
        active = fmt::format(
            "Some({})", *active_query_ == QueryKind::SamplesPassed ? "SamplesPassed" : "AnySamplesPassed");
    }
    return fmt::format(
        "GlQuery {{ id: NativeQuery({}), pipeline_state: (Weak), active_query: Cell {{ value: {} }} }}", id_,
        active);
}

void GlQuery::begin(QueryKind kind) {
    if (!server_.lock()) return;
    // GL ties a name to the target it was first begun with: a pooled name
    // that answered another kind is exchanged for a new one.
    if (used_as_ && *used_as_ != kind) {
        GLuint old = id_;
        glDeleteQueries(1, &old);
        GLuint fresh = 0;
        glGenQueries(1, &fresh);
        id_ = fresh;
    }
    used_as_ = kind;
    glBeginQuery(gl_query_target(kind), id_);
    active_query_ = kind;
    check_gl_errors("a query's begin");
}

void GlQuery::end() {
    if (!active_query_ || !server_.lock()) return;
    glEndQuery(gl_query_target(*active_query_));
    check_gl_errors("a query's end");
}

std::optional<QueryResult> GlQuery::try_get_result() {
    if (!server_.lock() || !active_query_) return std::nullopt;
    GLuint available = 0;
    glGetQueryObjectuiv(id_, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) return std::nullopt;
    GLuint value = 0;
    glGetQueryObjectuiv(id_, GL_QUERY_RESULT, &value);
    check_gl_errors("try_get_result");
    if (*active_query_ == QueryKind::AnySamplesPassed) return query_result::AnySamplesPassed{value != 0};
    return query_result::SamplesPassed{value};
}

GlAsyncReadBuffer::GlAsyncReadBuffer(std::weak_ptr<GlGraphicsServer> server, std::unique_ptr<GlBuffer> buffer,
                                     std::size_t pixel_size, std::size_t pixel_count)
    : pixel_count_(pixel_count),
      pixel_size_(pixel_size),
      server_(std::move(server)),
      buffer_(std::move(buffer)) {}

GlAsyncReadBuffer::~GlAsyncReadBuffer() {
    // A fence of a request still in flight goes with the buffer.
    if (request_ != nullptr && server_.lock()) glDeleteSync(static_cast<GLsync>(request_));
}

std::expected<void, FrameworkError> GlAsyncReadBuffer::schedule_pixels_transfer(
    const GpuFrameBuffer& frame_buffer, std::uint32_t index, std::optional<Viewport> rect) {
    if (request_ != nullptr) return {};
    auto server = server_.lock();
    if (!server) common::panic("Graphics server disconnected.");
    auto& gl_frame_buffer = backend_object<GlFrameBuffer>(frame_buffer, "a frame buffer");
    const auto attachments = gl_frame_buffer.color_attachments();
    const std::string name = gl_frame_buffer.id() ? fmt::format("Some({})", *gl_frame_buffer.id()) : "None";
    if (index >= attachments.size()) {
        return std::unexpected(FrameworkError::custom(
            fmt::format("Framebuffer {} does not have {} color attachment!", name, index)));
    }
    const Attachment& attachment = attachments[index];
    const GpuTextureKind kind = attachment.texture->kind();
    const auto* size = std::get_if<texture_kind::Rectangle>(&kind);
    if (size == nullptr) {
        return std::unexpected(FrameworkError::custom("Only rectangular textures can be read from GPU!"));
    }
    const PixelKind pixel_kind = attachment.texture->pixel_kind();
    const std::size_t image = image_2d_size_bytes(pixel_kind, size->width, size->height);
    const std::size_t buffer_size = pixel_count_ * pixel_size_;
    if (image != buffer_size) {
        return std::unexpected(FrameworkError::custom(fmt::format(
            "Pixel buffer size {} does not match the size {} of the color attachment {} of the frame "
            "buffer {}",
            buffer_size, image, index, name)));
    }
    const Viewport region = rect.value_or(
        Viewport{{0, 0}, {static_cast<std::int32_t>(size->width), static_cast<std::int32_t>(size->height)}});
    const PixelFormat format = pixel_format(pixel_kind);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_->id());
    server->set_framebuffer(GL_READ_FRAMEBUFFER, gl_frame_buffer.gl_name());
    glReadBuffer(GL_COLOR_ATTACHMENT0 + index);
    glPixelStorei(GL_PACK_ALIGNMENT, format.alignment);
    glReadPixels(region.position.x, region.position.y, region.size.x, region.size.y, format.format,
                 format.type, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    request_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    check_gl_errors("schedule_pixels_transfer");
    return {};
}

std::optional<std::vector<std::uint8_t>> GlAsyncReadBuffer::try_read() {
    if (request_ == nullptr || !server_.lock()) return std::nullopt;
    const GLenum status = glClientWaitSync(static_cast<GLsync>(request_), 0, 0);
    if (status == GL_TIMEOUT_EXPIRED || status == GL_WAIT_FAILED) return std::nullopt;
    std::vector<std::uint8_t> bytes(pixel_count_ * pixel_size_, 0);
    if (auto read = buffer_->read_data(bytes); !read) common::panic(read.error().to_string());
    glDeleteSync(static_cast<GLsync>(request_));
    request_ = nullptr;
    check_gl_errors("try_read");
    return bytes;
}

// ---------------------------------------------------------------------------
// Server operations

GpuResult<GpuQuery> GlGraphicsServer::create_query() {
    std::optional<ReleasedQuery> released;
    {
        auto state = state_.borrow_mut();
        if (!state->live_queries.empty()) {
            released = state->live_queries.back();
            state->live_queries.pop_back();
        }
    }
    if (released) return std::make_shared<GlQuery>(released->id, weak_gl(), released->used_as);
    GLuint id = 0;
    glGenQueries(1, &id);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Query object"));
    return std::make_shared<GlQuery>(id, weak_gl(), std::nullopt);
}

GpuResult<GpuAsyncReadBuffer> GlGraphicsServer::create_async_read_buffer(std::string_view name,
                                                                         std::size_t pixel_size,
                                                                         std::size_t pixel_count) {
    const std::size_t size =
        common::checked_mul(pixel_size, pixel_count, "the size of a read buffer passed the largest count");
    auto buffer = GlBuffer::make(*this, name, size, BufferKind::PixelRead, BufferUsage::StreamRead);
    if (!buffer) return std::unexpected(buffer.error());
    return std::make_shared<GlAsyncReadBuffer>(weak_gl(), std::move(*buffer), pixel_size, pixel_count);
}

}  // namespace kelvane_graphics_gl
