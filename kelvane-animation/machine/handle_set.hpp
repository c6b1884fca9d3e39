#pragma once
// A set of handles that keeps its storage when emptied: the machine gathers
// the animations it plays into two of these on every update, and a node-based
// hash set would free and allocate one node per animation and update. Open
// addressing over a table of at least twice the entries; iteration is in
// insertion order.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"

namespace kelvane_animation::machine {

template <class T>
class HandleSet {
public:
    using Handle = kelvane_core::pool::Handle<T>;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Empties the set; both tables keep their capacity.
    void clear() {
        items_.clear();
        std::fill(slots_.begin(), slots_.end(), empty_slot);
    }

    bool contains(Handle handle) const {
        if (slots_.empty()) return false;
        for (std::size_t at = home_of(handle);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == empty_slot) return false;
            if (items_[slots_[at]] == handle) return true;
        }
    }

    // False when the handle was there already.
    bool insert(Handle handle) {
        if (contains(handle)) return false;
        items_.push_back(handle);
        if (items_.size() * 2 > slots_.size()) {
            std::size_t wanted = std::max<std::size_t>(slots_.size() * 2, 16);
            slots_.assign(wanted, empty_slot);
            for (std::uint32_t i = 0; i < items_.size(); ++i) place(i);
        } else {
            place(static_cast<std::uint32_t>(items_.size() - 1));
        }
        return true;
    }

    friend bool operator==(const HandleSet& a, const HandleSet& b) {
        if (a.size() != b.size()) return false;
        return std::all_of(a.begin(), a.end(), [&b](Handle h) { return b.contains(h); });
    }

private:
    static constexpr std::uint32_t empty_slot = 0xffff'ffffu;

    std::size_t home_of(Handle handle) const {
        return kelvane_core::hash::Hasher<Handle>()(handle) & (slots_.size() - 1);
    }
    void place(std::uint32_t item) {
        std::size_t at = home_of(items_[item]);
        while (slots_[at] != empty_slot) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = item;
    }

    std::vector<Handle> items_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace kelvane_animation::machine
