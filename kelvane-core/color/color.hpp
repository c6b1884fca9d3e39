#pragma once
// The engine's colour: four 8-bit channels. Parsed from "#RRGGBB",
// "#RRGGBBAA" or one of the named colours, converted to and from
// hue/saturation/brightness, blended linearly; saved and reflected.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::color {

using visitor::Visitor;
using visitor::VisitResult;

struct Hsv;

struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    static constexpr Color opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

    // A colour from text; a failure carries the whole input.
    static std::expected<Color, std::string> from_str(std::string_view text);
    // The "#RRGGBB" / "#RRGGBBAA" form only.
    static std::expected<Color, std::string> from_hex_str(std::string_view text);
    static Color from(const Hsv& hsv);

    // Blends each channel towards `other` by t, saturated to [0, 255].
    Color lerp(const Color& other, float t) const;

    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const Color&, const Color&) = default;
};

KELVANE_REFLECT(Color, "kelvane_core::color::Color", "kelvane-core", KELVANE_FIELD(r), KELVANE_FIELD(g),
                KELVANE_FIELD(b), KELVANE_FIELD(a))

struct Hsv {
    float hue = 0.0f;
    float saturation = 0.0f;
    float brightness = 0.0f;

    static Hsv from(const Color& color);

    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const Hsv&, const Hsv&) = default;
};

KELVANE_REFLECT(Hsv, "kelvane_core::color::Hsv", "kelvane-core", KELVANE_FIELD(hue, doc(" [0; 360] range")),
                KELVANE_FIELD(saturation, doc(" [0; 100] range")),
                KELVANE_FIELD(brightness, doc(" [0; 100] range")))

// One channel of a hex colour: the characters [start, end) of `text` as a
// base-16 byte; one leading '+' is allowed. Empty when they are not one.
std::expected<std::uint8_t, std::string> hex_to_u8(std::string_view text, std::size_t start, std::size_t end);

struct NamedColor {
    std::string_view name;
    Color color;
};

// Every name `from_str` knows, upper case with underscores between words.
std::span<const NamedColor> named_colors();

}  // namespace kelvane_core::color
