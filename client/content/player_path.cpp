#include "client/content/player_path.hpp"

#include <optional>
#include <system_error>

namespace client::content {

namespace fs = std::filesystem;

namespace {

// An absolute path with its "." and ".." parts gone as the system walks it:
// a ".." steps out of the folder reached so far, and where a link led there,
// out of the folder the link leads to. A ".", a ".." and a trailing slash
// each need a folder where they stand; where the system has none there
// (nothing, or a file), it refuses the path, so the rest is kept as written
// and the system refuses it again, in its own words, when it is opened. A
// trailing slash is kept: "map.glb/" is no file.
fs::path walked(const fs::path& path) {
    fs::path reached = path.root_path();
    const fs::path parts = path.relative_path();
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        if (!part->empty() && *part != "." && *part != "..") {
            reached /= *part;
            continue;
        }
        std::error_code error;
        if (!fs::is_directory(reached, error)) {
            for (; part != parts.end(); ++part) reached /= *part;
            return reached;
        }
        if (part->empty()) {
            reached /= "";
        } else if (*part == "..") {
            const fs::path real = fs::canonical(reached, error);
            reached = (error ? reached : real).parent_path();
        }
    }
    return reached;
}

// A folder's path without the trailing slash it may be given with.
fs::path folder_itself(const fs::path& folder) {
    return folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
}

// What of `path` lies below `folder`, by their texts; none when it is the
// folder itself or lies elsewhere.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
    const fs::path rest = path.lexically_relative(folder);
    if (rest.empty() || rest == "." || *rest.begin() == "..") return std::nullopt;
    return rest;
}

// `path` with every link of its folders followed; the last part as named.
fs::path resolved_folders(const fs::path& path) {
    // Dots the walk kept are the system's to refuse, not to be tidied away.
    for (const fs::path& part : path)
        if (part == "." || part == "..") return path;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    if (error) return path;
    return folder / path.filename();
}

}  // namespace

fs::path normal_player_path(const fs::path& given, const fs::path& started_in, const fs::path& working) {
    if (given.empty()) return given;
    const fs::path whole = walked(started_in / given);
    const fs::path folder = folder_itself(walked(working));
    if (const auto rest = below(whole, folder)) return *rest;
    // The same folders reached by other names: the game folder entered
    // through a link, or a link that leads into it.
    std::error_code error;
    const fs::path real_folder = fs::weakly_canonical(folder, error);
    if (!error)
        if (const auto rest = below(resolved_folders(whole), real_folder)) return *rest;
    return whole;
}

fs::path normal_player_path(const fs::path& given, const fs::path& working) {
    return normal_player_path(given, working, working);
}

fs::path normal_player_path(const fs::path& given) {
    std::error_code error;
    const fs::path working = fs::current_path(error);
    if (error) return given;
    return normal_player_path(given, working);
}

}  // namespace client::content
