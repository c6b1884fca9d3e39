#pragma once
// Stand-ins for the render's sources that wait on their neighbours: the
// scripted scenario drive and the bumper posts of a map.

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace audio::render::seam {

[[noreturn]] inline void scenario_drive(const std::string& name) {
    common::panic(fmt::format("unknown scenario '{}'. Known: []", name));
}

[[noreturn]] inline void bumper_render(const std::filesystem::path& map) {
    common::panic(fmt::format("{} has no round pinball bumper to render", map.string()));
}

}  // namespace audio::render::seam
