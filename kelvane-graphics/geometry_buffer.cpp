#include "kelvane-graphics/geometry_buffer.hpp"

#include "common/panic.hpp"

namespace kelvane_graphics {

std::string_view debug_text(ElementKind kind) {
    switch (kind) {
        case ElementKind::Triangle:
            return "Triangle";
        case ElementKind::Line:
            return "Line";
        case ElementKind::Point:
            return "Point";
    }
    return "?";
}

std::size_t attribute_component_bytes(AttributeKind kind) {
    switch (kind) {
        case AttributeKind::Float:
            return 4;
        case AttributeKind::UnsignedByte:
            return 1;
        case AttributeKind::UnsignedShort:
            return 2;
        case AttributeKind::UnsignedInt:
            return 4;
    }
    common::panic("an attribute kind outside its four variants");
}

}  // namespace kelvane_graphics
