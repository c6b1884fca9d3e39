#include "game/track/checkpoint.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "common/log_name.hpp"

namespace game::track {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// No letter sorts before any letter; letters by code point.
bool letter_less(std::optional<char> a, std::optional<char> b) {
    if (!a || !b) return !a && b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

std::string quoted_names(const std::vector<GateMarker>& markers, std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) out += ", ";
        out += "'" + common::log::name(markers[i].node_name).str() + "'";
    }
    return out;
}

}  // namespace

std::optional<GateEntry> Checkpoint::entered_gate(sim::Vec3 from, sim::Vec3 to) const {
    std::optional<GateEntry> best;
    for (const Obb& gate : gates) {
        const std::optional<sim::Fixed> t = gate.segment_entry(from, to);
        if (!t) continue;
        if (!best || t->cmp(best->t) < 0) best = GateEntry{gate, *t};
    }
    return best;
}

std::optional<CheckpointIndex> checkpoint_index(std::string_view key) {
    constexpr std::string_view word = "checkpoint";
    const std::size_t at = key.find(word);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t pos = at + word.size();
    while (pos < key.size() && key[pos] == '_') ++pos;
    const std::size_t digits = pos;
    while (pos < key.size() && is_digit(key[pos])) ++pos;
    if (pos == digits) return std::nullopt;

    CheckpointIndex index;
    const auto [end, error] = std::from_chars(key.data() + digits, key.data() + pos, index.number);
    if (error != std::errc{} || end != key.data() + pos) return std::nullopt;

    // A letter right after the digits, not followed by another letter or
    // digit: "3a" and "3a_left" have one, "3ab" has none.
    const bool has_letter = pos < key.size() && is_letter(key[pos]);
    const bool ends_word = pos + 1 >= key.size() || (!is_letter(key[pos + 1]) && !is_digit(key[pos + 1]));
    if (has_letter && ends_word) index.letter = key[pos];
    return index;
}

CheckpointGrouping group_checkpoints(std::vector<GateMarker> markers) {
    std::stable_sort(markers.begin(), markers.end(), [](const GateMarker& a, const GateMarker& b) {
        if (a.number != b.number) return a.number < b.number;
        return letter_less(a.letter, b.letter);
    });

    CheckpointGrouping out;
    std::uint64_t expected = 1;
    for (std::size_t first = 0; first < markers.size();) {
        const std::uint64_t n = markers[first].number;
        std::size_t last = first;
        while (last < markers.size() && markers[last].number == n) ++last;

        if (n != expected) {
            std::vector<std::uint64_t> numbers;
            for (const GateMarker& m : markers) numbers.push_back(m.number);
            out.problems.push_back(fmt::format("checkpoint numbers must run 1..N without gaps, found [{}]",
                                               fmt::join(numbers, ", ")));
            break;
        }

        const std::size_t size = last - first;
        const auto lettered =
            static_cast<std::size_t>(std::count_if(markers.begin() + static_cast<std::ptrdiff_t>(first),
                                                   markers.begin() + static_cast<std::ptrdiff_t>(last),
                                                   [](const GateMarker& m) { return m.letter.has_value(); }));
        if (size > 1 && lettered < size) {
            out.problems.push_back(fmt::format(
                "checkpoint {} has several gates ({}) but not every one is lettered: a checkpoint is one "
                "plain "
                "gate, or one lettered gate on each leg of a fork (`checkpoint_{}A`, `checkpoint_{}B`)",
                n, quoted_names(markers, first, last), n, n));
        } else if (size == 1 && lettered == 1) {
            out.problems.push_back(
                fmt::format("checkpoint {} has one gate and it is lettered ({}): a lettered gate is one leg "
                            "of a fork, so "
                            "there must be one on every leg",
                            n, quoted_names(markers, first, last)));
        } else {
            for (std::size_t i = first + 1; i < last; ++i) {
                if (markers[i].letter == markers[i - 1].letter) {
                    out.problems.push_back(
                        fmt::format("checkpoint {} has two gates with the same letter ({})", n,
                                    quoted_names(markers, first, last)));
                    break;
                }
            }
        }

        Checkpoint checkpoint;
        for (std::size_t i = first; i < last; ++i) checkpoint.gates.push_back(markers[i].box);
        out.checkpoints.push_back(std::move(checkpoint));
        expected = n + 1;
        first = last;
    }
    return out;
}

}  // namespace game::track
