#include "client/app/frame_records.hpp"

namespace client::app {

void play_begins(FrameRecords& frames, bool backdrop, double now) {
    if (!backdrop || frames.left_track) {
        frames.settle_frames = 2;
        frames.play_began_at = now;
    }
    frames.left_track = false;
    frames.preload_pending = true;
}

void track_left(FrameRecords& frames, bool own_track) {
    frames.frame_driver.tick_anchor.reset();
    frames.frame_driver.gap_from.reset();
    if (own_track) frames.left_track = true;
    frames.loading_frames = 0;
}

}  // namespace client::app
