#pragma once
// What the drawn frame and the graphics keep between frames: whether the
// graphics are ready, the GPU preload asked for, the frame cap in force and
// the engine's limiter, the frames a load and a start are covered for, the
// frame driver with the music's cues of its ticks, the performance counters
// and the window and waiting mode in force. The update step's gate, the
// frame (frame.cpp), the graphics set-up and the session flow write them.
//
//   frame_records.graphics_ready = true;       // the update step's gate opens
//   play_begins(game.frame_records, backdrop, now);   // play's first frames are held

#include <atomic>
#include <cstdint>
#include <memory>

#include "client/app/graphics_apply.hpp"
#include "client/app/upkeep.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/frame/tick_effects.hpp"

namespace client::app {

struct FrameRecords {
    bool graphics_ready = false;         // the first graphics set-up completed; never cleared
    bool preload_pending = false;        // the scenes are to be made on the GPU before the next frame draws
    std::uint32_t frame_cap_wanted = 0;  // the frame cap in force, frames per second, 0 for none
    std::shared_ptr<std::atomic<std::uint32_t>> frame_cap;  // the engine's frame limiter
    std::uint8_t loading_frames = 0;
    std::uint8_t settle_frames = 0;
    double play_began_at = 0.0;  // s of `now`
    bool left_track = true;      // a track was left and the menu backdrop has not started since
    client::session::frame::FrameDriver frame_driver;  // its clock is the tests' to replace
    client::session::frame::MusicCues music_cues;      // the drive as the music hears it, per tick
    PerfCounters perf;
    GraphicsInForce graphics_in_force;

    // The frame cap in force for the player's `fps_cap` (at most 60 for a
    // background window), and the engine's limiter told.
    void apply_frame_cap(std::uint32_t fps_cap, bool background_window);
};

// Play begins on a loaded track: a start that is not the menu backdrop's,
// and the backdrop's first after a track was left, holds its first two
// frames from `now` (s); the next drawn frame preloads the scenes.
void play_begins(FrameRecords& frames, bool backdrop, double now);

// The session is left (`own_track`: the player's, not the menu backdrop's):
// nothing of play's ticks is caught up, the next track's first frame
// measures no gap from this one's last, and the next load counts its frames
// afresh.
void track_left(FrameRecords& frames, bool own_track);

}  // namespace client::app
