#pragma once
// The scoreboard of a room as a text table, one line a driver, with colour
// ranges over its characters, and the short room line that says what kind of
// room this is and what comes next. Nothing here draws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/own_text.hpp"
#include "common/shown_text.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/player_id.hpp"

namespace client::menu::tab_screen {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

// A colour over characters [start, end) of a text (characters, not bytes).
struct ColorRange {
    std::size_t start = 0;
    std::size_t end = 0;
    Rgb colour;

    bool operator==(const ColorRange&) const = default;
};

inline constexpr Rgb light{238, 238, 238};
inline constexpr Rgb grey{146, 152, 146};
inline constexpr Rgb gold{255, 215, 80};
inline constexpr Rgb green{156, 242, 58};
inline constexpr Rgb own_colour{233, 255, 138};
inline constexpr Rgb picked_colour{120, 200, 255};
inline constexpr Rgb red_team{235, 64, 52};
inline constexpr Rgb blue_team{52, 120, 235};

struct TabInput {
    std::optional<std::size_t> picked{};  // row picked for muting
    std::optional<game::wire::PlayerId> me{};
    const game::wire::messages::Standings& standings;
    std::vector<std::string> muted{};
    common::OwnText hint{};
    std::size_t page = 0;
    std::size_t rows_per_page = 0;
};

struct TabScreen {
    common::OwnText text;
    std::vector<ColorRange> ranges;
    std::vector<std::size_t> shown;
    std::size_t page = 0;
    std::size_t pages = 1;
};

TabScreen render(const TabInput& input);

// Appends a range over the line, then the line and a line break.
void push_line(common::OwnText& text, std::vector<ColorRange>& ranges, const common::OwnText& line, Rgb colour);

common::OwnText status_words(const game::wire::messages::DriverStatus& status);

// The room line; `room` is none before the first state arrived, `elapsed_ms`
// the time since it arrived, `title` the track's display name, `note` the
// shown copy of the state's line for the drivers, on a row of its own.
common::OwnText room_line(std::uint8_t kind, const game::wire::messages::RoomState* room,
                          std::uint64_t elapsed_ms, const common::OwnText& title, const common::ShownText& note = {});

// "59 s", "1 min 0 s", "2 h 1 min".
common::OwnText duration_text(std::uint64_t seconds);

}  // namespace client::menu::tab_screen
