#pragma once
// The step parameters of a physics world, 3D and 2D alike: saved with the
// scene, edited through reflection, handed to the engine at every step.
//
// What each engine takes of them (the rest is saved and shown, not honoured):
// - Bullet (3D): `num_solver_iterations` as its solver iterations,
//   `warmstart_coefficient` as its warm-starting factor,
//   `allowed_linear_error` × `length_unit` as its linear slop,
//   `prediction_distance` × `length_unit` as every body's contact processing
//   threshold, and the contact spring (natural frequency 30 Hz, damping ratio
//   5) turned into ERP and CFM for the step's length.
// - Box2D (2D): `num_solver_iterations` × `num_internal_pgs_iterations`
//   velocity iterations and `num_internal_stabilization_iterations` position
//   iterations.
//
// Saved form: a region with the twelve fields in declaration order ("Dt" an
// optional f32, the pointer-sized counts as U64, "MinIslandSize" and
// "MaxCcdSubsteps" as U32). Reading is forgiving: a field that is missing or
// of the wrong kind keeps the value it had, so an older scene without
// "LengthUnit" still loads with 1.0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_impl::scene::graph::physics {

struct IntegrationParameters {
    std::optional<float> dt;                           // s; none or 0: the engine's step length
    float min_ccd_dt = 1.0f / 60.0f / 100.0f;          // s
    float allowed_linear_error = 0.002f;               // length units
    float normalized_max_corrective_velocity = 10.0f;  // length units/s
    float prediction_distance = 0.002f;                // length units
    std::size_t num_solver_iterations = 4;
    std::size_t num_internal_pgs_iterations = 1;
    std::uint32_t min_island_size = 128;
    std::uint32_t max_ccd_substeps = 4;
    float warmstart_coefficient = 1.0f;
    float length_unit = 1.0f;  // m per length unit
    std::size_t num_internal_stabilization_iterations = 4;

    bool operator==(const IntegrationParameters&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

KELVANE_REFLECT(
    IntegrationParameters, "kelvane_impl::scene::graph::physics::IntegrationParameters", "kelvane-impl",
    KELVANE_FIELD(dt, min(0),
                  doc(" The time step length, default is None - this means that physics simulation will use "
                      "engine's time step.")),
    KELVANE_FIELD(min_ccd_dt, min(0), doc(" Minimum timestep size when using CCD with multiple substeps.")),
    KELVANE_FIELD(allowed_linear_error, min(0),
                  doc(" Amount of penetration the engine won't attempt to correct.")),
    KELVANE_FIELD(normalized_max_corrective_velocity, min(0),
                  doc(" Maximum amount of penetration correction velocity per step, in length units per "
                      "second.")),
    KELVANE_FIELD(
        prediction_distance, min(0),
        doc(" The maximal distance separating two objects that will generate predictive contacts.")),
    KELVANE_FIELD(num_solver_iterations, min(0),
                  doc(" The number of solver iterations run by the constraints "
                      "solver for calculating forces.")),
    KELVANE_FIELD(num_internal_pgs_iterations, min(0),
                  doc(" Number of internal Project Gauss Seidel iterations run at each solver iteration.")),
    KELVANE_FIELD(min_island_size, min(0), doc(" Minimum number of dynamic bodies in each active island.")),
    KELVANE_FIELD(max_ccd_substeps, min(0), doc(" Maximum number of substeps performed by the solver.")),
    KELVANE_FIELD(
        warmstart_coefficient,
        doc(" The coefficient in `[0, 1]` applied to warmstart impulses, i.e., impulses that are used "
            "as the initial solution for the next simulation step.")),
    KELVANE_FIELD(length_unit, doc(" The approximate size of most dynamic objects in the scene.")),
    KELVANE_FIELD(num_internal_stabilization_iterations,
                  doc(" The number of stabilization iterations run at each solver iterations.")))

}  // namespace kelvane_impl::scene::graph::physics
