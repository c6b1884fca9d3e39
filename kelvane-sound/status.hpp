#pragma once
// The playback state of a sound source (and of the sound node that asks for
// it): a leaf of reflection, saved as its number.

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_sound::source {

enum class Status : std::uint32_t {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
};

std::string_view name_of(Status status);
inline std::string debug_text(Status status) {
    return std::string(name_of(status));
}

KELVANE_REFLECT_OPAQUE(Status, "kelvane_sound::source::Status", "kelvane-sound",
                       type_doc(" Status (state) of sound source."))

}  // namespace kelvane_sound::source
