#pragma once
// The six built-in surfaces: shared surface data resources of kind External
// with fixed UUIDs, each built on first use (from any thread; concurrent
// first uses wait for the one build) and kept for the life of the process.
// The makers themselves are `SurfaceData::make_cube` and the rest (data.hpp).

#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::mesh::surface {

using BuiltInSurface = kelvane_resource::BuiltInResource<SurfaceData>;

const BuiltInSurface& cube();      // "Cube Surface": make_cube, identity
const BuiltInSurface& quad();      // "Quad Surface": the facing-away quad, normal −Z
const BuiltInSurface& sphere();    // "Sphere Surface": 32 slices, 32 stacks, radius 1
const BuiltInSurface& cylinder();  // "Cylinder Surface": 32 sides, radius 1
const BuiltInSurface& cone();      // "Cone Surface": 32 sides, radius 1
const BuiltInSurface& torus();     // "Torus Surface": ring 1, tube 0.25, 32 × 32

// The six in the engine's order: cube, quad, cylinder, sphere, cone, torus.
void register_built_in_surfaces(kelvane_resource::BuiltInResourcesContainer& container);

// The ".surface" loader, the surface data constructor and the six built-ins.
void register_surfaces(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_impl::scene::mesh::surface
