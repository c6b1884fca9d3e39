#pragma once
// Country flags inside text labels: a label's pairs of regional-indicator
// letters that spell a known country, and its doubled thumbs characters,
// are each replaced by two spaces, over which the HUD draws the picture;
// character positions stay those of the label. And the emoji form of a
// country code, for driver badges.
//
//   client::paint::flags::Split s = client::paint::flags::split("\U0001F1E9\U0001F1EA Max");
//   // s.plain == "   Max", s.pictures == {Flag, country 47 (Germany), position 0}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::paint::flags {

enum class PicKind : std::uint8_t { Flag = 0, Thumbs = 1 };

// A picture found in a label; its two spaces begin at `position`
// (characters, the same in the label and the plain text).
struct Pic {
    PicKind kind = PicKind::Flag;
    bool down = false;          // thumbs: pointing down (the first of its two flags)
    bool lit = false;           // thumbs: the chosen one (the second)
    std::uint32_t country = 0;  // flags: the row of the country list, also its atlas cell
    std::uint32_t position = 0;

    // The text the picture stands for: the flag's emoji, or the thumbs
    // character twice.
    std::string text() const;

    friend bool operator==(const Pic&, const Pic&) = default;
};

struct Split {
    std::string plain;  // every picture replaced by two spaces
    std::vector<Pic> pictures;
};

Split split(std::string_view label);

// The two regional-indicator symbols of a code of exactly two capitals
// "A" to "Z"; none for any other text (codes come from servers too).
std::optional<std::string> emoji(std::string_view code);

// The row of the country with exactly this code; none when no country has it.
std::optional<std::uint32_t> country_of(std::string_view code);

// The thumbs character of a picture's two flags: U+E000 (false, true),
// U+E001 (false, false), U+E002 (true, true), U+E003 (true, false).
char32_t thumbs_character(bool down, bool lit);

}  // namespace client::paint::flags
