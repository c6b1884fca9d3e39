#pragma once
// Reading a mover node of a map: its kind word and its `mover_*` custom
// properties become a MoverSpec, or one problem sentence that starts with the
// node's name in single quotes. The map reader collects the problems of every
// node, so an author sees them all at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/sim/movers/profile.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::sim::movers {

// A mover as the map gives it, before the track builder makes its Mover.
struct MoverSpec {
    std::string name;                                // as written in the map
    std::vector<track::SurfacedTriangle> triangles;  // world space
    std::optional<std::string> holds;                // a holder's `phys_piece_`
    Motion motion;                                   // parameters are single-precision values, widened
    Vec3 axis;                                       // unit, in the simulation's axes
    Vec3 pivot;                                      // the node's origin in world space
    std::uint64_t period = 1;                        // ticks; 1 for a holder
    std::uint64_t phase = 0;                         // substeps; 0 for a holder

    friend bool operator==(const MoverSpec&, const MoverSpec&) = default;
};

// The longest cycle a mover may have, in ticks: its cycle counted in
// substeps, plus a tick's worth, must fit 64 bits.
inline constexpr std::uint64_t period_limit = std::uint64_t{1} << 62;

// Reads the mover of a node named `name`, whose key (name without suffix,
// lower case) holds "mover_". `extras` is the node's custom properties as
// JSON text (absent, or not JSON, counts as none).
common::Result<MoverSpec> read_mover(std::string_view name, std::string_view key,
                                     std::optional<std::string_view> extras, Vec3 pivot,
                                     std::vector<track::SurfacedTriangle> triangles);

// Typed access to a mover node's properties. Every reader returns the value
// or the problem sentence that names the node and the key.
class Props {
public:
    // `object` is null when the node has no usable properties.
    Props(std::string_view node, const nlohmann::json* object) : node_(node), object_(object) {}

    // A finite JSON number.
    common::Result<double> number(std::string_view key) const;
    // A list of JSON numbers.
    common::Result<std::vector<double>> numbers(std::string_view key) const;
    // A list of exactly n numbers.
    common::Result<std::vector<double>> list(std::string_view key, std::size_t n) const;
    // `mover_times`: n stage times in whole ticks that add up to the period.
    common::Result<std::vector<std::uint32_t>> times(std::uint64_t period, std::size_t n) const;
    // Degrees, at most 360 either way, to radians in single precision.
    common::Result<Fixed> angle(std::string_view key, double degrees) const;
    // Metres, at most 1000 either way, in single precision.
    common::Result<Fixed> length(std::string_view key, double metres) const;
    // A whole count from 0 to 100.
    common::Result<std::uint32_t> whole(std::string_view key, double count) const;
    // The stages that last a tick or more, checked to make one cycle.
    common::Result<Profile> profile(const std::vector<Stage>& stages) const;

    const nlohmann::json* find(std::string_view key) const;
    std::string_view node() const { return node_; }

private:
    std::string_view node_;
    const nlohmann::json* object_;
};

// The unit axis of `mover_axis` (Blender's axes, z up) in the simulation's
// axes; (0, 1, 0) when the node gives none.
common::Result<Vec3> mover_axis(const Props& props);

}  // namespace game::sim::movers
