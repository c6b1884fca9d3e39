#include "client/audio/voice_table/tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "client/audio/voice_table/csv.hpp"
#include "client/audio/voice_table/texts.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"

namespace client::audio::voice_table {

namespace {

bool blank(unsigned char c) {
    return std::isspace(c) != 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The words cut at every " / ", each piece trimmed.
std::vector<std::string> chunks_of(std::string_view words) {
    std::vector<std::string> out;
    constexpr std::string_view SEPARATOR = " / ";
    for (;;) {
        const std::size_t at = words.find(SEPARATOR);
        if (at == std::string_view::npos) break;
        out.emplace_back(trimmed(words.substr(0, at)));
        words.remove_prefix(at + SEPARATOR.size());
    }
    out.emplace_back(trimmed(words));
    return out;
}

std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !blank(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

const std::string& cell(const Row& row, std::string_view column) {
    static const std::string none;
    const auto found = row.cells.find(column);
    return found == row.cells.end() ? none : found->second;
}

}  // namespace

const std::string& Tables::words_of(Line line) const {
    return words.at(voice::index(line));
}

std::string_view Tables::chunk(Line line, float progress) const {
    const std::vector<std::string>& pieces = chunks.at(voice::index(line));
    if (pieces.empty()) common::panic("no entry found for key");
    std::size_t total = 0;
    for (const std::string& piece : pieces) total += piece.size();
    const float p =
        std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);  // not-a-number counts as 0
    const auto mark = common::saturating_cast<std::size_t>(p * static_cast<float>(total));
    std::size_t sum = 0;
    for (const std::string& piece : pieces) {
        sum += piece.size();
        if (sum > mark) return piece;
    }
    return pieces.back();
}

Graphic Tables::graphic(Line line) const {
    const auto found = graphics.find(meanings.at(voice::index(line)));
    if (found == graphics.end()) common::panic("no entry found for key");
    return found->second;
}

common::Result<Tables> build(std::string_view takes_csv, std::string_view moments_csv) {
    std::unordered_map<std::string_view, Line> by_file;
    for (Line line : voice::ALL) by_file.emplace(voice::file(line), line);

    Tables t;
    std::vector<std::string> meaning_order;  // each meaning once, as the takes first name it
    auto take_rows = rows(takes_csv, "voice_takes.csv");
    if (!take_rows) return std::unexpected(take_rows.error());
    for (const Row& row : *take_rows) {
        const std::string& name = cell(row, "file");
        const auto found = by_file.find(name);
        if (found == by_file.end())
            return common::fail(fmt::format("voice_takes.csv: {} is no recorded line in data/voice", name));
        const std::size_t at = voice::index(found->second);
        const std::string& words = cell(row, "words");
        std::vector<std::string> pieces = chunks_of(words);
        if (std::any_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); }))
            return common::fail(fmt::format("voice_takes.csv: {} has no words or an empty chunk: {}", name,
                                            common::debug_quoted(words)));
        if (!t.chunks[at].empty()) return common::fail(fmt::format("voice_takes.csv: {} has two rows", name));
        t.words[at] = fmt::format("{}", fmt::join(pieces, " "));
        t.chunks[at] = std::move(pieces);
        const std::string& meaning = cell(row, "meaning");
        if (meaning.empty()) return common::fail(fmt::format("voice_takes.csv: {} needs its meaning", name));
        t.meanings[at] = meaning;
        std::vector<Line>& takes = t.takes[meaning];
        if (takes.empty()) meaning_order.push_back(meaning);
        takes.push_back(found->second);
    }
    for (Line line : voice::ALL)
        if (t.chunks[voice::index(line)].empty())
            return common::fail(
                fmt::format("voice_takes.csv has no row for the recorded line {}", voice::file(line)));

    auto moment_rows = rows(moments_csv, "voice_moments.csv");
    if (!moment_rows) return std::unexpected(moment_rows.error());
    for (const Row& row : *moment_rows) {
        const std::string& key = cell(row, "moment");
        const std::string& shown = cell(row, "graphic");
        Graphic graphic = Graphic::None;
        if (shown == "none")
            graphic = Graphic::None;
        else if (shown == "award")
            graphic = Graphic::Award;
        else if (shown == "words")
            graphic = Graphic::Words;
        else if (shown == "clock")
            graphic = Graphic::Clock;
        else
            return common::fail(
                fmt::format("voice_moments.csv: {} has the graphic {}, not none, award, words or clock", key,
                            common::debug_quoted(shown)));
        const std::vector<std::string> named = split_blanks(cell(row, "meanings"));
        if (named.empty()) return common::fail(fmt::format("voice_moments.csv: {} names no meaning", key));
        Moment moment;
        for (const std::string& meaning : named) {
            const auto takes = t.takes.find(meaning);
            if (takes == t.takes.end())
                return common::fail(fmt::format(
                    "voice_moments.csv: {} names the meaning {}, which no take has", key, meaning));
            t.graphics.try_emplace(meaning, graphic);
            moment.lines.insert(moment.lines.end(), takes->second.begin(), takes->second.end());
        }
        if (!t.moments.emplace(key, std::move(moment)).second)
            return common::fail(fmt::format("voice_moments.csv: {} has two rows", key));
    }
    // In file order, so the first unused meaning is the one named.
    for (const std::string& meaning : meaning_order) {
        if (!t.graphics.contains(meaning))
            return common::fail(
                fmt::format("voice_takes.csv: no moment in voice_moments.csv uses the meaning {}", meaning));
    }
    return t;
}

const Tables& tables() {
    // A function-local static is built once even when two threads ask at once.
    static const Tables built = [] {
        auto made = build(voice_takes_csv(), voice_moments_csv());
        if (!made) common::panic(made.error().message);
        return std::move(*made);
    }();
    return built;
}

}  // namespace client::audio::voice_table
