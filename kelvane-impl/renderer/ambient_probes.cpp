#include "kelvane-impl/renderer/ambient_probes.hpp"

#include <atomic>
#include <cstdint>

#include <fmt/format.h>

namespace kelvane_impl::renderer {

namespace {

// 255 matches no state: the first render of the process always logs.
std::atomic<std::uint8_t> last_probe_state{255};

}  // namespace

std::array<ProbeBox, 2> probe_boxes(const scene::Scene& scene) {
    std::array<ProbeBox, 2> boxes;
    for (std::size_t slot = 0; slot < boxes.size(); ++slot) {
        const auto index = scene.active_hdri_probes[slot];
        if (!index || *index >= scene.hdri_probe_geometries.size() || !scene.hdri_probe_geometries[*index])
            continue;
        const scene::HdriProbeGeometry& geometry = *scene.hdri_probe_geometries[*index];
        boxes[slot] = ProbeBox{geometry.min, geometry.max, geometry.capture_position, 1.0f};
    }
    return boxes;
}

std::string probe_state_text(const std::array<ProbeBox, 2>& boxes, float blend) {
    const ProbeBox& second = boxes[1];
    return fmt::format(
        "AMBIENT_LIGHT: parallax slot0={} slot1={} blend={:.2f} box1_min=[{:.2f},{:.2f},{:.2f}] "
        "box1_max=[{:.2f},{:.2f},{:.2f}] center1=[{:.2f},{:.2f},{:.2f}]",
        boxes[0].parallax > 0.5f, second.parallax > 0.5f, blend, second.min.x, second.min.y, second.min.z,
        second.max.x, second.max.y, second.max.z, second.centre.x, second.centre.y, second.centre.z);
}

std::optional<std::string> probe_state_change(const std::array<ProbeBox, 2>& boxes, float blend) {
    const auto state =
        static_cast<std::uint8_t>((boxes[0].parallax > 0.5f ? 1 : 0) + (boxes[1].parallax > 0.5f ? 2 : 0));
    if (last_probe_state.exchange(state) == state) return std::nullopt;
    return probe_state_text(boxes, blend);
}

}  // namespace kelvane_impl::renderer
