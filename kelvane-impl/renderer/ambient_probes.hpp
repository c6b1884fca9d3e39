#pragma once
// What the ambient pass reads of the scene's two active HDRI probes for
// their box-projected reflections, and the log line that tells when either
// slot's parallax correction came or went.
//
//   const auto boxes = probe_boxes(scene);
//   if (auto line = probe_state_change(boxes, std::clamp(scene.hdri_probe_blend, 0.0f, 1.0f)))
//       Log::writeln(MessageKind::Information, *line);
//
// What callers may rely on:
// - A slot counts when it names an index below the scene's probe geometry
//   list and that entry is present; it then carries the geometry's box and
//   capture position with parallax 1, otherwise zeros and parallax 0.
// - `probe_state_change` keeps one process-wide state (exchanged
//   atomically): the first call of the process gives the line, later calls
//   only when either slot's parallax flag changed.

#include <array>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::renderer {

struct ProbeBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 centre{0.0f};
    float parallax = 0.0f;  // 1: the slot's reflections are box-projected
};

std::array<ProbeBox, 2> probe_boxes(const scene::Scene& scene);

// "AMBIENT_LIGHT: parallax slot0=… slot1=… blend=… box1_min=[…] box1_max=[…]
// center1=[…]", two decimals each.
std::string probe_state_text(const std::array<ProbeBox, 2>& boxes, float blend);

// The line when the parallax state differs from the process's last one.
std::optional<std::string> probe_state_change(const std::array<ProbeBox, 2>& boxes, float blend);

}  // namespace kelvane_impl::renderer
