#pragma once
// A flat, open-addressed table from a grid position to a small value: the
// lookup side of `Tiles` (tile_source.hpp), which keeps one beside its grid
// map, the values being the cells' handles.
//
// Transform-set and animation cells are read for every drawn cell that
// shows them, and the tile's data lookup can start only once the cell's
// handle is known. In the grid map that first read walks the bucket array
// and up to three nodes spread over the heap; here it reads one 16-byte
// slot, usually the position's home slot, with the value inside.
//
// Linear probing at a load of at most one half, so every probe ends at a
// free slot; removal shifts the following entries back instead of leaving
// tombstones. A free slot holds the key of (INT32_MIN, INT32_MIN), so the
// value at that very position is kept aside. Lookups allocate nothing; a
// pointer handed out stays valid until the table changes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

namespace kelvane_impl::scene::tilemap::tile_source {

template <class V>
class CellIndex {
    static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= 8, "a slot holds a key and a small value");

public:
    const V* find(glm::ivec2 position) const {
        const std::uint64_t key = pack(position);
        if (key == free_key) return aside_ ? &*aside_ : nullptr;
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.key == key) return &slot.value;
            if (slot.key == free_key) return nullptr;
        }
    }

    // Sets the value of a position, adding the position when it is new.
    void assign(glm::ivec2 position, V value) {
        const std::uint64_t key = pack(position);
        if (key == free_key) {
            aside_ = value;
            return;
        }
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(key, value);
    }

    // Takes a position out; false when it was not there.
    bool erase(glm::ivec2 position) {
        const std::uint64_t key = pack(position);
        if (key == free_key) return std::exchange(aside_, std::nullopt).has_value();
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = home(key);
        while (slots_[hole].key != key) {
            if (slots_[hole].key == free_key) return false;
            hole = (hole + 1) & mask;
        }
        // Entries after the hole that could not sit in their home slot move
        // back into it, so that no probe stops short of them.
        for (std::size_t next = (hole + 1) & mask; slots_[next].key != free_key; next = (next + 1) & mask) {
            const std::size_t wanted = home(slots_[next].key);
            const bool home_between =
                hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
            if (home_between) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = Slot{};
        --used_;
        return true;
    }

    void clear() {
        slots_.clear();
        used_ = 0;
        shift_ = 64;
        aside_.reset();
    }

    std::size_t size() const { return used_ + (aside_ ? 1 : 0); }

private:
    struct Slot {
        std::uint64_t key = free_key;
        V value{};
    };

    static constexpr std::uint64_t pack(glm::ivec2 position) {
        return (std::uint64_t{static_cast<std::uint32_t>(position.x)} << 32) |
               std::uint64_t{static_cast<std::uint32_t>(position.y)};
    }
    static constexpr std::uint64_t free_key = pack(glm::ivec2(INT32_MIN, INT32_MIN));
    static constexpr std::size_t smallest_table = 16;

    // Fibonacci hashing: the top bits of the key times 2^64 over the golden
    // ratio, which spreads the neighbouring cells of a page over the table.
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void place(std::uint64_t key, V value) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = home(key);
        while (slots_[i].key != key && slots_[i].key != free_key) i = (i + 1) & mask;
        if (slots_[i].key == free_key) ++used_;
        slots_[i] = Slot{key, value};
    }

    void grow() {
        const std::size_t size = slots_.empty() ? smallest_table : 2 * slots_.size();
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        shift_ = 64 - std::countr_zero(size);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.key != free_key) place(slot.key, slot.value);
        }
    }

    std::vector<Slot> slots_;  // a power of two in size, or empty
    std::size_t used_ = 0;     // occupied slots
    int shift_ = 64;           // 64 - log2(slots_.size())
    std::optional<V> aside_;   // the value at (INT32_MIN, INT32_MIN)
};

}  // namespace kelvane_impl::scene::tilemap::tile_source
