#pragma once
// Stand-in for the kept-file store of the track content until it lands: a
// song comes from the game's kept copy (or, in a store build, the copy it
// carries) when its digest matches; otherwise it is downloaded, checked and
// kept. The store proper does the same for every kind of file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace client::audio::music::seam {

// The file's bytes, whose SHA-256 is `sha256`, or a sentence saying why not.
// `kept` is the relative data path (data/music/song_01.ogg).
common::Result<std::vector<std::uint8_t>> kept_file(const std::filesystem::path& kept,
                                                    const std::string& address, const std::string& sha256,
                                                    const std::string& label);

// The same with the kept copy's place given: read it when its digest
// matches, else download `address`, check it and put it there.
common::Result<std::vector<std::uint8_t>> kept_file_at(const std::filesystem::path& at,
                                                       const std::string& address, const std::string& sha256,
                                                       const std::string& label);

}  // namespace client::audio::music::seam
