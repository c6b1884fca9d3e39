#include "client/scene/batch/face_normals.hpp"

#include <cmath>

#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::scene::map_batch {

using kelvane_impl::scene::mesh::buffer::VertexAttributeUsage;

std::vector<glm::vec3> face_normals(const kelvane_impl::scene::mesh::surface::SurfaceData& data) {
    auto position = data.vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!position) common::panic("a surface given normals from its faces has positions");
    std::vector<glm::vec3> at;
    at.reserve(data.vertex_buffer.vertex_count());
    for (const auto& v : data.vertex_buffer.iter()) at.push_back(v.read_at(*position));
    std::vector<glm::vec3> out(at.size(), glm::vec3(0.0f));
    for (const kelvane_math::TriangleDefinition& t : data.geometry_buffer.triangles()) {
        const glm::vec3 facing = glm::cross(at[t[1]] - at[t[0]], at[t[2]] - at[t[0]]);
        for (int k = 0; k < 3; ++k) out[t[k]] += facing;
    }
    for (glm::vec3& n : out) n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0.0f, 1.0f, 0.0f);
    return out;
}

glm::vec4 tangent_across(glm::vec3 normal) {
    const glm::vec3 away =
        std::abs(normal.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 across = glm::cross(away, normal);
    const float length = glm::length(across);
    return glm::vec4(length > 0.0f ? across / length : across, 1.0f);
}

}  // namespace client::scene::map_batch
