#pragma once
// Whole-file reads for the content readers: the bytes or the system's reason.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/whole_file.hpp"

namespace client::content {

// The whole file, or the reason as the error's text ("No such file or
// directory", "it is a named pipe, not a regular file"): the one rule of
// common/whole_file.hpp, within `max_bytes`. Every caller names the bound of
// its file's kind: a map text or a kept run read up to what any file may
// hold would let one sparse file take a gigabyte.
common::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path,
                                                     std::uint64_t max_bytes);
common::Result<std::string> read_text(const std::filesystem::path& path, std::uint64_t max_bytes);

// Whether the error of the last failed read was that the file is missing.
bool is_missing(const common::Error& error);

// The text after the last dot of a file name, where that dot is not the
// name's first character ("a.replay" → "replay", ".replay" → none).
std::string extension_of(const std::string& file_name);

}  // namespace client::content
