#include "kelvane-impl/scene/tilemap/tile_collider.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/tilemap/stored_enum.hpp"

namespace kelvane_impl::scene::tilemap::tile_collider {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

Uuid CustomTileCollider::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("118da556-a444-4bd9-bd88-12d78d26107f");
    return uuid;
}

VisitResult CustomTileCollider::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(vertices, "Vertices", visitor); !r) return r;
    return kv::visit(triangles, "Triangles", visitor);
}

std::expected<void, std::string> CustomTileCollider::save(const std::filesystem::path& path) {
    kv::Visitor writer;
    if (auto r = visit("CustomTileCollider", writer); !r) return std::unexpected(r.error().to_string());
    if (auto r = writer.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::unique_ptr<kelvane_resource::ResourceData> CustomTileCollider::try_clone_box() const {
    auto copy = std::make_unique<CustomTileCollider>();
    copy->vertices = vertices;
    copy->triangles = triangles;
    return copy;
}

namespace {

// The fewest significant digits that read back to the same float, written
// out without an exponent: 1 → "1", 0.5 → "0.5", 1e20 → "100000000000000000000".
std::string plain_decimal(float value) {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (error != std::errc{}) return fmt::format("{}", value);
    // "-d.ddde±xx": the sign, the digits without the point, the exponent.
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const bool negative = mantissa.starts_with('-');
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // The point stands after digit number exponent + 1.
    const int point = exponent + 1;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string display_text(const CustomTileCollider& collider) {
    std::string out;
    auto separate = [&out] {
        if (!out.empty()) out += ' ';
    };
    for (const glm::vec2& v : collider.vertices) {
        separate();
        out += "(" + plain_decimal(v.x) + ", " + plain_decimal(v.y) + ")";
    }
    for (const TriangleDefinition& t : collider.triangles) {
        separate();
        out += fmt::format("[{}, {}, {}]", t[0], t[1], t[2]);
    }
    return out;
}

std::string CustomTileCollider::debug() const {
    std::string out = "CustomTileCollider { vertices: [";
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        out += fmt::format("{}[{}, {}]", i == 0 ? "" : ", ", vertices[i].x, vertices[i].y);
    }
    out += "], triangles: [";
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        out += fmt::format("{}[{}, {}, {}]", i == 0 ? "" : ", ", triangles[i][0], triangles[i][1],
                           triangles[i][2]);
    }
    return out + "] }";
}

VisitResult TileCollider::visit(std::string_view name, Visitor& visitor) {
    return visit_enumeration(*this, "TileCollider", name, visitor);
}

std::string debug_text(const TileCollider& collider) {
    if (std::holds_alternative<collider_case::None>(collider)) return "None";
    if (std::holds_alternative<collider_case::Rectangle>(collider)) return "Rectangle";
    if (std::holds_alternative<collider_case::Mesh>(collider)) return "Mesh";
    const auto& resource = std::get<collider_case::Custom>(collider).value;
    auto header = resource.untyped.lock();
    if (!header->state.is_ok()) return "Custom(unloaded)";
    const auto* data = dynamic_cast<const CustomTileCollider*>(header->state.data());
    if (data == nullptr) return "Custom(unloaded)";
    return "Custom(" + display_text(*data) + ")";
}

namespace {

// The tile-space point carried into the shape's space.
glm::vec2 place_point(const glm::mat4& transform, glm::vec3 point) {
    const glm::vec4 placed = transform * glm::vec4(point, 1.0f);
    if (placed.w == 0.0f) return glm::vec2(placed.x, placed.y);
    return glm::vec2(placed.x / placed.w, placed.y / placed.w);
}

// Whether `count` more points still leave every index of the shape in 32 bits.
bool indices_fit(const std::vector<glm::vec2>& vertices, std::size_t count) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    return vertices.size() <= limit && count <= limit - vertices.size();
}

void build_rectangle(const glm::mat4& transform, glm::vec3 position, std::vector<glm::vec2>& vertices,
                     std::vector<TriangleDefinition>& triangles) {
    if (!indices_fit(vertices, 4)) return;
    const auto o = static_cast<std::uint32_t>(vertices.size());
    static constexpr std::array<glm::vec3, 4> corners = {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0),
                                                         glm::vec3(1, 1, 0), glm::vec3(0, 1, 0)};
    for (const glm::vec3& corner : corners) vertices.push_back(place_point(transform, position + corner));
    triangles.push_back(TriangleDefinition{{o, o + 1, o + 2}});
    triangles.push_back(TriangleDefinition{{o, o + 2, o + 3}});
}

void build_custom(const CustomTileColliderResource& resource, const glm::mat4& transform, glm::vec3 position,
                  std::vector<glm::vec2>& vertices, std::vector<TriangleDefinition>& triangles) {
    // One holding of the lock covers the state check and the reading.
    auto header = resource.untyped.lock();
    if (!header->state.is_ok()) return;
    auto* collider = dynamic_cast<CustomTileCollider*>(header->state.data());
    if (collider == nullptr || !indices_fit(vertices, collider->vertices.size())) return;
    const auto o = static_cast<std::uint32_t>(vertices.size());
    const std::size_t own = collider->vertices.size();
    for (std::size_t i = 0; i < collider->triangles.size(); ++i) {
        const TriangleDefinition& t = collider->triangles[i];
        const std::uint32_t* bad = nullptr;
        for (const std::uint32_t& index : t.indices) {
            if (index >= own) bad = &index;
        }
        if (bad != nullptr) {
            if (!collider->reported_bad_triangle) {
                collider->reported_bad_triangle = true;
                Log::writeln(
                    MessageKind::Error,
                    fmt::format("Tile collider {}: triangle {} names vertex {}, but it has {} vertices",
                                header->uuid.to_string(), i, *bad, own));
            }
            continue;
        }
        triangles.push_back(TriangleDefinition{{o + t[0], o + t[1], o + t[2]}});
    }
    for (const glm::vec2& v : collider->vertices) {
        vertices.push_back(place_point(transform, position + glm::vec3(v.x, v.y, 0.0f)));
    }
}

}  // namespace

void build_collider_shape(const TileCollider& collider, const glm::mat4& transform, glm::vec3 position,
                          std::vector<glm::vec2>& vertices, std::vector<TriangleDefinition>& triangles) {
    if (std::holds_alternative<collider_case::Rectangle>(collider)) {
        build_rectangle(transform, position, vertices, triangles);
    } else if (const auto* custom = std::get_if<collider_case::Custom>(&collider)) {
        build_custom(custom->value, transform, position, vertices, triangles);
    }
}

}  // namespace kelvane_impl::scene::tilemap::tile_collider
