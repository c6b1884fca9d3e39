#pragma once
// `Surface`: one drawable part of a mesh. Shared geometry (a `SurfaceData`
// resource, which many surfaces of many meshes may draw), one material for
// all its triangles, and the scene nodes that act as its bones: a vertex's
// bone indices index `bones`, and the skinning matrices follow that order.
// Nearly all the client's track, car and effect geometry is made in code
// with `SurfaceBuilder`; model import makes the rest.
//
// What callers may rely on:
// - Copying a surface shares its data resource. It shares the material too,
//   unless `unique_material` is set: then the copy gets its own embedded
//   deep copy of the material, so that changing one instance's material
//   leaves the others alone (at the price of one more material to draw).
// - A surface built without a material gets one of its own (the standard
//   shader, no bindings): untextured surfaces never share a material by
//   accident.
// - `vertex_weights` is model import's working data: copied, never saved or
//   reflected.
//
// Saved form under a name N: region N with the inheritable "Data" (the
// surface data reference, embedded data included), "Material", "Bones" (a
// list of node handles) and "UniqueMaterial"; every one of them must read.
// The blend shapes of the data are not part of it: they come back only from
// the model they were imported from.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::scene::mesh::surface {

using kelvane_core::variable::InheritableVariable;
using kelvane_material::MaterialResource;
using NodeHandle = kelvane_core::pool::Handle<node::Node>;

// How much one bone moves one vertex.
struct VertexWeight {
    float value = 0.0f;
    NodeHandle effector;

    friend bool operator==(const VertexWeight&, const VertexWeight&) = default;
};

// Up to four bones of one vertex; the first `count` entries are used.
struct VertexWeightSet {
    std::array<VertexWeight, 4> weights{};
    std::size_t count = 0;

    friend bool operator==(const VertexWeightSet&, const VertexWeightSet&) = default;
};

// A new embedded material on the standard shader with no bindings, under a
// fresh UUID.
MaterialResource new_standard_material();

class Surface {
public:
    // An embedded unit cube with a material of its own, no bones, not unique.
    Surface();
    // Data, material, bones and flag as given (each marked modified), no
    // vertex weights.
    Surface(SurfaceResource data, MaterialResource material, std::vector<NodeHandle> bones,
            bool unique_material);

    // The copy rule of the header comment.
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    Surface(Surface&&) = default;
    Surface& operator=(Surface&&) = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The same data and material resources (by identity), bones and flags.
    friend bool operator==(const Surface&, const Surface&) = default;

    InheritableVariable<SurfaceResource> data;
    InheritableVariable<MaterialResource> material;
    InheritableVariable<std::vector<NodeHandle>> bones;
    InheritableVariable<bool> unique_material;
    std::vector<VertexWeightSet> vertex_weights;
};

KELVANE_REFLECT(
    Surface, "kelvane_impl::scene::mesh::surface::Surface", "kelvane-impl", KELVANE_FIELD(data),
    KELVANE_FIELD(material),
    KELVANE_FIELD(bones, doc(" Array of handles to scene nodes which are used as bones.")),
    KELVANE_FIELD(unique_material,
                  doc(" If true, then the current material will become a unique instance when cloning the "
                      "surface. Could be useful if you need to have unique materials per on every instance. "
                      "Keep in mind that this option might affect performance!")))

// "Surface { data: ..., material: ..., bones: ..., unique_material: ... }"
std::string debug_text(const Surface& surface);

class SurfaceBuilder {
public:
    // No material, no bones, not unique.
    explicit SurfaceBuilder(SurfaceResource data) : data_(std::move(data)) {}

    SurfaceBuilder&& with_material(MaterialResource material) &&;
    SurfaceBuilder&& with_bones(std::vector<NodeHandle> bones) &&;
    SurfaceBuilder&& with_unique_material(bool unique_material) &&;

    // Without a material the surface gets `new_standard_material()`.
    Surface build() &&;

private:
    SurfaceResource data_;
    std::optional<MaterialResource> material_;
    std::vector<NodeHandle> bones_;
    bool unique_material_ = false;
};

}  // namespace kelvane_impl::scene::mesh::surface
