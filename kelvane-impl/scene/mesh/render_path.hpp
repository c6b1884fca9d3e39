#pragma once
// Which pass draws a mesh's surfaces, and how a mesh groups its geometry
// before drawing. Both are saved as a region holding the variant's number as
// a U32 "Id"; a number past the last variant is refused ("Unknown ID for type
// `RenderPath`: `2`") and the value stays as it was.

#include <cstdint>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"

namespace kelvane_impl::scene::mesh {

enum class RenderPath : std::uint32_t {
    // Into the geometry buffer, lit by the deferred lights.
    Deferred = 0,
    // Drawn lit in the forward pass: see-through and special surfaces.
    Forward = 1,
};

KELVANE_REFLECT_OPAQUE(RenderPath, "kelvane_impl::scene::mesh::RenderPath", "kelvane-impl",
                       type_doc(" Defines a path that should be used to render a mesh."))

enum class BatchingMode : std::uint32_t {
    // Every surface is drawn as its own instance.
    None = 0,
    // The descendants are baked once into the mesh's batches, in world space.
    Static = 1,
    // Small surfaces are merged into shared buffers every frame.
    Dynamic = 2,
};

KELVANE_REFLECT_OPAQUE(BatchingMode, "kelvane_impl::scene::mesh::BatchingMode", "kelvane-impl",
                       type_doc(" Batching mode defines how the mesh data will be grouped before rendering."))

}  // namespace kelvane_impl::scene::mesh

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::mesh::RenderPath> {
    static VisitResult visit(kelvane_impl::scene::mesh::RenderPath& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(value, "RenderPath", 2, name, visitor);
    }
};

template <>
struct Visit<kelvane_impl::scene::mesh::BatchingMode> {
    static VisitResult visit(kelvane_impl::scene::mesh::BatchingMode& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(value, "BatchingMode", 3, name,
                                                                      visitor);
    }
};

}  // namespace kelvane_core::visitor
