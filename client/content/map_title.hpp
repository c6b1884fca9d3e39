#pragma once
// The title of a room's track. A room names its track only by its map path,
// so the title is looked for, in order, in the campaign, in a campaign.json
// beside the track's folder, in a maps/{folder}_*.txt map text, and last
// made from the folder's own name. Files are read relative to the working
// directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace client::content {

// The title for the track whose map file is at `track_path`, or the sentence
// saying why its files give none (a folder name of digits only, a
// campaign.json that does not parse, a map text without a name line, ...).
common::Result<std::string> map_title(const std::filesystem::path& track_path);

// The title the track's map text in `holder`/maps gives, or none when that
// folder cannot be listed or holds no map text of the track.
common::Result<std::optional<std::string>> name_in_map_text(const std::filesystem::path& holder,
                                                            std::string_view folder_name);

}  // namespace client::content
