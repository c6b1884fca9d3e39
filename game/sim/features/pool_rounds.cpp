#include "game/sim/features/pool_rounds.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::features {

Vec3 firing_axis(const PoolSpec& pool) {
    return pool.orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
}

std::size_t round_count(const PoolSpec& pool, const bodies::Pieces& pieces) {
    if (pool.piece >= pieces.pieces.size()) {
        common::panic(fmt::format("a pool's piece {} is beyond the track's {} pieces", pool.piece,
                                  pieces.pieces.size()));
    }
    // The loader refuses a round size of 0; a description built by hand
    // with one simply has no rounds to fire.
    if (pool.round_bodies == 0) return 0;
    const bodies::Range range = pieces.pieces[pool.piece].bodies;
    const std::size_t bodies = range.end < range.first ? 0 : range.end - range.first;
    return bodies / pool.round_bodies;
}

}  // namespace game::sim::features
