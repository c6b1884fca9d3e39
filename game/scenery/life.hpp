#pragma once
// A map's own ambient life: nodes whose names hold "_life_", their extras
// saying how each moves. A life node is a swarm (starlings, geese, holograms,
// a fleet, a flight of aircraft) or one thing that moves by itself (a circle,
// a line, a route, a beating wing, smoke or a blink). Reading checks every
// node against the rules of its kind and finds where it stands in the world;
// the client animates them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "gltf/document.hpp"
#include "gltf/glb.hpp"

namespace game::scenery {

enum class Craft : std::uint8_t { Helicopter, Blimp, Plane, Jet };
enum class Vessel : std::uint8_t {
    Pirate,
    Sailboat,
    Yacht,
    Fishing,
    Tug,
    Ferry,
    Container,
    Tanker,
    Cruise,
    Speedboat,
    Junk
};

// The words the extras use, in enumeration order.
inline constexpr std::array<std::string_view, 4> craft_words{"helicopter", "blimp", "plane", "jet"};
inline constexpr std::array<std::string_view, 11> vessel_words{"pirate", "sailboat",  "yacht",     "fishing",
                                                               "tug",    "ferry",     "container", "tanker",
                                                               "cruise", "speedboat", "junk"};

// The text forms: the variant names, "Helicopter" and "Pirate".
std::string_view variant_name(Craft craft);
std::string_view variant_name(Vessel vessel);

struct Murmuration {
    std::uint32_t birds = 0;
    float radius = 0.0f;
    bool operator==(const Murmuration&) const = default;
};
struct Skein {
    std::uint32_t geese = 0;
    float heading = 0.0f;
    float travel = 0.0f;  // m
    float speed = 0.0f;   // m/s
    float every = 0.0f;   // s
    float phase = 0.0f;
    bool operator==(const Skein&) const = default;
};
struct Holograms {
    std::uint32_t pyramids = 0;
    float radius = 0.0f;
    bool operator==(const Holograms&) const = default;
};
struct Fleet {
    Vessel vessel = Vessel::Pirate;
    std::uint32_t ships = 0;
    float radius = 0.0f;  // m
    float speed = 0.0f;   // m/s
    float turn = 0.0f;
    float phase = 0.0f;
    bool lit = false;
    bool operator==(const Fleet&) const = default;
};
struct Flight {
    Craft craft = Craft::Helicopter;
    std::uint32_t count = 0;
    float heading = 0.0f;
    float travel = 0.0f;  // m
    float speed = 0.0f;   // m/s
    float every = 0.0f;   // s
    float phase = 0.0f;
    float circle = 0.0f;  // m
    std::uint32_t laps = 0;
    float circling = 0.0f;  // share of visits that circle
    bool operator==(const Flight&) const = default;
};
using Swarm = std::variant<Murmuration, Skein, Holograms, Fleet, Flight>;

struct Circle {
    float radius = 0.0f;
    float period = 0.0f;  // s
    float phase = 0.0f;
    float turn = 0.0f;
    float bank = 0.0f;
    float bob = 0.0f;
    float bob_period = 0.0f;  // s
    bool facing = false;
    float spin = 0.0f;
    bool pitch = false;
    bool operator==(const Circle&) const = default;
};
struct Line {
    float heading = 0.0f;
    float travel = 0.0f;
    float period = 0.0f;  // s
    float phase = 0.0f;
    float bob = 0.0f;
    float bob_period = 0.0f;  // s
    bool operator==(const Line&) const = default;
};
struct Wing {
    float wing = 0.0f;
    float flap = 0.0f;
    float beat = 0.0f;  // s
    float every = 0.0f;
    float burst = 0.0f;
    float phase = 0.0f;
    bool operator==(const Wing&) const = default;
};
struct Route {
    std::vector<std::array<float, 3>> points;  // the map's frame, as written
    float period = 0.0f;                       // s
    float phase = 0.0f;
    bool operator==(const Route&) const = default;
};
struct Smoke {
    float smoke = 0.0f;  // width, m
    float rise = 0.0f;   // m
    bool steam = false;
    bool operator==(const Smoke&) const = default;
};
struct Blink {
    float blink = 0.0f;  // s
    float on = 0.0f;     // share of the time
    float phase = 0.0f;
    bool operator==(const Blink&) const = default;
};

using Movement = std::variant<Swarm, Circle, Line, Wing, Route, Smoke, Blink>;

struct Life {
    std::string name;  // as the file gives it
    Movement movement;
    std::array<float, 3> place{};  // in the world

    bool operator==(const Life&) const = default;
};

// Whether a node name marks a life node: it holds "_life_", case and all.
bool is_life_name(std::string_view name);

// One point per node of the document: where the scenes place it, or its own
// translation when no scene reaches it.
std::vector<std::array<float, 3>> world_places(const gltf::Document& doc);

// Every life node of the map, in node order.
common::Result<std::vector<Life>> life_from_gltf(gltf::Bytes bytes, std::string_view track);

}  // namespace game::scenery
