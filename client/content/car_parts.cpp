#include "client/content/car_parts.hpp"

#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/track/node_name.hpp"
#include "gltf/accessor.hpp"
#include "gltf/glb.hpp"

namespace client::content {

namespace {

using Matrix = std::array<float, 16>;  // column-major

// The node's own placement: its matrix, or translation · rotation · scale.
Matrix local_transform(const gltf::Node& node) {
    if (node.matrix) return *node.matrix;
    const auto [x, y, z, w] = node.rotation;
    const std::array<float, 9> r = {
        1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y),
    };
    Matrix m{};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) m[column * 4 + row] = r[column * 3 + row] * node.scale[column];
    }
    m[12] = node.translation[0];
    m[13] = node.translation[1];
    m[14] = node.translation[2];
    m[15] = 1;
    return m;
}

std::array<float, 3> apply_point(const Matrix& m, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return out;
}

// The same matrix as the points (not its inverse transpose), then made unit
// length; a normal that vanishes under it is kept as the file stores it.
std::array<float, 3> apply_normal(const Matrix& m, const std::array<float, 3>& n) {
    std::array<float, 3> out{};
    for (int row = 0; row < 3; ++row) out[row] = m[row] * n[0] + m[4 + row] * n[1] + m[8 + row] * n[2];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (!(length > 1e-6f)) return n;
    return {out[0] / length, out[1] / length, out[2] / length};
}

const std::vector<std::array<float, 3>>& need(const std::optional<std::vector<std::array<float, 3>>>& values,
                                              std::string_view node, std::string_view semantic) {
    if (!values)
        common::panic(fmt::format("{}: {} has a primitive with no {}", car_parts_name, node, semantic));
    return *values;
}

std::optional<std::vector<std::array<float, 3>>> triples(const gltf::Document& doc, gltf::Bytes bin,
                                                         const gltf::Primitive& primitive,
                                                         std::string_view semantic) {
    const std::optional<std::uint32_t> accessor = primitive.attribute(semantic);
    if (!accessor) return std::nullopt;
    auto values = gltf::read_vec3(doc, bin, *accessor);
    if (!values) return std::nullopt;
    return std::move(*values);
}

std::optional<std::vector<std::array<float, 2>>> pairs(const gltf::Document& doc, gltf::Bytes bin,
                                                       const gltf::Primitive& primitive) {
    const std::optional<std::uint32_t> accessor = primitive.attribute("TEXCOORD_0");
    if (!accessor || doc.accessors[*accessor].type != gltf::ElementType::Vec2) return std::nullopt;
    auto floats = gltf::read_floats(doc, bin, *accessor);
    if (!floats) return std::nullopt;
    std::vector<std::array<float, 2>> out(floats->size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {(*floats)[2 * i], (*floats)[2 * i + 1]};
    return out;
}

template <class T>
const T& at(const std::vector<T>& values, std::uint32_t index) {
    if (index >= values.size()) {
        common::panic(
            fmt::format("index out of bounds: the len is {} but the index is {}", values.size(), index));
    }
    return values[index];
}

PartSurface read_surface(const gltf::Document& doc, gltf::Bytes bin, const gltf::Primitive& primitive,
                         const Matrix& m, std::string_view node) {
    const auto positions_read = triples(doc, bin, primitive, "POSITION");
    const auto& positions = need(positions_read, node, "POSITION");
    const auto normals_read = triples(doc, bin, primitive, "NORMAL");
    const auto& normals = need(normals_read, node, "NORMAL");
    const auto uvs = pairs(doc, bin, primitive);
    if (!uvs) {
        common::panic(
            fmt::format("{}: {} has a primitive with no TEXCOORD_0 (export_car_parts.py must keep uvs)",
                        car_parts_name, node));
    }

    std::vector<std::uint32_t> indices;
    std::optional<std::vector<std::uint32_t>> read_indices;
    if (primitive.indices) {
        if (auto r = gltf::read_indices(doc, bin, *primitive.indices)) read_indices = std::move(*r);
    }
    if (read_indices) {
        indices = std::move(*read_indices);
    } else {
        indices.resize(positions.size());
        for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
    }
    if (const std::size_t remainder = indices.size() % 3; remainder != 0) {
        common::panic(
            fmt::format("assertion `left == right` failed: {}: {} has a primitive whose index count is "
                        "not a multiple of 3\n  left: {}\n right: 0",
                        car_parts_name, node, remainder));
    }

    static const gltf::Material default_material{};
    const gltf::Material& material =
        primitive.material ? doc.materials[*primitive.material] : default_material;
    PartSurface surface;
    surface.material = std::string(game::track::strip_blender_suffix(material.name));
    surface.base_color = material.base_color_factor;
    surface.vertices.reserve(indices.size());
    for (const std::uint32_t i : indices) {
        surface.vertices.push_back(
            {apply_point(m, at(positions, i)), apply_normal(m, at(normals, i)), at(*uvs, i)});
    }
    return surface;
}

std::atomic<int> shared_parses{0};

}  // namespace

std::vector<CarPart> read(std::span<const std::uint8_t> bytes) {
    auto glb = gltf::read_glb(bytes);
    if (!glb) common::panic(fmt::format("{}: not a glb: {}", car_parts_name, glb.error().message));
    const gltf::Document& doc = glb->document;
    const gltf::Bytes bin = glb->bin.value_or(gltf::Bytes{});

    std::vector<CarPart> parts;
    for (const gltf::Node& node : doc.nodes) {
        if (!node.mesh) continue;
        const Matrix m = local_transform(node);
        CarPart part{node.name, {}};
        for (const gltf::Primitive& primitive : doc.meshes[*node.mesh].primitives) {
            part.surfaces.push_back(read_surface(doc, bin, primitive, m, node.name));
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) common::panic(fmt::format("{}: no mesh nodes in the export", car_parts_name));
    return parts;
}

std::vector<CarPart> car_parts() {
    return read(builtin_car_parts());
}

const std::vector<CarPart>& sculpted_parts() {
    // Built by the first caller while the others wait; never changed after.
    static const std::vector<CarPart> list = [] {
        shared_parses.fetch_add(1);
        return car_parts();
    }();
    return list;
}

int sculpted_parts_parses() {
    return shared_parses.load();
}

const CarPart& part_named(const std::vector<CarPart>& parts, std::string_view name) {
    for (const CarPart& part : parts) {
        if (part.name == name) return part;
    }
    std::string names = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) names += ", ";
        names += fmt::format("\"{}\"", parts[i].name);
    }
    names += "]";
    common::panic(fmt::format("{} has no part '{}' (has {})", car_parts_name, name, names));
}

const CarPart& sculpted_part(std::string_view name) {
    return part_named(sculpted_parts(), name);
}

}  // namespace client::content
