#pragma once
// The game's windows on an X server, as another client sees them.
//
//   const auto windows = game_windows(connection);   // WM_CLASS "velarkin"
//   const auto where = window_geometry(connection, windows.front());

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace client::testing {

// The top-level windows whose WM_CLASS names `velarkin`.
std::vector<std::uint32_t> game_windows(xcb_connection_t* c);

// A window's place on its parent (the root, without a window manager) and
// its inner size, pixels.
struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

std::optional<WindowGeometry> window_geometry(xcb_connection_t* c, std::uint32_t window);

}  // namespace client::testing
