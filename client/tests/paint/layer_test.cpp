#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <tbb/task_arena.h>

#include "client/paint/decals/bake.hpp"
#include "client/paint/decals/body_map.hpp"
#include "client/paint/decals/projection.hpp"
#include "client/paint/decals/shapes.hpp"
#include "game/wire/style/decal_tables.hpp"

namespace client::paint::decals {
namespace layer_test {

using content::CarPart;
using content::PartSurface;
using content::PartVertex;
using game::wire::style::CarDecal;

Placed square_decal(std::optional<glm::vec3> tint, float softness = 0.01f) {
    Placed p;
    p.views = {0};
    p.tint = tint;
    p.source = DecalSource{SourceKind::Shape, 0, 5};  // "square"
    p.half = glm::vec2(1.0f);
    p.softness = softness;
    return p;
}

std::array<int, 4> texel_of(const std::vector<std::uint8_t>& layer, std::size_t t) {
    return {layer[t * 4], layer[t * 4 + 1], layer[t * 4 + 2], layer[t * 4 + 3]};
}

TEST(DecalLayer, DecalsPaintInOrderWithTheirCoverage) {
    const std::vector<Placed> decals = {square_decal(glm::vec3(1, 0, 0)), square_decal(glm::vec3(0, 0, 1)),
                                        square_decal(glm::vec3(0, 1, 0), 0.2f)};
    Placed flag = square_decal(std::nullopt);
    flag.source = DecalSource{SourceKind::Flag, 0, 0};
    Pictures pictures;
    pictures.flag = Blank{};
    // Texel 0: red then blue, fully inside; texel 1: only the green square's
    // outline (coverage 0.5); texel 2: a blank flag; texel 3: nothing.
    const std::vector<std::vector<Reached>> reached = {
        {{0, {0.0f, 0.0f}}}, {{0, {0.2f, -0.3f}}}, {{1, {1.0f, 0.0f}}}};
    const auto layer = composite(decals, reached, pictures, 4);
    EXPECT_EQ(texel_of(layer, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(texel_of(layer, 1), (std::array<int, 4>{0, 255, 0, 128}));
    const std::vector<Placed> blank = {flag};
    const auto none = composite(blank, std::vector<std::vector<Reached>>{{{2, {0.0f, 0.0f}}}}, pictures, 4);
    EXPECT_EQ(none, std::vector<std::uint8_t>(16, 0));
    // A texel beyond the softened edge is skipped.
    const auto outside = composite(std::vector<Placed>{decals[0]},
                                   std::vector<std::vector<Reached>>{{{3, {1.02f, 0.0f}}}}, pictures, 4);
    EXPECT_EQ(texel_of(outside, 3), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(DecalLayer, PixelPicturesKeepTheirColoursOrTakeTheTint) {
    Pictures pictures;
    pictures.logos = {{4, std::make_shared<const Picture>(Pixels{1, 1, {40, 80, 120, 255}})}};
    Placed own = square_decal(std::nullopt);
    own.source = DecalSource{SourceKind::Logo, 4, 0};
    Placed tinted = own;
    tinted.tint = glm::vec3(1, 1, 0);
    const std::vector<std::vector<Reached>> reached = {{{0, {0.0f, 0.0f}}}};
    EXPECT_EQ(texel_of(composite(std::vector<Placed>{own}, reached, pictures, 1), 0),
              (std::array<int, 4>{40, 80, 120, 255}));
    EXPECT_EQ(texel_of(composite(std::vector<Placed>{tinted}, reached, pictures, 1), 0),
              (std::array<int, 4>{255, 255, 0, 255}));
}

TEST(DecalLayer, PaintBleedsFourTexelsAroundTheIslands) {
    BodyMap body;
    body.texels.assign(std::size_t(LAYER_SIZE) * LAYER_SIZE, std::nullopt);
    const std::size_t lit = 100 * LAYER_SIZE + 100, unpainted = 100 * LAYER_SIZE + 200;
    body.texels[lit] = Texel{};
    body.texels[unpainted] = Texel{};
    std::vector<std::uint8_t> layer(body.texels.size() * 4, 0);
    layer[lit * 4] = 200;
    layer[lit * 4 + 3] = 255;
    bleed(body, layer);
    for (std::size_t d = 1; d <= 4; ++d) {
        EXPECT_EQ(texel_of(layer, lit + d), (std::array<int, 4>{200, 0, 0, 255})) << d;
        EXPECT_EQ(texel_of(layer, lit - d * LAYER_SIZE), (std::array<int, 4>{200, 0, 0, 255})) << d;
    }
    EXPECT_EQ(texel_of(layer, lit + 2 + 2 * LAYER_SIZE), (std::array<int, 4>{200, 0, 0, 255}));
    EXPECT_EQ(texel_of(layer, lit + 5), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(texel_of(layer, lit + 3 + 2 * LAYER_SIZE), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(texel_of(layer, unpainted + 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bake(body, {}, "ANN", 7, "DE"), std::nullopt);
}

// The layer composited decal after decal over the whole layer at once, on
// one thread: the plain form of the painting, which the banded, threaded
// one must match byte for byte.
std::vector<std::uint8_t> layer_wide_composite(const std::vector<Placed>& decals,
                                               const std::vector<std::vector<Reached>>& reached,
                                               const Pictures& pictures, std::size_t texels) {
    std::vector<float> colour(texels * 3, 0.0f), cover(texels, 0.0f);
    for (std::size_t i = 0; i < decals.size(); ++i) {
        const Placed& d = decals[i];
        const Picture& picture = pictures.of(d.source);
        const auto* pixels = std::get_if<Pixels>(&picture);
        const auto* shape = std::get_if<Shape>(&picture);
        if (!pixels && !shape) continue;
        for (const Reached& r : reached[i]) {
            const glm::vec2 q((r.st.x * d.cos + r.st.y * d.sin) / d.half.x,
                              (r.st.y * d.cos - r.st.x * d.sin) / d.half.y);
            if (std::abs(q.x) > 1.0f + d.softness || std::abs(q.y) > 1.0f + d.softness) continue;
            float a = 0.0f;
            glm::vec3 c(1.0f);
            if (pixels) {
                a = bilinear(pixels->width, pixels->height, q,
                             [&](std::uint32_t x, std::uint32_t y) { return sample::alpha(*pixels, x, y); });
                if (d.tint) {
                    c = *d.tint;
                } else {
                    for (std::uint32_t k = 0; k < 3; ++k)
                        c[k] = bilinear(pixels->width, pixels->height, q,
                                        [&](std::uint32_t x, std::uint32_t y) {
                                            return sample::channel(*pixels, k, x, y).x;
                                        }) /
                               std::max(a, 0.0001f);
                }
            } else {
                const float dist = shape_distance(game::wire::style::DECAL_SHAPES.at(shape->index), q);
                a = std::clamp(0.5f - dist / std::max(d.softness, 0.0001f), 0.0f, 1.0f);
                c = d.tint.value_or(glm::vec3(1.0f));
            }
            if (a <= 0.0f) continue;
            for (int k = 0; k < 3; ++k)
                colour[r.texel * 3 + k] = colour[r.texel * 3 + k] * (1.0f - a) + c[k] * a;
            cover[r.texel] = cover[r.texel] * (1.0f - a) + a;
        }
    }
    std::vector<std::uint8_t> out(texels * 4, 0);
    auto byte = [](float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
    for (std::size_t t = 0; t < texels; ++t) {
        if (cover[t] <= 0.0f) continue;
        for (int k = 0; k < 3; ++k) out[t * 4 + k] = byte(colour[t * 3 + k] / cover[t] * 255.0f);
        out[t * 4 + 3] = byte(cover[t] * 255.0f);
    }
    return out;
}

// The bleed texel by texel, row after row, on one thread.
void one_thread_bleed(const BodyMap& body, std::vector<std::uint8_t>& layer) {
    const std::uint32_t n = body.size;
    std::vector<std::uint8_t> mask(std::size_t(n) * n, 0);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = body.texels[i].has_value();
    for (int pass = 0; pass < 4; ++pass) {
        const std::vector<std::uint8_t> lit = mask;
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::size_t at = std::size_t(y) * n + x;
                if (lit[at]) continue;
                std::uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
                for (const auto& [inside, from] : {std::pair{x > 0, at - 1}, std::pair{x + 1 < n, at + 1},
                                                   std::pair{y > 0, at - n}, std::pair{y + 1 < n, at + n}}) {
                    if (!inside || !lit[from]) continue;
                    for (int k = 0; k < 4; ++k) sum[k] += layer[from * 4 + k];
                    ++count;
                }
                if (count == 0) continue;
                for (int k = 0; k < 4; ++k) layer[at * 4 + k] = std::uint8_t(sum[k] / count);
                mask[at] = 1;
            }
    }
}

// SplitMix64: the same numbers on every library.
struct Numbers {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float between(float lo, float hi) { return lo + (hi - lo) * float(next() >> 40) / float(1u << 24); }
};

template <typename F>
auto on_threads(int threads, F&& run) {
    tbb::task_arena arena(threads);
    return arena.execute(std::forward<F>(run));
}

std::size_t texels_with_alpha(const std::vector<std::uint8_t>& layer, std::uint8_t lo, std::uint8_t hi) {
    std::size_t n = 0;
    for (std::size_t t = 3; t < layer.size(); t += 4) n += layer[t] >= lo && layer[t] <= hi;
    return n;
}

TEST(DecalLayer, BandedCompositeAndBleedGiveTheLayerWideBytesOnAnyNumberOfThreads) {
    const std::size_t texels = std::size_t(LAYER_SIZE) * LAYER_SIZE;
    Pictures pictures;
    pictures.flag = Blank{};
    // A 3 × 2 logo with soft and clear pixels.
    pictures.logos = {{4, std::make_shared<const Picture>(
                              Pixels{3, 2, {250, 10, 10, 255, 10,  250, 10, 128, 10, 10,  250, 0,
                                            90,  90, 90, 255, 200, 200, 0,  60,  0,  200, 200, 255}})}};
    std::vector<Placed> decals;
    auto add = [&](DecalSource source, std::optional<glm::vec3> tint, float degrees, float softness) {
        Placed p = square_decal(tint, softness);
        p.source = source;
        p.half = glm::vec2(0.3f, 0.2f);
        p.cos = std::cos(degrees * 0.017453292f);
        p.sin = std::sin(degrees * 0.017453292f);
        decals.push_back(p);
    };
    add({SourceKind::Shape, 0, 5}, glm::vec3(1, 0, 0), 0.0f, 0.02f);           // square
    add({SourceKind::Logo, 4, 0}, std::nullopt, 30.0f, 0.01f);                 // the logo's own colours
    add({SourceKind::Shape, 0, 8}, glm::vec3(0.9f, 0.8f, 0.1f), 45.0f, 0.3f);  // soft star
    add({SourceKind::Flag, 0, 0}, std::nullopt, 0.0f, 0.01f);                  // blank: paints nothing
    add({SourceKind::Logo, 4, 0}, glm::vec3(0, 0.5f, 1), 300.0f, 0.05f);       // the logo as a silhouette
    add({SourceKind::Shape, 0, 3}, std::nullopt, 10.0f, 0.5f);                 // white circle
    // Each decal reaches texels crowded in the layer's first quarter (so
    // decals overlap) and spread over all of it (so every band has some),
    // some of them twice, with places inside, on and beyond its edges.
    Numbers numbers{7};
    std::vector<std::vector<Reached>> reached(decals.size());
    for (std::size_t i = 0; i < decals.size(); ++i) {
        for (int k = 0; k < 40000; ++k) {
            const std::size_t span = k % 2 ? texels : texels / 4;
            reached[i].push_back({std::uint32_t(numbers.next() % span),
                                  {numbers.between(-0.4f, 0.4f), numbers.between(-0.3f, 0.3f)}});
            if (k % 7 == 0) reached[i].push_back({reached[i].back().texel, {0.0f, 0.0f}});
        }
    }
    const std::vector<std::uint8_t> expected = layer_wide_composite(decals, reached, pictures, texels);
    ASSERT_GT(texels_with_alpha(expected, 255, 255), 10000u);
    ASSERT_GT(texels_with_alpha(expected, 1, 254), 10000u);  // blended, not only covered
    for (const int threads : {1, 4}) {
        const auto layer = on_threads(threads, [&] { return composite(decals, reached, pictures, texels); });
        EXPECT_TRUE(layer == expected) << threads << " threads";
    }

    // The bleed of that layer, over islands of lit texels with holes.
    BodyMap body;
    body.texels.assign(texels, std::nullopt);
    for (std::size_t t = 0; t < texels; ++t) {
        const std::size_t x = t % LAYER_SIZE, y = t / LAYER_SIZE;
        if ((x / 40 + y / 56) % 3 == 0 && numbers.next() % 8 != 0) body.texels[t] = Texel{};
    }
    std::vector<std::uint8_t> bled = expected;
    one_thread_bleed(body, bled);
    std::size_t changed = 0;
    for (std::size_t t = 0; t < texels; ++t) changed += std::memcmp(&bled[t * 4], &expected[t * 4], 4) != 0;
    ASSERT_GT(changed, 10000u);
    for (const int threads : {1, 4}) {
        std::vector<std::uint8_t> layer = expected;
        on_threads(threads, [&] { bleed(body, layer); });
        EXPECT_TRUE(layer == bled) << threads << " threads";
    }
}

// A look painted from built-in sources only (lettering in the stock font,
// the flag, shapes and frames), overlapping on the sides and on top.
std::vector<CarDecal> built_in_look() {
    auto d = [](std::uint8_t shape, std::uint8_t projection, std::uint16_t size) {
        CarDecal c;
        c.shape = shape;
        c.projection = projection;
        c.size_permille = size;
        c.stretch_up_percent = 100;
        c.stretch_across_percent = 100;
        c.frame_size_percent = 100;
        return c;
    };
    std::vector<CarDecal> look;
    look.push_back(d(0, 0, 300));  // the name on both sides, in a box
    look.back().frame = 4;
    look.back().up_permille = 60;
    look.push_back(d(2, 3, 220));  // the number on top, in a roundel
    look.back().frame = 3;
    look.push_back(d(1, 4, 160));  // the flag in front
    look.back().up_permille = 100;
    look.push_back(d(8, 1, 200));  // a star over the name's box
    look.back().color = game::wire::style::Rgb{250, 210, 40};
    look.back().angle_degrees = 20;
    look.push_back(d(11, 3, 400));  // a chevron under the number, turned
    look.back().color = game::wire::style::Rgb{200, 20, 20};
    look.back().angle_degrees = 90;
    look.back().stretch_across_percent = 180;
    look.push_back(d(9, 0, 120));  // a diamond in an outline frame
    look.back().frame = 1;
    look.back().along_permille = 300;
    return look;
}

TEST(DecalLayer, ALookBakesToTheSameBytesOnOneThreadAndOnFour) {
    const BodyMap& body = body_map();
    const std::vector<CarDecal> look = built_in_look();
    const auto one = on_threads(1, [&] { return bake(body, look, "ANN", 7, "DE"); });
    const auto four = on_threads(4, [&] { return bake(body, look, "ANN", 7, "DE"); });
    ASSERT_TRUE(one && four);
    ASSERT_GT(texels_with_alpha(*one, 255, 255), 20000u);  // the look is painted
    EXPECT_TRUE(*one == *four);

    // The projection keeps each decal's texels in the same order too.
    std::vector<Placed> placed;
    for (const CarDecal& d : look) placed.push_back(place(d, 1.0f, body));
    const auto walked_one = on_threads(1, [&] { return project_all(placed, body); });
    const auto walked_four = on_threads(4, [&] { return project_all(placed, body); });
    ASSERT_EQ(walked_one.size(), walked_four.size());
    for (std::size_t i = 0; i < walked_one.size(); ++i) {
        ASSERT_FALSE(walked_one[i].empty()) << i;
        ASSERT_EQ(walked_one[i].size(), walked_four[i].size()) << i;
        EXPECT_EQ(
            std::memcmp(walked_one[i].data(), walked_four[i].data(), walked_one[i].size() * sizeof(Reached)),
            0)
            << i;
    }
}

// A box 1 m wide (x), 1 m tall (y) and 4 m long (z), each face its own
// island, faces cut into 0.25 m squares so the walk has corners to cross.
CarPart long_box() {
    CarPart part{"box", {PartSurface{"paint", {}, {}}}};
    PartSurface& s = part.surfaces[0];
    const glm::vec3 h(0.5f, 0.5f, 2.0f);
    struct Face {
        glm::vec3 origin, a, b, n;
    };
    // a × b points along n.
    const std::array<Face, 6> faces = {{
        {{h.x, -h.y, h.z}, {0, 0, -2 * h.z}, {0, 2 * h.y, 0}, {1, 0, 0}},
        {{-h.x, -h.y, -h.z}, {0, 0, 2 * h.z}, {0, 2 * h.y, 0}, {-1, 0, 0}},
        {{h.x, h.y, -h.z}, {-2 * h.x, 0, 0}, {0, 0, 2 * h.z}, {0, 1, 0}},
        {{-h.x, -h.y, -h.z}, {2 * h.x, 0, 0}, {0, 0, 2 * h.z}, {0, -1, 0}},
        {{-h.x, -h.y, h.z}, {2 * h.x, 0, 0}, {0, 2 * h.y, 0}, {0, 0, 1}},
        {{h.x, -h.y, -h.z}, {-2 * h.x, 0, 0}, {0, 2 * h.y, 0}, {0, 0, -1}},
    }};
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& F = faces[f];
        const glm::vec2 at(float(f % 3) / 3.0f + 0.01f, float(f / 3) / 2.0f + 0.01f);
        const int na = std::max(1, int(std::lround(glm::length(F.a) / 0.25f)));
        const int nb = std::max(1, int(std::lround(glm::length(F.b) / 0.25f)));
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j) {
                auto corner = [&](int di, int dj) {
                    const float u = float(i + di) / na, v = float(j + dj) / nb;
                    const glm::vec3 p = F.origin + u * F.a + v * F.b;
                    return PartVertex{
                        {p.x, p.y, p.z}, {F.n.x, F.n.y, F.n.z}, {at.x + u * 0.3f, at.y + v * 0.45f}};
                };
                for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                    s.vertices.push_back(corner(di, dj));
            }
    }
    return part;
}

const BodyMap& box_map() {
    static const BodyMap map = build_body_map(long_box());
    return map;
}

CarDecal decal(std::uint8_t projection, std::uint16_t size = 200) {
    CarDecal d;
    d.shape = 5;
    d.projection = projection;
    d.size_permille = size;
    d.stretch_up_percent = 100;
    d.stretch_across_percent = 100;
    d.frame_size_percent = 100;
    return d;
}

TEST(DecalProjection, DecalsAimAtTheBoxAndWalkTheBody) {
    const BodyMap& body = box_map();
    struct Case {
        const char* what;
        std::uint8_t projection;
        glm::vec3 normal;  // of the face the aim lands on
    };
    const std::vector<Case> cases = {
        {"left", 1, {1, 0, 0}},  {"right", 2, {-1, 0, 0}}, {"top", 3, {0, 1, 0}},
        {"front", 4, {0, 0, 1}}, {"back", 5, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const Placed p = place(decal(c.projection), 1.0f, body);
        const auto aim = aim_texel(body, p.views[0], p.aim);
        ASSERT_TRUE(aim) << c.what;
        const Texel& t = *body.texels[*aim];
        EXPECT_NEAR(glm::dot(t.normal, c.normal), 1.0f, 1e-4f) << c.what;
        // The middle of the face seen from that side.
        const glm::vec3 off = t.position - glm::dot(t.position, c.normal) * c.normal;
        EXPECT_LT(glm::length(off), 0.01f) << c.what;
        // Size 200 ‰ of the 4 m body: 0.8 m square, all its texels on the face.
        const auto reached = project(p, body);
        std::size_t inside = 0, face = 0;
        for (const Reached& r : reached)
            if (std::abs(r.st.x) <= 0.4f && std::abs(r.st.y) <= 0.4f) ++inside;
        for (const auto& texel : body.texels)
            if (texel && glm::dot(texel->normal, c.normal) > 0.99f) ++face;
        const float area = std::abs(c.normal.z) > 0.5f ? 1.0f : 4.0f;
        EXPECT_NEAR(float(inside) / float(face), 0.64f / area, 0.1f * 0.64f / area) << c.what;
    }
}

TEST(DecalProjection, SidesReadRightOnBothSidesAndSizesFollowTheBody) {
    const BodyMap& body = box_map();
    CarDecal d = decal(0);
    d.along_permille = 250;  // 1 m forward of the middle
    const Placed p = place(d, 1.0f, body);
    EXPECT_EQ(p.views, (std::vector<std::uint32_t>{0, 1}));
    const auto reached = project(p, body);
    bool left = false, right = false;
    for (const Reached& r : reached) {
        const Texel& t = *body.texels[r.texel];
        if (std::abs(r.st.x) > 0.3f) continue;
        // s grows towards the back on the left side (−z) and forward on the right (+z).
        if (t.normal.x > 0.5f) {
            EXPECT_NEAR(r.st.x, -(t.position.z - 1.0f), 0.01f);
            left = true;
        } else if (t.normal.x < -0.5f) {
            EXPECT_NEAR(r.st.x, t.position.z - 1.0f, 0.01f);
            right = true;
        }
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);

    // 1000 ‰ spans the body's length; a 250 % stretch widens it 2.5 times.
    CarDecal whole = decal(1, 1000);
    whole.stretch_across_percent = 250;
    const Placed w = place(whole, 1.0f, body);
    EXPECT_NEAR(w.half.x * 2.0f, 2.5f * (body.max.z - body.min.z), 1e-4f);
    EXPECT_NEAR(w.half.y * 2.0f, body.max.z - body.min.z, 1e-4f);
    EXPECT_NEAR(place(decal(1), 2.0f, body).half.y * 2.0f, 0.1f * (body.max.z - body.min.z),
                1e-4f);  // 0.2 × length wide, half as tall

    // Far from the body, nothing is under the aim and nothing is painted.
    Placed far = place(decal(1), 1.0f, body);
    far.aim = glm::vec2(30.0f, 30.0f);
    EXPECT_FALSE(aim_texel(body, 0, far.aim));
    EXPECT_TRUE(project(far, body).empty());
}

TEST(DecalProjection, OverACreaseTexelsLieAtTheirWalkedDistance) {
    const BodyMap& body = box_map();
    // Aimed from the left 0.3 m below the top edge, 1 m tall: it wraps over
    // the 90° crease onto the roof.
    CarDecal d = decal(1, 250);
    d.up_permille = 200;
    const Placed p = place(d, 1.0f, body);
    std::size_t roof = 0;
    for (const Reached& r : project(p, body)) {
        const Texel& t = *body.texels[r.texel];
        if (t.normal.y < 0.5f || std::abs(r.st.x) > 0.2f) continue;
        // Up the side 0.3 m, then across the roof from x = 0.5 inwards.
        const float walked = 0.3f + (0.5f - t.position.x);
        EXPECT_NEAR(r.st.y, walked, body.texel_size * 1.5f);
        ++roof;
    }
    EXPECT_GT(roof, 100u);
}

TEST(DecalProjection, FramesCarriedBetweenOppositeNormalsAreNotTurned) {
    const Frame f{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)};
    const Frame same = f.carried(glm::vec3(0, 0, 1), glm::vec3(0, 0, -1));
    EXPECT_EQ(same.right, f.right);
    EXPECT_EQ(same.up, f.up);
    const Frame turned = f.carried(glm::vec3(0, 0, 1), glm::vec3(1, 0, 0));
    EXPECT_NEAR(glm::dot(turned.right, glm::vec3(0, 0, -1)), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(turned.up, glm::vec3(0, 1, 0)), 1.0f, 1e-5f);
}

}  // namespace layer_test
}  // namespace client::paint::decals
