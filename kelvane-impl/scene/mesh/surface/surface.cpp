#include "kelvane-impl/scene/mesh/surface/surface.hpp"

#include <memory>
#include <utility>

#include <glm/mat4x4.hpp>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_impl::scene::mesh::surface {

namespace kv = kelvane_core::visitor;

MaterialResource new_standard_material() {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>());
}

namespace {

// The material a copy draws with: the same resource, or with
// `unique_material` an embedded copy of its own that only the copy's
// material field marks as changed.
InheritableVariable<MaterialResource> copied_material(const Surface& source) {
    if (!*source.unique_material) return source.material;
    MaterialResource copy = kelvane_material::deep_copy(*source.material);
    copy.untyped.lock()->kind = kelvane_resource::ResourceKind::Embedded;
    return InheritableVariable<MaterialResource>(std::move(copy));
}

}  // namespace

Surface::Surface()
    : Surface(SurfaceResource::new_embedded(
                  std::make_unique<SurfaceData>(SurfaceData::make_cube(glm::mat4(1.0f)))),
              new_standard_material(), {}, false) {}

Surface::Surface(SurfaceResource data_, MaterialResource material_, std::vector<NodeHandle> bones_,
                 bool unique_material_)
    : data(std::move(data_)),
      material(std::move(material_)),
      bones(std::move(bones_)),
      unique_material(unique_material_) {}

Surface::Surface(const Surface& other)
    : data(other.data),
      material(copied_material(other)),
      bones(other.bones),
      unique_material(other.unique_material),
      vertex_weights(other.vertex_weights) {}

Surface& Surface::operator=(const Surface& other) {
    if (this != &other) *this = Surface(other);
    return *this;
}

kv::VisitResult Surface::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(data, "Data", visitor); !r) return r;
    if (auto r = kv::visit(material, "Material", visitor); !r) return r;
    if (auto r = kv::visit(bones, "Bones", visitor); !r) return r;
    return kv::visit(unique_material, "UniqueMaterial", visitor);
}

std::string debug_text(const Surface& surface) {
    return kelvane_core::reflect::Ref::of(surface).debug_text();
}

SurfaceBuilder&& SurfaceBuilder::with_material(MaterialResource material) && {
    material_ = std::move(material);
    return std::move(*this);
}

SurfaceBuilder&& SurfaceBuilder::with_bones(std::vector<NodeHandle> bones) && {
    bones_ = std::move(bones);
    return std::move(*this);
}

SurfaceBuilder&& SurfaceBuilder::with_unique_material(bool unique_material) && {
    unique_material_ = unique_material;
    return std::move(*this);
}

Surface SurfaceBuilder::build() && {
    MaterialResource material = material_ ? std::move(*material_) : new_standard_material();
    return Surface(std::move(data_), std::move(material), std::move(bones_), unique_material_);
}

}  // namespace kelvane_impl::scene::mesh::surface
