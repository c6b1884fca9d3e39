#include "kelvane-core/sstorage/immutable_string.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using kelvane_core::sstorage::ImmutableString;

TEST(ImmutableString, EqualTextsShareOneStateAndOthersDoNot) {
    const ImmutableString a("diffuseTexture");
    const ImmutableString b(std::string("diffuseTexture"));
    const ImmutableString c = a;
    EXPECT_TRUE(a.shares_state_with(b));
    EXPECT_TRUE(a.shares_state_with(c));
    EXPECT_EQ(a, b);

    const ImmutableString upper("DiffuseTexture");
    EXPECT_FALSE(a.shares_state_with(upper));
    EXPECT_NE(a, upper);

    EXPECT_EQ(a.to_string(), "diffuseTexture");
    EXPECT_EQ(fmt::format("{}", a), "diffuseTexture");
    EXPECT_EQ(ImmutableString("say \"hi\"").debug(), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(a.len(), 14u);
}

TEST(ImmutableString, StoresTheTextHashAndTheEmptyTextIsAnOrdinaryValue) {
    const ImmutableString empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.hash(), 0x2b44f56ffae88a6bULL);
    EXPECT_TRUE(empty.shares_state_with(ImmutableString("")));
    EXPECT_EQ(ImmutableString("lightmapTexture").hash(), 0x844cc219af562174ULL);
}

TEST(ImmutableString, AStateOutlivesItsLastValue) {
    const std::size_t before = kelvane_core::sstorage::interned_count();
    std::uint64_t hash = 0;
    const void* text = nullptr;
    {
        const ImmutableString once("a name nobody keeps");
        hash = once.hash();
        text = once.text().data();
    }
    EXPECT_EQ(kelvane_core::sstorage::interned_count(), before + 1);
    const ImmutableString again("a name nobody keeps");
    EXPECT_EQ(again.text().data(), text);
    EXPECT_EQ(again.hash(), hash);
    EXPECT_EQ(kelvane_core::sstorage::interned_count(), before + 1);
}

// Two 16-byte texts whose hashes collide: the first words differ, and the
// second word of one is chosen to cancel the difference.
TEST(ImmutableString, TextsThatShareAHashStayDistinct) {
    constexpr std::uint64_t k = 0x517cc1b727220a95ULL;
    const std::uint64_t a0 = 0x6867666564636261ULL;  // "abcdefgh"
    const std::uint64_t a1 = 0x706f6e6d6c6b6a69ULL;  // "ijklmnop"
    const std::uint64_t b0 = 0x4847464544434241ULL;  // "ABCDEFGH"
    const std::uint64_t b1 = std::rotl(a0 * k, 5) ^ a1 ^ std::rotl(b0 * k, 5);
    std::string first(16, '\0'), second(16, '\0');
    std::memcpy(first.data(), &a0, 8);
    std::memcpy(first.data() + 8, &a1, 8);
    std::memcpy(second.data(), &b0, 8);
    std::memcpy(second.data() + 8, &b1, 8);
    ASSERT_EQ(kelvane_core::hash::hash_text(first), kelvane_core::hash::hash_text(second));

    const ImmutableString x(first), y(second);
    EXPECT_EQ(x.hash(), y.hash());
    EXPECT_NE(x, y);
    EXPECT_FALSE(x.shares_state_with(y));
    EXPECT_EQ(x.text(), first);
    EXPECT_EQ(y.text(), second);
    EXPECT_TRUE(ImmutableString(second).shares_state_with(y));
}

TEST(ImmutableString, ThreadsInterningTheSameNamesGetOneStateEach) {
    constexpr int thread_count = 8;
    constexpr int name_count = 10'000;
    std::vector<std::vector<ImmutableString>> made(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&made, t] {
            made[t].reserve(name_count);
            for (int i = 0; i < name_count; ++i) made[t].emplace_back("threaded name " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < name_count; ++i) {
        for (int t = 1; t < thread_count; ++t) {
            ASSERT_TRUE(made[0][i].shares_state_with(made[t][i])) << "name " << i << ", thread " << t;
        }
    }
}

TEST(ImmutableString, MapsFindAPlainTextWithoutInterningIt) {
    kelvane_core::hash::HashMap<ImmutableString, int> slots;
    slots.emplace(ImmutableString("albedo"), 0);
    slots.emplace(ImmutableString("normal"), 1);
    const std::size_t before = kelvane_core::sstorage::interned_count();
    const std::string_view looked_up = "normal";
    const auto found = slots.find(looked_up);
    ASSERT_NE(found, slots.end());
    EXPECT_EQ(found->second, 1);
    EXPECT_EQ(slots.find(std::string_view("a text never interned")), slots.end());
    EXPECT_EQ(kelvane_core::sstorage::interned_count(), before);
}

}  // namespace
