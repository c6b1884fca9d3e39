// Writes the six faces of the engine's built-in sky box, 512 × 512 PNGs with
// sRGB, gamma and physical-size chunks:
//
//   left.png   +X      right.png  −X      top.png  +Y
//   bottom.png −Y      front.png  +Z      back.png −Z
//
// Every texel is the colour of one direction, `sky_colour`, taken through the
// texel's centre on the cube as the GPU samples a cube map (a face's first row
// is its t = −1 edge). Neighbouring faces therefore agree along their shared
// edges and the sky has no seams. The sky: a blue that deepens from a pale
// horizon to the zenith, a low afternoon sun with its glow, a layer of soft
// clouds that thins towards the horizon, and below the horizon a hazy ground
// of 256 shades on one ramp, so that `bottom.png` (nothing but ground) is
// palette-coded without losing a shade.
//
// Usage: make_skybox <folder>. The pictures are committed under
// kelvane-impl/scene/skybox/ and compiled into the engine; run this again
// only to change them:
//   cmake --build build --target make_skybox && build/kelvane-impl/make_skybox kelvane-impl/scene/skybox

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

namespace {

constexpr int face_size = 512;

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec3 normalised(Vec3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Value noise on the integer lattice of the plane, smoothly interpolated:
// a pure function of the point, so the clouds are the same wherever a face
// looks at them.
double lattice(std::int64_t x, std::int64_t y) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

double value_noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const double tx = smoothstep(0.0, 1.0, x - fx);
    const double ty = smoothstep(0.0, 1.0, y - fy);
    const double top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * tx;
    const double bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Five octaves, each half as strong and twice as fine.
double fractal_noise(double x, double y) {
    double sum = 0.0;
    double amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * value_noise(x, y);
        x = x * 2.03 + 17.0;
        y = y * 2.03 - 11.0;
        amplitude *= 0.5;
    }
    return sum;
}

// The ground's 256 shades: dusty olive in shadow to sunlit dry grass.
constexpr Rgb ground_dark{58.0, 62.0, 44.0};
constexpr Rgb ground_light{128.0, 126.0, 88.0};

Rgb ground_shade(int level) {
    return mix(ground_dark, ground_light, static_cast<double>(level) / 255.0);
}

// The ground's shade of a direction below the horizon (y < 0).
int ground_level(Vec3 d) {
    // Patches of the flat ground seen from 1 unit above it, fading into the
    // haze (the lighter shades) towards the horizon.
    const double depth = -d.y;
    const double px = d.x / std::max(depth, 1e-3);
    const double pz = d.z / std::max(depth, 1e-3);
    const double patches = fractal_noise(px * 1.7 + 40.0, pz * 1.7 - 25.0);
    const double haze = 1.0 - smoothstep(0.0, 0.35, depth);
    const double level = std::clamp(patches * 0.8 + 0.1, 0.0, 1.0) * (1.0 - haze) + 0.92 * haze;
    return static_cast<int>(std::lround(level * 255.0));
}

const Vec3 sun_direction = normalised({0.55, 0.42, 0.72});

Rgb sky_above(Vec3 d) {
    // The blue deepens with height; just above the horizon it is pale and
    // warm, the colour of the haze the ground fades into.
    const Rgb horizon{206.0, 210.0, 196.0};
    const Rgb low{150.0, 190.0, 228.0};
    const Rgb zenith{48.0, 104.0, 188.0};
    const double height = std::max(d.y, 0.0);
    Rgb colour = mix(low, zenith, smoothstep(0.05, 1.0, height));
    colour = mix(horizon, colour, smoothstep(0.0, 0.18, height));

    // The sun: a glow widening around a bright disc.
    const double towards_sun = std::max(dot(d, sun_direction), 0.0);
    const double glow = std::pow(towards_sun, 12.0) * 0.45 + std::pow(towards_sun, 200.0) * 0.6;
    colour = mix(colour, Rgb{255.0, 236.0, 200.0}, std::min(glow, 1.0));
    const double disc = smoothstep(0.9993, 0.9996, towards_sun);
    colour = mix(colour, Rgb{255.0, 252.0, 240.0}, disc);

    // Clouds on a flat layer overhead, thinning towards the horizon, lit on
    // the side that faces the sun.
    if (d.y > 0.0) {
        const double cx = d.x / (d.y + 0.08) * 1.3;
        const double cz = d.z / (d.y + 0.08) * 1.3;
        const double density = smoothstep(0.48, 0.78, fractal_noise(cx, cz));
        const double fade = smoothstep(0.02, 0.3, d.y);
        const double cover = density * fade * 0.85;
        const Rgb cloud = mix(Rgb{196.0, 202.0, 214.0}, Rgb{252.0, 250.0, 246.0}, 0.5 + 0.5 * towards_sun);
        colour = mix(colour, cloud, cover);
    }
    return colour;
}

// The colour of the sky box in direction d (a unit vector).
Rgb sky_colour(Vec3 d) {
    if (d.y < 0.0) return ground_shade(ground_level(d));
    return sky_above(d);
}

// The direction through texel (x, y) of a cube face, by the GPU's cube-map
// rules: s runs along the row, t down the rows, both from −1 to 1.
Vec3 texel_direction(int face, int x, int y) {
    const double s = 2.0 * (x + 0.5) / face_size - 1.0;
    const double t = 2.0 * (y + 0.5) / face_size - 1.0;
    switch (face) {
        case 0:
            return normalised({1.0, -t, -s});  // +X
        case 1:
            return normalised({-1.0, -t, s});  // −X
        case 2:
            return normalised({s, 1.0, t});  // +Y
        case 3:
            return normalised({s, -1.0, -t});  // −Y
        case 4:
            return normalised({s, -t, 1.0});  // +Z
        default:
            return normalised({-s, -t, -1.0});  // −Z
    }
}

std::uint8_t to_byte(double channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0, 255.0)));
}

struct Picture {
    int colour_type = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<std::vector<png_byte>> rows;
};

bool write_png(const std::filesystem::path& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, face_size, face_size, 8, picture.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_gAMA(png, info, 1.0 / 2.2);
    // 72 pixels per inch.
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (const auto& row : picture.rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

Picture true_colour_face(int face) {
    Picture picture;
    picture.rows.assign(face_size, std::vector<png_byte>(face_size * 3));
    for (int y = 0; y < face_size; ++y) {
        for (int x = 0; x < face_size; ++x) {
            const Rgb c = sky_colour(texel_direction(face, x, y));
            auto* texel = &picture.rows[y][x * 3];
            texel[0] = to_byte(c.r);
            texel[1] = to_byte(c.g);
            texel[2] = to_byte(c.b);
        }
    }
    return picture;
}

// The −Y face sees only ground: its texels are indices into the ramp.
Picture palette_ground_face() {
    Picture picture;
    picture.colour_type = PNG_COLOR_TYPE_PALETTE;
    for (int level = 0; level < 256; ++level) {
        const Rgb c = ground_shade(level);
        picture.palette.push_back(png_color{to_byte(c.r), to_byte(c.g), to_byte(c.b)});
    }
    picture.rows.assign(face_size, std::vector<png_byte>(face_size));
    for (int y = 0; y < face_size; ++y) {
        for (int x = 0; x < face_size; ++x) {
            picture.rows[y][x] = static_cast<png_byte>(ground_level(texel_direction(3, x, y)));
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skybox <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::array<const char*, 6> names = {"left.png",   "right.png", "top.png",
                                              "bottom.png", "front.png", "back.png"};
    for (int face = 0; face < 6; ++face) {
        const Picture picture = face == 3 ? palette_ground_face() : true_colour_face(face);
        const std::filesystem::path path = folder / names[face];
        if (!write_png(path, picture)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
