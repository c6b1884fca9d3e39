#pragma once
// What the renderer counts: per scene (every view's buffers carry one) and
// per whole frame. Sums that do not fit 64 bits stop the program: a counter
// that wraps would report a frame as cheap that was not.

#include <cstdint>

#include "kelvane-graphics/stats.hpp"

namespace kelvane_impl::renderer {

// Lights and shadow maps drawn by the deferred lighting pass.
struct LightingStatistics {
    std::uint64_t point_lights = 0;
    std::uint64_t point_shadow_maps = 0;
    std::uint64_t cascaded_shadow_maps = 0;  // sets of cascades, one per directional light
    std::uint64_t spot_lights = 0;
    std::uint64_t spot_shadow_maps = 0;
    std::uint64_t directional_lights = 0;

    LightingStatistics& operator+=(const LightingStatistics& other);
    friend bool operator==(const LightingStatistics&, const LightingStatistics&) = default;
};

struct RendererStatistics {
    // The server's binding changes while the scene (or frame) was drawn.
    kelvane_graphics::PipelineStatistics pipeline;
    LightingStatistics lighting;
    // Draw calls and triangles of every pass that draws.
    kelvane_graphics::RenderPassStatistics geometry;

    RendererStatistics& operator+=(const RendererStatistics& other);
    friend bool operator==(const RendererStatistics&, const RendererStatistics&) = default;
};

}  // namespace kelvane_impl::renderer
