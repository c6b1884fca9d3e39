// The shared textures' worker: which part each worker makes as pretty mode
// comes and goes and on which thread, that `made` is false while one runs,
// that a track waits only for the textures its map asks for, and the detail
// set the track build's requests find in the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/app/shared_textures.hpp"
#include "client/content/files.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/textures/cloud_noise.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "client/tests/app/support/held_texture_work.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "client/tests/maps/dome_map.hpp"
#include "client/tests/scene/water_map.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/track/track.hpp"

namespace client::app {
namespace {

using client::scene::detail_textures::Pattern;
using client::scene::texture_needs::Needs;
using testing::HeldTextureWork;

// `made` until the worker has been joined; a worker that never ends fails
// the test after ten seconds instead of hanging it.
bool made_soon(SharedTextures& textures, bool pretty) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (textures.made(pretty)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

std::vector<std::uint8_t> test_loop() {
    auto bytes = client::content::read_bytes(
        std::filesystem::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb",
        game::track::max_map_file_size);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(TextureWorker, WhatEachWorkerMakesAndOnWhichThreadByTable) {
    const struct {
        const char* what;
        std::vector<bool> pretty;  // the mode of each ensure, each worker let go at once
        std::vector<TextureWork> workers;
    } cases[] = {
        {"pretty mode off: the clouds on one thread", {false}, {{true, false}}},
        {"turned on later: a second thread with the details", {false, true}, {{true, false}, {false, true}}},
        {"pretty mode on from the start: one thread makes both", {true}, {{true, true}}},
        {"turned off after the details: nothing more", {true, false}, {{true, true}}},
        {"off twice: the clouds once", {false, false}, {{true, false}}},
        {"off, on, off, on: each part once", {false, true, false, true}, {{true, false}, {false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldTextureWork held;
        SharedTextures textures(held.job());
        std::size_t started = 0;
        for (const bool pretty : c.pretty) {
            textures.ensure(pretty);
            if (!textures.running()) continue;
            ASSERT_TRUE(held.begun(++started));
            EXPECT_FALSE(textures.made(pretty)) << "false while the worker runs";
            held.release();
            ASSERT_TRUE(made_soon(textures, pretty));
        }
        EXPECT_EQ(held.works(), c.workers);
        for (const auto& asked : held.asked())
            EXPECT_NE(asked.thread, std::this_thread::get_id()) << "each worker is a thread of its own";
        EXPECT_TRUE(textures.clouds_begun());
        EXPECT_EQ(textures.details_begun(), std::any_of(c.workers.begin(), c.workers.end(),
                                                        [](const TextureWork& w) { return w.details; }));
    }
}

TEST(TextureWorker, PrettyModeTurnedOnWhileTheCloudsAreMadeIsTakenUpByTheMadeAfterThem) {
    HeldTextureWork held;
    SharedTextures textures(held.job());
    textures.ensure(false);
    ASSERT_TRUE(held.begun(1));
    // While the clouds are made, asking again starts nothing, whatever the mode.
    textures.ensure(true);
    EXPECT_FALSE(textures.made(true));
    EXPECT_EQ(held.works(), (std::vector<TextureWork>{{true, false}}));
    EXPECT_FALSE(textures.details_begun());

    held.release();
    // The call that joins the clouds' worker starts the details' and answers false.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held.asked().size() < 2 && std::chrono::steady_clock::now() < until)
        ASSERT_FALSE(textures.made(true)) << "the details are still due";
    ASSERT_TRUE(held.begun(2));
    EXPECT_TRUE(textures.details_begun());
    EXPECT_FALSE(textures.made(true));
    held.release();
    EXPECT_TRUE(made_soon(textures, true));
    EXPECT_EQ(held.works(), (std::vector<TextureWork>{{true, false}, {false, true}}));
}

TEST(TextureWorker, WithoutAJobNoWorkerRunsAndNothingIsWaitedFor) {
    SharedTextures textures;
    textures.ensure(true);
    EXPECT_FALSE(textures.running());
    EXPECT_TRUE(textures.made(true));
    EXPECT_TRUE(textures.clouds_begun());
    EXPECT_TRUE(textures.details_begun());
}

TEST(TextureWorker, WhatAWorkerThrewIsThrownOnTheMainThread) {
    SharedTextures textures(
        [](TextureWork, const WantedFirst&) { throw std::runtime_error("out of texture memory"); });
    textures.ensure(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool thrown = false;
    while (!thrown && std::chrono::steady_clock::now() < until) {
        try {
            (void)textures.made(false);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "out of texture memory");
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(textures.running()) << "the worker was joined";
    EXPECT_TRUE(textures.made(false)) << "and the clouds are not asked for again";
}

// A track waits only for the textures its map asks for, and only while a
// worker is making them. The detail keys here are no surface look's, so no
// other test of the process makes them.
TEST(TextureWorker, ATrackWaitsOnlyForTheTexturesItUsesByTable) {
    const std::pair<Pattern, float> odd{Pattern::Mud, 0.5f};
    const struct {
        const char* what;
        bool pretty;
        Needs needs;
        bool ready_while_held;
    } cases[] = {
        {"a track that uses none starts at once", true, Needs{}, true},
        {"one that needs a detail texture waits for it", true, Needs{false, {odd}, false, false}, false},
        {"a detail texture no worker makes is left to the build", false, Needs{false, {odd}, false, false},
         true},
        {"blades no worker makes are left to the build", false, Needs{false, {}, true, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldTextureWork held;
        SharedTextures textures(held.job());
        textures.ensure(c.pretty);
        ASSERT_TRUE(held.begun(1));
        EXPECT_EQ(textures.ready_for(c.needs, c.pretty), c.ready_while_held);
        EXPECT_FALSE(textures.made(c.pretty));
        held.release();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!textures.ready_for(c.needs, c.pretty))
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the worker never ended";
        if (!c.ready_while_held) {
            EXPECT_FALSE(textures.running()) << "it waited for the worker's end";
        }
        EXPECT_TRUE(made_soon(textures, c.pretty));
    }
}

// A worker makes its part's textures one at a time in their order, those a
// waiting track asks for first.
TEST(TextureWorker, TheNextTextureIsTheFirstAWaitingTrackAsksForByTable) {
    using Kind = TextureItem::Kind;
    const std::vector<TextureItem> items = items_of({true, true});
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items.front().kind, Kind::Clouds);
    EXPECT_EQ(items[1].kind, Kind::Detail);
    EXPECT_EQ(items[1].pattern, Pattern::Asphalt);
    EXPECT_EQ(items[16].kind, Kind::Blades);
    EXPECT_EQ(items[17].kind, Kind::Caustics);
    EXPECT_EQ(items_of({false, true}).size(), 17u);
    EXPECT_EQ(items_of({true, false}).size(), 1u);

    const auto relief = [&](std::size_t i) { return items[i].relief; };
    std::vector<bool> clouds_done(items.size(), false);
    clouds_done[0] = true;
    const std::vector<bool> all_done(items.size(), true);
    const struct {
        const char* what;
        std::vector<bool> done;
        Needs wanted;
        std::optional<std::size_t> next;
    } cases[] = {
        {"nothing asked for: the first", std::vector<bool>(items.size(), false), Needs{}, 0},
        {"the clouds done: the first detail texture", clouds_done, Needs{}, 1},
        {"a track's grass before the clouds", std::vector<bool>(items.size(), false),
         Needs{false, {{Pattern::Grass, relief(6)}}, false, false}, 6},
        {"its blades next to it", std::vector<bool>(items.size(), false), Needs{false, {}, true, false}, 16},
        {"a pool's caustics", clouds_done, Needs{false, {}, false, true}, 17},
        {"a relief of other bits is another texture", clouds_done,
         Needs{false, {{Pattern::Grass, std::nextafter(relief(6), 1.0f)}}, false, false}, 1},
        {"all done: none", all_done, Needs{true, {}, true, true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(next_item(items, c.done, c.wanted), c.next) << c.what;
}

// The detail set is the surface looks' table: each look's c × b ÷ a in
// single precision, product first, in the looks' order, and the pool tile
// at 0: fifteen distinct pairs.
TEST(TextureWorker, TheDetailSetIsTheLooksTable) {
    const struct {
        Pattern pattern;
        float a, b, c;
        float value;
    } rows[] = {
        {Pattern::Asphalt, 2.4f, 3.0f, 0.0012f, 0.0015f},
        {Pattern::Poured, 3.0f, 0.0f, 0.001f, 0.0f},
        {Pattern::Cast, 2.5f, 2.0f, 0.0004f, 0.00032f},
        {Pattern::Dirt, 3.0f, 2.0f, 0.001f, 0.00066667f},
        {Pattern::Pebbles, 3.0f, 0.7f, 0.012f, 0.0028f},
        {Pattern::Grass, 3.0f, 2.0f, 0.0012f, 0.0008f},
        {Pattern::Grass, 2.0f, 1.2f, 0.0006f, 0.00036f},
        {Pattern::Ripples, 4.0f, 1.0f, 0.002f, 0.0005f},
        {Pattern::Ice, 2.0f, 0.0f, 0.0f, 0.0f},
        {Pattern::Snow, 3.0f, 0.0f, 0.001f, 0.0f},
        {Pattern::TreadPlate, 2.0f, 2.0f, 0.005f, 0.005f},
        {Pattern::Planks, 8.0f, 0.0f, 0.0025f, 0.0f},
        {Pattern::Cast, 2.5f, 0.0f, 0.0f, 0.0f},
        {Pattern::Mud, 4.0f, 0.0f, 0.05f, 0.0f},
    };
    const auto set = client::scene::texture_needs::detail_set();
    ASSERT_EQ(set.size(), 15u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const float product = row.c * row.b;
        EXPECT_EQ(set[i].first, row.pattern);
        EXPECT_EQ(bits(set[i].second), bits(product / row.a));
        EXPECT_NEAR(set[i].second, row.value, 1e-8f);
    }
    EXPECT_EQ(set[14].first, Pattern::PoolTile);
    EXPECT_EQ(bits(set[14].second), 0u);
    for (std::size_t i = 0; i < set.size(); ++i)
        for (std::size_t j = i + 1; j < set.size(); ++j)
            EXPECT_FALSE(set[i].first == set[j].first && bits(set[i].second) == bits(set[j].second))
                << i << j;
}

// What the scene build will ask of the shared textures, read from the map.
TEST(TextureWorker, AMapsNeedsByTable) {
    const auto asphalt = client::scene::surface_look::relief_of(
        *client::scene::surface_look::look_of_kind(game::track::SurfaceKind::Asphalt));
    const float asphalt_product = 0.0012f * 3.0f;
    ASSERT_EQ(bits(asphalt), bits(asphalt_product / 2.4f));
    const std::vector<std::uint8_t> loop = test_loop();
    const std::vector<std::uint8_t> dome = client::testing::dome_map();
    const std::vector<std::uint8_t> water = client::testing::water_map();
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& map;
        bool pretty;
        bool clouds, blades, caustics;
        bool asphalt;
    } cases[] = {
        {"test_loop, pretty mode off: none", loop, false, false, false, false, false},
        {"test_loop, pretty mode on: its looks' details, and its grass's blades", loop, true, false, true,
         false, true},
        {"a shader's sky dome: the clouds in either mode", dome, false, true, false, false, false},
        {"the dome's grass: its blades", dome, true, true, true, false, true},
        {"a pool: the caustics in either mode", water, false, false, false, true, false},
    };
    const auto set = client::scene::texture_needs::detail_set();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto needs = client::scene::texture_needs::of_map(c.map, "fixture", c.pretty);
        ASSERT_TRUE(needs) << needs.error().message;
        EXPECT_EQ(needs->clouds, c.clouds);
        EXPECT_EQ(needs->blades, c.blades);
        EXPECT_EQ(needs->caustics, c.caustics);
        EXPECT_EQ(needs->details.empty(), !c.pretty);
        bool has_asphalt = false;
        for (const auto& [pattern, relief] : needs->details) {
            has_asphalt = has_asphalt || (pattern == Pattern::Asphalt && bits(relief) == bits(asphalt));
            // Every request of the build is one the worker makes.
            const bool in_set = std::any_of(set.begin(), set.end(), [&](const auto& made) {
                return made.first == pattern && bits(made.second) == bits(relief);
            });
            EXPECT_TRUE(in_set) << client::scene::detail_textures::name_of(pattern) << " " << relief;
        }
        EXPECT_EQ(has_asphalt, c.asphalt);
    }
    const std::vector<std::uint8_t> broken(loop.begin(),
                                           loop.begin() + static_cast<std::ptrdiff_t>(loop.size() / 2));
    EXPECT_FALSE(client::scene::texture_needs::of_map(broken, "half", true)) << "a truncated map is refused";
}

// The real job, as pretty mode on from the start runs it: afterwards every
// texture is made, and the track build's requests find them in the cache
// (none is made again).
TEST(TextureWorker, TheWorkersTexturesAreWhatTheTrackBuildFinds) {
    client::track_store_tests::SharedLog log;
    make_textures({true, true}, WantedFirst{});
    EXPECT_EQ(log.count_starting("shared textures made in "), 1u);
    const auto lines = log.lines();
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("shared textures made in ") &&
               l.ends_with(" s on a worker (clouds true, detail textures true)");
    });
    EXPECT_TRUE(logged);
    EXPECT_TRUE(client::scene::cloud_noise::built());
    EXPECT_TRUE(client::scene::detail_textures::blades_made());
    EXPECT_TRUE(client::scene::detail_textures::caustics_made());
    for (const auto& [pattern, relief] : client::scene::texture_needs::detail_set())
        EXPECT_TRUE(client::scene::detail_textures::made(pattern, relief))
            << client::scene::detail_textures::name_of(pattern);

    const auto needs = client::scene::texture_needs::of_map(test_loop(), "test_loop", true);
    ASSERT_TRUE(needs);
    ASSERT_FALSE(needs->details.empty());
    const std::size_t made_before = log.count_starting("detail texture ");
    for (const auto& [pattern, relief] : needs->details)
        (void)client::scene::detail_textures::for_pattern(pattern, relief);
    EXPECT_EQ(log.count_starting("detail texture "), made_before) << "the build's requests make nothing";
}

}  // namespace
}  // namespace client::app
