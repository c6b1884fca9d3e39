#include "game/sim/environment/air.hpp"
#include "game/tests/support/numbers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace game::sim {
namespace {

using game::tests::v;

const track::Obb marker{v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(5), Fixed(5), Fixed(5)};

TEST(AirZone, BlowsAlongTheFrontAtTheNodesSpeed) {
    const struct {
        const char* extras;
        Vec3 wind;
    } cases[] = {
        {R"({"air_speed": 100})", v(0, 0, -100)},
        {R"({"air_speed": 12.5})", v(0, 0, -12.5)},
        // Rounded to single precision, as the map stores it.
        {R"({"air_speed": 0.1})", v(0, 0, -static_cast<double>(0.1f))},
    };
    for (const auto& c : cases) {
        const auto zone = air::zone("Gust", marker, v(0, 0, -1), c.extras);
        ASSERT_TRUE(zone.has_value()) << c.extras;
        EXPECT_EQ(zone->wind, c.wind) << c.extras;
        EXPECT_EQ(zone->box, marker);
    }
}

TEST(AirZone, RefusesMissingAndOutOfRangeSpeeds) {
    const std::string needs =
        "'Gust': an air zone needs the number `air_speed`, the air's speed along the box's front in m/s";
    const std::string range = "'Gust': `air_speed` must be above 0 and no more than 100.000000 m/s, got ";
    const struct {
        std::optional<std::string_view> extras;
        std::string message;
    } cases[] = {
        {std::nullopt, needs},
        {R"({})", needs},
        {R"({"air_speed": "fast"})", needs},
        {R"({"air_speed": 0})", range + "0"},
        {R"({"air_speed": -3})", range + "-3"},
        {R"({"air_speed": 100.5})", range + "100.5"},
    };
    for (const auto& c : cases) {
        const auto zone = air::zone("Gust", marker, v(0, 0, 1), c.extras);
        ASSERT_FALSE(zone.has_value()) << c.message;
        EXPECT_EQ(zone.error().message, c.message);
    }
}

}  // namespace
}  // namespace game::sim
