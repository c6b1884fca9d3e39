#include "common/own_text.hpp"

#include <algorithm>
#include <ostream>

namespace common {

namespace {

// The start of the character that byte `at` falls in.
std::size_t character_start(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

OwnText OwnText::join(std::span<const OwnText> parts, const OwnText& between) {
    std::string made;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) made += between.view();
        made += parts[i].view();
    }
    return OwnText(std::move(made));
}

OwnText OwnText::repeated(const OwnText& piece, std::size_t count) {
    std::string made;
    made.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) made += piece.view();
    return OwnText(std::move(made));
}

OwnText& OwnText::operator+=(const OwnText& more) {
    if (more.empty()) return *this;
    if (!owned_) {
        owned_ = std::string(literal_);
        literal_ = {};
    }
    owned_->append(more.view());
    return *this;
}

OwnText OwnText::piece(std::size_t at, std::size_t count) const {
    const std::string_view all = view();
    const std::size_t from = character_start(all, at);
    const std::size_t to = count >= all.size() - std::min(at, all.size()) ? all.size()
                                                                          : character_start(all, at + count);
    return OwnText(std::string(all.substr(from, to > from ? to - from : 0)));
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string line;
        std::size_t line_chars = 0;
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', at);
            if (space == std::string_view::npos) space = paragraph.size();
            const std::string_view word = paragraph.substr(at, space - at);
            at = space + 1;
            if (word.empty()) continue;
            std::size_t word_chars = char_count(word);
            std::string_view rest = word;
            if (word_chars > width && width > 0) {
                // A word wider than the line (a hostile server's reason of
                // one long word) is broken at the line's width, so that no
                // text sets the width of the card it stands on.
                // It goes on from the line it meets, filling what is left of it.
                if (!line.empty() && line_chars + 1 < width) {
                    const std::string piece = first_chars(rest, width - line_chars - 1);
                    rest.remove_prefix(piece.size());
                    word_chars -= width - line_chars - 1;
                    line += ' ';
                    line += piece;
                    lines.push_back(std::move(line));
                } else if (!line.empty()) {
                    lines.push_back(std::move(line));
                }
                line.clear();
                while (word_chars > width) {
                    const std::string piece = first_chars(rest, width);
                    rest.remove_prefix(piece.size());
                    word_chars -= width;
                    lines.push_back(piece);
                }
                line = rest;
                line_chars = word_chars;
                continue;
            }
            if (line.empty()) {
                line = word;
                line_chars = word_chars;
            } else if (line_chars + 1 + word_chars <= width) {
                line += ' ';
                line += word;
                line_chars += 1 + word_chars;
            } else {
                lines.push_back(std::move(line));
                line = word;
                line_chars = word_chars;
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<OwnText> own_wrap(const OwnText& text, std::size_t width) {
    // Every line is made of the text's own words and the spaces between.
    std::vector<OwnText> lines;
    for (std::string& line : wrap_words(text.view(), width)) lines.push_back(OwnText(std::move(line)));
    return lines;
}

OwnText cut_lines(std::string_view outside, std::size_t most) {
    std::vector<OwnText> lines;
    std::size_t at = 0;
    while (at <= outside.size()) {
        if (lines.size() == most) {
            lines.push_back(OwnText("\u2026"));
            break;
        }
        const std::size_t end = std::min(outside.find('\n', at), outside.size());
        std::string_view line = outside.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(ShownText::cut(line));
        at = end + 1;
    }
    return OwnText::join(lines, "\n");
}

std::vector<OwnText> own_rows(const OwnText& text, std::size_t letters) {
    std::vector<OwnText> rows;
    const std::string_view all = text.view();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = all.find('\n', start);
        const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
        const OwnText line = text.piece(start, length);
        if (line.chars() <= letters) {
            rows.push_back(line);
        } else {
            for (OwnText& row : own_wrap(line, letters)) rows.push_back(std::move(row));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return rows;
}

OwnText OwnText::ascii_upper() const {
    std::string made(view());
    for (char& c : made)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return OwnText(std::move(made));
}

OwnText OwnText::padded_right(std::size_t width) const {
    const std::size_t n = chars();
    return n < width ? *this + spaces(width - n) : *this;
}

OwnText OwnText::padded_left(std::size_t width) const {
    const std::size_t n = chars();
    return n < width ? spaces(width - n) + *this : *this;
}

OwnText OwnText::truncated(std::size_t most) const {
    return OwnText(truncate(view(), most));
}

OwnText OwnText::trimmed_end() const {
    std::string_view v = view();
    while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\t')) v.remove_suffix(1);
    return piece(0, v.size());
}

OwnText OwnText::ascii_lower() const {
    std::string made(view());
    for (char& c : made)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return OwnText(std::move(made));
}

std::ostream& operator<<(std::ostream& out, const OwnText& text) {
    return out << text.view();
}

}  // namespace common
