#include "kelvane-graphics/texture.hpp"

#include <fmt/format.h>

namespace kelvane_graphics {

std::string debug_text(const GpuTextureKind& kind) {
    namespace tk = texture_kind;
    if (const auto* line = std::get_if<tk::Line>(&kind))
        return fmt::format("Line {{ length: {} }}", line->length);
    if (const auto* r = std::get_if<tk::Rectangle>(&kind)) {
        return fmt::format("Rectangle {{ width: {}, height: {} }}", r->width, r->height);
    }
    if (const auto* cube = std::get_if<tk::Cube>(&kind))
        return fmt::format("Cube {{ size: {} }}", cube->size);
    const auto& v = std::get<tk::Volume>(kind);
    return fmt::format("Volume {{ width: {}, height: {}, depth: {} }}", v.width, v.height, v.depth);
}

std::optional<std::size_t> checked_texture_size_bytes(const GpuTextureKind& kind, PixelKind pixel_kind,
                                                      std::size_t mip_count) {
    namespace tk = texture_kind;
    const std::size_t levels = mip_count == 0 ? 1 : (mip_count > 64 ? 64 : mip_count);
    std::size_t total = 0;
    for (std::size_t l = 0; l < levels; ++l) {
        std::optional<std::size_t> level;
        if (const auto* line = std::get_if<tk::Line>(&kind)) {
            level = checked_image_1d_size_bytes(pixel_kind, line->length >> l);
        } else if (const auto* r = std::get_if<tk::Rectangle>(&kind)) {
            level = checked_image_2d_size_bytes(pixel_kind, r->width >> l, r->height >> l);
        } else if (const auto* cube = std::get_if<tk::Cube>(&kind)) {
            const auto face = checked_image_2d_size_bytes(pixel_kind, cube->size >> l, cube->size >> l);
            std::size_t six = 0;
            if (face && !__builtin_mul_overflow(*face, std::size_t{6}, &six)) level = six;
        } else {
            const auto& v = std::get<tk::Volume>(kind);
            level = checked_image_3d_size_bytes(pixel_kind, v.width >> l, v.height >> l, v.depth >> l);
        }
        if (!level || __builtin_add_overflow(total, *level, &total)) return std::nullopt;
    }
    return total;
}

}  // namespace kelvane_graphics
