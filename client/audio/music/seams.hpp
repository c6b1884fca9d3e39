#pragma once
// Stand-in for the kept-file store of the track content until it lands: a
// song is taken from the game's kept copy (or, in a store build, the copy it
// carries) when its digest matches, and is otherwise not available. The
// store downloads a missing copy; this stand-in does not.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace client::audio::music::seam {

// The file's bytes, whose SHA-256 is `sha256`, or a sentence saying why not.
common::Result<std::vector<std::uint8_t>> kept_file(const std::filesystem::path& kept,
                                                    const std::string& address, const std::string& sha256,
                                                    const std::string& label);

}  // namespace client::audio::music::seam
