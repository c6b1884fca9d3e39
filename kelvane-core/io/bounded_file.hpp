#pragma once
// Whole files of a kind that has a bound, and a file error said in words.
// The rule of file.hpp holds: only a regular file is read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvane-core/io/file.hpp"

namespace kelvane_core::io {

// The whole file, refused past `max_bytes` (EFBIG, with over_bound's
// sentence): before anything is read when its size says so, otherwise once
// the read passes the bound, holding no more than the bound and a byte.
std::expected<std::vector<std::uint8_t>, FileError> load_bounded_file(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes);

// The refusal of a file past its bound: "<path> holds more than 256 MiB,
// the most such a file may hold".
FileError over_bound(const std::filesystem::path& path, std::uint64_t max_bytes);

// What went wrong in words, as the rest of a sentence: "no such file or
// directory", the sentence a pipe's refusal gives, or the Custom text;
// never the debug form.
std::string failure_words(const FileError& error);

}  // namespace kelvane_core::io
