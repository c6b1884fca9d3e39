#pragma once
// What one car's wheel effects have thrown since its effect nodes were made,
// by surface and kind, and the one line that says it (scenario reports show
// it to tell which effects a run produced).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/track/surface_kind.hpp"

namespace client::effects::wheel_effects {

// The five particle columns.
enum class Stream : std::uint8_t { Smoke = 0, Dust = 1, Bits = 2, Splatter = 3, Sparks = 4 };
inline constexpr std::size_t stream_count = 5;
inline constexpr std::size_t surfaces = game::track::surface_kind_count;

using Row = std::array<std::uint32_t, stream_count>;

// A stream's name in reports, lower case: "smoke", "dust", "debris" (the
// bits), "spray" (the splatter), "sparks".
std::string_view stream_name(Stream stream);

struct FxStats {
    std::array<Row, surfaces> particles{};
    std::array<float, surfaces> mark_metres{};
    Row water{};  // thrown up in water: the splatter column is the spray
    std::array<Row, surfaces> ski_particles{};
    std::array<float, surfaces> ski_metres{};
    std::array<std::uint32_t, surfaces> coat{};
    std::array<std::uint32_t, surfaces> tread{};

    // Adds n particles of a stream thrown off a surface.
    void add(game::track::SurfaceKind kind, Stream stream, std::uint32_t n, bool on_skis = false);

    // The sentences joined by ". ", or "no wheel effects".
    std::string summary() const;

    friend bool operator==(const FxStats&, const FxStats&) = default;
};

}  // namespace client::effects::wheel_effects
