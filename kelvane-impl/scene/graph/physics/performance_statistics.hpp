#pragma once
// The timing of a physics world's last step, copied into the graph's
// statistics after every step.

#include <chrono>
#include <string>

namespace kelvane_impl::scene::graph::physics {

struct PhysicsPerformanceStatistics {
    // The whole step call: choosing the time step, checking the settings and
    // the engine's step, whether or not the engine was stepped.
    std::chrono::nanoseconds step_time{0};
    // Zeroed by every step; the worlds offer no ray casts, so it stays zero.
    std::chrono::nanoseconds total_ray_cast_time{0};

    void reset() {
        step_time = std::chrono::nanoseconds{0};
        total_ray_cast_time = std::chrono::nanoseconds{0};
    }
};

inline std::string debug_text(const PhysicsPerformanceStatistics&) {
    return "PhysicsPerformanceStatistics";
}

}  // namespace kelvane_impl::scene::graph::physics
