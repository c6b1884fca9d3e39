#pragma once
// The drivers the player muted (`GameSettings::muted`), matched by their
// names as the room sends them, never by a shown copy: a name cut for the
// screen would miss its driver's chat.
//
//   if (settings::is_muted(settings.muted, sender.name)) return;  // the chat is dropped
//
// An entry is the name whole, every byte kept, except that broken UTF-8
// stands as U+FFFD: the settings file is UTF-8 text, and a file that is not
// would be set aside at the next start. A name that is well-formed UTF-8
// is its own entry, so the lists of earlier files match as they stand.

#include <string>
#include <string_view>
#include <vector>

namespace client::settings {

// The entry of the muted list that stands for a driver of this name.
std::string muted_entry(std::string_view name);

// Whether a driver of this name is muted.
bool is_muted(const std::vector<std::string>& muted, std::string_view name);

}  // namespace client::settings
