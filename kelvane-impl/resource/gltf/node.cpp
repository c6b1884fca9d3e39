#include "kelvane-impl/resource/gltf/node.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "common/text.hpp"

#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

// The unit quaternion of a rotation matrix, r[row][column].
glm::quat quaternion_of(const std::array<std::array<float, 3>, 3>& r) {
    const float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace >= 0.0f) {
        const float w = 0.5f * std::sqrt(trace + 1.0f);
        const float k = 0.25f / w;
        return glm::quat(w, (r[2][1] - r[1][2]) * k, (r[0][2] - r[2][0]) * k, (r[1][0] - r[0][1]) * k);
    }
    // The branch of the largest diagonal element keeps the square root away from zero.
    if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float x = 0.5f * std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]);
        const float k = 0.25f / x;
        return glm::quat((r[2][1] - r[1][2]) * k, x, (r[0][1] + r[1][0]) * k, (r[0][2] + r[2][0]) * k);
    }
    if (r[1][1] > r[2][2]) {
        const float y = 0.5f * std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]);
        const float k = 0.25f / y;
        return glm::quat((r[0][2] - r[2][0]) * k, (r[0][1] + r[1][0]) * k, y, (r[1][2] + r[2][1]) * k);
    }
    const float z = 0.5f * std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]);
    const float k = 0.25f / z;
    return glm::quat((r[1][0] - r[0][1]) * k, (r[0][2] + r[2][0]) * k, (r[1][2] + r[2][1]) * k, z);
}

// Divided by its length; a rotation of no length (or none at all: zero
// scales, numbers that are not) turns nothing.
glm::quat normalised(glm::quat q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

}  // namespace

LocalTransform local_transform_of(const ::gltf::Node& node) {
    LocalTransform out;
    if (!node.matrix) {
        const auto& t = node.translation;
        const auto& r = node.rotation;  // x, y, z, w
        const auto& s = node.scale;
        out.position = glm::vec3(t[0], t[1], t[2]);
        out.rotation = normalised(glm::quat(r[3], r[0], r[1], r[2]));
        out.scale = glm::vec3(s[0], s[1], s[2]);
        return out;
    }
    const std::array<float, 16>& m = *node.matrix;  // column-major: m[4 * column + row]
    const auto at = [&](int row, int column) { return m[static_cast<std::size_t>(4 * column + row)]; };
    out.position = glm::vec3(m[12], m[13], m[14]);
    const auto column_length = [&](int c) {
        return std::sqrt(at(0, c) * at(0, c) + at(1, c) * at(1, c) + at(2, c) * at(2, c));
    };
    const float determinant = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                              at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                              at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    // A mirror (a negative determinant, negative zero included) goes into z.
    const float sign = std::signbit(determinant) ? -1.0f : 1.0f;
    out.scale = glm::vec3(column_length(0), column_length(1), sign * column_length(2));
    std::array<std::array<float, 3>, 3> rotation{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rotation[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                at(row, column) / out.scale[column];
        }
    }
    out.rotation = normalised(quaternion_of(rotation));
    return out;
}

scene::base::BaseBuilder node_base(const ::gltf::Node& node, const glm::mat4& inv_bind_pose) {
    const LocalTransform local = local_transform_of(node);
    scene::transform::TransformBuilder transform;
    transform.with_local_position(local.position)
        .with_local_rotation(local.rotation)
        .with_local_scale(local.scale);
    return scene::base::BaseBuilder()
        .with_name(node.name)
        .with_local_transform(transform.build())
        .with_inv_bind_pose_transform(inv_bind_pose);
}

std::expected<const MeshData*, GltfLoadError> node_mesh(const ::gltf::Node& node,
                                                        std::span<const MeshData> meshes) {
    if (!node.mesh) return nullptr;
    if (*node.mesh >= meshes.size()) {
        const std::string named = node.name.empty() ? std::string("a node") : common::debug_quoted(node.name);
        return std::unexpected(
            GltfLoadError{GltfLoadError::InvalidIndex{}, fmt::format("node {} mesh {}", named, *node.mesh)});
    }
    return &meshes[*node.mesh];
}

scene::node::Node import_pivot(const ::gltf::Node& node, const glm::mat4& inv_bind_pose) {
    return scene::pivot::PivotBuilder(node_base(node, inv_bind_pose)).build_node();
}

std::expected<scene::node::Node, GltfLoadError> import_node(const ::gltf::Node& node,
                                                            const glm::mat4& inv_bind_pose,
                                                            std::span<const MeshData> meshes) {
    auto mesh = node_mesh(node, meshes);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    if (*mesh == nullptr) return import_pivot(node, inv_bind_pose);
    return scene::mesh::MeshBuilder(node_base(node, inv_bind_pose))
        .with_surfaces((*mesh)->surfaces)
        .with_blend_shapes((*mesh)->blend_shapes)
        .build_node();
}

}  // namespace kelvane_impl::resource::gltf
