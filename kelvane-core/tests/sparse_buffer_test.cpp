#include "kelvane-core/sparse/sparse_buffer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kelvane_core::sparse::AtomicIndex;
using kelvane_core::sparse::SparseBuffer;

TEST(SparseBuffer, SlotsAreReusedLastFreedFirstBeforeTheArrayGrows) {
    SparseBuffer<int> buffer;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer.spawn(i * 10), static_cast<std::uint64_t>(i));
    EXPECT_EQ(buffer.free(3), 30);
    EXPECT_EQ(buffer.free(1), 10);
    EXPECT_EQ(buffer.filled_count(), 3u);
    EXPECT_FALSE(buffer.free(1).has_value());
    EXPECT_FALSE(buffer.free(99).has_value());
    EXPECT_EQ(buffer.get(1), nullptr);
    EXPECT_EQ(buffer.get(99), nullptr);

    EXPECT_EQ(buffer.spawn(11), 1u);
    EXPECT_EQ(buffer.spawn(33), 3u);
    EXPECT_EQ(buffer.spawn(55), 5u);
    EXPECT_EQ(*buffer.get(3), 33);
    *buffer.get_mut(3) = 34;
    EXPECT_EQ(*buffer.get(3), 34);
    EXPECT_EQ(buffer.filled_count(), 6u);
}

// A cached object and its cache entry, as the renderer's caches keep them.
struct Texture {
    std::string name;
    std::shared_ptr<AtomicIndex> cache_index = std::make_shared<AtomicIndex>();
};

struct CacheEntry {
    std::string gpu_name;
    std::shared_ptr<AtomicIndex> index;

    CacheEntry(std::string name, std::shared_ptr<AtomicIndex> shared)
        : gpu_name(std::move(name)), index(std::move(shared)) {}
    CacheEntry(CacheEntry&&) = default;
    CacheEntry& operator=(CacheEntry&& other) {
        release();
        gpu_name = std::move(other.gpu_name);
        index = std::move(other.index);
        return *this;
    }
    ~CacheEntry() { release(); }

    void release() {
        if (index) index->set(AtomicIndex::unassigned);
    }
};

// Finds the texture's entry, or makes one.
CacheEntry& entry_for(SparseBuffer<CacheEntry>& cache, const Texture& texture) {
    if (CacheEntry* found = cache.get_mut(texture.cache_index->get())) return *found;
    const std::uint64_t slot = cache.spawn(CacheEntry("gpu " + texture.name, texture.cache_index));
    texture.cache_index->set(slot);
    return *cache.get_mut(slot);
}

TEST(SparseBuffer, AnObjectWhoseEntryWasFreedGetsANewSlot) {
    SparseBuffer<CacheEntry> cache;
    Texture grass{"grass"}, rock{"rock"};
    EXPECT_EQ(entry_for(cache, grass).gpu_name, "gpu grass");
    EXPECT_EQ(grass.cache_index->get(), 0u);
    EXPECT_EQ(&entry_for(cache, grass), cache.get_mut(0));  // found, not made again

    cache.free(0);
    EXPECT_EQ(grass.cache_index->get(), 18446744073709551615u);
    EXPECT_EQ(grass.cache_index->debug(), "AtomicIndex { index: 18446744073709551615 }");

    // Another object's entry takes the freed slot; the first gets a new one.
    EXPECT_EQ(entry_for(cache, rock).gpu_name, "gpu rock");
    EXPECT_EQ(rock.cache_index->get(), 0u);
    EXPECT_EQ(entry_for(cache, grass).gpu_name, "gpu grass");
    EXPECT_EQ(grass.cache_index->get(), 1u);
    EXPECT_EQ(cache.filled_count(), 2u);

    // An entry whose index only it holds belongs to a texture that is gone.
    grass.cache_index.reset();
    EXPECT_EQ(cache.get(1)->index.use_count(), 1);
}

TEST(AtomicIndex, StartsUnassignedAndShowsItsValue) {
    AtomicIndex index;
    EXPECT_FALSE(index.is_assigned());
    index.set(3);
    EXPECT_EQ(index.get(), 3u);
    EXPECT_EQ(index.debug(), "AtomicIndex { index: 3 }");
}

}  // namespace
