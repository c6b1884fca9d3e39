#pragma once
// Stand-ins that let the session's flow run without a window: a map model
// that is loaded at once, a scene build that adds a root and a sun light and
// nothing else, and a track download that only counts what it was asked
// unless a test lets it through.
//
//   client::testing::WindowlessScene stand_in;  // until the end of the scope
//   stand_in.sun_color = Color::opaque(255, 255, 255);

#include <filesystem>
#include <string>
#include <vector>

#include "client/session/content_links.hpp"
#include "client/session/scene_build.hpp"
#include "kelvane-core/color/color.hpp"

namespace client::testing {

class WindowlessScene {
public:
    WindowlessScene();
    ~WindowlessScene();
    WindowlessScene(const WindowlessScene&) = delete;
    WindowlessScene& operator=(const WindowlessScene&) = delete;

    kelvane_core::color::Color sun_color = kelvane_core::color::Color::opaque(255, 240, 220);
    float sun_intensity = 3.0f;
    bool sun_is_light = true;  // false: the sun is a plain pivot
    // A model whose load failed, as a broken file gives.
    bool model_fails = false;
    // Map paths the scene was built for, in order.
    std::vector<std::string> built;

private:
    session::SceneBuild before_;
};

// The track download asked, and the file check over a list of paths that are
// "not here".
class FakeTrackFiles {
public:
    FakeTrackFiles();
    ~FakeTrackFiles();
    FakeTrackFiles(const FakeTrackFiles&) = delete;
    FakeTrackFiles& operator=(const FakeTrackFiles&) = delete;

    struct Fetch {
        std::string id;
        std::string path;
    };
    std::vector<Fetch> fetched;
    std::vector<std::string> missing;
    // Whether a fetch really starts (against a site stand-in on loopback);
    // by default nothing leaves the machine.
    bool real_fetch = false;

private:
    session::TrackFiles before_;
};

}  // namespace client::testing
