#pragma once
// Where the mirror box rig meets the client's frame: before rendering it
// hangs the ball once and keeps its reflection bound to the car's capture;
// the camera takes the choreography's pose; in the frame tail of the update
// the frames the timeline wants are read back, saved or measured, through
// the game's own frame reading and picture writing (`FrameIo`).
// Each returns at once without a rig.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "client/scenario/mirror_ball.hpp"
#include "common/error.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace velarkin_client {
class Game;
}

namespace client::scenario {

// Before rendering, once the session's map and car are there.
void mirror_box_frame(velarkin_client::Game& game, kelvane_impl::scene::SceneContainer& scenes);
// The main camera the choreography wants this frame, which is then drawn
// with it; none when the camera is the client's own.
std::optional<mirror_ball::CameraOverride> mirror_camera(velarkin_client::Game& game);
// A picture as the rig takes and writes it: RGBA8, rows top first.
struct MirrorPicture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// How the game reads its scene's finished frame (none when it cannot) and
// encodes a picture as a PNG file's bytes.
struct FrameIo {
    std::function<std::optional<MirrorPicture>()> read;
    std::function<common::Result<std::vector<std::uint8_t>>(const MirrorPicture&)> png;
};

// The frame tail of the update: the due frame taken; 38 s after the
// hanging the scenario is judged.
void mirror_box_see(velarkin_client::Game& game, const FrameIo& frames);

}  // namespace client::scenario
