#pragma once
// The CSV dialect of the built-in tables (the voice tables and the
// ambience tables): lines end in a line feed (a carriage
// return before it is dropped), empty and blank lines are skipped, the first
// line names the columns, commas outside double quotes separate cells, two
// double quotes inside quotes stand for one, and cells are never trimmed.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace client::audio::voice_table {

// Column name to cell; for a repeated column name the later cell wins.
using Cells = std::map<std::string, std::string, std::less<>>;

// One row: its line as written (for the sentences) and its cells.
struct Row {
    std::string line;
    Cells cells;
};

// How a sentence shows a row's line: escaped in double quotes (the voice
// tables) or as written in single quotes (the ambience tables).
enum class LineQuote { escaped, single };

// The cells of one line.
std::vector<std::string> cells(std::string_view line);

// The rows of `text` in file order; `file` names the table in the sentences
// ("voice_takes.csv is empty", "voice_takes.csv: the row \"a,b\" has 2
// cells, the header 3", "soundscapes.csv: the row 'a,b' has 2 cells, the
// header 3").
common::Result<std::vector<Row>> rows(std::string_view text, std::string_view file,
                                      LineQuote quote = LineQuote::escaped);

}  // namespace client::audio::voice_table
