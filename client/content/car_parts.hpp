#pragma once
// The car parts model: the sculpted body, the driver's helmet with its visor
// and the steering wheel, authored once (tools/car/make_car_parts.cpp) and
// compiled into the program as a binary glTF named "data/car/car_parts.glb".
//
// What callers may rely on:
// - `read` is a pure function of the bytes: named parts in the file's node
//   order, each a plain triangle list per primitive in the car's frame (+y up,
//   nose toward +z, metres) with the node's own transform applied.
// - The model is part of the program, so any fault in it is a broken
//   invariant and stops the program with a sentence naming the part.
// - `sculpted_parts` parses the built-in model once per process, whichever
//   thread asks first (the main thread or a painter); the list never changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace client::content {

// The model's name in every message.
inline constexpr std::string_view car_parts_name = "data/car/car_parts.glb";

struct PartVertex {
    std::array<float, 3> position{};  // m, car frame
    std::array<float, 3> normal{};    // unit, car frame
    std::array<float, 2> uv{};        // the first texture coordinates as stored

    bool operator==(const PartVertex&) const = default;
};

struct PartSurface {
    std::string material;                            // without the modelling tool's ".NNN" suffix
    std::vector<PartVertex> vertices;                // three per triangle
    std::optional<std::array<float, 4>> base_color;  // linear RGBA
};

struct CarPart {
    std::string name;
    std::vector<PartSurface> surfaces;
};

// The built-in model's bytes.
std::span<const std::uint8_t> builtin_car_parts();

// Reads a car parts model; stops the program on any fault of it.
std::vector<CarPart> read(std::span<const std::uint8_t> bytes);

// The built-in model, read afresh.
std::vector<CarPart> car_parts();

// The built-in model's parts, read on first use and shared afterwards.
const std::vector<CarPart>& sculpted_parts();

// How often the built-in model has been parsed by `sculpted_parts` in this
// process (0 or 1), for the tests of its once-only initialisation.
int sculpted_parts_parses();

// The first part of `parts` named exactly `name`; stops the program with the
// list of names when there is none.
const CarPart& part_named(const std::vector<CarPart>& parts, std::string_view name);

// The first part of the shared list named exactly `name`.
const CarPart& sculpted_part(std::string_view name);

}  // namespace client::content
