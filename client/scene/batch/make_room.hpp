#pragma once
// Room for `extra` more elements, the capacity at least doubled when it has
// to grow: appending many source buffers one after another stays linear.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kelvane-math/triangle.hpp"

namespace client::scene::map_batch {

template <class T>
void make_room(std::vector<T>& list, std::size_t extra) {
    const std::size_t needed = list.size() + extra;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
}

// Appends `from`'s triangles with every index raised by `offset`; an index
// past 32 bits stops the program.
void append_raised(std::vector<kelvane_math::TriangleDefinition>& to,
                   std::span<const kelvane_math::TriangleDefinition> from, std::uint32_t offset);

}  // namespace client::scene::map_batch
