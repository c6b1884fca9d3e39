#pragma once
// A scenario's drive without a window: its scripted driver on test_loop in
// the stock car, on the line learned for the map, as the offline render of
// the car's sound hears it.
//
//   client::audio::render::Options o;
//   o.scenario = "lap";
//   o.scenario_source = &client::scenario::scripted_source;

#include <string>

#include "client/audio/render/render.hpp"

namespace client::scenario {

// The drive of the scenario of exactly this name; an unknown name stops the
// program with the names it knows.
client::audio::render::ScriptedSource scripted_source(const std::string& name);

}  // namespace client::scenario
