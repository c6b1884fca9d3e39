#pragma once
// The engine's own command line: one option naming the scene the plug-ins
// start with. The game reads the same arguments with its own, larger
// command line, so anything this one does not know (the game's options, a
// missing value, a help or version request) makes it step aside: the whole
// line is ignored, silently, and there is no override.
//
//   kelvane-impl [-o|--override-scene OVERRIDE_SCENE]      (version 1.0.1)

#include <optional>
#include <span>
#include <string>

namespace kelvane_impl::engine {

struct Args {
    std::optional<std::string> override_scene;

    // `arguments` starts with the program's name. None when the line does
    // not parse; nothing is printed either way.
    static std::optional<Args> parse(std::span<const std::string> arguments);
};

}  // namespace kelvane_impl::engine
