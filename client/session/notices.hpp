#pragma once
// The lines the session shows over the track for a while: a notice (the
// account's, the room's tuning rule, a refused run, a saved screenshot...),
// the split or time delta of the last checkpoint or finish. Part of the
// `Session` (`notices`), made empty with it and dropped with it; how long
// the split shows and whether the player toggled the chat against the
// setting are the run's (`Session::this_run`).
//
//   s.notices.show("The replay could not be saved.", now, 5.0);
//   if (s.notices.until > now) draw(s.notices.text, s.notices.color);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/own_text.hpp"

namespace client::session {

struct Notices {
    common::OwnText text;
    double until = 0.0;                                // s of the running time
    std::optional<std::array<std::uint8_t, 4>> color;  // none for the HUD's own
    // A notice given before the track is there to show it over, and its
    // seconds: it shows once play begins.
    std::optional<std::pair<common::OwnText, double>> before_play;
    common::OwnText split_text;
    std::int8_t split_sign = 2;

    // Shows `line` from `now` for `seconds`, in `tint` (none for the HUD's
    // own colour), in place of any notice shown.
    void show(common::OwnText line, double now, double seconds,
              std::optional<std::array<std::uint8_t, 4>> tint = std::nullopt) {
        text = std::move(line);
        until = now + seconds;
        color = tint;
    }

    // Keeps `line` to show for `seconds` once play begins.
    void show_at_play(common::OwnText line, double seconds) { before_play = {std::move(line), seconds}; }

    // Play began at `now`: the notice kept for it shows.
    void play_began(double now) {
        if (!before_play) return;
        auto [line, seconds] = std::move(*before_play);
        before_play.reset();
        show(std::move(line), now, seconds);
    }
};

}  // namespace client::session
