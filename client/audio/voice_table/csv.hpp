#pragma once
// The CSV dialect of the voice tables: lines end in a line feed (a carriage
// return before it is dropped), empty and blank lines are skipped, the first
// line names the columns, commas outside double quotes separate cells, two
// double quotes inside quotes stand for one, and cells are never trimmed.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace client::audio::voice_table {

// One row: column name to cell.
using Row = std::map<std::string, std::string, std::less<>>;

// The cells of one line.
std::vector<std::string> cells(std::string_view line);

// The rows of `text` in file order; `file` names the table in the sentences
// ("voice_takes.csv is empty", "voice_takes.csv: the row \"a,b\" has 2
// cells, the header 3").
common::Result<std::vector<Row>> rows(std::string_view text, std::string_view file);

}  // namespace client::audio::voice_table
