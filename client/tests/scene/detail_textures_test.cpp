// The detail patterns and their textures: what each pattern shows where the
// look says so, tiling, the texel encoding, the same bytes on one thread as
// on four (and as the committed digests), and the process-wide cache making
// each key once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include "client/scene/texture_needs.hpp"
#include "client/scene/textures/detail_patterns.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/track/sha256.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene::detail_textures {
namespace {

std::string hex_of(std::span<const std::uint8_t> bytes) {
    game::track::Sha256 hash;
    hash.update(bytes);
    std::string hex;
    for (const std::uint8_t b : hash.finish()) hex += fmt::format("{:02x}", b);
    return hex;
}

std::uint32_t relief_bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Level 0 of a texture resource's texels.
std::vector<std::uint8_t> detail_level_zero(
    const kelvane_texture::texture_resource::TextureResource& resource, std::uint32_t* mips = nullptr) {
    auto guard = resource.untyped.lock();
    auto* texture =
        guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
    if (texture == nullptr) return {};
    if (mips) *mips = texture->mip_count();
    const auto& bytes = texture->bytes();
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(bytes.size(), detail_side * detail_side * 4))};
}

// Collects the texture log lines while alive.
struct DetailLogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    DetailLogLines() {
        common::log::set_filter("info");
        common::log::set_test_sink(
            [](std::string_view target, common::log::Level, std::string_view message, void* user) {
                if (target != "velarkin_client::detail_textures") return;
                auto* self = static_cast<DetailLogLines*>(user);
                const std::lock_guard guard(self->lock);
                self->lines.emplace_back(message);
            },
            this);
    }
    ~DetailLogLines() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t count_starting(std::string_view head) {
        const std::lock_guard guard(lock);
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); }));
    }
};

TEST(DetailTexels, ValuesEncodeAsRoundedBytes) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    for (const Case c : {Case{1.2f, 255}, Case{-0.3f, 0}, Case{0.5f, 128}, Case{0.0f, 0}, Case{1.0f, 255},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{0.25f, 64}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(channel_byte(c.value), c.byte);
    }
    const auto plane_of = [](float a, float b) {
        return Plane::make(2, [=](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 ? b : a; });
    };
    const std::array<Plane, 3> colours = {plane_of(0.5f, 1.2f), plane_of(0.0f, 1.0f), plane_of(-1.0f, 0.75f)};
    const Plane alpha = plane_of(0.0f, 1.0f);
    const auto with = texels(colours, &alpha, Pattern::Mud);
    EXPECT_EQ(with, (std::vector<std::uint8_t>{128, 0, 0, 255, 255, 255, 191, 128, 255, 255, 191, 128, 128, 0,
                                               0, 255}));
    const auto without = texels(colours, nullptr, Pattern::Mud);
    for (std::size_t i = 3; i < without.size(); i += 4) EXPECT_EQ(without[i], 255);
    common::PanicCatcher catcher;
    const Plane small = plane_of(0.0f, 0.0f);
    const std::array<Plane, 3> mixed = {plane_of(0.0f, 0.0f), Plane::make(3, [](auto, auto) { return 0.0f; }),
                                        plane_of(0.0f, 0.0f)};
    EXPECT_THROW(
        {
            try {
                (void)texels(mixed, &small, Pattern::Planks);
            } catch (const common::PanicCaught& e) {
                EXPECT_STREQ(e.what(), "detail texture Planks: planes differ in size");
                throw;
            }
        },
        common::PanicCaught);
}

// The look table's keys the texture-making tests go through: all of them in
// an optimised build; in debug and sanitizer builds, where one texture
// takes seconds, every fifth (one pattern each of the cheap, stroke and
// layout kinds) so that the suite stays within its budget.
std::vector<std::pair<Pattern, float>> checked_look_keys() {
    const auto keys = scene::texture_needs::detail_set();
#ifdef NDEBUG
    return {keys.begin(), keys.end()};
#else
    std::vector<std::pair<Pattern, float>> some;
    for (std::size_t k = 0; k < keys.size(); k += 5) some.emplace_back(keys[k].first, keys[k].second);
    return some;
#endif
}

using DetailPixelFn = std::function<Pixel(float, float)>;

std::vector<std::pair<std::string, DetailPixelFn>> detail_pixel_patterns() {
    static const ArcTable arcs = poured_arcs();
    return {{"Asphalt", asphalt_at},
            {"Dirt", dirt_at},
            {"Cast", cast_at},
            {"Pebbles", pebbles_at},
            {"Ripples", ripples_at},
            {"Snow", snow_at},
            {"Poured", [](float u, float v) { return poured_at(arcs, u, v); }},
            {"Mud",
             [](float u, float v) {
                 return Pixel{mud_shade(mud_level_at(u, v), u, v), mud_level_at(u, v).level};
             }},
            {"Grass", grass_at},
            {"Planks", planks_at},
            {"PoolTile", [](float u, float v) {
                 const PoolPixel p = pool_tile_at(u, v);
                 return Pixel{p.tile, p.bevel};
             }}};
}

TEST(DetailPatterns, EveryPatternRepeatsAcrossTheTexture) {
    for (const auto& [name, f] : detail_pixel_patterns()) {
        SCOPED_TRACE(name);
        for (const std::uint32_t x : {0u, 1u, 100u, 511u, 1023u})
            for (const std::uint32_t y : {0u, 3u, 700u, 1023u}) {
                const float u = texel_centre(x), v = texel_centre(y);
                const Pixel a = f(u, v), b = f(u + 1.0f, v), c = f(u - 1.0f, v);
                EXPECT_NEAR(a.shade, b.shade, 2e-3f) << x << ", " << y;
                EXPECT_NEAR(a.height, b.height, 2e-3f) << x << ", " << y;
                EXPECT_NEAR(a.shade, c.shade, 2e-3f) << x << ", " << y;
            }
    }
    // The tread plate's border seam runs round the tile: the texel before
    // column 0 is the border as column 1023 is.
    for (const std::uint32_t y : {5u, 333u, 1000u}) {
        const Pixel before = tread_plate_at(-0.5f / 1024.0f, texel_centre(y));
        const Pixel last = tread_plate_at(texel_centre(1023), texel_centre(y));
        EXPECT_EQ(before.shade, last.shade);
        EXPECT_EQ(before.height, last.height);
    }
}

TEST(DetailPatterns, EachPatternShowsWhatItsSurfaceIsMadeOf) {
    // Ripples: 28 ripples down every column.
    for (const float u : {0.1f, 0.5f, 0.9f})
        EXPECT_NEAR(ripples_phase(u, 1.0f) - ripples_phase(u, 0.0f), 28.0f, 1e-4f);
    // Snow: the shade is the height.
    const PatternPlanes snow_planes = snow();
    EXPECT_EQ(snow_planes.shade.values, snow_planes.height.values);
    // Poured: far from every arc the alpha is 0.55.
    const ArcTable arcs = poured_arcs();
    int far = 0;
    for (std::uint32_t y = 0; y < 1024 && far < 20; y += 37)
        for (std::uint32_t x = 0; x < 1024; x += 29)
            if (poured_arc_field(arcs, texel_centre(x), texel_centre(y)) == 0.0f) {
                ++far;
                EXPECT_EQ(poured_alpha(arcs, texel_centre(x), texel_centre(y)), 0.55f);
            }
    EXPECT_GT(far, 0);
    // Planks: a seam is dark, sunken and fully masked.
    for (std::uint32_t j : {0u, 7u, 31u}) {
        const float v = (32.0f * j + 16.0f) / 1024.0f, u = unit_of(cell_hash(j, 1, 131));
        ASSERT_EQ(board_at(u, v).gap, 1.0f);
        EXPECT_FLOAT_EQ(planks_at(u, v).shade, 0.2f);
        EXPECT_EQ(planks_alpha(u, v), 1.0f);
        EXPECT_LT(planks_at(u, v).height, -0.9f);
    }
    // Tread plate: the border seam within 0.001 of every edge.
    for (const auto& [u, v] : {std::pair{0.0005f, 0.4f}, std::pair{0.9995f, 0.3f}, std::pair{0.6f, 0.0002f},
                               std::pair{0.2f, 0.9992f}}) {
        EXPECT_FLOAT_EQ(tread_plate_at(u, v).shade, 0.08f);
        EXPECT_FLOAT_EQ(tread_plate_at(u, v).height, -0.6f);
    }
    // Pool tiles: grout along the left edge and half a tile down.
    for (const auto& [u, v] : {std::pair{0.5f / 1024.0f, 0.3f}, std::pair{0.4f, (64.0f + 1.5f) / 1024.0f}}) {
        const PoolPixel p = pool_tile_at(u, v);
        EXPECT_FLOAT_EQ(p.tile, 0.825f);
        EXPECT_EQ(p.bevel, 0.0f);
        EXPECT_EQ(p.grout, 1.0f);
    }
    EXPECT_EQ(pool_tile_at(64.0f / 1024.0f, 0.5f).bevel, 1.0f);  // the middle of a tile
    // Pebbles: where no layer has a pebble, the ground shows.
    int bare = 0;
    struct Layer {
        std::uint32_t n, seed;
        float density, width_min, width_max;
    };
    for (std::uint32_t y = 0; y < 1024; y += 3)
        for (std::uint32_t x = 0; x < 1024; x += 3) {
            const float u = texel_centre(x), v = texel_centre(y);
            bool empty = true;
            for (const Layer l : {Layer{120, 152, 1.0f, 0.05f, 0.12f}, Layer{72, 153, 0.55f, 0.06f, 0.14f},
                                  Layer{40, 154, 0.2f, 0.1f, 0.2f}}) {
                const FacetSample f = facet(l.n, l.seed, u, v);
                if (random_of(f.id, 0, l.seed) >= l.density) continue;  // no pebble of this layer in the cell
                const float width = l.width_min + (l.width_max - l.width_min) * random_of(f.id, 1, l.seed);
                // Outside the pebble's soft edge, whatever the roughness adds.
                empty = empty && f.border < width - 0.03f - 0.6f * static_cast<float>(l.n) / 1024.0f - 1e-4f;
            }
            if (!empty) continue;
            ++bare;
            const Pixel p = pebbles_at(u, v);
            EXPECT_EQ(p.shade, 0.36f + 0.025f * fbm(512, 151, 2, 0.5f, u, v));
            EXPECT_EQ(p.height, 0.1f);
        }
    EXPECT_GT(bare, 0);
    // Ice: where no crack passes the sheet is plain.
    const PatternPlanes ice_planes = ice();
    const Plane cracks = ice_cracks();
    std::size_t plain = 0, cracked = 0, bright = 0;
    for (std::size_t i = 0; i < cracks.values.size(); i += 97) {
        if (cracks.values[i] != 0.0f) {
            // A crack brightens the sheet by half its depth. (The sine that
            // tapers a crack ends a hair below zero in single precision, so a
            // crack's very tip may dim the tone by a few ulps.)
            ++cracked;
            bright += cracks.values[i] > 0.1f;
            EXPECT_EQ(ice_planes.shade.values[i], 0.5f + 0.5f * cracks.values[i]);
            continue;
        }
        ++plain;
        EXPECT_EQ(ice_planes.shade.values[i], 0.5f);
        const float u = texel_centre(static_cast<std::uint32_t>(i % 1024)),
                    v = texel_centre(static_cast<std::uint32_t>(i / 1024));
        EXPECT_EQ(ice_planes.height.values[i], 0.25f * fbm(6, 72, 3, 0.5f, u, v));
    }
    EXPECT_GT(plain, 100u);
    EXPECT_GT(cracked, 100u);
    EXPECT_GT(bright, cracked / 4);
}

// The texture of every key of the look table, made afresh at one thread
// and at four: the same bytes, and the digests committed.
TEST(DetailTextures, EveryLookKeyIsTheSameOnOneThreadAsOnFourAndAsCommitted) {
    const auto keys = checked_look_keys();
    std::string written;
    std::set<std::string> distinct_patterns;
    std::map<Pattern, std::string> digest_of;
    for (const auto& [pattern, relief] : keys) {
        SCOPED_TRACE(name_of(pattern));
        std::vector<std::uint8_t> one, four;
        std::uint32_t mips = 0;
        DetailTexture a, b;
        {
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            a = make_entry(pattern, relief);
            one = detail_level_zero(a.texture, &mips);
        }
        {
            tbb::global_control several(tbb::global_control::max_allowed_parallelism, 4);
            b = make_entry(pattern, relief);
            four = detail_level_zero(b.texture);
        }
        ASSERT_EQ(one.size(), std::size_t{1024} * 1024 * 4);
        EXPECT_EQ(mips, 11u);
        EXPECT_EQ(one, four);
        EXPECT_EQ(a.slope_scale, b.slope_scale);
        EXPECT_EQ(a.slope_variance, b.slope_variance);
        EXPECT_EQ(a.half_lost_mip, b.half_lost_mip);
        EXPECT_GE(a.slope_variance, 1e-12f);
        EXPECT_GT(a.slope_scale, 0.0f);
        const std::string hex = hex_of(one);
        written += fmt::format("{} {:08x} {}\n", name_of(pattern), relief_bits(relief), hex);
        digest_of[pattern] = hex;
    }
    // Each pattern its own texture (thirteen of them over the whole table).
    std::set<std::string> digests;
    for (const auto& [pattern, hex] : digest_of) digests.insert(hex);
    EXPECT_EQ(digests.size(), digest_of.size());
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/client/tests/golden/detail_textures.txt");
    std::stringstream golden;
    golden << in.rdbuf();
    if (keys.size() == scene::texture_needs::detail_set().size()) {
        EXPECT_EQ(digest_of.size(), 13u);
        EXPECT_EQ(written, golden.str()) << "written now:\n" << written;
    } else {
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(golden.str().contains(line + "\n")) << "not in the golden file: " << line;
    }
}

TEST(DetailTextures, TheTextureHoldsExactlyTheTexelsWrittenWithTheirMips) {
    Set set = make(Pattern::Planks);
    const std::vector<std::uint8_t> written = texels(set.channels, &*set.alpha, Pattern::Planks);
    std::uint32_t mips = 0;
    const auto resource = texture(set.channels, &*set.alpha, Pattern::Planks);
    EXPECT_EQ(detail_level_zero(resource, &mips), written);
    EXPECT_GE(mips, 2u);
    auto guard = resource.untyped.lock();
    auto* t = dynamic_cast<kelvane_texture::Texture*>(guard->state.data());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->s_wrap_mode(), kelvane_texture::TextureWrapMode::Repeat);
    EXPECT_EQ(t->t_wrap_mode(), kelvane_texture::TextureWrapMode::Repeat);
    EXPECT_EQ(t->minification_filter(), kelvane_texture::TextureMinificationFilter::LinearMipMapLinear);
    EXPECT_EQ(t->pixel_kind(), kelvane_texture::TexturePixelKind::RGBA8);
    // The centred tone: mean 0.5 and spread 0.15 around it.
    const auto [mean, deviation] = mean_and_deviation(set.channels[0]);
    EXPECT_NEAR(mean, 0.5, 1e-6);
    EXPECT_NEAR(deviation, 0.15, 1e-6);
}

TEST(DetailCache, AKeyIsMadeOnceAndSharedAndReliefBitsTellKeysApart) {
    DetailLogLines log;
    const Shared first = for_pattern(Pattern::Asphalt, 0.0016f);
    const Shared again = for_pattern(Pattern::Asphalt, 0.0016f);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(log.count_starting("detail texture Asphalt made in "), 1u);
    EXPECT_TRUE(first->cavity_alpha);
    {
        const std::lock_guard guard(log.lock);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(" s (slope variance "), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(fmt::format(", half lost at mipmap {:.1f})", first->half_lost_mip)),
                  std::string::npos)
            << log.lines[0];
    }
    const auto cavity = detail_level_zero(first->texture);
    bool some_cavity = false;
    for (std::size_t i = 3; i < cavity.size(); i += 4) {
        ASSERT_GE(cavity[i], 128);
        some_cavity = some_cavity || cavity[i] < 250;
    }
    EXPECT_TRUE(some_cavity);

    const Shared plus = for_pattern(Pattern::Asphalt, 0.0f);
    const Shared minus = for_pattern(Pattern::Asphalt, -0.0f);
    EXPECT_NE(plus.get(), minus.get());
    EXPECT_EQ(log.count_starting("detail texture Asphalt made in "), 3u);
    const auto plus_bytes = detail_level_zero(plus->texture);
    EXPECT_EQ(plus_bytes, detail_level_zero(minus->texture));
    for (const float relief : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(relief);
        const Shared flat = for_pattern(Pattern::Asphalt, relief);
        EXPECT_FALSE(flat->cavity_alpha);
        const auto bytes = detail_level_zero(flat->texture);
        EXPECT_EQ(bytes, plus_bytes);
        for (std::size_t i = 3; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i], 255);
    }
    // Colour channels are the same with and without the cavity map.
    for (std::size_t i = 0; i < cavity.size(); i += 4 * 997) {
        EXPECT_EQ(cavity[i], plus_bytes[i]);
        EXPECT_EQ(cavity[i + 2], plus_bytes[i + 2]);
    }
}

TEST(DetailCache, PatternsWithTheirOwnAlphaIgnoreTheRelief) {
    for (const Pattern pattern : {Pattern::Poured, Pattern::Planks, Pattern::Mud, Pattern::PoolTile}) {
        SCOPED_TRACE(name_of(pattern));
        const Shared none = for_pattern(pattern, -0.5f);
        const Shared some = for_pattern(pattern, 0.75f);
        EXPECT_NE(none.get(), some.get());
        EXPECT_FALSE(none->cavity_alpha);
        EXPECT_FALSE(some->cavity_alpha);
        const auto bytes = detail_level_zero(none->texture);
        EXPECT_EQ(bytes, detail_level_zero(some->texture));
        std::uint8_t lo = 255;
        for (std::size_t i = 3; i < bytes.size(); i += 4) lo = std::min(lo, bytes[i]);
        EXPECT_LT(lo, 200);  // its own mask shows in alpha
    }
}

TEST(DetailCache, ManyPoolTasksAskingForEveryKeyAtOnceMakeEachOnce) {
    DetailLogLines log;
    const auto keys = checked_look_keys();
    // The cache is the process's: a key an earlier test of this binary made
    // is found, not made again, and logs nothing here.
    std::vector<std::pair<Pattern, float>> unmade;
    for (const auto& [pattern, relief] : keys)
        if (!made(pattern, relief)) unmade.emplace_back(pattern, relief);
    std::map<std::pair<Pattern, std::uint32_t>, std::set<const DetailTexture*>> seen;
    std::mutex seen_lock;
    auto all = std::async(std::launch::async, [&] {
        tbb::parallel_for(0, 8, [&](int task) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const auto& [pattern, relief] = keys[(k + static_cast<std::size_t>(task) * 5) % keys.size()];
                const Shared made = for_pattern(pattern, relief);
                const std::lock_guard guard(seen_lock);
                seen[{pattern, relief_bits(relief)}].insert(made.get());
            }
        });
        make_all(keys);  // everything is made: nothing more to do
    });
    ASSERT_EQ(all.wait_for(std::chrono::minutes(10)), std::future_status::ready);
    all.get();
    EXPECT_EQ(seen.size(), keys.size());
    for (const auto& [key, pointers] : seen) EXPECT_EQ(pointers.size(), 1u) << name_of(key.first);
    std::map<std::string, std::size_t> keys_per_pattern;
    for (const auto& [pattern, relief] : keys) keys_per_pattern[std::string(name_of(pattern))];
    for (const auto& [pattern, relief] : unmade) ++keys_per_pattern[std::string(name_of(pattern))];
    for (const auto& [name, count] : keys_per_pattern)
        EXPECT_EQ(log.count_starting(fmt::format("detail texture {} made in ", name)), count) << name;
}

}  // namespace
}  // namespace client::scene::detail_textures
