#pragma once
// What lives at a map's life node, as the ambience hears it: the kind a map
// writes into the node's name after "_life_", as in "sea_life_geese_2.001".
// A pure reading of the name; the kind is not checked against any table.

#include <optional>
#include <string_view>

namespace client::life::sounding {

// The kind named after the first "_life_", up to the first "." after it,
// with trailing digits and then trailing underscores dropped; "car" and
// "train" both sound as "traffic". None when nothing is left or the name
// marks no life. The result views into `name` (or a static text).
std::optional<std::string_view> kind_of(std::string_view name);

}  // namespace client::life::sounding
