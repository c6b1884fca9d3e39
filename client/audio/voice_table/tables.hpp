#pragma once
// The announcer's vocabulary: for every recorded line the words it speaks
// (in chunks the HUD shows one at a time) and the meaning it carries, and
// for every moment of play the takes that serve it and what the screen
// shows with them. Built once from the two built-in tables and read-only
// afterwards, from any thread.
//
//   const Tables& t = voice_table::tables();
//   t.chunk(Line::WelcomeBack, 0.6f);   // "to Velarkin"
//   t.graphic(Line::HeadToHead);        // Graphic::Words

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/audio/voice/line.hpp"
#include "common/error.hpp"

namespace client::audio::voice_table {

using voice::Line;

enum class Graphic : std::uint8_t { None = 0, Award = 1, Words = 2, Clock = 3 };

struct Moment {
    // The takes of the moment's meanings, meaning by meaning, each in file order.
    std::vector<Line> lines;
};

struct Tables {
    std::array<std::string, voice::LINE_COUNT> words;                // the whole sentence, by line
    std::array<std::vector<std::string>, voice::LINE_COUNT> chunks;  // at least one, none empty
    std::array<std::string, voice::LINE_COUNT> meanings;
    std::unordered_map<std::string, std::vector<Line>> takes;  // by meaning, in file order
    std::unordered_map<std::string, Moment> moments;           // by moment key
    std::unordered_map<std::string, Graphic> graphics;         // by meaning: its first moment's

    // The take's whole sentence (for a clock line).
    const std::string& words_of(Line line) const;
    // The chunk heard at `progress` (0 to 1, clamped) of the line: the first
    // whose running byte count passes progress times the total.
    std::string_view chunk(Line line, float progress) const;
    // What the line's meaning shows.
    Graphic graphic(Line line) const;
};

// Builds the tables from the two texts; the first fault as a sentence
// naming the table and the row or key.
common::Result<Tables> build(std::string_view takes_csv, std::string_view moments_csv);

// The built-in tables, built on first use; a fault in them stops the program.
const Tables& tables();

}  // namespace client::audio::voice_table
