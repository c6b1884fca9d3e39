#include "client/content/files.hpp"

#include "common/whole_file.hpp"

namespace client::content {

common::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path,
                                                     std::uint64_t max_bytes) {
    return common::read_whole_file(path, max_bytes);
}

common::Result<std::string> read_text(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return common::read_whole_text(path, max_bytes);
}

bool is_missing(const common::Error& error) {
    return common::is_missing_file(error);
}

std::string extension_of(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return file_name.substr(dot + 1);
}

}  // namespace client::content
