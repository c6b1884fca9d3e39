#include "kelvane-graphics-gl/texture.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvane-graphics-gl/gl_values.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {

namespace tk = texture_kind;

GlTexture::GlTexture(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id)
    : server_(std::move(server)), id_(id) {}

GlTexture::~GlTexture() {
    auto server = server_.lock();
    if (!server) return;
    {
        auto memory = server->memory().borrow_mut();
        memory->texture_bytes -= std::min<std::uint64_t>(memory->texture_bytes, byte_size_);
    }
    {
        // GL unbinds a deleted texture itself; the cache only forgets it.
        auto state = server->state().borrow_mut();
        for (TextureUnit& unit : state->texture_units) {
            for (TextureSlot& slot : unit.slots) {
                if (slot.texture == id_) slot.texture.reset();
            }
        }
    }
    GLuint id = id_;
    glDeleteTextures(1, &id);
    check_gl_errors("a texture's drop");
}

std::uint32_t GlTexture::target() const {
    return gl_texture_target(kind_);
}

std::expected<std::size_t, FrameworkError> GlTexture::set_data(
    const GpuTextureKind& kind, PixelKind pixel_kind, std::size_t mip_count,
    std::optional<std::span<const std::uint8_t>> data) {
    auto server = server_.lock();
    if (!server) return std::unexpected(FrameworkError(framework_error::GraphicsServerUnavailable{}));
    const std::size_t levels = std::clamp<std::size_t>(mip_count, 1, 64);
    const std::optional<std::size_t> expected = checked_texture_size_bytes(kind, pixel_kind, levels);
    if (!expected) common::panic("the byte size of a texture's levels does not fit an unsigned 64-bit word");
    if (data && data->size() != *expected) {
        return std::unexpected(FrameworkError(framework_error::InvalidTextureData{*expected, data->size()}));
    }
    const PixelFormat format = pixel_format(pixel_kind);
    // Refused before anything changes, so that the texture and the server's
    // byte count stay as they were.
    if (format.compressed && !data)
        return std::unexpected(FrameworkError(framework_error::EmptyTextureData{}));

    const std::size_t old_size = byte_size_;
    kind_ = kind;
    pixel_kind_ = pixel_kind;
    byte_size_ = *expected;
    {
        auto memory = server->memory().borrow_mut();
        memory->texture_bytes =
            memory->texture_bytes - std::min<std::uint64_t>(memory->texture_bytes, old_size) + byte_size_;
    }

    TempBinding binding(*server, *this);
    const GLenum target = gl_texture_target(kind);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (!format.compressed) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, format.alignment);
        if (format.swizzled && server->has_extension("GL_ARB_texture_swizzle")) {
            glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle.data());
        }
    }
    const std::uint8_t* bytes = data ? data->data() : nullptr;
    std::size_t offset = 0;
    auto at = [&](std::size_t size) {
        const void* pointer = bytes != nullptr ? bytes + offset : nullptr;
        offset += size;
        return pointer;
    };
    const GLint internal = static_cast<GLint>(format.internal_format);
    for (std::size_t l = 0; l < levels; ++l) {
        const GLint level = static_cast<GLint>(l);
        if (const auto* line = std::get_if<tk::Line>(&kind)) {
            const auto length = static_cast<GLsizei>(line->length >> l);
            const std::size_t size = image_1d_size_bytes(pixel_kind, line->length >> l);
            if (format.compressed) {
                glCompressedTexImage1D(GL_TEXTURE_1D, level, format.internal_format, length, 0,
                                       static_cast<GLsizei>(size), at(size));
            } else {
                glTexImage1D(GL_TEXTURE_1D, level, internal, length, 0, format.format, format.type, at(size));
            }
        } else if (const auto* rect = std::get_if<tk::Rectangle>(&kind)) {
            const auto w = static_cast<GLsizei>(rect->width >> l);
            const auto h = static_cast<GLsizei>(rect->height >> l);
            const std::size_t size = image_2d_size_bytes(pixel_kind, rect->width >> l, rect->height >> l);
            if (format.compressed) {
                glCompressedTexImage2D(GL_TEXTURE_2D, level, format.internal_format, w, h, 0,
                                       static_cast<GLsizei>(size), at(size));
            } else {
                glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format.format, format.type, at(size));
            }
        } else if (const auto* cube = std::get_if<tk::Cube>(&kind)) {
            const auto edge = static_cast<GLsizei>(cube->size >> l);
            const std::size_t size = image_2d_size_bytes(pixel_kind, cube->size >> l, cube->size >> l);
            for (GLenum face = 0; face < 6; ++face) {
                if (format.compressed) {
                    glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level,
                                           format.internal_format, edge, edge, 0, static_cast<GLsizei>(size),
                                           at(size));
                } else {
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, internal, edge, edge, 0,
                                 format.format, format.type, at(size));
                }
            }
        } else {
            const auto& v = std::get<tk::Volume>(kind);
            const std::size_t size =
                image_3d_size_bytes(pixel_kind, v.width >> l, v.height >> l, v.depth >> l);
            const auto w = static_cast<GLsizei>(v.width >> l);
            const auto h = static_cast<GLsizei>(v.height >> l);
            const auto d = static_cast<GLsizei>(v.depth >> l);
            if (format.compressed) {
                glCompressedTexImage3D(GL_TEXTURE_3D, level, format.internal_format, w, h, d, 0,
                                       static_cast<GLsizei>(size), at(size));
            } else {
                glTexImage3D(GL_TEXTURE_3D, level, internal, w, h, d, 0, format.format, format.type,
                             at(size));
            }
        }
    }
    check_gl_errors("set_data");
    return byte_size_;
}

TempBinding::TempBinding(GlGraphicsServer& server, const GlTexture& texture)
    : server_(server), unit_(0), target_(texture.target()) {
    {
        auto state = server.state().borrow();
        std::uint32_t unit = 0;
        for (; unit < texture_unit_count; ++unit) {
            const auto& slots = state->texture_units[unit].slots;
            if (std::none_of(slots.begin(), slots.end(),
                             [](const TextureSlot& s) { return s.texture.has_value(); })) {
                break;
            }
        }
        if (unit == texture_unit_count) common::panic("Texture units limit exceeded!");
        unit_ = unit;
    }
    server.set_texture(unit_, target_, texture.id());
}

TempBinding::~TempBinding() {
    server_.set_texture(unit_, target_, std::nullopt);
}

GlSampler::~GlSampler() {
    if (!server_.lock()) return;
    GLuint id = id_;
    glDeleteSamplers(1, &id);
}

std::string GlSampler::debug() const {
    return fmt::format("GlSampler {{ state: (Weak), id: NativeSampler({}) }}", id_);
}

// ---------------------------------------------------------------------------
// Server operations

GpuResult<GpuTexture> GlGraphicsServer::create_texture(const GpuTextureDescriptor& d) {
    const std::size_t max_level = std::min(d.max_level, d.mip_count == 0 ? std::size_t{0} : d.mip_count - 1);
    const std::size_t base_level = std::min(d.base_level, max_level);
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Texture object"));
    auto texture = std::make_shared<GlTexture>(weak_gl(), id);
    if (auto size = texture->set_data(d.kind, d.pixel_kind, d.mip_count, d.data); !size) {
        return std::unexpected(size.error());
    }
    {
        TempBinding binding(*this, *texture);
        if (supports_debug_output() && named_objects()) {
            glObjectLabel(GL_TEXTURE, id, static_cast<GLsizei>(d.name.size()), d.name.data());
        }
        glTexParameteri(texture->target(), GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(base_level));
        glTexParameteri(texture->target(), GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(max_level));
    }
    check_gl_errors("create_texture");
    return texture;
}

GpuResult<GpuSampler> GlGraphicsServer::create_sampler(const GpuSamplerDescriptor& d) {
    GLuint id = 0;
    glGenSamplers(1, &id);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Sampler object"));
    glBindSampler(0, id);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(gl_mag_filter(d.magnification_filter)));
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(gl_min_filter(d.minification_filter)));
    if (!is_gles()) glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, d.lod_bias);
    glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, d.min_lod);
    glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, d.max_lod);
    if (has_extension("GL_EXT_texture_filter_anisotropic") ||
        has_extension("GL_ARB_texture_filter_anisotropic") || epoxy_gl_version() >= 46) {
        glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(d.anisotropy, 1.0f, 16.0f));
    }
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_wrap_mode(d.s_wrap_mode)));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_wrap_mode(d.t_wrap_mode)));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_wrap_mode(d.r_wrap_mode)));
    glBindSampler(0, 0);
    check_gl_errors("create_sampler");
    return std::make_shared<GlSampler>(weak_gl(), id);
}

void GlGraphicsServer::generate_mipmap(const GpuTexture& texture) {
    auto& gl_texture = backend_object<GlTexture>(texture, "a texture");
    const GpuTextureKind kind = gl_texture.kind();
    std::size_t largest = 1;
    if (const auto* line = std::get_if<tk::Line>(&kind)) largest = line->length;
    if (const auto* rect = std::get_if<tk::Rectangle>(&kind)) largest = std::max(rect->width, rect->height);
    if (const auto* cube = std::get_if<tk::Cube>(&kind)) largest = cube->size;
    if (const auto* v = std::get_if<tk::Volume>(&kind)) largest = std::max({v->width, v->height, v->depth});
    largest = std::max<std::size_t>(largest, 1);
    TempBinding binding(*this, gl_texture);
    const GLenum target = gl_texture.target();
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL,
                    static_cast<GLint>(std::floor(std::log2(static_cast<float>(largest)))) + 1);
    glGenerateMipmap(target);
    check_gl_errors("generate_mipmap");
}

}  // namespace kelvane_graphics_gl
