#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "client/paint/decals/bake.hpp"
#include "client/paint/decals/body_map.hpp"
#include "client/paint/decals/projection.hpp"

namespace client::paint::decals {
namespace layer_test {

using car::CarPart;
using car::PartSurface;
using car::PartVertex;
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
