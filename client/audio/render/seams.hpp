#pragma once
// A stand-in for the render's source that waits on its neighbour: the
// scripted scenario drive.

#include <string>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace audio::render::seam {

[[noreturn]] inline void scenario_drive(const std::string& name) {
    common::panic(fmt::format("unknown scenario '{}'. Known: []", name));
}

}  // namespace audio::render::seam
