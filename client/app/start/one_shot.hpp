#pragma once
// The two one-shot jobs that come after the print modes and end the process
// without a window: the car export (`--export-car <folder>`: car.obj for the
// car's modeller, in the rim style the player's settings name) and the
// audio render (`--render-audio <file.wav>` with one source: a replay, a
// scripted scenario or a map's bumpers). Each answers whether it ran; every
// failure stops the program with its sentence (status 1).

#include "client/app/start/config.hpp"
#include "client/audio/render/render.hpp"

namespace client::app::start {

// Loads the settings (writing them back) and exports the car; false without
// --export-car.
bool export_car(const ClientConfig& config);

// What --render-audio hands to the render: the replay wins over a scenario,
// the bumpers must come alone (the render refuses them with another source).
client::audio::render::Options render_options(const ClientConfig& config);

// Renders the drive's sound into the WAV file; false without --render-audio.
bool render_audio(const ClientConfig& config);

}  // namespace client::app::start
