#include "client/content/files.hpp"

#include <cerrno>
#include <cstring>

#include "common/whole_file.hpp"

namespace client::content {

namespace {

const std::string missing_text = std::strerror(ENOENT);

}  // namespace

common::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
    return common::read_whole_file(path);
}

common::Result<std::string> read_text(const std::filesystem::path& path) {
    return common::read_whole_text(path);
}

bool is_missing(const common::Error& error) {
    return error.message == missing_text;
}

std::string extension_of(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return file_name.substr(dot + 1);
}

}  // namespace client::content
