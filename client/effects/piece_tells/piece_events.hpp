#pragma once
// What the track's pieces did since the last drawn frame, for their sounds:
// the turrets' shots, the flippers' flicks and the hits the cannon balls
// took. Each watcher keeps what it saw the frame before; the first call after
// a load, after the caller switched to another run (a new tag) or after the
// number of pools, thrusters or balls changed only looks and reports nothing.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"

namespace client::effects::piece_tells {

struct CannonShots {
    std::vector<std::optional<std::uint64_t>> seen;  // per pool: its last shot
    std::uint8_t tag = 0;

    // The muzzle of every turret that fired since the last call.
    std::vector<glm::vec3> fired(const game::sim::bodies::Pieces& pieces,
                                 const game::sim::bodies::PiecesRun& run, std::uint8_t tag);
};

struct FlipperFlicks {
    std::vector<std::optional<std::uint64_t>> seen;  // per thruster: its last firing
    std::uint8_t tag = 0;

    // Where every bat is that a thruster flicked since the last call.
    std::vector<glm::vec3> flicked(const game::sim::bodies::Pieces& pieces,
                                   const game::sim::bodies::PiecesRun& run, std::uint8_t tag);
};

struct BallWatch {
    std::uint64_t piece = 0;
    std::uint64_t body = 0;  // within the piece
    bool in_play = false;
    glm::vec3 velocity{0.0f};
    friend bool operator==(const BallWatch&, const BallWatch&) = default;
};

struct BallHits {
    std::vector<BallWatch> watch;
    std::uint8_t tag = 0;

    // Every cannon ball in play now and before, where it is and how much its
    // velocity changed since the last call.
    std::vector<std::pair<glm::vec3, float>> hits(const game::sim::bodies::Pieces& pieces,
                                                  const game::sim::bodies::PiecesRun& run, std::uint8_t tag);
};

}  // namespace client::effects::piece_tells
