#pragma once
// The slots the renderer's caches keep their GPU copies in. A cached object
// (a texture, a surface, a shader) holds a shared AtomicIndex; the entry
// holds another share of it and writes its slot number there when it is
// stored, so finding an object's copy is one read of the index and one slot
// lookup: no hashing, no search. Dropping an entry sets the index back to
// unassigned, so a slot later taken by another object's entry is never read
// as this object's.
//
// Everything here belongs to the thread that owns the graphics context.

#include <cstdint>
#include <memory>
#include <utility>

#include "kelvane-core/sparse/sparse_buffer.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_core::sparse::AtomicIndex;

template <class T>
class CacheEntry {
public:
    CacheEntry(T value_, std::shared_ptr<AtomicIndex> index)
        : value(std::move(value_)), index_(std::move(index)) {}
    CacheEntry(CacheEntry&& other) noexcept
        : value(std::move(other.value)), index_(std::move(other.index_)) {}
    CacheEntry& operator=(CacheEntry&& other) noexcept {
        if (this != &other) {
            release();
            value = std::move(other.value);
            index_ = std::move(other.index_);
        }
        return *this;
    }
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    ~CacheEntry() { release(); }

    // Whether the cache holds the only share of the index: the object the
    // entry was made for is gone.
    bool is_orphan() const { return index_ && index_.use_count() == 1; }
    const std::shared_ptr<AtomicIndex>& index() const { return index_; }

    T value;

private:
    void release() {
        if (index_) index_->set(AtomicIndex::unassigned);
    }
    std::shared_ptr<AtomicIndex> index_;
};

// A sparse buffer of entries reached through their objects' indices.
template <class T>
class EntryCache {
public:
    // The entry the index names, or null when it names no occupied slot.
    T* find(const AtomicIndex& index) {
        CacheEntry<T>* entry = entries_.get_mut(index.get());
        return entry != nullptr ? &entry->value : nullptr;
    }

    // Stores the value (the most recently freed slot first, else a new one)
    // and writes the slot into the index.
    T& store(T value, const std::shared_ptr<AtomicIndex>& index) {
        const std::uint64_t slot = entries_.spawn(CacheEntry<T>(std::move(value), index));
        index->set(slot);
        return entries_.get_mut(slot)->value;
    }

    // Drops the entry the index names, which resets the index; frees its slot.
    void remove(const AtomicIndex& index) {
        if (!index.is_assigned()) return;
        (void)entries_.free(index.get());
    }

    // Drops every entry whose object is gone (its index held by the cache
    // alone), as the engine's per-frame maintenance does.
    void remove_orphans() {
        for (std::uint64_t slot = 0; slot < entries_.slot_count(); ++slot) {
            const CacheEntry<T>* entry = entries_.get(slot);
            if (entry != nullptr && entry->is_orphan()) (void)entries_.free(slot);
        }
    }

    // Slots minus free slots.
    std::uint64_t alive_count() const { return entries_.filled_count(); }

private:
    kelvane_core::sparse::SparseBuffer<CacheEntry<T>> entries_;
};

}  // namespace kelvane_impl::renderer::cache
