#include "client/content/player_path.hpp"

#include <system_error>

namespace client::content {

std::filesystem::path normal_player_path(const std::filesystem::path& given,
                                         const std::filesystem::path& working) {
    if (given.empty()) return given;
    const std::filesystem::path whole = (working / given).lexically_normal();
    const std::filesystem::path folder = working.lexically_normal();
    const std::filesystem::path below = whole.lexically_relative(folder);
    if (below.empty() || *below.begin() == "..") return whole;
    if (below == ".") return whole;
    return below;
}

std::filesystem::path normal_player_path(const std::filesystem::path& given) {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error) return given;
    return normal_player_path(given, working);
}

}  // namespace client::content
