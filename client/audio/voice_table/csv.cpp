#include "client/audio/voice_table/csv.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/text.hpp"

namespace client::audio::voice_table {

std::vector<std::string> cells(std::string_view line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

common::Result<std::vector<Row>> rows(std::string_view text, std::string_view file, LineQuote quote) {
    std::vector<std::string> header;
    bool have_header = false;
    std::vector<Row> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c) != 0; }))
            continue;
        std::vector<std::string> row = cells(line);
        if (!have_header) {
            header = std::move(row);
            have_header = true;
            continue;
        }
        if (row.size() != header.size()) {
            const std::string shown =
                quote == LineQuote::escaped ? common::debug_quoted(line) : fmt::format("'{}'", line);
            return common::fail(fmt::format("{}: the row {} has {} cells, the header {}", file, shown,
                                            row.size(), header.size()));
        }
        Row mapped{std::string(line), {}};
        for (std::size_t c = 0; c < row.size(); ++c) mapped.cells[header[c]] = std::move(row[c]);
        out.push_back(std::move(mapped));
    }
    if (!have_header) return common::fail(fmt::format("{} is empty", file));
    return out;
}

}  // namespace client::audio::voice_table
