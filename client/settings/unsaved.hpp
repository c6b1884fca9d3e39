#pragma once
// The settings a change left that are not written yet, kept where a stop
// that cannot wait for the main thread still finds them. The main thread
// writes its settings a little after the last change (saving.hpp); a stop
// asked for by a signal that the main thread does not get to within its
// grace (a frame that takes seconds, a long load) ends the process from
// another thread, and writes these first, so no change the player made is
// lost to a stop. Guarded by a lock held only to copy or to write.
//
//     unsaved::keep(settings);        // main thread, after a change
//     unsaved::written();             // main thread, once the file holds it
//     unsaved::write_kept();          // the stop's thread, before it ends the process

#include <cstdint>
#include <optional>
#include <string>

#include "client/settings/game_settings.hpp"

namespace client::settings::unsaved {

// The seconds since 1970 a write of the settings stamps into `updated_at`.
std::uint64_t unix_seconds();

void keep(const GameSettings& settings);
void written();

// Writes the kept settings to the settings folder, once; the sentence of a
// failure. Nothing kept, nothing written.
std::optional<std::string> write_kept();

}  // namespace client::settings::unsaved
