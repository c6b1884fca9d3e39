#pragma once
// The tuning file: what a developer changed on the stock car, and the client's
// own sound and look knobs, kept as two-space-indented JSON:
//
//   { "car": "...", "physics": [Override...], "sound": [FloatOverride...],
//     "look": [FloatOverride...] }
//
// The file exists only while something differs from stock: saving a record
// with nothing in it removes the file.

#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::tuning {

// One changed car knob. "value" and "stock" are rounded to nine decimals for
// people to read; "exact" and "stock_exact" keep every bit.
struct Override {
    std::string path{};  // the knob's name
    double value = 0.0;
    double exact = 0.0;
    double stock = 0.0;
    double stock_exact = 0.0;

    // The record of a knob whose value is now `current`.
    static Override of(std::string path, Fixed current, Fixed stock);

    bool operator==(const Override&) const = default;
};

// One changed sound or look knob of the client, in single precision.
struct FloatOverride {
    std::string path{};
    float value = 0.0f;
    float stock = 0.0f;

    bool operator==(const FloatOverride&) const = default;
};

struct TuningFile {
    std::string car{};  // the car's name
    std::vector<Override> physics{};
    std::vector<FloatOverride> sound{};
    std::vector<FloatOverride> look{};

    // The file's text: two-space indentation, keys in the order above,
    // numbers in the shortest form that reads back to the same value.
    std::string to_json() const;

    // Writes the file atomically, creating its folder; or, with nothing
    // changed, removes it. A failure of the file system stops the program
    // with the path and the system's reason.
    void save(const std::filesystem::path& path) const;
    // The same, reporting the failure ("cannot remove tuning file {}: {}",
    // "cannot create {}: {}", "cannot write tuning file {}: {}") instead of
    // stopping, for a caller that goes on without the file.
    [[nodiscard]] common::Result<void> try_save(const std::filesystem::path& path) const;
};

// round(v · 10⁹) / 10⁹, halves away from zero.
double round_to_nine_decimals(double v);

}  // namespace game::sim::tuning
