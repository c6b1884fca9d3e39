#include "kelvane-impl/engine/args.hpp"

#include <vector>

#include <CLI/CLI.hpp>

namespace kelvane_impl::engine {

std::optional<Args> Args::parse(std::span<const std::string> arguments) {
    Args args;
    CLI::App app("", "kelvane-impl");
    app.set_version_flag("-V,--version", "1.0.1");
    app.add_option("-o,--override-scene", args.override_scene)->option_text("OVERRIDE_SCENE");

    if (arguments.empty()) return args;
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        // Help and version requests arrive here too: the game prints its own.
        return std::nullopt;
    }
    return args;
}

}  // namespace kelvane_impl::engine
