#pragma once
// The GL values of the GPU layer's enumerations and pixel kinds. Private to
// this library: it includes the GL header.

#include <epoxy/gl.h>

#include <cstdint>

#include "kelvane-graphics/buffer.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-graphics/pixel_kind.hpp"
#include "kelvane-graphics/query.hpp"
#include "kelvane-graphics/texture.hpp"

namespace kelvane_graphics_gl {

using namespace kelvane_graphics;

inline GLenum gl_compare_func(CompareFunc f) {
    return GL_NEVER + static_cast<GLenum>(f);
}
inline GLenum gl_cull_face(CullFace f) {
    return f == CullFace::Back ? GL_BACK : GL_FRONT;
}
inline GLenum gl_fill_mode(PolygonFillMode m) {
    return GL_POINT + static_cast<GLenum>(m);
}
GLenum gl_blend_factor(BlendFactor f);
GLenum gl_blend_mode(BlendMode m);
GLenum gl_stencil_action(StencilAction a);
GLenum gl_buffer_target(BufferKind kind);
GLenum gl_buffer_usage(BufferUsage usage);
GLenum gl_attribute_type(AttributeKind kind);
GLenum gl_query_target(QueryKind kind);
GLenum gl_texture_target(const GpuTextureKind& kind);
GLenum gl_min_filter(MinificationFilter f);
GLenum gl_mag_filter(MagnificationFilter f);
GLenum gl_wrap_mode(WrapMode m);

// How a pixel kind is stored and transferred. Compressed kinds have no
// format, type or alignment.
struct PixelFormat {
    GLenum internal_format = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint alignment = 1;
    bool compressed = false;
    // The swizzle of luminance kinds, applied where the driver has it.
    bool swizzled = false;
    std::array<GLint, 4> swizzle{};
};

PixelFormat pixel_format(PixelKind kind);

}  // namespace kelvane_graphics_gl
