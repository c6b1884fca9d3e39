#include "client/scene/textures/detail_textures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for_each.h>

#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_patterns.hpp"
#include "client/scene/textures/from_texels.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene::detail_textures {
namespace detail_frame {

constexpr std::string_view log_target = "velarkin_client::detail_textures";

Plane centred_by_own_spread(const Plane& plane) {
    const auto [mean, deviation] = mean_and_deviation(plane);
    const double spread = deviation >= 1e-9 ? deviation : 1e-9;  // a NaN deviation floors too
    return plane.centred_by(mean, spread);
}

std::uint32_t bits_of(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct Cell {
    tbb::collaborative_once_flag once;
    Shared made;
    std::atomic<bool> done{false};  // `made` is set and may be read without the once
};

struct Cache {
    std::mutex lock;
    std::map<std::pair<Pattern, std::uint32_t>, std::shared_ptr<Cell>> entries;
};

Cache& cache() {
    static Cache made;
    return made;
}

}  // namespace detail_frame

std::string_view name_of(Pattern pattern) {
    static constexpr std::array<std::string_view, 13> names = {
        "Asphalt", "Dirt",       "Ice",     "Grass", "Cast", "Poured",  "Planks",
        "Pebbles", "TreadPlate", "Ripples", "Snow",  "Mud",  "PoolTile"};
    const auto i = static_cast<std::size_t>(pattern);
    return i < names.size() ? names[i] : std::string_view("Pattern?");
}

Set make(Pattern pattern) {
    PatternPlanes planes;
    Plane shade;
    switch (pattern) {
        case Pattern::Asphalt:
            planes = asphalt();
            break;
        case Pattern::Dirt:
            planes = dirt();
            break;
        case Pattern::Ice:
            planes = ice();
            break;
        case Pattern::Grass:
            planes = grass();
            break;
        case Pattern::Cast:
            planes = cast();
            break;
        case Pattern::Poured:
            planes = poured();
            break;
        case Pattern::Planks:
            planes = planks();
            break;
        case Pattern::Pebbles:
            planes = pebbles();
            break;
        case Pattern::TreadPlate:
            planes = tread_plate();
            break;
        case Pattern::Ripples:
            planes = ripples();
            break;
        case Pattern::Snow:
            planes = snow();
            break;
        case Pattern::Mud:
            planes = mud();
            break;
        case Pattern::PoolTile:
            planes = pool_tile();
            break;
    }
    switch (pattern) {
        case Pattern::Ice:
        case Pattern::PoolTile:
            shade = std::move(planes.shade);
            break;
        case Pattern::Poured: {
            // Only the mean moves to 0.5: the arcs' faint spread is the look.
            const double mean = mean_and_deviation(planes.shade).first;
            shade = planes.shade.centred_by(mean, 0.15000000596046448);
            break;
        }
        default:
            shade = detail_frame::centred_by_own_spread(planes.shade);
            break;
    }
    planes.shade = {};
    auto [slope_x, slope_y, scale] = encode_slopes(planes.height);
    Set set;
    set.channels = {std::move(shade), std::move(slope_x), std::move(slope_y)};
    set.alpha = std::move(planes.alpha);
    set.heights = std::move(planes.height);
    set.slope_scale = scale;
    return set;
}

std::uint8_t channel_byte(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::vector<std::uint8_t> texels(const std::array<Plane, 3>& channels, const Plane* alpha, Pattern label) {
    const std::size_t side = channels[0].side;
    if (channels[1].side != side || channels[2].side != side || (alpha != nullptr && alpha->side != side))
        common::panic(fmt::format("detail texture {}: planes differ in size", name_of(label)));
    const std::size_t count = side * side;
    std::vector<std::uint8_t> out(count * 4, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                out[4 * i] = channel_byte(channels[0].values[i]);
                out[4 * i + 1] = channel_byte(channels[1].values[i]);
                out[4 * i + 2] = channel_byte(channels[2].values[i]);
                if (alpha == nullptr) {
                    out[4 * i + 3] = 255;
                } else {
                    const float a = alpha->values[i];
                    out[4 * i + 3] =
                        channel_byte(std::isnan(a) ? a : 1.0f - 0.5f * std::clamp(a, 0.0f, 1.0f));
                }
            }
        });
    return out;
}

kelvane_texture::texture_resource::TextureResource texture(const std::array<Plane, 3>& channels,
                                                           const Plane* alpha, Pattern label) {
    const auto side = static_cast<std::uint32_t>(channels[0].side);
    return textures::tiling_texture(texels(channels, alpha, label), side, side,
                                    fmt::format("detail texture {}", name_of(label)));
}

DetailTexture make_entry(Pattern pattern, float relief) {
    const auto began = std::chrono::steady_clock::now();
    Set set = make(pattern);
    std::optional<Plane> derived;
    bool cavity_alpha = false;
    if (!set.alpha && relief > 0.0f) {
        const float scale = relief * static_cast<float>(set.heights.side);
        const Plane& heights = set.heights;
        derived = Plane::make(heights.side, [&](std::uint32_t x, std::uint32_t y) {
            return 1.0f - cavities(heights, scale, std::size_t{y} * heights.side + x);
        });
        cavity_alpha = true;
    }
    const Plane* alpha = set.alpha ? &*set.alpha : (derived ? &*derived : nullptr);
    const SlopeStatistics stats = slope_statistics(set.heights, set.slope_scale);
    DetailTexture out;
    out.texture = texture(set.channels, alpha, pattern);
    out.slope_scale = set.slope_scale;
    out.slope_variance = static_cast<float>(stats.slope_variance);
    out.half_lost_mip = stats.half_lost_mip;
    out.cavity_alpha = cavity_alpha;
    const auto elapsed = std::chrono::steady_clock::now() - began;
    const float seconds = elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();
    common::log::info(
        detail_frame::log_target,
        "detail texture {} made in {:.2f} s (slope variance {:.1f}, half lost at mipmap {:.1f})",
        name_of(pattern), seconds, out.slope_variance, out.half_lost_mip);
    return out;
}

Shared for_pattern(Pattern pattern, float relief) {
    auto& cache = detail_frame::cache();
    std::shared_ptr<detail_frame::Cell> cell;
    {
        const std::lock_guard guard(cache.lock);
        auto& slot = cache.entries[{pattern, detail_frame::bits_of(relief)}];
        if (!slot) slot = std::make_shared<detail_frame::Cell>();
        cell = slot;
    }
    // A pool thread that finds the key being made joins its work instead of
    // blocking inside the maker's nested parallel loops.
    tbb::collaborative_call_once(cell->once, [&] {
        cell->made = std::make_shared<const DetailTexture>(make_entry(pattern, relief));
        cell->done.store(true, std::memory_order_release);
    });
    return cell->made;
}

bool made(Pattern pattern, float relief) {
    auto& cache = detail_frame::cache();
    const std::lock_guard guard(cache.lock);
    const auto found = cache.entries.find({pattern, detail_frame::bits_of(relief)});
    return found != cache.entries.end() && found->second->done.load(std::memory_order_acquire);
}

void make_all(std::span<const std::pair<Pattern, float>> keys) {
    std::vector<std::pair<Pattern, std::uint32_t>> seen;
    std::vector<std::pair<Pattern, float>> unique;
    for (const auto& [pattern, relief] : keys) {
        const std::pair key{pattern, detail_frame::bits_of(relief)};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        unique.emplace_back(pattern, relief);
    }
    tbb::parallel_for(std::size_t{0}, unique.size(),
                      [&](std::size_t i) { (void)for_pattern(unique[i].first, unique[i].second); });
}

}  // namespace client::scene::detail_textures
