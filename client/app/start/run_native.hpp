#pragma once
// The whole life of the client process, in order: logging and the panic
// report, the data root, the command line, the print modes, the car export,
// the settings, the audio render, the client object, the window, the
// engine's run, and the closing line
// "[EXIT] event loop terminated". Every start-up failure ends the process
// through the panic report (status 1); a bad command line ends it with 2.

#include <cstdint>
#include <string_view>

namespace client::app::start {

// When this build's sources were built, unix seconds; 0 in a source build.
inline constexpr std::uint64_t BUILT_AT = VELARKIN_BUILD_TIME;

// Answers the process's exit status.
int run_native();

}  // namespace client::app::start
