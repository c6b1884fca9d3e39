#pragma once
// The renderer's cache slots: a growable array of optional entries with a
// stack of free slots (the slot freed last is reused first), addressed by
// plain indices without generations. A cached object (a texture, a surface,
// a shader) finds its entry through its AtomicIndex, which it shares with
// the entry; the entry sets it back to unassigned when it goes away, so an
// object never keeps the index of a slot another object's entry may take:
//
//   1. read the object's index; if that slot is occupied, it holds the entry;
//   2. otherwise build an entry holding a share of the index, spawn it and
//      store the returned slot in the index.
//
// The buffer belongs to one thread (the renderer's); the index is atomic
// because the cached objects are shared with the loading threads.

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_core::sparse {

class AtomicIndex {
public:
    static constexpr std::uint64_t unassigned = std::numeric_limits<std::uint64_t>::max();

    AtomicIndex() = default;
    explicit AtomicIndex(std::uint64_t index) : index_(index) {}

    std::uint64_t get() const { return index_.load(std::memory_order_acquire); }
    void set(std::uint64_t index) { index_.exchange(index, std::memory_order_seq_cst); }
    bool is_assigned() const { return get() != unassigned; }

    std::string debug() const { return fmt::format("AtomicIndex {{ index: {} }}", get()); }

private:
    std::atomic<std::uint64_t> index_{unassigned};
};

template <class T>
class SparseBuffer {
public:
    // Reuses the top free slot, dropping whatever it held, or appends one.
    std::uint64_t spawn(T entry) {
        if (free_slots_.empty()) {
            entries_.emplace_back(std::move(entry));
            return entries_.size() - 1;
        }
        const std::uint64_t slot = free_slots_.back();
        free_slots_.pop_back();
        if (slot >= entries_.size()) {
            common::panic(fmt::format("The free slot {} is past the end of a buffer of {} slots.", slot,
                                      entries_.size()));
        }
        entries_[slot] = std::move(entry);
        return slot;
    }

    // The entry of an occupied slot, whose index becomes free; nothing for an
    // index out of range or an empty slot.
    std::optional<T> free(std::uint64_t slot) {
        if (slot >= entries_.size() || !entries_[slot]) return std::nullopt;
        std::optional<T> entry = std::exchange(entries_[slot], std::nullopt);
        free_slots_.push_back(slot);
        return entry;
    }

    T* get_mut(std::uint64_t slot) {
        if (slot >= entries_.size() || !entries_[slot]) return nullptr;
        return &*entries_[slot];
    }
    const T* get(std::uint64_t slot) const {
        if (slot >= entries_.size() || !entries_[slot]) return nullptr;
        return &*entries_[slot];
    }

    std::uint64_t slot_count() const { return entries_.size(); }
    std::uint64_t filled_count() const {
        if (free_slots_.size() > entries_.size()) {
            common::panic("A sparse buffer has more free slots than slots.");
        }
        return entries_.size() - free_slots_.size();
    }

private:
    std::vector<std::optional<T>> entries_;
    std::vector<std::uint64_t> free_slots_;
};

}  // namespace kelvane_core::sparse
