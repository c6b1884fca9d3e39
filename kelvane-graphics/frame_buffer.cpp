#include "kelvane-graphics/frame_buffer.hpp"

#include <fmt/format.h>

namespace kelvane_graphics {

std::string_view debug_text(AttachmentKind kind) {
    switch (kind) {
        case AttachmentKind::Color:
            return "Color";
        case AttachmentKind::DepthStencil:
            return "DepthStencil";
        case AttachmentKind::Depth:
            return "Depth";
    }
    return "?";
}

std::string_view debug_text(CubeMapFace face) {
    switch (face) {
        case CubeMapFace::PositiveX:
            return "PositiveX";
        case CubeMapFace::NegativeX:
            return "NegativeX";
        case CubeMapFace::PositiveY:
            return "PositiveY";
        case CubeMapFace::NegativeY:
            return "NegativeY";
        case CubeMapFace::PositiveZ:
            return "PositiveZ";
        case CubeMapFace::NegativeZ:
            return "NegativeZ";
    }
    return "?";
}

std::string debug_text(const ElementRange& range) {
    if (const auto* specific = std::get_if<element_range::Specific>(&range)) {
        return fmt::format("Specific {{ offset: {}, count: {} }}", specific->offset, specific->count);
    }
    return "Full";
}

}  // namespace kelvane_graphics
