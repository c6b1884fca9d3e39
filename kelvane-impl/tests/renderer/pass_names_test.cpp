// The renderer's pass names: one interned string each, and the shadow test.

#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <vector>

#include "kelvane-impl/renderer/pass_names.hpp"

namespace kelvane_impl::renderer {
namespace {

TEST(PassNames, ShadowPassesAreTheThreeShadowNamesExactly) {
    const struct {
        std::string_view name;
        bool shadow;
    } cases[] = {
        {"SpotShadow", true},   {"PointShadow", true}, {"DirectionalShadow", true}, {"spotshadow", false},
        {"SpotShadow ", false}, {"", false},           {"GBuffer", false},          {"Forward", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_shadow_pass(c.name), c.shadow) << '"' << c.name << '"';
}

TEST(PassNames, EveryUseSharesOneString) {
    const ImmutableString first = GBUFFER_PASS_NAME;
    const ImmutableString later = GBUFFER_PASS_NAME.get();
    EXPECT_TRUE(first.shares_state_with(later));
    EXPECT_EQ(first.text(), "GBuffer");
    EXPECT_EQ(SPOT_SHADOW_PASS_NAME.get().text(), "SpotShadow");
    EXPECT_EQ(POINT_SHADOW_PASS_NAME.get().text(), "PointShadow");
    EXPECT_EQ(DIRECTIONAL_SHADOW_PASS_NAME.get().text(), "DirectionalShadow");

    // Threads racing to the first use all get the same string.
    std::vector<const ImmutableString*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &POINT_SHADOW_PASS_NAME.get(); });
    }
    for (auto& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, &POINT_SHADOW_PASS_NAME.get());
}

}  // namespace
}  // namespace kelvane_impl::renderer
