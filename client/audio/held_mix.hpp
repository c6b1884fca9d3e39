#pragma once
// A mix the game holds itself (a scripted run without a sound device) runs,
// each update step, the frames the output would have played in it: dt ×
// 48000.
//
//   const std::uint32_t n = client::audio::held_frames(dt);

#include <cstdint>

namespace client::audio {

inline constexpr double MIX_RATE = 48000.0;

// The frames a held mix runs for a step of `dt` seconds: none for a
// negative or not-a-number step, saturating far above any real one.
std::uint32_t held_frames(float dt);

}  // namespace client::audio
