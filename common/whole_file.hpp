#pragma once
// A whole file read into memory: its bytes, or the system's reason as the
// error's text ("No such file or directory", "Is a directory"). Never throws:
// a folder or an unreadable file is an error like a missing one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace common {

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);
Result<std::string> read_whole_text(const std::filesystem::path& path);

}  // namespace common
