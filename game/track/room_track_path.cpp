#include "game/track/room_track_path.hpp"

namespace game::track {

bool room_track_path(std::string_view path) {
    if (!path.starts_with(ROOM_TRACK_FOLDER)) return false;
    std::string_view rest = path.substr(ROOM_TRACK_FOLDER.size());
    while (true) {
        const std::size_t cut = rest.find('/');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty() || part == "." || part == "..") return false;
        if (cut == std::string_view::npos) return true;
        rest = rest.substr(cut + 1);
    }
}

}  // namespace game::track
