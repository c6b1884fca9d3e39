#include "client/session/camera/depth_of_field.hpp"

#include <algorithm>

#include <glm/geometric.hpp>

namespace client::session::camera {

DepthOfField depth_of_field(const CameraShot& view, float taken) {
    return {std::max(1.1f * glm::length(view.target - view.eye), 550.0f),
            std::clamp(taken * 0.5f, 0.0f, 1.0f)};
}

}  // namespace client::session::camera
