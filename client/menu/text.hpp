#pragma once
// Text helpers of the menu grids. The menus are drawn in a monospaced face, so
// every width, pad and cut counts characters (Unicode scalar values), never
// bytes: a name like "Zoë" takes three cells, not four.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/own_text.hpp"
#include "common/utf8.hpp"
#include "game/race/race_time.hpp"

namespace client::menu {

// Characters of UTF-8 text: counted, the first n kept, cut with an
// ellipsis (common/utf8.hpp, which the https layer's error replies use too).
using common::char_count;
using common::first_chars;
using common::truncate;

// Pads with spaces on the right (left-aligned) or the left (right-aligned)
// up to `width` characters; a longer text is never cut.
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);

// Greedy word wrap: paragraphs at line breaks, words at spaces (runs of
// spaces collapse), a word wider than `width` is broken at the line's
// width: it fills what is left of the line it meets, then whole lines, and
// its last piece goes on with the words after it; paragraphs without words
// give no line.
std::vector<std::string> wrap(std::string_view text, std::size_t width);

using common::SHOWN_TEXT_CHARS;

// A driver name from the network, made safe for one grid cell: control
// characters become spaces (a line break would split the row and shift every
// colour range after it) and private-use characters are dropped (the game
// draws some of them as pictures). Broken UTF-8 bytes become spaces too.
std::string clean_name(std::string_view name);

// A race time as minutes, two-digit seconds and four-digit ten-thousandths.
common::OwnText time_text(game::race::RaceTime time);

// Removes the last whole character of UTF-8 text; nothing on empty text.
void pop_char(std::string& text);

// Removes trailing spaces.
std::string trim_end(std::string text);

}  // namespace client::menu
