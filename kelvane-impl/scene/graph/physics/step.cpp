#include "kelvane-impl/scene/graph/physics/step.hpp"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::graph::physics {

namespace klog = kelvane_core::log;

namespace {

// Logs `text` unless it was the last one logged for this kind.
void warn_once(std::optional<std::string>& last, std::string text) {
    if (last == text) return;
    klog::Log::writeln(klog::MessageKind::Warning, text);
    last = std::move(text);
}

}  // namespace

float chosen_time_step(const IntegrationParameters& parameters, float engine_dt, bool advance_time) {
    if (!advance_time) return 0.0f;
    // An explicit 0 means "the engine's step", like an absent one.
    if (parameters.dt.has_value() && *parameters.dt != 0.0f) return *parameters.dt;
    return engine_dt;
}

float StepWarnings::checked_time_step(float chosen) {
    if (std::isfinite(chosen) && chosen >= 0.0f) {
        last_time_step_.reset();
        return chosen;
    }
    const char* why = std::isfinite(chosen) ? "is negative" : "is not finite";
    warn_once(last_time_step_, fmt::format("Physics world stepped by 0: time step {} {}", chosen, why));
    return 0.0f;
}

bool StepWarnings::gravity_is_finite(std::span<const float> gravity) {
    bool finite = true;
    for (float g : gravity) finite = finite && std::isfinite(g);
    if (finite) {
        last_gravity_.reset();
        return true;
    }
    warn_once(last_gravity_,
              fmt::format("Physics world not stepped: gravity ({}) is not finite", fmt::join(gravity, ", ")));
    return false;
}

}  // namespace kelvane_impl::scene::graph::physics
