#pragma once
// The text the screen takes: the game's own words, the shown copy of
// outside text, and what is made of them. Every sink of the screen (a HUD
// line, banner, tag or notice, a menu page's lines, fields, rows and notes,
// the chat, the boards, the finish table and the scoreboard) takes an
// OwnText, and only these make one:
//
//   common::OwnText title = "Record ghost";                   // a literal of the game's
//   common::OwnText name = common::ShownText::cut(outside);   // a shown copy, as it stands
//   auto line = common::OwnText::format("{}   {}", name, 42); // a format of own, shown and numbers
//   line += " lap";                                          // joined with own text
//
// A literal is checked while compiling: it holds no control character but
// the line break the game lays its own lines with, and no broken UTF-8. A
// format's string is such a literal too (never a text made at run time),
// and its arguments are numbers, own texts, shown texts or a value whose
// type says it formats only the game's own characters (`own_argument`).
// So a `std::string`, a `std::string_view` or a `char*` from anywhere
// does not compile on its way to the screen, whatever record it passed
// through: outside text reaches it only through `ShownText::cut`.
//
// What is cut out of an own text (a piece, a row of it broken at its
// spaces) stays own.

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/shown_text.hpp"

namespace common {

class OwnText;

// A type whose formatter writes only the game's own characters (digits,
// its own words) may say so by specialising this as true beside it: a
// race time, a key's name from the game's own table.
template <class T>
inline constexpr bool own_argument = false;

namespace own_text_detail {

template <class T>
concept character = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
                    std::same_as<T, wchar_t> || std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
                    std::same_as<T, char32_t>;

// Whether the game's literal `text` may stand on the screen: valid UTF-8
// with no control character but the line break, no DEL, no C1 character,
// no line or paragraph separator. Run while compiling.
consteval bool fit_literal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t scalar = 0;
        if (lead < 0x80) {
            length = 1;
            scalar = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            scalar = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            scalar = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            scalar = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 2 && scalar < 0x80) || (length == 3 && scalar < 0x800) ||
                              (length == 4 && scalar < 0x10000);
        if (overlong || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        if ((scalar < 0x20 && scalar != '\n') || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0x2028 ||
            scalar == 0x2029)
            return false;
        at += length;
    }
    return true;
}

// Not a constant expression: a literal that may not stand on the screen
// stops the compile here.
inline void literal_holds_a_control_or_broken_utf8() {}

}  // namespace own_text_detail

// What an own text's format may take.
template <class T>
concept own_format_argument =
    (std::is_arithmetic_v<T> && !own_text_detail::character<T>) || std::same_as<T, OwnText> ||
    std::same_as<T, ShownText> || own_argument<T>;

// A format string of the game's: a literal, checked by fmt against its
// arguments and by the literal's rule, never a text made at run time.
template <class... Args>
struct OwnFormat {
    template <std::size_t N>
    consteval OwnFormat(const char (&literal)[N])  // NOLINT: a literal is the format
        : str(literal) {
        if (!own_text_detail::fit_literal(std::string_view(literal, N - 1)))
            own_text_detail::literal_holds_a_control_or_broken_utf8();
    }
    fmt::format_string<Args...> str;
};

class OwnText {
public:
    // The empty text.
    OwnText() = default;

    // A literal of the game's.
    template <std::size_t N>
    consteval OwnText(const char (&literal)[N])  // NOLINT: a literal is own text as it stands
        : literal_(literal, N - 1) {
        if (!own_text_detail::fit_literal(literal_)) own_text_detail::literal_holds_a_control_or_broken_utf8();
    }

    // The shown copy of outside text, as the cut made it.
    OwnText(const ShownText& shown)  // NOLINT: shown text goes where own text goes
        : owned_(shown.text()) {}

    // The text of `form` with its arguments put in.
    template <own_format_argument... Args>
    static OwnText format(OwnFormat<std::type_identity_t<Args>...> form, const Args&... args) {
        return OwnText(fmt::vformat(fmt::string_view(form.str), fmt::make_format_args(args...)));
    }

    // `count` spaces, as the game pads its columns with.
    static OwnText spaces(std::size_t count) { return OwnText(std::string(count, ' ')); }
    // `piece` `count` times over.
    static OwnText repeated(const OwnText& piece, std::size_t count);

    // The parts, `between` between each two.
    static OwnText join(std::span<const OwnText> parts, const OwnText& between);

    OwnText& operator+=(const OwnText& more);
    void clear() { *this = OwnText(); }
    friend OwnText operator+(OwnText left, const OwnText& right) {
        left += right;
        return left;
    }

    // The bytes from `at` for `count` bytes (to the end when past it), each
    // end moved back to the start of the character it falls in, so that a
    // piece never splits one.
    OwnText piece(std::size_t at, std::size_t count = std::string_view::npos) const;
    // The text with its ASCII letters in capitals.
    OwnText ascii_upper() const;
    OwnText ascii_lower() const;
    // Padded with spaces on the right (left-aligned) or the left
    // (right-aligned) up to `width` characters; a longer text is never cut.
    OwnText padded_right(std::size_t width) const;
    OwnText padded_left(std::size_t width) const;
    // The text whole when it has at most `most` characters, else its first
    // most − 1 and "…".
    OwnText truncated(std::size_t most) const;
    // Without the spaces, tabs and line breaks at its end.
    OwnText trimmed_end() const;

    std::string_view view() const { return owned_ ? std::string_view(*owned_) : literal_; }
    // Read as its bytes, wherever plain text is read: own text goes
    // anywhere text goes; only the way in is guarded.
    operator std::string_view() const { return view(); }  // NOLINT: own text reads as text
    operator std::string() const { return text(); }       // NOLINT: as above
    std::string_view substr(std::size_t at, std::size_t count = std::string_view::npos) const {
        return view().substr(at, count);
    }
    std::string_view::const_iterator begin() const { return view().begin(); }
    std::string_view::const_iterator end() const { return view().end(); }
    std::size_t find(std::string_view what, std::size_t from = 0) const { return view().find(what, from); }
    std::size_t find(char what, std::size_t from = 0) const { return view().find(what, from); }
    bool contains(std::string_view what) const { return view().find(what) != std::string_view::npos; }
    bool starts_with(std::string_view what) const { return view().starts_with(what); }
    bool ends_with(std::string_view what) const { return view().ends_with(what); }
    std::string text() const { return std::string(view()); }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }
    std::size_t chars() const { return char_count(view()); }

    friend bool operator==(const OwnText& a, const OwnText& b) { return a.view() == b.view(); }
    friend bool operator==(const OwnText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const OwnText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const OwnText& a, const char* b) { return a.view() == b; }

private:
    explicit OwnText(std::string made) : owned_(std::move(made)) {}
    friend std::vector<OwnText> own_wrap(const OwnText& text, std::size_t width);
    // Defined only by the tests' support (common/tests/support/own_text.hpp),
    // which hand a sink any bytes to see what it does with them.
    friend struct OwnTextForTests;

    // A literal stays where the program holds it; a made text is held here.
    std::string_view literal_;
    std::optional<std::string> owned_;
};

// Outside text of several lines (a file's refusal that lists what is
// wrong) as the cut of each of its first `most` lines, the line breaks
// kept between them; a line past them is left out, and an ellipsis line
// says so.
OwnText cut_lines(std::string_view outside, std::size_t most = 16);

// Greedy word wrap: paragraphs at line breaks, words at spaces (runs of
// spaces collapse), a word wider than `width` is broken at the line's
// width: it fills what is left of the line it meets, then whole lines, and
// its last piece goes on with the words after it; paragraphs without words
// give no line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);
// The same lines of an own text, each own.
std::vector<OwnText> own_wrap(const OwnText& text, std::size_t width);

// The text's lines, each wider than `letters` characters broken into rows
// at its spaces (a longer word at the row's width); a line that fits is
// kept as it stands. No row is empty but an empty line's.
std::vector<OwnText> own_rows(const OwnText& text, std::size_t letters);

// For test messages.
std::ostream& operator<<(std::ostream& out, const OwnText& text);

}  // namespace common

template <>
struct fmt::formatter<common::OwnText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const common::OwnText& own, Context& context) const {
        return fmt::formatter<std::string_view>::format(own.view(), context);
    }
};
