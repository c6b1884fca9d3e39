#pragma once
// The client's installed data files, read through one module. A data file
// belongs to the installed game, so a file that cannot be read stops the
// program with "cannot read <path>: <reason>"; nothing is cached.
//
// `read_shader` gives a shader definition file's text with each include line
// ("#include name", the name bare or in double quotes, taken from the
// shader's folder) replaced by the named file's text. Including is one level
// deep, every line of the result ends in "\n", and the shader's own "\r\n"
// line ends become "\n" (included text is pasted as it is).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace client::scene::assets {

std::vector<std::uint8_t> read(const std::filesystem::path& path);
std::string read_to_string(const std::filesystem::path& path);
std::string read_shader(const std::filesystem::path& path);

}  // namespace client::scene::assets
