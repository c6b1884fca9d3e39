#include "game/wire/player_name.hpp"

namespace game::wire {

namespace {

bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
}

}  // namespace

std::string sanitize_player_name(std::string_view typed) {
    // Every byte of a non-ASCII character is 0x80 or above, so walking bytes
    // skips such characters whole, as it does any other unwanted character.
    std::string kept;
    for (const char c : typed) {
        if (kept.size() == max_player_name_length) break;
        if (is_name_character(c)) kept.push_back(c);
    }
    const auto first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return "Driver";
    const auto last = kept.find_last_not_of(' ');
    return kept.substr(first, last - first + 1);
}

}  // namespace game::wire
