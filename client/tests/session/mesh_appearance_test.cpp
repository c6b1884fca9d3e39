#include <gtest/gtest.h>

#include "client/session/car_nodes.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::session {
namespace {

// The player's own car is built from the look in the settings, so its decals
// and underglow show; a car without a style keeps the plain look in its colour.
TEST(MeshAppearance, PlayersStyleCarriesDecalsAndUnderglow) {
    game::wire::style::CarStyle style;
    game::wire::style::CarDecal star;
    star.shape = 8;
    star.size_permille = 200;
    style.decals = {star};
    style.underglow_style = "neon";
    style.race_number = 7;

    const car::car_mesh::CarAppearance own =
        mesh_appearance(CarAppearance{0xff0000ffu, "ANN", {}, "DE", style});
    ASSERT_EQ(own.trim.decals.size(), 1u);
    EXPECT_EQ(own.trim.decals[0].shape, 8);
    EXPECT_EQ(own.underglow_style, "neon");
    EXPECT_EQ(own.race_number, std::optional<std::uint32_t>(7));
    EXPECT_EQ(own.driver_name, "ANN");
    EXPECT_EQ(own.country_flag, "DE");

    const car::car_mesh::CarAppearance plain =
        mesh_appearance(CarAppearance{0xff0000ffu, "ANN", {}, "DE", {}});
    EXPECT_TRUE(plain.trim.decals.empty());
    EXPECT_EQ(plain.race_number, std::nullopt);
    EXPECT_EQ(plain.body_color, car::car_mesh::Color::opaque(255, 0, 0));
}

}  // namespace
}  // namespace client::session
