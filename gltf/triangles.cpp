#include "gltf/triangles.hpp"

namespace gltf {

std::string_view mode_name(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return "points";
        case 1:
            return "lines";
        case 2:
            return "line loop";
        case 3:
            return "line strip";
        case mode_triangles:
            return "triangle list";
        case mode_triangle_strip:
            return "triangle strip";
        case mode_triangle_fan:
            return "triangle fan";
        default:
            return "unknown mode";
    }
}

std::optional<std::uint64_t> index_count(const Document& doc, const Primitive& primitive) {
    const std::optional<std::uint32_t> accessor =
        primitive.indices ? primitive.indices : primitive.attribute("POSITION");
    if (!accessor || *accessor >= doc.accessors.size()) return std::nullopt;
    return doc.accessors[*accessor].count;
}

bool index_count_fits(std::uint8_t mode, std::uint64_t n) {
    switch (mode) {
        case mode_triangles:
            return n > 0 && n % 3 == 0;
        case mode_triangle_strip:
        case mode_triangle_fan:
            return n >= 3;
        default:
            return true;
    }
}

}  // namespace gltf
