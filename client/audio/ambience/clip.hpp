#pragma once
// A decoded ambience recording: stereo frames at the clip's own rate, shared
// read-only by the load that made it, the calibration and every layer or
// voice that plays it.

#include <string>
#include <vector>

namespace client::audio::ambience {

struct Frame {
    float left = 0, right = 0;
};

struct Clip {
    std::string name;
    std::vector<Frame> frames;
    float rate = 32000;  // frames per second
};

}  // namespace client::audio::ambience
