#pragma once
// The motion of a headline banner as pure functions of its clock, so that
// the banner placement only turns them into widget properties: the three
// art layers of the arriving and the leaving headline, the sweep of light
// across the lettering and the world record's fireworks.
//
//   auto pieces = headline_motion::arriving("GO", 0, 0.1f);  // flag, bar, lettering
//   auto sweep = headline_motion::sweep_of("WORLD RECORD", 5, 0.59f);
//   auto sparks = headline_motion::fireworks(1.1f, 16.0f, 9.0f);

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace client::hud::headline_motion {

// One art image's placement: offsets in art heights, zoom about its centre,
// opacity, and the share of its width shown from the left.
struct Piece {
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 1.0f;
    float opacity = 1.0f;
    float reveal = 1.0f;
};
// Flag, bar, lettering.
using Pieces = std::array<Piece, 3>;

// Only the digits 0 to 9, and not a world record.
bool countdown_digit(std::string_view text, std::uint8_t tint);

// A count's number is gone this long after it was replaced, and the next
// number shows only from then on.
inline constexpr float DIGIT_HANDOFF_S = 0.06f;

// The current headline `t` seconds after it started.
Pieces arriving(std::string_view text, std::uint8_t tint, float t);
// The previous headline `e` seconds after it was replaced; none once gone.
std::optional<Pieces> leaving(std::string_view text, std::uint8_t tint, float e);

struct Sweep {
    bool sweeping = false;
    float phase = 0.0f;  // s
};
// The light band across the lettering: once, 0.36 s in, for a word; every
// 1.3 s for a world record; never for a digit.
Sweep sweep_of(std::string_view text, std::uint8_t tint, float t);
inline constexpr std::size_t STRIPS = 24;
// How bright strip i (of 24) of the band shines; 0 outside a sweep.
float strip_brightness(const Sweep& sweep, std::size_t i);

// The 32-bit mixer of the generated pictures, to [0, 1).
float mixed(std::uint32_t x);
// One draw from a seed: the seed mixed with the draw's own constant.
float draw(std::uint32_t seed, std::uint32_t constant);

// One streak of the fireworks: centre, width and half-length in art heights
// from the art's origin, angle in radians, colour, brightness and alpha.
struct Spark {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float half_length = 0.0f;
    float angle = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float brightness = 0.0f;
    float alpha = 0.0f;
};

// When burst k starts: seven in a quick row, then one every 0.2 s.
float burst_start(std::uint32_t k);
// How many bursts have started by t.
std::uint32_t bursts_started(float t);
// The burst's kind, 0 to 9; kinds 6 to 8 burn longer and glow.
std::uint32_t burst_kind(std::uint32_t k);

// Every streak and spark of the bursts alive at t, in burst order. `span`
// is the width the bursts spread over and `art_width` the art's width,
// both in art heights.
std::vector<Spark> fireworks(float t, float span, float art_width);
// The sparks of burst k at its age (s).
void burst_sparks(std::uint32_t k, float age, float span, float art_width, std::vector<Spark>& out);

}  // namespace client::hud::headline_motion
