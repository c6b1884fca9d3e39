#include "kelvane-graphics-gl/gl_values.hpp"

#include <array>
#include <variant>

#include "common/panic.hpp"

namespace kelvane_graphics_gl {

GLenum gl_blend_factor(BlendFactor f) {
    static constexpr std::array<GLenum, 19> table{GL_ZERO,
                                                  GL_ONE,
                                                  GL_SRC_COLOR,
                                                  GL_ONE_MINUS_SRC_COLOR,
                                                  GL_DST_COLOR,
                                                  GL_ONE_MINUS_DST_COLOR,
                                                  GL_SRC_ALPHA,
                                                  GL_ONE_MINUS_SRC_ALPHA,
                                                  GL_DST_ALPHA,
                                                  GL_ONE_MINUS_DST_ALPHA,
                                                  GL_CONSTANT_COLOR,
                                                  GL_ONE_MINUS_CONSTANT_COLOR,
                                                  GL_CONSTANT_ALPHA,
                                                  GL_ONE_MINUS_CONSTANT_ALPHA,
                                                  GL_SRC_ALPHA_SATURATE,
                                                  GL_SRC1_COLOR,
                                                  GL_ONE_MINUS_SRC1_COLOR,
                                                  GL_SRC1_ALPHA,
                                                  GL_ONE_MINUS_SRC1_ALPHA};
    return table.at(static_cast<std::size_t>(f));
}

GLenum gl_blend_mode(BlendMode m) {
    static constexpr std::array<GLenum, 5> table{GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                                 GL_MIN, GL_MAX};
    return table.at(static_cast<std::size_t>(m));
}

GLenum gl_stencil_action(StencilAction a) {
    static constexpr std::array<GLenum, 8> table{GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                                                 GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
    return table.at(static_cast<std::size_t>(a));
}

GLenum gl_buffer_target(BufferKind kind) {
    static constexpr std::array<GLenum, 5> table{GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
                                                 GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER};
    return table.at(static_cast<std::size_t>(kind));
}

GLenum gl_buffer_usage(BufferUsage usage) {
    static constexpr std::array<GLenum, 9> table{GL_STREAM_DRAW,  GL_STREAM_READ,  GL_STREAM_COPY,
                                                 GL_STATIC_DRAW,  GL_STATIC_READ,  GL_STATIC_COPY,
                                                 GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY};
    return table.at(static_cast<std::size_t>(usage));
}

GLenum gl_attribute_type(AttributeKind kind) {
    static constexpr std::array<GLenum, 4> table{GL_FLOAT, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT,
                                                 GL_UNSIGNED_INT};
    return table.at(static_cast<std::size_t>(kind));
}

GLenum gl_query_target(QueryKind kind) {
    return kind == QueryKind::SamplesPassed ? GL_SAMPLES_PASSED : GL_ANY_SAMPLES_PASSED;
}

GLenum gl_texture_target(const GpuTextureKind& kind) {
    static constexpr std::array<GLenum, 4> table{GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP,
                                                 GL_TEXTURE_3D};
    return table.at(kind.index());
}

GLenum gl_min_filter(MinificationFilter f) {
    static constexpr std::array<GLenum, 6> table{
        GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
        GL_LINEAR,  GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR_MIPMAP_LINEAR};
    return table.at(static_cast<std::size_t>(f));
}

GLenum gl_mag_filter(MagnificationFilter f) {
    return f == MagnificationFilter::Nearest ? GL_NEAREST : GL_LINEAR;
}

GLenum gl_wrap_mode(WrapMode m) {
    static constexpr std::array<GLenum, 5> table{GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER,
                                                 GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE};
    return table.at(static_cast<std::size_t>(m));
}

PixelFormat pixel_format(PixelKind kind) {
    auto plain = [](GLenum internal, GLenum format, GLenum type, GLint alignment) {
        return PixelFormat{internal, format, type, alignment, false, false, {}};
    };
    auto compressed = [](GLenum internal) { return PixelFormat{internal, 0, 0, 1, true, false, {}}; };
    auto swizzled = [](PixelFormat f, GLint last) {
        f.swizzled = true;
        f.swizzle = {GL_RED, GL_RED, GL_RED, last};
        return f;
    };
    switch (kind) {
        case PixelKind::R32F:
            return plain(GL_R32F, GL_RED, GL_FLOAT, 4);
        case PixelKind::R32UI:
            return plain(GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4);
        // Two bytes a texel are half floats; a float transfer would read twice the bytes given.
        case PixelKind::R16F:
            return plain(GL_R16F, GL_RED, GL_HALF_FLOAT, 2);
        case PixelKind::D32F:
            return plain(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
        case PixelKind::D16:
            return plain(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
        case PixelKind::D24S8:
            return plain(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4);
        case PixelKind::RGBA8:
            return plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        case PixelKind::SRGBA8:
            return plain(GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        case PixelKind::RGB8:
            return plain(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1);
        case PixelKind::SRGB8:
            return plain(GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 1);
        case PixelKind::BGRA8:
            return plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
        case PixelKind::BGR8:
            return plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 1);
        case PixelKind::RG8:
            return plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2);
        case PixelKind::LuminanceAlpha8:
            return swizzled(plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2), GL_GREEN);
        case PixelKind::LuminanceAlpha16:
            return swizzled(plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4), GL_GREEN);
        case PixelKind::RG16:
            return plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4);
        case PixelKind::RG16F:
            return plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4);
        case PixelKind::R8:
            return plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
        case PixelKind::Luminance8:
            return swizzled(plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1), GL_ONE);
        case PixelKind::Luminance16:
            return swizzled(plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2), GL_ONE);
        case PixelKind::R8UI:
            return plain(GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1);
        case PixelKind::R16:
            return plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2);
        // Six bytes a texel: rows are only 2-aligned.
        case PixelKind::RGB16:
            return plain(GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, 2);
        case PixelKind::RGBA16:
            return plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4);
        case PixelKind::DXT1RGB:
            return compressed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
        case PixelKind::DXT1RGBA:
            return compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
        case PixelKind::DXT3RGBA:
            return compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
        case PixelKind::DXT5RGBA:
            return compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        case PixelKind::RGB32F:
            return plain(GL_RGB32F, GL_RGB, GL_FLOAT, 4);
        case PixelKind::RGBA32F:
            return plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, 4);
        case PixelKind::RGB16F:
            return plain(GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 2);
        case PixelKind::RGBA16F:
            return plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4);
        case PixelKind::R8RGTC:
            return compressed(GL_COMPRESSED_RED_RGTC1);
        case PixelKind::RG8RGTC:
            return compressed(GL_COMPRESSED_RG_RGTC2);
        // Packed into one 32-bit word a texel.
        case PixelKind::R11G11B10F:
            return plain(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4);
        case PixelKind::RGB10A2:
            return plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    }
    common::panic("a pixel kind outside its 36 variants");
}

}  // namespace kelvane_graphics_gl
