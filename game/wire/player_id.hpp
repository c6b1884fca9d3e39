#pragma once
// A driver's number within one room server. Shown as "#7"; the all-ones
// value, which no driver is given, shows as "#?".

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "game/wire/record.hpp"

namespace game::wire {

struct PlayerId {
    std::uint32_t value = 0;

    auto operator<=>(const PlayerId&) const = default;

    std::string to_string() const;
};

inline void encode(Writer& w, PlayerId id) {
    w.u32(id.value);
}
inline void decode(Reader& r, PlayerId& id) {
    id.value = r.u32();
}

}  // namespace game::wire

template <>
struct fmt::formatter<game::wire::PlayerId> : fmt::formatter<std::string_view> {
    auto format(game::wire::PlayerId id, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
    }
};
