#pragma once
// What a row of a settings list does, and the car-look sections those lists
// split the car into. A settings list is a list of `SettingRow`s: the text
// shown and the item Enter, Left and Right act on.
//
//   const auto rows = menu.group_items(Screen::Car, env);
//   if (const auto* open = std::get_if<item::Open>(&rows[0].item)) ...  // "Paint", opens CarSection(Paint)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/own_text.hpp"
#include <variant>

#include "client/menu/neighbour_status.hpp"
#include "client/settings/action.hpp"
#include "client/settings/pref.hpp"

namespace client::menu {

enum class Screen : std::uint8_t;

// The car-look sections, each a page of its own under Car.
enum class CarSection : std::uint8_t {
    Paint,
    Pattern,
    Stripes,
    Spoiler,
    Fenders,
    Intakes,
    RearDisplay,
    Underglow,
    Flag,
    Driver,
    Wheels,
    Tires,
    Suspension,
};

inline constexpr std::size_t CAR_SECTION_COUNT = 13;

// The name the Car page and the section's title show ("Rear lights and
// display", "Helmet" for the driver).
common::OwnText section_name(CarSection section);

namespace item {
// Opens another screen, with the payload the screen takes.
struct Open {
    Screen screen{};
    CarSection section = CarSection::Paint;  // `CarSection` only
    std::uint16_t decal = 0;                 // `Decal` only
    bool operator==(const Open&) const = default;
};
struct Value {
    settings::Pref pref;
    bool operator==(const Value&) const = default;
};
struct Decal {
    neighbours::DecalEdit edit;
    bool operator==(const Decal&) const = default;
};
struct Bind {
    settings::Action action{};
    bool operator==(const Bind&) const = default;
};
struct RandomizeCar {
    bool operator==(const RandomizeCar&) const = default;
};
struct ResetBinds {
    bool operator==(const ResetBinds&) const = default;
};
struct ResetAll {
    bool operator==(const ResetAll&) const = default;
};
struct SignOut {
    bool operator==(const SignOut&) const = default;
};
struct Back {
    bool operator==(const Back&) const = default;
};
}  // namespace item

using SettingItem = std::variant<item::Open, item::Value, item::Decal, item::Bind, item::RandomizeCar,
                                 item::ResetBinds, item::ResetAll, item::SignOut, item::Back>;

struct SettingRow {
    common::OwnText text;
    SettingItem item;
};

// Whether the preference is a colour, typed as a hex code.
bool colour_pref(settings::Pref pref);

// The item in its debug form, for the stops of broken lists:
// "Open(Picture)", "Value(Fov)", "Bind(Throttle)", "Back".
std::string debug_text(const SettingItem& item);

}  // namespace client::menu
