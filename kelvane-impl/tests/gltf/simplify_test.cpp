#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>

#include "kelvane-impl/resource/gltf/simplify.hpp"

namespace {

using kelvane_impl::resource::gltf::simplify_keys;
using kelvane_math::curve::CurveKey;
using kelvane_math::curve::CurveKeyKind;
namespace kind = kelvane_math::curve::kind;

constexpr float no_step = std::numeric_limits<float>::infinity();

std::vector<CurveKey> keys_of(const std::vector<std::pair<float, float>>& points) {
    std::vector<CurveKey> keys;
    for (const auto& [location, value] : points) {
        keys.push_back({kelvane_core::uuid::Uuid::new_v4(), location, value, CurveKeyKind(kind::Linear{})});
    }
    return keys;
}

// The input positions of the keys that stayed, found by their ids.
std::vector<std::size_t> kept(const std::vector<CurveKey>& in, const std::vector<CurveKey>& out) {
    std::vector<std::size_t> at;
    for (const CurveKey& key : out) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i].id == key.id) at.push_back(i);
        }
    }
    return at;
}

TEST(KeyReduction, KeepsWhatTheLineCannotSay) {
    std::vector<std::pair<float, float>> line;
    for (int i = 0; i <= 16; ++i) line.emplace_back(static_cast<float>(i), static_cast<float>(i) * 0.1f);
    const float quarter_turn = std::numbers::pi_v<float> / 4.0f;  // 0.785398185
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> points;
        float tolerance;
        float max_step;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {"empty", {}, 0.001f, no_step, {}},
        {"one key", {{0, 5}}, 0.001f, no_step, {0}},
        {"two keys", {{0, 0}, {1, 1}}, 0.001f, no_step, {0, 1}},
        {"two nearly equal keys", {{0, 1}, {1, 1.0005f}}, 0.001f, no_step, {0}},
        {"all equal", {{0, 2}, {1, 2}, {2, 2}, {3, 2}}, 0.001f, no_step, {0}},
        {"a peak", {{0, 0}, {1, 1}, {2, 0}}, 0.001f, no_step, {0, 1, 2}},
        {"a line", line, 0.001f, no_step, {0, 16}},
        {"a line in steps of a quarter turn", line, 0.001f, quarter_turn, {0, 7, 14, 16}},
        {"distance equal to the tolerance", {{0, 0}, {1, 1.0f}, {2, 1}}, 0.5f, no_step, {0, 1, 2}},
        {"distance just below it", {{0, 0}, {1, 0.99f}, {2, 1}}, 0.5f, no_step, {0, 2}},
        {"two ends left nearly equal", {{0, 0}, {1, 0.49f}, {2, 0}}, 0.5f, no_step, {0}},
        {"first of equal peaks", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, 0.1f, no_step, {0, 1, 2, 3, 4}},
        {"ends at one time", {{1, 0}, {1, 5}, {1, 1}}, 0.001f, no_step, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CurveKey> in = keys_of(c.points);
        EXPECT_EQ(kept(in, simplify_keys(in, c.tolerance, c.max_step)), c.kept);
    }
}

TEST(KeyReduction, KeptKeysAreCopiedWhole) {
    std::vector<CurveKey> in = keys_of({{0, 0}, {1, 1}, {2, 0}, {3, 0}});
    in[1].kind = CurveKeyKind(kind::Cubic{0.25f, -0.5f});
    in[2].kind = CurveKeyKind(kind::Constant{});
    const std::vector<CurveKey> out = simplify_keys(in, 0.001f, no_step);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], in[i]);
}

TEST(KeyReduction, KeepsEveryPeakOfALongZigzag) {
    // Every key a peak: the span search keeps all of them, one half at a time.
    std::vector<std::pair<float, float>> zigzag;
    for (int i = 0; i < 4000; ++i) zigzag.emplace_back(static_cast<float>(i), static_cast<float>(i % 2));
    const std::vector<CurveKey> in = keys_of(zigzag);
    EXPECT_EQ(simplify_keys(in, 0.001f, no_step).size(), in.size());
}

TEST(KeyReduction, LongListsKeepWhatTheScanOfEverySpanKeeps) {
    // The plain span search over the whole list is the reference.
    const auto reference = [](const std::vector<CurveKey>& keys, float tolerance) {
        std::vector<std::uint8_t> keep(keys.size(), 0);
        keep.front() = 1;
        keep.back() = 1;
        kelvane_impl::resource::gltf::find_points_in_span(
            std::span<const CurveKey>(keys), keep, tolerance, 0, keys.size() - 1,
            [](const CurveKey& k) { return k.location; }, [](const CurveKey& k) { return k.value; });
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < keep.size(); ++i)
            if (keep[i] != 0) at.push_back(i);
        return at;
    };
    struct Case {
        const char* what;
        std::size_t count;
        float tolerance;
        float (*value)(std::size_t);
    };
    const Case cases[] = {
        {"zigzag", 4000, 0.001f, [](std::size_t i) { return static_cast<float>(i % 2); }},
        {"sine", 5000, 0.001f, [](std::size_t i) { return std::sin(static_cast<float>(i) * 0.01f); }},
        {"sine, coarse", 5000, 0.05f, [](std::size_t i) { return std::sin(static_cast<float>(i) * 0.01f); }},
        {"rising curve", 3000, 0.0001f,
         [](std::size_t i) { return std::exp(static_cast<float>(i) * 0.002f); }},
        {"noise", 3000, 0.01f,
         [](std::size_t i) { return static_cast<float>((i * 2654435761u) % 1000u) / 1000.0f; }},
        {"plateaus", 3000, 0.001f, [](std::size_t i) { return static_cast<float>(i / 100 % 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<float, float>> points;
        for (std::size_t i = 0; i < c.count; ++i)
            points.emplace_back(static_cast<float>(i) / 30.0f, c.value(i));
        const std::vector<CurveKey> in = keys_of(points);
        EXPECT_EQ(kept(in, simplify_keys(in, c.tolerance, no_step)), reference(in, c.tolerance));
    }
}

}  // namespace
