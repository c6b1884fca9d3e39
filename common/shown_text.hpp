#pragma once
// The shown copy of text that came from outside: a server's name, note,
// reason or chat, a driver's name, the website's or the records service's
// reply, a file's or a path's name. Only the cut makes one:
//
//   common::ShownText name = common::ShownText::cut(info.name);
//   page.field("Driver", name);       // the menus and the HUD take a ShownText
//   fmt::format("{} joined", name);   // and it formats as its text
//
// The cut keeps at most SHOWN_TEXT_CHARS characters (a longer text ends in
// an ellipsis), turns every character that would move or split the line it
// stands in (C0 and C1 controls, DEL, U+2028 and U+2029) into a space and
// shows broken UTF-8 as U+FFFD. So no sender sets the size of what the
// player reads, and a field that is shown but filled without the cut does
// not compile. What the game uses (a name matched against the muted names,
// a link it opens, a path it reads) keeps its bytes as plain text beside
// its shown copy.

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace common {

class ShownText {
public:
    // The empty text, which needs no cut.
    ShownText() = default;

    // The text cut to at most `chars` characters (never more than
    // SHOWN_TEXT_CHARS), cleaned of what moves the line.
    static ShownText cut(std::string_view outside, std::size_t chars = SHOWN_TEXT_CHARS);

    const std::string& text() const { return text_; }
    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t chars() const { return char_count(text_); }

    bool operator==(const ShownText&) const = default;
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    explicit ShownText(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace common

template <>
struct fmt::formatter<common::ShownText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const common::ShownText& shown, Context& context) const {
        return fmt::formatter<std::string_view>::format(shown.view(), context);
    }
};
