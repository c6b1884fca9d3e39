#pragma once
// The HUD's one rule for what stands where once every line, banner, plate,
// card and meter row has its place: each is looked at in the order of its
// priority, and one whose place would cross something that stands already
// (or run past the window) moves to the nearest place that crosses nothing,
// or, when it has none or may not move, waits hidden until its place is
// free again. Nothing of higher priority is ever moved for one of lower.
//
//   std::vector<Piece> pieces{{"timer", r1}, {"notice", r2, Moves::Anywhere}};
//   std::vector<Standing> at = keep_apart(pieces, {960, 540}, 4.0f);
//   if (!at[1].shown) ...;  // the notice waits
//
// A piece that must move takes, where it can, a place that leaves every
// piece after it its own place; only where none is free does it take the
// nearest free place of all.
// A piece the rule moved keeps the place it was moved to (`before`, from
// the last answer) while its own place is still taken and that one is
// free: it does not jump each time what stands beside it changes width.
// A line whose rows can be broken again (a notice, a hint) lists the sizes
// of its narrower breaks (`narrower`): with no free place at its own width
// it takes the widest of them that has one, rather than wait.
//
// A pure function of rectangles in window pixels: the HUD gathers the
// pieces where their own places put them (update.cpp) and carries out what
// this answers.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "client/hud/hud.hpp"

namespace client::hud {

enum class Moves : std::uint8_t {
    Never,     // stands at its place or waits
    Up_down,   // moves up or down, sideways only where neither is free (a banner, the timer)
    Anywhere,  // any nearest free place
    Stands,    // never moves and the rest make way (the scoreboard, the cards, the dials); waits
               // where it would cross what stands already or pass the window's edge
};

struct Piece {
    std::string_view name;
    Rect r;  // where its own place puts it; an empty rectangle shows nothing
    Moves moves = Moves::Never;
    // What crosses this piece waits, never moves: the scoreboard, which
    // lies over the race for a moment.
    bool others_wait = false;
    // May be drawn smaller about its top middle, down to `least` of its
    // size, where it has no free place at its size (a banner, the timer).
    bool shrinks = false;
    float least = 0.5f;
    // Its text's sizes broken into narrower rows, widest first, each about
    // the top middle of its own rectangle.
    std::vector<glm::vec2> narrower = {};
    // Where the rule moved it the step before, if it did.
    std::optional<Kept> before = std::nullopt;
};

struct Standing {
    bool shown = true;
    Rect r;                // where it stands, the same as asked when it did not move
    float fit = 1.0f;      // the share of its size it is drawn at
    std::size_t form = 0;  // 0 its own rows, i its i-th narrower break
    // What to hand back as the piece's `before` the next step; none where
    // it stands at its own place or waits.
    std::optional<Kept> kept;
};

// Whether two rectangles share any area (touching edges do not).
bool cross(const Rect& a, const Rect& b);

// The pieces in priority order, highest first; `gap` pixels apart where
// one moves beside another. One answer per piece, in the same order.
std::vector<Standing> keep_apart(std::span<const Piece> pieces, glm::vec2 window, float gap);

}  // namespace client::hud
