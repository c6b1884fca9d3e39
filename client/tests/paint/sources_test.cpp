// Decal sources against a counted stand-in for the website: the address of
// a file, the digest check that refuses another file than the listed one,
// and a shelf that asks once and keeps a refused entry missing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/paint/decals/sources.hpp"
#include "client/paint/seams.hpp"
#include "common/log.hpp"

namespace client::paint::decals {
namespace {

// SHA-256 of "abc".
constexpr std::string_view ABC_SHA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct CountedSite {
    std::mutex lock;
    std::vector<std::string> asked;
    std::vector<std::uint8_t> body{'a', 'b', 'c'};
    bool reachable = true;
};

struct LogLines {
    std::vector<std::string> warnings;
    static void sink(std::string_view, common::log::Level level, std::string_view message, void* user) {
        if (level == common::log::Level::warn) static_cast<LogLines*>(user)->warnings.emplace_back(message);
    }
};

class DecalSources : public ::testing::Test {
protected:
    void SetUp() override {
        set_site("https://decals.test//");
        seams::set_fetcher(
            [this](std::string_view url) -> std::expected<std::vector<std::uint8_t>, std::string> {
                std::lock_guard guard(site_.lock);
                site_.asked.emplace_back(url);
                if (!site_.reachable) return std::unexpected(std::string("connection refused"));
                return site_.body;
            });
        common::log::set_test_sink(&LogLines::sink, &log_);
    }
    void TearDown() override {
        common::log::set_test_sink(nullptr, nullptr);
        seams::set_fetcher({});
    }
    CountedSite site_;
    LogLines log_;
};

TEST_F(DecalSources, AddressesDropTrailingSlashesOfTheSite) {
    for (std::string_view s : {"https://velarkin.net", "https://velarkin.net/", "https://velarkin.net//"})
        EXPECT_EQ(url_of(s, "data/decals/fonts/bungee.ttf"),
                  "https://velarkin.net/game/data/decals/fonts/bungee.ttf")
            << s;
    // The first site named holds.
    const std::optional<std::string> named = site();
    ASSERT_TRUE(named);
    set_site("https://elsewhere.test");
    EXPECT_EQ(site(), named);
}

TEST_F(DecalSources, FilesWhoseDigestIsNotTheListedOneAreRefused) {
    const std::string path = "data/decals/fonts/abc.ttf";
    const std::string url = url_of(*site(), path);

    auto good = fetch_checked(path, ABC_SHA);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(good));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(good), site_.body);

    // One byte off: fetched whole, yet another file.
    site_.body = {'a', 'b', 'd'};
    auto wrong = fetch_checked(path, ABC_SHA);
    ASSERT_TRUE(std::holds_alternative<Refused>(wrong));
    const Refused& refused = std::get<Refused>(wrong);
    EXPECT_TRUE(refused.wrong);
    EXPECT_TRUE(refused.message.starts_with(path + " has the SHA-256 ")) << refused.message;
    EXPECT_TRUE(refused.message.ends_with(std::string(", not ") + std::string(ABC_SHA))) << refused.message;

    // Unreachable: not fetched, the reason passed on.
    site_.reachable = false;
    auto away = fetch_checked(path, ABC_SHA);
    ASSERT_TRUE(std::holds_alternative<Refused>(away));
    EXPECT_FALSE(std::get<Refused>(away).wrong);
    EXPECT_EQ(std::get<Refused>(away).message, "connection refused");

    EXPECT_EQ(site_.asked, (std::vector<std::string>{url, url, url}));
}

TEST_F(DecalSources, AShelfAsksOnceAndKeepsARefusedEntryMissing) {
    int decoded = 0;
    using Kept = std::shared_ptr<const Picture>;
    Shelf<Kept> shelf("data/decals/fonts", "font", "ttf", {{"abc", ABC_SHA}, {"other", ABC_SHA}},
                      [&](std::string_view, const Entry&, std::span<const std::uint8_t> bytes) {
                          ++decoded;
                          return std::make_shared<const Picture>(Pixels{
                              std::uint32_t(bytes.size()), 1, std::vector<std::uint8_t>(bytes.size() * 4)});
                      });
    site_.body = {'x'};
    EXPECT_EQ(shelf.lookup(0), std::nullopt);
    EXPECT_EQ(shelf.lookup(0), std::nullopt);
    ASSERT_EQ(log_.warnings.size(), 1u);
    EXPECT_TRUE(
        log_.warnings[0].starts_with("decals: the font 'abc' is not the one this game was built with, so "
                                     "the decals that need it stay unpainted this session: "
                                     "data/decals/fonts/abc.ttf has the SHA-256 "))
        << log_.warnings[0];
    EXPECT_TRUE(
        log_.warnings[0].ends_with(". Upload the decal library with tools/decals/build_decal_library.py"));

    site_.body = {'a', 'b', 'c'};
    const std::optional<Kept> first = shelf.lookup(1), again = shelf.lookup(1);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);  // one shared picture
    EXPECT_EQ(std::get<Pixels>(**first).width, 3u);
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(site_.asked.size(), 2u);  // once for each entry
    EXPECT_EQ(log_.warnings.size(), 1u);
}

TEST_F(DecalSources, TheStockFontIsBuiltInAndFetchesNothing) {
    const auto face = decal_font(0);
    ASSERT_TRUE(face);
    EXPECT_EQ(face, stock_font());
    EXPECT_NE(face->glyph_index(U'A'), 0u);
    EXPECT_TRUE(site_.asked.empty());
}

}  // namespace
}  // namespace client::paint::decals
