#pragma once
// How the car is seen: from behind, from the bonnet, from further back, from
// straight above, or circling it.

#include <cstdint>

namespace client::session {

enum class CameraMode : std::uint8_t { Chase = 0, Hood = 1, Far = 2, Top = 3, Orbit = 4 };

}  // namespace client::session
