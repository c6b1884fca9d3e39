// Pooled uniform buffers and the per-frame uniform pages, on the recording
// server: what is made, what is reused, where blocks land and what is sent.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/cache/named_values.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace kelvane_impl::renderer::cache {
namespace {

using namespace testing;

StagedBlock block_of(std::size_t bytes, std::uint8_t fill = 7) {
    StagedBlock block;
    const std::vector<std::uint8_t> data(bytes, fill);
    block.write_bytes(data);
    return block;
}

std::vector<std::string> names_of(const RecordingServer& server) {
    std::vector<std::string> names;
    for (const auto& b : server.buffers) names.push_back(b.name + "/" + std::to_string(b.size));
    return names;
}

TEST(UniformBufferCache, PoolsBuffersBySizeAndReusesThemEveryFrame) {
    auto server = std::make_shared<RecordingServer>();
    UniformBufferCache cache(server);

    // Frame 1: two 20-byte blocks (padded to 32) and one of 48.
    auto first = block_of(20);
    auto a = cache.write(first);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(first.len(), 32u);
    auto second = block_of(20, 9);
    auto b = cache.write(second);
    auto third = block_of(48);
    auto c = cache.write(third);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(names_of(*server),
              (std::vector<std::string>{"UniformBuffer0/32", "UniformBuffer1/32", "UniformBuffer0/48"}));
    EXPECT_NE(a->get(), b->get());
    for (const auto& made : server->buffers) {
        EXPECT_EQ(made.kind, kg::BufferKind::Uniform);
        EXPECT_EQ(made.usage, kg::BufferUsage::StreamCopy);
    }
    // The padded bytes went in: 20 of the block, 12 zeros.
    const auto& written = recorded<RecordingServer::Buffer>(*b).contents;
    ASSERT_EQ(written.size(), 32u);
    EXPECT_EQ(written[19], 9);
    EXPECT_EQ(written[20], 0);
    EXPECT_EQ(written[31], 0);

    // Frame 2: the same blocks get the same buffers in the same order, and
    // nothing new is made.
    cache.reset();
    auto again_first = block_of(20);
    auto again_second = block_of(20);
    EXPECT_EQ(cache.write(again_first)->get(), a->get());
    EXPECT_EQ(cache.write(again_second)->get(), b->get());
    EXPECT_EQ(server->buffers.size(), 3u);
    EXPECT_EQ(cache.pooled_buffer_count(), 3u);

    // A third block of 32 in a frame makes UniformBuffer2.
    auto extra = block_of(32);
    ASSERT_TRUE(cache.write(extra).has_value());
    EXPECT_EQ(server->buffers.back().name, "UniformBuffer2");
}

TEST(UniformBufferCache, AFailedCreationLeavesThePoolAsItWas) {
    auto server = std::make_shared<RecordingServer>();
    UniformBufferCache cache(server);
    server->refuse_buffers = kg::FrameworkError::custom("out of memory");
    auto block = block_of(16);
    const auto refused = cache.write(block);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kg::FrameworkError::custom("out of memory"));
    EXPECT_EQ(cache.pooled_buffer_count(), 0u);
    server->refuse_buffers.reset();
    auto retry = block_of(16);
    ASSERT_TRUE(cache.write(retry).has_value());
    EXPECT_EQ(server->buffers.back().name, "UniformBuffer0");
}

TEST(UniformMemoryAllocator, PlacesBlocksFirstFitAtTheAlignment) {
    const struct {
        const char* name;
        std::size_t page_size;
        std::size_t alignment;
        std::vector<std::size_t> blocks;
        std::vector<UniformBlockLocation> expected;
    } cases[] = {
        {"aligned to 256", 65536, 256, {100, 50}, {{0, 0, 100}, {0, 256, 50}}},
        {"aligned to 16", 65536, 16, {20, 20, 4}, {{0, 0, 20}, {0, 32, 20}, {0, 64, 4}}},
        // 700 does not fit behind 600 in a 1024-byte page and opens page 1;
        // 300 still fits behind 600, so it goes back into page 0; 200 then
        // fits only behind 700.
        {"first fit",
         1024,
         16,
         {600, 700, 300, 200},
         {{0, 0, 600}, {1, 0, 700}, {0, 608, 300}, {1, 704, 200}}},
        {"a new page when none has room", 256, 64, {200, 200, 100}, {{0, 0, 200}, {1, 0, 200}, {2, 0, 100}}},
    };
    for (const auto& c : cases) {
        UniformMemoryAllocator allocator(c.page_size, c.alignment);
        std::vector<UniformBlockLocation> placed;
        for (std::size_t size : c.blocks)
            placed.push_back(allocator.allocate_bytes(std::vector<std::uint8_t>(size, 1)));
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_EQ(std::vector<UniformBlockLocation>(allocator.blocks().begin(), allocator.blocks().end()),
                  c.expected)
            << c.name;
    }
}

TEST(UniformMemoryAllocator, UploadsChangedPagesAndClearStartsOver) {
    auto server = std::make_shared<RecordingServer>();
    auto allocator = UniformMemoryAllocator::for_capabilities(server->capabilities());
    EXPECT_EQ(allocator.max_uniform_buffer_size(), 65536u);
    EXPECT_EQ(allocator.alignment(), 16u);

    // Nothing to upload: nothing made, success.
    ASSERT_TRUE(allocator.upload(*server).has_value());
    EXPECT_TRUE(server->buffers.empty());

    (void)allocator.allocate_bytes(std::vector<std::uint8_t>(40, 3));
    ASSERT_TRUE(allocator.upload(*server).has_value());
    ASSERT_EQ(server->buffers.size(), 1u);
    EXPECT_EQ(server->buffers[0].name, "UniformMemoryPage0");
    EXPECT_EQ(server->buffers[0].size, 65536u);
    auto& page = recorded<RecordingServer::Buffer>(*allocator.page_buffer(0));
    EXPECT_EQ(page.writes, 1u);
    // Uploaded pages are not sent again.
    ASSERT_TRUE(allocator.upload(*server).has_value());
    EXPECT_EQ(page.writes, 1u);

    allocator.clear();
    EXPECT_TRUE(allocator.blocks().empty());
    const auto location = allocator.allocate_bytes(std::vector<std::uint8_t>(8, 5));
    EXPECT_EQ(location, (UniformBlockLocation{0, 0, 8}));
    ASSERT_TRUE(allocator.upload(*server).has_value());
    EXPECT_EQ(server->buffers.size(), 1u) << "the page keeps its buffer";
    EXPECT_EQ(page.writes, 2u) << "the page is sent again after clear";
    EXPECT_EQ(page.contents, std::vector<std::uint8_t>(8, 5));
}

TEST(UniformMemoryAllocator, SharedBlocksAreFoundByHashAndBytes) {
    UniformMemoryAllocator allocator(4096, 16);
    const std::vector<std::uint8_t> bones(64, 2);
    const auto location = allocator.allocate_bytes(bones);
    allocator.remember_shared(99, location);
    EXPECT_EQ(allocator.find_shared(99, bones), location);
    EXPECT_EQ(allocator.find_shared(99, std::vector<std::uint8_t>(64, 3)), std::nullopt)
        << "same hash, other bytes";
    EXPECT_EQ(allocator.find_shared(98, bones), std::nullopt);
    allocator.clear();
    EXPECT_EQ(allocator.find_shared(99, bones), std::nullopt);
}

TEST(UniformMemoryAllocator, EmptyAndPageSizedBlocksStop) {
    UniformMemoryAllocator allocator(256, 16);
    common::PanicCatcher catcher;
    const struct {
        std::size_t size;
        const char* message;
    } cases[] = {
        {0, "assertion failed: !bytes.is_empty()"},
        {256, "assertion failed: bytes.len() < self.max_uniform_buffer_size"},
    };
    for (const auto& c : cases) {
        try {
            (void)allocator.allocate_bytes(std::vector<std::uint8_t>(c.size, 1));
            ADD_FAILURE() << "a block of " << c.size << " bytes was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_STREQ(caught.what(), c.message);
        }
    }
    EXPECT_EQ(allocator.allocate_bytes(std::vector<std::uint8_t>(255, 1)), (UniformBlockLocation{0, 0, 255}));
}

TEST(NamedValues, AnyOrderGivesOneSortedTableWhereEveryNameIsFound) {
    const std::vector<std::string> names = {"worldViewProjection", "invViewProj", "sourceTexel", "maxCoc",
                                            "dofStart"};
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::uint64_t> first_hashes;
    do {
        std::array<NamedValue<int>, 5> entries;
        for (std::size_t i = 0; i < order.size(); ++i) {
            entries[i] = NamedValue<int>{ImmutableString(names[order[i]]), static_cast<int>(order[i])};
        }
        const NamedValuesContainer<int, 5> table(entries);
        std::vector<std::uint64_t> hashes;
        for (const auto& e : table.entries()) hashes.push_back(e.name.hash());
        EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
        if (first_hashes.empty()) first_hashes = hashes;
        EXPECT_EQ(hashes, first_hashes);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int* found = table.find(ImmutableString(names[i]));
            ASSERT_NE(found, nullptr) << names[i];
            EXPECT_EQ(*found, static_cast<int>(i));
        }
        EXPECT_EQ(table.find(ImmutableString("sceneSharp")), nullptr);
    } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace kelvane_impl::renderer::cache
