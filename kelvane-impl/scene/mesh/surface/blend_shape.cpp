#include "kelvane-impl/scene/mesh/surface/blend_shape.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <glm/gtc/packing.hpp>

#include "common/panic.hpp"

namespace kelvane_impl::scene::mesh::surface {

namespace kv = kelvane_core::visitor;

VisitResult BlendShape::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(weight, "Weight", visitor); !r) return r;
    return kv::visit(name, "Name", visitor);
}

HalfVector3 to_half(glm::vec3 value) {
    return {glm::packHalf1x16(value.x), glm::packHalf1x16(value.y), glm::packHalf1x16(value.z)};
}

BlendShapeStorageLayout BlendShapeStorageLayout::of(std::uint32_t vertex_count, std::size_t shape_count) {
    BlendShapeStorageLayout layout;
    layout.width = std::min<std::uint32_t>(vertex_count, 512);
    // Rows as the single-precision quotient rounded up, saturated into the
    // 32-bit range; 0 / 0 is not a number and gives no rows.
    const float rows = std::ceil(static_cast<float>(vertex_count) / static_cast<float>(layout.width));
    if (std::isnan(rows) || rows <= 0.0f)
        layout.height = 0;
    else if (rows >= 4294967296.0f)
        layout.height = std::numeric_limits<std::uint32_t>::max();
    else
        layout.height = static_cast<std::uint32_t>(rows);
    layout.depth = static_cast<std::uint32_t>(
        std::min<std::size_t>(shape_count, std::numeric_limits<std::uint32_t>::max()));
    layout.records = std::uint64_t{layout.width} * layout.height * layout.depth;
    if (shape_count > std::numeric_limits<std::uint32_t>::max())
        layout.records = std::numeric_limits<std::uint64_t>::max();
    return layout;
}

std::expected<BlendShapesContainer, std::string> BlendShapesContainer::from_lists(
    std::uint32_t vertex_count, const std::vector<InputBlendShapeData>& inputs) {
    const BlendShapeStorageLayout layout = BlendShapeStorageLayout::of(vertex_count, inputs.size());
    if (layout.records > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(
            fmt::format("{} blend shapes of {} vertices need {} texture records, more than the 4294967295 a "
                        "texture holds.",
                        inputs.size(), vertex_count, layout.records));
    }

    BlendShapesContainer container;
    container.blend_shapes.reserve(inputs.size());
    for (const InputBlendShapeData& input : inputs)
        container.blend_shapes.push_back({input.name, input.default_weight});
    if (inputs.empty()) return container;

    std::vector<std::uint8_t> bytes(layout.records * blend_shape_record_bytes, 0);
    const std::uint64_t layer = std::uint64_t{layout.width} * layout.height;
    for (std::size_t s = 0; s < inputs.size(); ++s) {
        const std::array<const std::unordered_map<std::uint32_t, HalfVector3>*, 3> maps = {
            &inputs[s].positions, &inputs[s].normals, &inputs[s].tangents};
        for (std::size_t k = 0; k < maps.size(); ++k) {
            for (const auto& [vertex, offset] : *maps[k]) {
                const std::uint64_t record = s * layer + vertex;
                // An index past its layer would land in the next shape's.
                if (vertex >= layer || record >= layout.records) continue;
                std::memcpy(bytes.data() + record * blend_shape_record_bytes + k * 6, offset.data(), 6);
            }
        }
    }
    auto texture = kelvane_texture::texture_resource::from_bytes(
        kelvane_resource::Uuid::new_v4(),
        kelvane_texture::texture_kind::Volume{3 * layout.width, layout.height, layout.depth},
        kelvane_texture::TexturePixelKind::RGB16F, std::move(bytes));
    if (!texture) common::panic("The blend shape storage bytes do not match their volume texture.");
    container.blend_shape_storage = std::move(*texture);
    return container;
}

std::string debug_text(const BlendShapesContainer& container) {
    std::string shapes;
    for (const BlendShape& shape : container.blend_shapes) {
        if (!shapes.empty()) shapes += ", ";
        shapes += fmt::format("BlendShape {{ name: \"{}\", weight: {} }}", shape.name, shape.weight);
    }
    return fmt::format("BlendShapesContainer {{ blend_shapes: [{}], blend_shape_storage: {} }}", shapes,
                       container.blend_shape_storage ? "Some(" + container.blend_shape_storage->debug() + ")"
                                                     : std::string("None"));
}

}  // namespace kelvane_impl::scene::mesh::surface
