#pragma once
// Stand-ins for the race session until it lands: the session fields the app
// states read, and the camera modes by name.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/net/seams.hpp"

namespace velarkin_client {

class Game;

namespace session {

struct Session {
    std::optional<net::NetworkClient> net;  // the room link; none solo and for the backdrop
    std::chrono::steady_clock::time_point created_at{};
    float connect_resend_in = 0.25f;  // s
    bool backdrop = false;
};

enum class CameraMode : std::uint8_t { Chase = 0, Hood = 1, Far = 2, Top = 3, Orbit = 4 };

// None for a name that is not one of the five.
std::optional<CameraMode> camera_mode_named(std::string_view name);

}  // namespace session
}  // namespace velarkin_client
