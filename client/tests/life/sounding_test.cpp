// The life kind a map writes into a node's name, as the ambience reads it:
// after the first "_life_", before any ".", trailing digits then
// underscores dropped, cars and trains heard as traffic.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "client/life/sounding.hpp"

namespace client::life::sounding {
namespace {

TEST(LifeSoundKinds, ReadFromTheNodeName) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> kind;
    };
    const Case cases[] = {
        {"hill_life_starlings", "starlings"},
        {"sea_life_geese_2.001", "geese"},
        {"road_life_car.003", "traffic"},
        {"rail_life_train_12", "traffic"},
        {"x_life_a_1_2", "a_1"},  // digits go once, before the underscores
        {"x_life_42", std::nullopt},
        {"x_life_.001", std::nullopt},
        {"x_life_", std::nullopt},
        {"windmill_mover_spin", std::nullopt},
        {"a_life_geese_life_jet", "geese_life_jet"},  // only the first marker counts
        {"x_life_Car", "Car"},                        // case is kept, and only "car" is traffic
        {"x_life_gull\xd9\xa3", "gull\xd9\xa3"},      // an Arabic-Indic three is no digit here
    };
    for (const auto& c : cases) EXPECT_EQ(kind_of(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace client::life::sounding
