#pragma once
// Text as the toolkit lays it out: characters (decoded from UTF-8, ill-formed
// bytes shown as U+FFFD) in a font at a size, with runs that override font,
// size, brush or shadow over character ranges, lines broken at U+000A and
// spaced by a line spacing. Laying out shapes each line's stretches of one
// face and size, takes characters a face lacks from its fallbacks, and gives
// exactly one glyph per character: glyph i shows character i (a line break's
// glyph is an empty cell at the end of its line).
//
// With word wrapping on, a line also ends after the last space that keeps it
// within the width; a word longer than the width is cut before the
// character that passes it. The space stays at the end of its line.
//
// Runs count characters, not bytes; the parts of a run beyond the text are
// cut, and a later run overrides an earlier one where they overlap.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-ui/draw/brush.hpp"
#include "kelvane-ui/draw/rect.hpp"
#include "kelvane-ui/font/font.hpp"

namespace kelvane_ui {

// A dark copy of the glyphs under the text, grown by the dilation (pixels)
// and moved by the offset.
struct TextShadow {
    bool enabled = false;
    Brush brush = brush::Solid{Color{0, 0, 0, 255}};
    float dilation = 1.0f;
    glm::vec2 offset{1.0f, 1.0f};

    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

struct TextRun {
    std::uint32_t begin = 0;  // characters, inclusive
    std::uint32_t end = 0;    // characters, exclusive
    std::optional<FontResource> font;
    std::optional<float> font_size;
    std::optional<Brush> brush;
    std::optional<bool> shadow;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The laid-out glyph of one character.
struct TextGlyph {
    UiRect bounds;      // the character's cell: pen point, line top, advance, line height
    UiRect bitmap;      // where its coverage is drawn
    UiRect tex_coords;  // on its page
    bool has_bitmap = false;
    std::uint32_t page = 0;
    std::uint32_t face = 0;  // index into `FormattedText::faces`
    float height = 0.0f;     // the font size it was rasterised at
    std::uint32_t line = 0;
    Brush brush = brush::Solid{};
    // The dilated copy for the shadow, when the character has one.
    bool has_shadow = false;
    UiRect shadow_bitmap;
    UiRect shadow_tex_coords;
    std::uint32_t shadow_page = 0;
};

struct TextLine {
    std::uint32_t begin = 0;  // first character
    std::uint32_t end = 0;    // one past the last character, its line break excluded
    float width = 0.0f;
    float height = 0.0f;
    float x_offset = 0.0f;
    float y_offset = 0.0f;
};

enum class TextWrap : std::uint8_t {
    None,  // lines break at line breaks only
    Word,  // and after the last space that keeps a line within the width
};

struct FormattedText {
    // What to lay out.
    std::vector<char32_t> characters;
    FontResource font;
    float font_size = 14.0f;
    Brush brush = brush::Solid{};
    TextShadow shadow;
    float line_spacing = 0.0f;
    std::vector<TextRun> runs;
    TextWrap wrap = TextWrap::None;
    float max_width = std::numeric_limits<float>::infinity();  // the width wrapping keeps to

    // What the last layout made.
    std::vector<TextGlyph> glyphs;
    std::vector<TextLine> lines;
    std::vector<FontResource> faces;  // the fonts glyphs were taken from
    glm::vec2 size{0.0f};
    // The atlases the glyphs were packed into, by face and height, with the
    // serial each had then.
    struct AtlasStamp {
        std::uint32_t face = 0;
        float height = 0.0f;
        std::uint64_t serial = 0;
    };
    std::vector<AtlasStamp> atlas_stamps;

    void set_text(std::string_view utf8);
    std::string text() const;
    // Shapes, rasterises and places every character. A font size that is
    // not a positive finite number lays out as zero: nothing shows.
    void layout();
    // Whether every atlas the last layout packed glyphs into is still the
    // one it was: a font that released one to keep to its page budget
    // leaves the text pointing at nothing, and the text is laid out again.
    bool glyphs_current() const;
};

// A font size is a positive finite number of pixels; anything else is
// refused with a sentence saying so.
std::expected<float, std::string> checked_font_size(float size);

// The characters of UTF-8 text, ill-formed runs as U+FFFD.
std::vector<char32_t> decode_characters(std::string_view utf8);

}  // namespace kelvane_ui
