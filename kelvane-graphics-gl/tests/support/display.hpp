#pragma once
// For the context tests: a private X server. The first call of
// `ensure_display` starts `Xvfb -displayfd` (Mesa renders in software there)
// with a screen of 1920 x 1080, larger than any window a test opens, and
// points DISPLAY at it for the rest of the test program; the server is
// stopped when the program ends. When Xvfb cannot be started the reason is
// returned, and the tests skip with "no display: Xvfb could not be started
// (<reason>)".
//
// A test that needs a screen of another size starts one of its own:
//
//   auto small = start_display(1280, 720);   // or why there is none
//   child environment: DISPLAY = small->name()

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace kelvane_graphics_gl::testing {

// The shared display's screen, pixels.
inline constexpr std::uint32_t DISPLAY_WIDTH = 1920;
inline constexpr std::uint32_t DISPLAY_HEIGHT = 1080;

// None when a display is ready, else why there is none.
std::optional<std::string> ensure_display();

// An Xvfb of the test's own; it stops when the value is dropped.
class PrivateDisplay {
public:
    PrivateDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    PrivateDisplay(PrivateDisplay&& other) noexcept : pid_(other.pid_), name_(std::move(other.name_)) {
        other.pid_ = -1;
    }
    PrivateDisplay& operator=(PrivateDisplay&&) = delete;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // ":7", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Starts an Xvfb whose one screen is `width` x `height` at 24 bits, with GLX.
std::expected<PrivateDisplay, std::string> start_display(std::uint32_t width, std::uint32_t height);

}  // namespace kelvane_graphics_gl::testing
