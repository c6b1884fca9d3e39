#pragma once
// The tab screen's place in the room's standings: the page shown and the
// driver highlighted. The menu records keep it; the page turns that move it
// are input's (client/input/menu/tab_view.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace client::menu {

struct TabView {
    std::uint32_t page = 0;
    std::optional<std::size_t> pick;  // the highlighted driver, by standings row

    bool operator==(const TabView&) const = default;
};

}  // namespace client::menu
