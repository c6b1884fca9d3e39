#pragma once
// Pieces of JSON that the fuzz tests' mutations drop into the documents of
// the text readers: punctuation, keywords, edge numbers, broken escapes and
// UTF-8, and keys of the game's own records.

#include <string>
#include <vector>

namespace game::tests {

inline const std::vector<std::string> json_tokens = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "\\",
    " ",
    "null",
    "true",
    "-",
    "0",
    "-1",
    "256",
    "10.0",
    "1e9",
    "1e39",
    "-1e308",
    "18446744073709551616",
    "4294967295",
    "0.5",
    "\\u",
    "\\u0000",
    "\\ud800",
    "\xC3",
    "\xFF",
    "[]",
    "{}",
    "\"\"",
    "[0,0,0]",
    "[1e20, 1, 1]",
    "\"decals\":[{",
    "\"body_color\":null,",
    "\"body_size\": [300, 2], ",
    "\"mover_period\": 0.005, ",
};

}  // namespace game::tests
