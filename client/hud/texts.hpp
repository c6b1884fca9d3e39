#pragma once
// The HUD's composed texts: pure functions of plain values that touch
// neither the HUD nor the UI. The HUD update puts their results into the
// "timer" and "loading_map" lines and the start countdown; the account pump
// makes the award headline of a finished run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/own_text.hpp"
#include "game/race/replay/replay.hpp"

namespace client::hud {

// The running race time, "m:ss.t", from ten-thousandths of a second:
// 653000 is "1:05.3".
common::OwnText format_running(std::uint64_t units);

// "Loading" and a dot more every 0.35 s, three at most, padded to three.
common::OwnText loading_dots(float seconds);

// The whole seconds left before the run begins, at the tick (200 a second,
// 240 of start countdown) and with the room's wait still to come (s, scaled
// by the shared clock's rate). Saturates instead of overflowing: waits come
// from the room server.
std::uint64_t count_left(std::uint64_t tick, float wait_seconds);

// A finished run's award: its world rank when it has one, and its medal
// (0 none, 1 bronze, 2 silver, 3 gold, 4 author).
struct Award {
    std::optional<std::uint32_t> world_rank;
    std::uint8_t medal = 0;
};
// "WORLD RECORD" for world rank 1, else "<medal> MEDAL", else none.
std::optional<common::OwnText> award_headline(const Award& award);

// One row of the assists panel: its label and the setting's value text.
struct AssistRow {
    common::OwnText label;
    common::OwnText value;

    friend bool operator==(const AssistRow&, const AssistRow&) = default;
};

// The ten rows of a setting, in the panel's order.
std::vector<AssistRow> assist_rows(const game::race::AssistChange& setting, bool imperial);

// The "assists" line: how the run was driven, short or detailed, at the tick
// (200 a second, 240 of start countdown), with the changes during the run.
common::OwnText assists_text(std::span<const game::race::AssistChange> changes, std::uint64_t tick,
                             bool detailed, bool imperial, const common::OwnText& key_name);

}  // namespace client::hud
