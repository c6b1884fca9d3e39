#include "kelvane-sound/status.hpp"

namespace kelvane_sound::source {

std::string_view name_of(Status status) {
    switch (status) {
        case Status::Stopped: return "Stopped";
        case Status::Playing: return "Playing";
        case Status::Paused: return "Paused";
    }
    return "Unknown";
}

}  // namespace kelvane_sound::source
