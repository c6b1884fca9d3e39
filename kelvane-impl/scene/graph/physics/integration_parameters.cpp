#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::graph::physics {

namespace kv = kelvane_core::visitor;

namespace {

// Every field under its saved name, in the saved order; stops at the first
// failure `one` reports.
template <class F>
kv::VisitResult each_field(IntegrationParameters& p, F&& one) {
    if (auto r = one(p.dt, "Dt"); !r) return r;
    if (auto r = one(p.min_ccd_dt, "MinCcdDt"); !r) return r;
    if (auto r = one(p.allowed_linear_error, "AllowedLinearError"); !r) return r;
    if (auto r = one(p.normalized_max_corrective_velocity, "NormalizedMaxCorrectiveVelocity"); !r) return r;
    if (auto r = one(p.prediction_distance, "PredictionDistance"); !r) return r;
    if (auto r = one(p.num_solver_iterations, "NumSolverIterations"); !r) return r;
    if (auto r = one(p.num_internal_pgs_iterations, "NumInternalPgsIterations"); !r) return r;
    if (auto r = one(p.min_island_size, "MinIslandSize"); !r) return r;
    if (auto r = one(p.max_ccd_substeps, "MaxCcdSubsteps"); !r) return r;
    if (auto r = one(p.warmstart_coefficient, "WarmstartCoefficient"); !r) return r;
    if (auto r = one(p.length_unit, "LengthUnit"); !r) return r;
    return one(p.num_internal_stabilization_iterations, "NumInternalStabilizationIterations");
}

}  // namespace

kv::VisitResult IntegrationParameters::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        return each_field(
            *this, [&](auto& value, std::string_view field) { return kv::visit(value, field, visitor); });
    }
    // A field that cannot be read keeps its value; the others are still read.
    return each_field(*this, [&](auto& value, std::string_view field) {
        auto copy = value;
        if (kv::visit(copy, field, visitor)) value = copy;
        return kv::VisitResult{};
    });
}

}  // namespace kelvane_impl::scene::graph::physics
