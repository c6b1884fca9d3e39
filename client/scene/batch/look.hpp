#pragma once
// The plain look of a track surface: a colour, metallic, roughness and
// emission, and nothing else drawn from a texture. Batching reduces every
// surface it can to its look and a kind name (what its material needs
// besides the look: the shader and every other property and texture), so
// that surfaces of one kind can share one material whose colours come from
// palettes, a texel per look.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-material/material.hpp"

namespace client::scene::map_batch {

struct Look {
    std::array<std::uint8_t, 4> colour{};  // red, green, blue, alpha
    float metallic = 0.0f;
    float roughness = 0.0f;
    glm::vec3 emission{0.0f};

    // Field by field, floats by ==: a look holding a NaN equals nothing.
    friend bool operator==(const Look&, const Look&) = default;
};

// A material kind: its name and the material of the first surface seen
// with it, whose shader and other bindings the kind's material copies.
struct Kind {
    std::string name;
    kelvane_material::MaterialResource material;
};

struct SurfaceLook {
    Look look;
    std::string kind;
};

// The look and kind name of a surface, or none when the surface is skinned,
// its material has not loaded, is drawn by another shader than the glTF or
// the detail one (or their double-sided variants), or takes its colour, metal, roughness or glow from a
// texture. The kind name is the shader's name, a blank, and the material's
// other entries as {"name": "text", ...} in name order: equal materials give
// equal names.
std::optional<SurfaceLook> look_of(const kelvane_impl::scene::mesh::surface::Surface& surface);

// The text a property stands for in a kind name: its type and its numbers in
// shortest form, "Float(0.5)", "Vector3(1, 0, 0)".
std::string property_text(const kelvane_material::MaterialProperty& property);

// The index of the first equal look, the look appended when there is none.
std::size_t index_of(std::vector<Look>& looks, const Look& look);

// The number of the kind of that name, appended with its material when new.
std::size_t kind_number(std::vector<Kind>& kinds, std::string_view name,
                        const kelvane_material::MaterialResource& material);

}  // namespace client::scene::map_batch
