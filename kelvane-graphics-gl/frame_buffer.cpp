#include "kelvane-graphics-gl/frame_buffer.hpp"

#include "common/numeric.hpp"
#include "kelvane-graphics-gl/buffer.hpp"
#include "kelvane-graphics-gl/gl_values.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {

namespace tk = texture_kind;

namespace {

void attach(GLenum point, const Attachment& attachment) {
    auto& texture = backend_object<GlTexture>(attachment.texture, "an attached texture");
    const GpuTextureKind kind = texture.kind();
    const auto level = static_cast<GLint>(attachment.level);
    if (std::holds_alternative<tk::Line>(kind)) {
        glFramebufferTexture(GL_FRAMEBUFFER, point, texture.id(), level);
    } else if (std::holds_alternative<tk::Rectangle>(kind)) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, texture.id(), level);
    } else if (std::holds_alternative<tk::Cube>(kind)) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X +
                            static_cast<GLenum>(attachment.cube_map_face.value_or(CubeMapFace::PositiveX));
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, face, texture.id(), level);
    } else {
        glFramebufferTexture3D(GL_FRAMEBUFFER, point, GL_TEXTURE_3D, texture.id(), level, 0);
    }
}

bool is_integer_kind(PixelKind kind) {
    return kind == PixelKind::R32UI || kind == PixelKind::R8UI;
}

}  // namespace

GlFrameBuffer::GlFrameBuffer(std::weak_ptr<GlGraphicsServer> server, std::optional<std::uint32_t> id,
                             std::optional<Attachment> depth_attachment,
                             std::vector<Attachment> color_attachments)
    : server_(std::move(server)),
      id_(id),
      depth_attachment_(std::move(depth_attachment)),
      color_attachments_(std::move(color_attachments)) {}

GlFrameBuffer::~GlFrameBuffer() {
    auto server = server_.lock();
    if (!server || !id_) return;
    {
        auto state = server->state().borrow_mut();
        if (state->read_framebuffer == *id_) {
            state->read_framebuffer = 0;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        if (state->draw_framebuffer == *id_) {
            state->draw_framebuffer = 0;
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        }
    }
    GLuint id = *id_;
    glDeleteFramebuffers(1, &id);
    check_gl_errors("a frame buffer's drop");
}

std::shared_ptr<GlGraphicsServer> GlFrameBuffer::live_server() const {
    auto server = server_.lock();
    if (!server) common::panic("Graphics server disconnected.");
    return server;
}

void GlFrameBuffer::set_cubemap_face(std::size_t index, CubeMapFace face, std::size_t level) {
    auto server = live_server();
    server->set_framebuffer(GL_FRAMEBUFFER, gl_name());
    if (index >= color_attachments_.size()) {
        common::panic(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  color_attachments_.size(), index));
    }
    Attachment& attachment = color_attachments_[index];
    attachment.cube_map_face = face;
    attachment.level = level;
    auto& texture = backend_object<GlTexture>(attachment.texture, "an attached texture");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index),
                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), texture.id(),
                           static_cast<GLint>(level));
    check_gl_errors("set_cubemap_face");
}

void GlFrameBuffer::blit_to(const GpuFrameBuffer& destination, std::int32_t src_x0, std::int32_t src_y0,
                            std::int32_t src_x1, std::int32_t src_y1, std::int32_t dst_x0,
                            std::int32_t dst_y0, std::int32_t dst_x1, std::int32_t dst_y1, bool copy_color,
                            bool copy_depth, bool copy_stencil) {
    auto& target = backend_object<GlFrameBuffer>(destination, "a frame buffer");
    auto server = live_server();
    server->set_scissor_test(false);
    server->set_framebuffer(GL_READ_FRAMEBUFFER, gl_name());
    server->set_framebuffer(GL_DRAW_FRAMEBUFFER, target.gl_name());
    GLbitfield mask = 0;
    if (copy_color) mask |= GL_COLOR_BUFFER_BIT;
    if (copy_depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (copy_stencil) mask |= GL_STENCIL_BUFFER_BIT;
    glBlitFramebuffer(src_x0, src_y0, src_x1, src_y1, dst_x0, dst_y0, dst_x1, dst_y1, mask, GL_NEAREST);
    check_gl_errors("blit_to");
}

void GlFrameBuffer::clear(Viewport viewport, std::optional<kelvane_core::color::Color> color,
                          std::optional<float> depth, std::optional<std::int32_t> stencil) {
    auto server = live_server();
    // Whole attachments: no scissor.
    server->set_scissor_test(false);
    server->set_viewport(viewport);
    server->set_framebuffer(GL_FRAMEBUFFER, gl_name());
    if (!id_) {
        GLbitfield mask = 0;
        if (color) {
            server->set_color_write(ColorMask{});
            server->set_clear_color(*color);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (depth) {
            server->set_depth_write(true);
            server->set_clear_depth(*depth);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (stencil) {
            server->set_stencil_mask(0xFFFF'FFFF);
            server->set_clear_stencil(*stencil);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(mask);
        check_gl_errors("clear");
        return;
    }
    if (depth_attachment_) {
        server->set_depth_write(true);
        server->set_stencil_mask(0xFFFF'FFFF);
        switch (depth_attachment_->kind) {
            case AttachmentKind::Depth:
                if (depth) glClearBufferfv(GL_DEPTH, 0, &*depth);
                break;
            case AttachmentKind::DepthStencil:
                if (depth && stencil) {
                    glClearBufferfi(GL_DEPTH_STENCIL, 0, *depth, *stencil);
                } else if (depth) {
                    glClearBufferfv(GL_DEPTH, 0, &*depth);
                } else if (stencil) {
                    glClearBufferiv(GL_STENCIL, 0, &*stencil);
                }
                break;
            case AttachmentKind::Color:
                common::panic("depth cannot be color!");
        }
    }
    if (color) {
        server->set_color_write(ColorMask{});
        for (std::size_t i = 0; i < color_attachments_.size(); ++i) {
            const auto index = static_cast<GLint>(i);
            if (is_integer_kind(color_attachments_[i].texture->pixel_kind())) {
                const GLuint values[4] = {color->r, color->g, color->b, color->a};
                glClearBufferuiv(GL_COLOR, index, values);
            } else {
                const GLfloat values[4] = {color->r / 255.0f, color->g / 255.0f, color->b / 255.0f,
                                           color->a / 255.0f};
                glClearBufferfv(GL_COLOR, index, values);
            }
        }
    }
    check_gl_errors("clear");
}

std::optional<std::vector<std::uint8_t>> GlFrameBuffer::read_pixels(ReadTarget target) {
    auto server = server_.lock();
    if (!server) return std::nullopt;
    // The attachment is found before anything is sent.
    const Attachment* attachment = nullptr;
    if (target.kind == ReadTarget::Kind::Color) {
        if (target.index >= color_attachments_.size()) return std::nullopt;
        attachment = &color_attachments_[target.index];
    } else {
        if (!depth_attachment_) return std::nullopt;
        attachment = &*depth_attachment_;
    }
    const GpuTextureKind kind = attachment->texture->kind();
    const auto* rect = std::get_if<tk::Rectangle>(&kind);
    if (rect == nullptr) return std::nullopt;
    const PixelKind pixel_kind = attachment->texture->pixel_kind();
    const PixelFormat format = pixel_format(pixel_kind);
    if (format.compressed) return std::nullopt;
    server->set_framebuffer(GL_READ_FRAMEBUFFER, gl_name());
    if (target.kind == ReadTarget::Kind::Color) glReadBuffer(GL_COLOR_ATTACHMENT0 + target.index);
    std::vector<std::uint8_t> bytes(image_2d_size_bytes(pixel_kind, rect->width, rect->height), 0);
    // Rows as tightly packed as the buffer is sized.
    glPixelStorei(GL_PACK_ALIGNMENT, format.alignment);
    glReadPixels(0, 0, static_cast<GLsizei>(rect->width), static_cast<GLsizei>(rect->height), format.format,
                 format.type, bytes.data());
    check_gl_errors("read_pixels");
    return bytes;
}

std::expected<DrawCallStatistics, FrameworkError> GlFrameBuffer::draw(
    const GpuGeometryBuffer& geometry, Viewport viewport, const GpuProgram& program,
    const DrawParameters& parameters, std::span<const ResourceBindGroup> groups, ElementRange range) {
    return draw_impl(1, geometry, viewport, program, parameters, groups, range, false);
}

std::expected<DrawCallStatistics, FrameworkError> GlFrameBuffer::draw_instances(
    std::size_t instance_count, const GpuGeometryBuffer& geometry, Viewport viewport,
    const GpuProgram& program, const DrawParameters& parameters, std::span<const ResourceBindGroup> groups,
    ElementRange range) {
    return draw_impl(instance_count, geometry, viewport, program, parameters, groups, range, true);
}

std::expected<DrawCallStatistics, FrameworkError> GlFrameBuffer::draw_impl(
    std::size_t instances, const GpuGeometryBuffer& geometry, Viewport viewport, const GpuProgram& program,
    const DrawParameters& parameters, std::span<const ResourceBindGroup> groups, ElementRange range,
    bool instanced) {
    auto& gl_geometry = backend_object<GlGeometryBuffer>(geometry, "a geometry buffer");
    auto& gl_program = backend_object<GlProgram>(program, "a program");
    auto server = live_server();
    // Texture units are checked before any state is sent: a binding point
    // comes from a shader file.
    for (const ResourceBindGroup& group : groups) {
        for (const ResourceBinding& binding : group) {
            if (const auto* t = std::get_if<resource_binding::Texture>(&binding);
                t != nullptr && t->binding >= texture_unit_count) {
                return std::unexpected(FrameworkError::custom(fmt::format(
                    "A texture is bound to unit {}, which is out of range: there are {} texture units.",
                    t->binding, texture_unit_count)));
            }
        }
    }
    // The state before the draw, each step through the cache.
    server->set_framebuffer(GL_FRAMEBUFFER, gl_name());
    server->set_viewport(viewport);
    server->apply_draw_parameters(parameters);
    server->set_program(gl_program.id());
    for (const ResourceBindGroup& group : groups) {
        for (const ResourceBinding& binding : group) {
            if (const auto* t = std::get_if<resource_binding::Texture>(&binding)) {
                auto& texture = backend_object<GlTexture>(t->texture, "a texture");
                auto& sampler = backend_object<GlSampler>(t->sampler, "a sampler");
                const auto unit = static_cast<std::uint32_t>(t->binding);
                server->set_texture(unit, texture.target(), texture.id());
                glBindSampler(unit, sampler.id());
            } else {
                const auto& b = std::get<resource_binding::Buffer>(binding);
                auto* buffer = b.buffer ? dynamic_cast<GlBuffer*>(b.buffer.get()) : nullptr;
                if (buffer == nullptr) common::panic("Must be OpenGL buffer");
                const GLenum target = gl_buffer_target(buffer->kind());
                if (b.segment) {
                    if (b.segment->size == 0) common::panic("assertion failed: size != 0");
                    glBindBufferRange(target, static_cast<GLuint>(b.binding), buffer->id(),
                                      static_cast<GLintptr>(b.segment->offset),
                                      static_cast<GLsizeiptr>(b.segment->size));
                } else {
                    glBindBufferBase(target, static_cast<GLuint>(b.binding), buffer->id());
                }
            }
        }
    }
    std::size_t offset = 0;
    std::size_t count = gl_geometry.element_count();
    if (const auto* specific = std::get_if<element_range::Specific>(&range)) {
        offset = specific->offset;
        count = specific->count;
    }
    // A range whose end passes the largest count (an offset near 2^64) is
    // past every buffer's end: refused like any other, its end told as the
    // largest count.
    const std::size_t end = common::saturating_add(offset, count);
    if (end > gl_geometry.element_count()) {
        return std::unexpected(
            FrameworkError(framework_error::InvalidElementRange{offset, end, gl_geometry.element_count()}));
    }
    const ElementKind kind = gl_geometry.element_kind();
    const std::size_t per_element = kind == ElementKind::Triangle ? 3 : kind == ElementKind::Line ? 2 : 1;
    const GLenum mode = kind == ElementKind::Triangle ? GL_TRIANGLES
                        : kind == ElementKind::Line   ? GL_LINES
                                                      : GL_POINTS;
    const std::size_t indices = count * per_element;
    if (indices == 0) {
        check_gl_errors("draw");
        return DrawCallStatistics{0};
    }
    server->set_vertex_array(gl_geometry.vertex_array());
    const auto byte_offset =
        static_cast<std::uintptr_t>(static_cast<std::uint32_t>(offset * per_element * 4));
    if (instanced) {
        glDrawElementsInstanced(mode, static_cast<GLsizei>(indices), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(byte_offset), static_cast<GLsizei>(instances));
    } else {
        glDrawElements(mode, static_cast<GLsizei>(indices), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(byte_offset));
    }
    check_gl_errors("draw");
    return DrawCallStatistics{
        common::checked_mul(count, instances, "a draw's element count passed the largest count")};
}

// ---------------------------------------------------------------------------
// Server operations

GpuFrameBuffer GlGraphicsServer::back_buffer() {
    return std::make_shared<GlFrameBuffer>(weak_gl(), std::nullopt, std::nullopt, std::vector<Attachment>{});
}

GpuResult<GpuFrameBuffer> GlGraphicsServer::create_frame_buffer(std::optional<Attachment> depth_attachment,
                                                                std::vector<Attachment> color_attachments) {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Framebuffer object"));
    // From here the frame buffer owns the name: a failure drops it, deleting
    // the object and resetting the cached bindings that name it.
    auto frame_buffer = std::make_shared<GlFrameBuffer>(weak_gl(), id, depth_attachment, color_attachments);
    set_framebuffer(GL_FRAMEBUFFER, id);
    if (depth_attachment) {
        if (depth_attachment->kind == AttachmentKind::Color) {
            common::panic("Attempt to use color attachment as depth/stencil!");
        }
        attach(depth_attachment->kind == AttachmentKind::DepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                      : GL_DEPTH_ATTACHMENT,
               *depth_attachment);
    }
    std::vector<GLenum> draw_buffers;
    for (std::size_t i = 0; i < color_attachments.size(); ++i) {
        if (color_attachments[i].kind != AttachmentKind::Color) {
            common::panic(fmt::format("assertion `left == right` failed\n  left: {}\n right: Color",
                                      debug_text(color_attachments[i].kind)));
        }
        const GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        attach(point, color_attachments[i]);
        draw_buffers.push_back(point);
    }
    if (draw_buffers.empty()) draw_buffers.push_back(GL_NONE);
    glDrawBuffers(static_cast<GLsizei>(draw_buffers.size()), draw_buffers.data());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return std::unexpected(FrameworkError(framework_error::FailedToConstructFBO{}));
    }
    set_framebuffer(GL_FRAMEBUFFER, 0);
    check_gl_errors("create_frame_buffer");
    return GpuFrameBuffer(std::move(frame_buffer));
}

}  // namespace kelvane_graphics_gl
