#pragma once
// Debug lines: every scene owns a `SceneDrawingContext`, a list of coloured
// segments in world space that node kinds append their debug shapes to
// (lights draw cones and circles) and the renderer draws over the scene for
// every observer. Not saved, not reflected. Nothing here empties the list: a
// program that draws every frame clears it at the start of the frame.

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"

namespace kelvane_impl::scene::debug {

using kelvane_core::color::Color;

struct Line {
    glm::vec3 begin{0.0f};
    glm::vec3 end{0.0f};
    Color color;

    bool operator==(const Line&) const = default;
};

struct SceneDrawingContext {
    std::vector<Line> lines;

    void add_line(const Line& line) { lines.push_back(line); }

    // A green circle of 30 segments in the plane of the transform's first two
    // axes, centred on its origin.
    void draw_circle(const glm::mat4& transform, float radius);
    // A green wire cone of 16 sides along the transform's second axis, tip at
    // +height/2, base ring at −height/2; `cap` closes the base with spokes.
    // 48 lines, 96 with the cap.
    void draw_cone(const glm::mat4& transform, bool cap, float radius, float height);
};

}  // namespace kelvane_impl::scene::debug
