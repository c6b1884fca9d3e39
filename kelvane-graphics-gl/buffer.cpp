#include "kelvane-graphics-gl/buffer.hpp"

#include <cstring>
#include <limits>

#include "kelvane-graphics-gl/gl_values.hpp"
#include "kelvane-graphics-gl/server.hpp"

namespace kelvane_graphics_gl {

namespace {

bool is_pixel_buffer(BufferKind kind) {
    return kind == BufferKind::PixelRead || kind == BufferKind::PixelWrite;
}

GLsizeiptr gl_size(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<GLsizeiptr>::max())) {
        common::panic("a buffer size does not fit GL's signed size");
    }
    return static_cast<GLsizeiptr>(size);
}

}  // namespace

std::expected<std::unique_ptr<GlBuffer>, FrameworkError> GlBuffer::make(GlGraphicsServer& server,
                                                                        std::string_view name,
                                                                        std::size_t size, BufferKind kind,
                                                                        BufferUsage usage,
                                                                        std::uint32_t vertex_array) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Buffer object"));
    auto buffer = std::make_unique<GlBuffer>(server.weak_gl(), id, 0, kind, usage, vertex_array);
    const GLenum target = gl_buffer_target(kind);
    buffer->bind(server);
    if (server.supports_debug_output() && server.named_objects()) {
        glObjectLabel(GL_BUFFER, id, static_cast<GLsizei>(name.size()), name.data());
    }
    if (size > 0) glBufferData(target, gl_size(size), nullptr, gl_buffer_usage(usage));
    glBindBuffer(target, 0);
    buffer->size_ = size;
    server.memory().borrow_mut()->buffer_bytes += size;
    check_gl_errors("create_buffer");
    return buffer;
}

GlBuffer::GlBuffer(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id, std::size_t size,
                   BufferKind kind, BufferUsage usage, std::uint32_t vertex_array)
    : size_(size),
      server_(std::move(server)),
      id_(id),
      usage_(usage),
      kind_(kind),
      vertex_array_(vertex_array) {}

GlBuffer::~GlBuffer() {
    auto server = server_.lock();
    if (!server) return;
    {
        auto memory = server->memory().borrow_mut();
        if (memory->buffer_bytes < size_) common::panic("the server's buffer bytes fell below zero");
        memory->buffer_bytes -= size_;
    }
    GLuint id = id_;
    glDeleteBuffers(1, &id);
    check_gl_errors("a buffer's drop");
}

void GlBuffer::bind(GlGraphicsServer& server) const {
    // An element buffer bound while another vertex array is current would
    // become that array's element buffer.
    if (kind_ == BufferKind::Index) server.set_vertex_array(vertex_array_);
    glBindBuffer(gl_buffer_target(kind_), id_);
}

void GlBuffer::unbind_if_pixel_buffer() const {
    // A pixel buffer left bound redirects every later texture upload or read.
    if (is_pixel_buffer(kind_)) glBindBuffer(gl_buffer_target(kind_), 0);
}

std::expected<void, FrameworkError> GlBuffer::write_data(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    auto server = server_.lock();
    if (!server) return std::unexpected(FrameworkError(framework_error::GraphicsServerUnavailable{}));
    bind(*server);
    const GLenum target = gl_buffer_target(kind_);
    if (data.size() > size_) {
        {
            auto memory = server->memory().borrow_mut();
            memory->buffer_bytes = memory->buffer_bytes - size_ + data.size();
        }
        glBufferData(target, gl_size(data.size()), data.data(), gl_buffer_usage(usage_));
        size_ = data.size();
    } else {
        glBufferSubData(target, 0, gl_size(data.size()), data.data());
    }
    unbind_if_pixel_buffer();
    check_gl_errors("write_data");
    return {};
}

std::expected<void, FrameworkError> GlBuffer::read_data(std::span<std::uint8_t> data) {
    auto server = server_.lock();
    if (!server) return std::unexpected(FrameworkError(framework_error::GraphicsServerUnavailable{}));
    if (data.size() > size_) {
        return std::unexpected(FrameworkError::custom(
            fmt::format("Unable to read {} bytes from a buffer of {} bytes.", data.size(), size_)));
    }
    if (data.empty()) return {};
    bind(*server);
    const GLenum target = gl_buffer_target(kind_);
    const void* mapped = glMapBufferRange(target, 0, gl_size(data.size()), GL_MAP_READ_BIT);
    if (mapped == nullptr) common::panic("assertion failed: !data.is_null()");
    std::memcpy(data.data(), mapped, data.size());
    glUnmapBuffer(target);
    glBindBuffer(target, 0);
    check_gl_errors("read_data");
    return {};
}

// ---------------------------------------------------------------------------
// Geometry buffers

GlGeometryBuffer::GlGeometryBuffer(std::weak_ptr<GlGraphicsServer> server, std::uint32_t vertex_array)
    : server_(std::move(server)), vertex_array_(vertex_array) {}

GlGeometryBuffer::~GlGeometryBuffer() {
    auto server = server_.lock();
    buffers_.clear();
    if (server) {
        {
            auto state = server->state().borrow_mut();
            if (state->vertex_array == vertex_array_) state->vertex_array = 0;
        }
        GLuint id = vertex_array_;
        glDeleteVertexArrays(1, &id);
    }
    element_buffer_.reset();
}

void GlGeometryBuffer::set_buffer_data(std::size_t buffer_index, std::span<const std::uint8_t> data) {
    auto server = server_.lock();
    if (!server) common::panic("Graphics server disconnected.");
    server->set_vertex_array(vertex_array_);
    if (buffer_index >= buffers_.size()) {
        common::panic(fmt::format("the vertex buffer index {} is out of bounds: there are {} vertex buffers",
                                  buffer_index, buffers_.size()));
    }
    if (auto written = buffers_[buffer_index]->write_data(data); !written)
        common::panic(written.error().to_string());
}

void GlGeometryBuffer::set_elements(ElementKind kind, std::size_t count,
                                    std::span<const std::uint8_t> bytes) {
    if (kind != element_kind_) {
        common::panic(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}",
                                  debug_text(element_kind_), debug_text(kind)));
    }
    element_count_ = count;
    if (bytes.empty()) return;
    auto server = server_.lock();
    if (!server) common::panic("Graphics server disconnected.");
    server->set_vertex_array(vertex_array_);
    if (auto written = element_buffer_->write_data(bytes); !written)
        common::panic(written.error().to_string());
}

void GlGeometryBuffer::set_triangles(std::span<const TriangleDefinition> triangles) {
    static_assert(sizeof(TriangleDefinition) == 12);
    set_elements(ElementKind::Triangle, triangles.size(),
                 std::as_bytes(triangles).size() == 0
                     ? std::span<const std::uint8_t>()
                     : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(triangles.data()),
                                                     triangles.size_bytes()));
}

void GlGeometryBuffer::set_lines(std::span<const LineDefinition> lines) {
    set_elements(ElementKind::Line, lines.size(),
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(lines.data()),
                                               lines.size_bytes()));
}

void GlGeometryBuffer::set_points(std::span<const std::uint32_t> points) {
    set_elements(ElementKind::Point, points.size(),
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(points.data()),
                                               points.size_bytes()));
}

// ---------------------------------------------------------------------------
// Server operations

GpuResult<GpuBuffer> GlGraphicsServer::create_buffer(const GpuBufferDescriptor& d) {
    auto buffer = GlBuffer::make(*this, d.name, d.size, d.kind, d.usage);
    if (!buffer) return std::unexpected(buffer.error());
    return GpuBuffer(std::move(*buffer));
}

GpuResult<GpuGeometryBuffer> GlGraphicsServer::create_geometry_buffer(const GeometryBufferDescriptor& d) {
    GLuint vertex_array = 0;
    glGenVertexArrays(1, &vertex_array);
    if (vertex_array == 0)
        return std::unexpected(FrameworkError::custom("Unable to create VertexArray object"));
    // From here a failure drops the geometry, which deletes the vertex array
    // and resets the cache entry that names it.
    auto geometry = std::make_shared<GlGeometryBuffer>(weak_gl(), vertex_array);
    set_vertex_array(vertex_array);
    if (supports_debug_output() && named_objects()) {
        glObjectLabel(GL_VERTEX_ARRAY, vertex_array, static_cast<GLsizei>(d.name.size()), d.name.data());
    }
    std::span<const std::uint8_t> element_bytes;
    std::size_t element_count = 0;
    if (const auto* t = std::get_if<elements_descriptor::Triangles>(&d.elements)) {
        geometry->element_kind_ = ElementKind::Triangle;
        element_count = t->triangles.size();
        element_bytes = {reinterpret_cast<const std::uint8_t*>(t->triangles.data()),
                         t->triangles.size_bytes()};
    } else if (const auto* l = std::get_if<elements_descriptor::Lines>(&d.elements)) {
        geometry->element_kind_ = ElementKind::Line;
        element_count = l->lines.size();
        element_bytes = {reinterpret_cast<const std::uint8_t*>(l->lines.data()), l->lines.size_bytes()};
    } else {
        const auto& p = std::get<elements_descriptor::Points>(d.elements);
        geometry->element_kind_ = ElementKind::Point;
        element_count = p.points.size();
        element_bytes = {reinterpret_cast<const std::uint8_t*>(p.points.data()), p.points.size_bytes()};
    }
    auto elements = GlBuffer::make(*this, fmt::format("{}ElementBuffer", d.name), 0, BufferKind::Index,
                                   d.usage, vertex_array);
    if (!elements) return std::unexpected(elements.error());
    geometry->element_buffer_ = std::move(*elements);
    // Binds the element buffer into the vertex array, even when empty.
    set_vertex_array(vertex_array);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry->element_buffer_->id());
    if (auto written = geometry->element_buffer_->write_data(element_bytes); !written) {
        return std::unexpected(written.error());
    }
    geometry->element_count_ = element_count;

    for (std::size_t i = 0; i < d.buffers.size(); ++i) {
        const VertexBufferDescriptor& vb = d.buffers[i];
        const std::size_t size = vb.data ? vb.data->size() : 0;
        auto buffer = GlBuffer::make(*this, fmt::format("{}VertexBuffer{}", d.name, i), size,
                                     BufferKind::Vertex, vb.usage);
        if (!buffer) return std::unexpected(buffer.error());
        if (vb.data) {
            if (auto written = (*buffer)->write_data(*vb.data); !written)
                return std::unexpected(written.error());
        }
        set_vertex_array(vertex_array);
        glBindBuffer(GL_ARRAY_BUFFER, (*buffer)->id());
        std::size_t offset = 0;
        for (const AttributeDefinition& a : vb.attributes) {
            glVertexAttribPointer(a.location, static_cast<GLint>(a.component_count),
                                  gl_attribute_type(a.kind), a.normalized ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(vb.element_size),
                                  reinterpret_cast<const void*>(offset));
            glVertexAttribDivisor(a.location, a.divisor);
            glEnableVertexAttribArray(a.location);
            offset += a.component_count * attribute_component_bytes(a.kind);
            if (offset > vb.element_size) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                return std::unexpected(FrameworkError(framework_error::InvalidAttributeDescriptor{}));
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        geometry->buffers_.push_back(std::move(*buffer));
    }
    set_vertex_array(0);
    check_gl_errors("create_geometry_buffer");
    return GpuGeometryBuffer(std::move(geometry));
}

}  // namespace kelvane_graphics_gl
