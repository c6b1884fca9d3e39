#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "client/paint/painter/painter.hpp"
#include "client/paint/painter/siphash.hpp"
#include "common/panic.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace client::paint::painter {
namespace painter_test {

using game::wire::style::CarDecal;
using kelvane_texture::Texture;

// Jobs that paint a 1 × 1 picture once the test opens the gate.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;

    void release() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
    Job job(std::uint8_t red) {
        return [this, red] {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return open; });
            return car_picture(png_of(1, 1, {red, 0, 0, 255}), "a test picture");
        };
    }
};

std::size_t threads_named(const std::string& name) {
    std::size_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ++n;
    }
    return n;
}

// The count once it has settled on `expected` (threads name themselves as
// they start), or whatever it is after 5 s without settling.
std::size_t painter_threads(std::size_t expected) {
    const auto start = std::chrono::steady_clock::now();
    while (threads_named("decal painter") != expected &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return threads_named("decal painter");
}

// Polls until the key's picture is there; fails when nothing arrived for 10 s.
std::optional<TextureResource> poll_until_painted(std::uint64_t key) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (auto t = painted_decal_layer(key)) return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

void wait_until_idle() {
    const auto start = std::chrono::steady_clock::now();
    while (running_painters() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string stop_of(const std::function<void()>& run) {
    common::PanicCatcher catcher;
    try {
        run();
    } catch (const common::PanicCaught& stop) {
        return stop.what();
    }
    return "no stop";
}

TEST(PainterKeys, SipHashMatchesTheReferenceAndKeysFollowEveryInput) {
    // The reference vectors of SipHash-2-4, key 00 01 … 0f.
    std::vector<std::uint8_t> message;
    const auto reference = [&] {
        SipHasher h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, 2, 4);
        h.write(message);
        return h.finish();
    };
    EXPECT_EQ(reference(), 0x726fdb47dd0e0e31ull);
    for (std::uint8_t i = 0; i < 15; ++i) message.push_back(i);
    EXPECT_EQ(reference(), 0xa129ca6149be45e5ull);
    // Fed in pieces, the same hash.
    SipHasher pieces(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, 2, 4);
    pieces.write(std::span(message).first(3));
    pieces.write(std::span(message).subspan(3));
    EXPECT_EQ(pieces.finish(), 0xa129ca6149be45e5ull);

    CarDecal star;
    star.shape = 8;
    star.size_permille = 200;
    const std::vector<CarDecal> one = {star};
    const std::uint64_t key = decal_layer_key(one, "ANN", 7, "DE");
    EXPECT_EQ(decal_layer_key(one, "ANN", 7, "DE"), key);
    CarDecal tinted = star;
    tinted.color = game::wire::style::Rgb{1, 2, 3};
    CarDecal moved = star;
    moved.along_permille = -1;
    const std::vector<std::uint64_t> others = {
        decal_layer_key(std::vector<CarDecal>{tinted}, "ANN", 7, "DE"),
        decal_layer_key(std::vector<CarDecal>{moved}, "ANN", 7, "DE"),
        decal_layer_key(std::vector<CarDecal>{star, star}, "ANN", 7, "DE"),
        decal_layer_key(one, "ANNA", 7, "DE"),
        decal_layer_key(one, "ANN", std::nullopt, "DE"),
        decal_layer_key(one, "ANN", 0, "DE"),
        decal_layer_key(one, "ANN", 7, ""),
        tyre_brand_key(7),
    };
    for (const std::uint64_t other : others) EXPECT_NE(other, key);
    EXPECT_EQ(tyre_brand_key(3), tyre_brand_key(3));
    EXPECT_NE(tyre_brand_key(3), tyre_brand_key(4));
}

TEST(Painter, EqualLooksShareOnePainterAndOneTexture) {
    forget_pictures();
    wait_until_idle();
    Gate gate;
    start_picture(101, gate.job(10), true);
    start_picture(101, gate.job(20), true);
    EXPECT_EQ(painter_threads(1), 1u);
    EXPECT_EQ(registry_keys(), std::vector<std::uint64_t>{101});
    EXPECT_EQ(painted_decal_layer(101), std::nullopt);  // still painting
    gate.release();
    const auto first = poll_until_painted(101);
    ASSERT_TRUE(first);
    const auto second = painted_decal_layer(101);
    ASSERT_TRUE(second);
    EXPECT_TRUE(*first == *second);
    EXPECT_EQ(painted_decal_layer(999), std::nullopt);  // no picture has the key
    wait_until_idle();
    EXPECT_EQ(painter_threads(0), 0u);
}

// A car polls its layer every frame while it is painted.
TEST(Painter, APollWithNothingReadyAllocatesNothing) {
    forget_pictures();
    wait_until_idle();
    Gate gate;
    start_picture(202, gate.job(30), true);
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(painted_decal_layer(202), std::nullopt);  // still painting
        EXPECT_EQ(painted_decal_layer(404), std::nullopt);  // no picture has the key
    }
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
    gate.release();
    EXPECT_TRUE(poll_until_painted(202));
    wait_until_idle();
}

TEST(Painter, AtMostTwoPaintersRunAndTheRestWaitInOrder) {
    forget_pictures();
    wait_until_idle();
    Gate gate;
    for (std::uint64_t k = 201; k <= 205; ++k) start_picture(k, gate.job(std::uint8_t(k)), true);
    EXPECT_EQ(running_painters(), 2u);
    EXPECT_EQ(painter_threads(2), 2u);
    gate.release();
    for (std::uint64_t k = 201; k <= 205; ++k) EXPECT_TRUE(poll_until_painted(k)) << k;
    wait_until_idle();
    EXPECT_EQ(painter_threads(0), 0u);
}

TEST(Painter, ANinthLookEvictsTheFirstEntryEveryAskingCarWasHanded) {
    forget_pictures();
    wait_until_idle();
    Gate gate;
    // Eight looks still painting: a ninth is added, nothing is evicted.
    for (std::uint64_t k = 1; k <= 9; ++k) start_picture(k, gate.job(1), true);
    EXPECT_EQ(registry_keys().size(), 9u);
    gate.release();
    // Every look painted; look 1 never handed to the car that asked, look 2
    // asked twice and handed once, the rest handed.
    start_picture(2, gate.job(1), true);
    for (std::uint64_t k = 2; k <= 9; ++k) ASSERT_TRUE(poll_until_painted(k));
    start_picture(10, gate.job(1), true);  // passes over 1 and 2 (one car still waits), evicts 3
    std::vector<std::uint64_t> expected = {1, 2, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(registry_keys(), expected);
    ASSERT_TRUE(painted_decal_layer(2));   // the second car is handed 2
    start_picture(11, gate.job(1), true);  // now 2 goes
    expected = {1, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(registry_keys(), expected);
    EXPECT_TRUE(poll_until_painted(1));  // the car that asked first still gets its picture
    // Tyre lettering never evicts.
    start_picture(12, gate.job(1), false);
    EXPECT_EQ(registry_keys().size(), 10u);
    for (const std::uint64_t k : {10, 11, 12}) EXPECT_TRUE(poll_until_painted(k));
    wait_until_idle();
    forget_pictures();
}

TEST(Painter, TyreLetteringTurnsDarkInkLightAndKeepsAlpha) {
    decals::Pixels logo{3, 1, {0, 0, 0, 200, 30, 40, 50, 77, 250, 250, 250, 255}};
    const Lettering l = lettering_of(logo);
    EXPECT_EQ(l.width, 3u);
    EXPECT_EQ(l.rgba, (std::vector<std::uint8_t>{235, 235, 235, 200, 235, 235, 235, 77, 250, 250, 250, 255}));
    for (const decals::Picture& none :
         {decals::Picture(decals::Blank{}), decals::Picture(decals::Shape{3})}) {
        const Lettering clear = lettering_of(none);
        EXPECT_EQ(clear.width, 1u);
        EXPECT_EQ(clear.height, 1u);
        EXPECT_EQ(clear.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    }
}

TEST(Painter, CarPicturesAreEightBitPngs) {
    const Texture t = car_picture(png_of(2, 3, std::vector<std::uint8_t>(24, 9)), "the car's decal picture");
    EXPECT_EQ(t.pixel_kind(), kelvane_texture::TexturePixelKind::RGBA8);

    EXPECT_EQ(stop_of([] {
                  (void)car_picture(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}, "the car's decal picture");
              }),
              "the car's decal picture is not a PNG: export it from the image editor with the file type set "
              "to PNG, "
              "at 8 bits a channel, keeping its alpha channel");
    EXPECT_EQ(
        stop_of([] {
            (void)car_picture(std::vector<std::uint8_t>{0x89, 'P'}, "the tyre brand's picture");
        }),
        "the tyre brand's picture is not a PNG: export it from the image editor with the file type set to "
        "PNG, at 8 bits a channel, keeping its alpha channel");
    kelvane_texture::picture::Picture wide{kelvane_texture::picture::Layout::Rgba16, 2, 2,
                                           std::vector<std::uint8_t>(2 * 2 * 8, 0x40)};
    const auto png = kelvane_texture::picture::encode(wide, kelvane_texture::picture::WriteFormat::Png);
    ASSERT_TRUE(png);
    EXPECT_EQ(
        stop_of([&] { (void)car_picture(*png, "the car's decal picture"); }),
        "the car's decal picture is RGBA16: export it as 8 bit RGB or RGBA, since the browser cannot draw a "
        "16 bit texture");
}

}  // namespace painter_test
}  // namespace client::paint::painter
