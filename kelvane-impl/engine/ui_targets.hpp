#pragma once
// The frame buffers of user interfaces drawn into textures, kept with the
// graphics context (they are GPU objects of its server).

#include "kelvane-impl/renderer/ui_frame.hpp"

namespace kelvane_impl::engine {

struct UiTargets {
    renderer::UiFrameBuffers frame_buffers;
};

}  // namespace kelvane_impl::engine
