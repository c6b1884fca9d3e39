#pragma once
// Room for `extra` more elements, the capacity at least doubled when it has
// to grow: appending many source buffers one after another stays linear.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace client::map_batch {

template <class T>
void make_room(std::vector<T>& list, std::size_t extra) {
    const std::size_t needed = list.size() + extra;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
}

}  // namespace client::map_batch
