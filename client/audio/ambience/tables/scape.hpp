#pragma once
// The key of a place as the ambience hears it: the world around the track,
// its sea, its theme, its sky, whether it is night, and its air. Two places
// sound the same exactly when all six are equal.

#include <string>

namespace client::audio::ambience::tables {

struct Scape {
    std::string world{};
    std::string sea{};
    std::string theme{};
    std::string sky{};
    bool night = false;
    std::string air{};

    bool operator==(const Scape&) const = default;
};

}  // namespace client::audio::ambience::tables
