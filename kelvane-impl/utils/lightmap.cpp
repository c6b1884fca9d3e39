#include "kelvane-impl/utils/lightmap.hpp"

#include <cstring>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_impl::utils::lightmap {

namespace kv = kelvane_core::visitor;

namespace {

// One blob of plain elements. Writing stores their bytes in memory order;
// reading refuses a byte count that is no whole number of elements, since a
// cut-off triangle or coordinate pair means the file is damaged, not short.
template <class T>
VisitResult visit_lightmap_blob(std::vector<T>& elements, std::string_view name,
                                std::string_view element_name, Visitor& visitor) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!visitor.is_reading()) {
        std::vector<std::uint8_t> bytes(elements.size() * sizeof(T));
        if (!bytes.empty()) std::memcpy(bytes.data(), elements.data(), bytes.size());
        return visitor.add_field(
            name, kv::FieldKind(std::in_place_type<std::vector<std::uint8_t>>, std::move(bytes)));
    }
    auto found = kv::find_field_of<std::vector<std::uint8_t>>(name, visitor);
    if (!found) return kv::fail(std::move(found.error()));
    const std::vector<std::uint8_t>& bytes = **found;
    if (bytes.size() % sizeof(T) != 0) {
        return kv::fail(
            kv::VisitError::user(fmt::format("\"{}\" holds {} bytes, not a whole number of {}-byte {}.", name,
                                             bytes.size(), sizeof(T), element_name)));
    }
    std::vector<T> read(bytes.size() / sizeof(T));
    if (!read.empty()) std::memcpy(read.data(), bytes.data(), bytes.size());
    elements = std::move(read);
    return {};
}

}  // namespace

VisitResult LightmapEntry::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(texture, "Texture", visitor); !r) return r;
    return kv::visit(lights, "Lights", visitor);
}

VisitResult SurfaceDataPatchWrapper::visit(std::string_view name, Visitor& visitor) {
    static_assert(sizeof(kelvane_math::TriangleDefinition) == 12);
    static_assert(sizeof(glm::vec2) == 8);
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(patch.data_id, "DataId", visitor); !r) return r;
    if (auto r = visit_lightmap_blob(patch.triangles, "Triangles", "triangles", visitor); !r) return r;
    if (auto r = visit_lightmap_blob(patch.second_tex_coords, "SecondTexCoords", "coordinate pairs", visitor);
        !r)
        return r;
    return visit_lightmap_blob(patch.additional_vertices, "AdditionalVertices", "vertex indices", visitor);
}

VisitResult Lightmap::visit_members(Visitor& visitor) {
    // Older files may lack the binding and the location: the defaults stand.
    (void)kv::visit(texture_name, "TextureName", visitor);
    (void)kv::visit(second_tex_coord_location, "SecondTexCoordLocation", visitor);
    if (auto r = kv::visit(map, "Map", visitor); !r) return r;
    return kv::visit(patches, "Patches", visitor);
}

VisitResult Lightmap::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return visit_members(visitor);
}

VisitResult visit_optional_lightmap(std::optional<Lightmap>& lightmap, Visitor& visitor) {
    auto region = visitor.enter_region("Lightmap");
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t is_some = lightmap ? 1 : 0;
    if (auto r = kv::visit(is_some, "IsSome", visitor); !r) return r;
    if (!visitor.is_reading()) return lightmap ? lightmap->visit("Data", visitor) : VisitResult{};
    if (is_some == 0) {
        lightmap.reset();
        return {};
    }
    Lightmap read;
    if (auto r = read.visit("Data", visitor); !r) return r;
    lightmap = std::move(read);
    return {};
}

}  // namespace kelvane_impl::utils::lightmap
