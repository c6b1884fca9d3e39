#pragma once
// For the context tests: a private X server. The first call starts
// `Xvfb -displayfd` (Mesa renders in software there) and points DISPLAY at
// it for the rest of the test program; the server is stopped when the
// program ends. When Xvfb cannot be started the reason is returned, and the
// tests skip with "no display: Xvfb could not be started (<reason>)".

#include <optional>
#include <string>

namespace kelvane_graphics_gl::testing {

// None when a display is ready, else why there is none.
std::optional<std::string> ensure_display();

}  // namespace kelvane_graphics_gl::testing
