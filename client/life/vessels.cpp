// The eleven kinds of vessel: hulls, sails, boxes and a few explicit
// triangles. The seed picks a few colours and the container loads; the lamps
// flag lights the windows and adds navigation and masthead lights.
#include <cmath>

#include "client/life/hash_unit.hpp"
#include "client/life/traffic.hpp"

namespace client::life::traffic {

namespace {

constexpr Rgba lit_window = rgb(0xffd89a);
constexpr Rgba white = rgb(0xf2f3f1);
constexpr Rgba grey = rgb(0x8a9097);
constexpr Rgba navy = rgb(0x1d3f7a);
constexpr Rgba planks = rgb(0x8f6d46);
constexpr Rgba masthead = rgb(0xffffff);
constexpr Rgba starboard = rgb(0x2aff5a);
constexpr Rgba port = rgb(0xff2a1a);
constexpr Rgba spar = rgb(0x3b2a1a);
constexpr Rgba lantern = rgb(0xffc36a);

// Entry ⌊k·u⌋ of a list of k colours, u from the seed and channel.
template <std::size_t K>
Rgba pick(const std::array<std::uint32_t, K>& list, std::uint64_t seed, std::uint64_t channel) {
    const auto i = static_cast<std::size_t>(static_cast<float>(K) * hash_unit(seed, channel));
    return rgb(list[i < K ? i : K - 1]);
}

struct Builder {
    Model& m;
    bool lamps;

    // A window strip: glass, or a lit window with the lamps.
    void window(glm::vec3 centre, glm::vec3 size) const {
        if (lamps)
            m.cuboid_part(centre, size, lit_window, paint::Lamp{});
        else
            m.cuboid_part(centre, size, colours::glass);
    }
    // The two window strips of a block, −x first.
    void windows(float x, float y, float z, glm::vec3 size) const {
        window({-x, y, z}, size);
        window({x, y, z}, size);
    }
    void lamp(glm::vec3 centre, float size, Rgba colour) const {
        if (lamps) m.cuboid_part(centre, glm::vec3(size), colour, paint::Lamp{});
    }
    // Masthead, starboard and port lamps; the port lamp mirrors the starboard one.
    void navigation(glm::vec3 head, glm::vec3 side, float size) const {
        lamp(head, size, masthead);
        lamp(side, size, starboard);
        lamp({-side.x, side.y, side.z}, size, port);
    }
};

// One hull station: its deck edge, waterline point and keel point (+x side).
struct Section {
    glm::vec3 deck, water, keel;
};

// The five quads of each band, stern first, then the transom.
void hull_from(Model& m, const std::array<Section, 6>& s, Rgba topside, Rgba bottom, Rgba deck,
               const Rgba* trim) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const Section& a = s[i];
        const Section& b = s[i + 1];
        m.quad(a.deck, a.water, b.water, b.deck, topside);
        m.quad(a.water, a.keel, b.keel, b.water, bottom);
        m.quad(a.keel, flip(a.water), flip(b.water), b.keel, bottom);
        m.quad(flip(a.water), flip(a.deck), flip(b.deck), flip(b.water), topside);
        m.quad(flip(a.deck), a.deck, b.deck, flip(b.deck), deck);
        if (trim != nullptr) {
            // 12 % of the way from the deck edge down to the waterline.
            const auto stripe_foot = [](const Section& x) {
                return glm::vec3(0.988f * x.deck.x, 0.88f * x.deck.y, x.deck.z);
            };
            const glm::vec3 ta = stripe_foot(a), tb = stripe_foot(b);
            m.quad(a.deck, ta, tb, b.deck, *trim);
            m.quad(flip(a.deck), flip(ta), flip(tb), flip(b.deck), *trim);
        }
    }
    const Section& t = s.front();
    m.triangle(t.deck, flip(t.deck), flip(t.water), topside);
    m.triangle(t.deck, flip(t.water), t.water, topside);
    m.triangle(t.water, flip(t.water), t.keel, bottom);
}

void sailboat(Model& m, const Builder& b, std::uint64_t seed) {
    hull(m, white, navy, planks, 20, 6, 1.6f, 1.2f, 0.3f);
    m.cuboid_part({0, 2.4f, -1}, {2.1f, 1.2f, 5}, rgb(0xdcdedb));
    m.cuboid_part({0, 11.6f, 1.6f}, {0.3f, 20, 0.3f}, grey);
    const std::array<std::uint32_t, 4> mainsail{0xf6f4ee, 0xf6f4ee, 0xd8342b, 0x2a57c4};
    triangle_sail(m, {0, 2.4f, 1.2f}, {0, 21.2f, 1.4f}, {0, 2.6f, -6.8f}, pick(mainsail, seed, 1), 1.0f);
    triangle_sail(m, {0, 2.2f, 9.6f}, {0, 19.6f, 1.8f}, {0, 2.4f, 2.2f}, white, 0.8f);
    b.lamp({0, 21.6f, 1.6f}, 0.8f, masthead);
}

void yacht(Model& m, const Builder& b) {
    hull(m, white, navy, planks, 38, 8.36f, 3.8f, 1.9f, 0.25f);
    m.cuboid_part({0, 4.845f, -3.8f}, {7.524f, 2.09f, 22.8f}, white);
    b.windows(3.812f, 4.845f, -3.8f, {0.1f, 0.95f, 21.28f});
    m.cuboid_part({0, 6.935f, -4.18f}, {6.5208f, 2.09f, 14.44f}, white);
    b.windows(3.3104f, 6.935f, -4.18f, {0.1f, 0.95f, 12.92f});
    m.cuboid_part({0, 9.025f, -3.8f}, {5.5176f, 2.09f, 6.08f}, white);
    b.windows(2.8088f, 9.025f, -3.8f, {0.1f, 0.95f, 4.56f});
    m.cuboid_part({0, 11.4f, -4.56f}, {0.76f, 3.04f, 0.76f}, grey);
    b.navigation({0, 13.3f, -4.56f}, {3.344f, 9.5f, -3.8f}, 0.4f);
}

void fishing(Model& m, const Builder& b, std::uint64_t seed) {
    const std::array<std::uint32_t, 4> topsides{0xc8342b, 0x2a57c4, 0x2e7d4f, 0xe8b418};
    hull(m, pick(topsides, seed, 1), colours::fittings, planks, 28, 8.4f, 2.8f, 1.96f, 0.4f);
    m.cuboid_part({0, 5.6f, 3.36f}, {5.04f, 3.92f, 5.04f}, white);
    b.windows(2.57f, 6.44f, 3.36f, {0.1f, 1.12f, 3.36f});
    m.cuboid_part({0, 11.76f, 0}, {0.56f, 16.8f, 0.56f}, grey);
    m.cuboid_part({0, 14, -5.6f}, {0.42f, 0.42f, 12.6f}, grey);
    m.cuboid_part({0, 4.48f, -8.96f}, {5.88f, 2.24f, 3.92f}, rgb(0x3d5a3a));
    b.navigation({0, 20.44f, 0}, {2.688f, 7.84f, 3.36f}, 0.35f);
}

void tug(Model& m, const Builder& b) {
    constexpr Rgba red = rgb(0xc22a20);
    hull(m, red, colours::fittings, planks, 32, 10.88f, 3.2f, 3.2f, 0.35f);
    m.cuboid_part({0, 3.2f, 14.08f}, {5.44f, 1.6f, 3.2f}, colours::fittings);
    m.cuboid_part({0, 6.4f, 1.6f}, {7.616f, 4.48f, 9.6f}, white);
    m.cuboid_part({0, 10.24f, 3.2f}, {6.528f, 3.2f, 5.12f}, white);
    b.windows(3.314f, 10.56f, 3.2f, {0.1f, 1.6f, 4.48f});
    m.cuboid_part({0, 10.88f, -3.84f}, {2.72f, 4.48f, 3.2f}, colours::fittings);
    m.cuboid_part({0, 11.52f, -3.84f}, {2.8288f, 0.96f, 3.232f}, red);
    b.navigation({0, 16, 3.2f}, {3.808f, 10.88f, 3.84f}, 0.4f);
}

void ferry(Model& m, const Builder& b) {
    hull(m, white, navy, planks, 110, 19.8f, 6.6f, 3.3f, 0.15f);
    m.cuboid_part({0, 5.5f, 0}, {19.9f, 1.32f, 88}, navy);
    m.cuboid_part({0, 8.25f, -2.2f}, {18.81f, 3.3f, 88}, white);
    b.windows(9.455f, 8.25f, -2.2f, {0.1f, 1.32f, 83.6f});
    m.cuboid_part({0, 11.55f, -3.3f}, {16.83f, 3.3f, 72.6f}, white);
    b.windows(8.465f, 11.55f, -3.3f, {0.1f, 1.32f, 68.2f});
    m.cuboid_part({0, 14.85f, -1.1f}, {14.85f, 3.3f, 41.8f}, white);
    b.windows(7.475f, 14.85f, -1.1f, {0.1f, 1.32f, 37.4f});
    m.cuboid_part({0, 22, -5.5f}, {3.96f, 6.6f, 6.6f}, rgb(0x1f5fa8));
    b.navigation({0, 26.4f, 11}, {8.91f, 17.6f, 16.5f}, 1.2f);
}

void container(Model& m, const Builder& b, std::uint64_t seed) {
    const std::array<std::uint32_t, 3> topsides{0x1d3f7a, 0x8f2a22, 0x2b2f2b};
    hull(m, pick(topsides, seed, 1), rgb(0x8f2a22), rgb(0x8a9097), 230, 32.2f, 13.8f, 11.5f, 0.1f);
    const std::array<std::uint32_t, 7> boxes{0xc8342b, 0x2a57c4, 0xe8b418, 0x2e7d4f, 0xe86a1c, 0x7a7f86, 0x8a3fd1};
    constexpr std::array<float, 3> columns{-9.66f, 0.0f, 9.66f};
    for (std::uint64_t i = 0; i < 12; ++i) {
        const float z = ((static_cast<float>(i) + 0.5f) * 0.62f / 12.0f - 0.28f) * 230.0f;
        for (std::uint64_t c = 0; c < 3; ++c) {
            const float high = 1.0f + std::floor(3.0f * hash_unit(seed, 100 + 3 * i + c));
            m.cuboid_part({columns[c], 13.8f + 1.38f * high, z}, {9.338f, 2.76f * high, 10.35f},
                          pick(boxes, seed, 200 + 3 * i + c));
        }
    }
    m.cuboid_part({0, 27.6f, -92}, {28.98f, 23, 16.1f}, white);
    b.windows(14.54f, 35.65f, -92, {0.1f, 2.76f, 13.8f});
    m.cuboid_part({0, 46, -101.2f}, {6.44f, 13.8f, 6.9f}, colours::fittings);
    b.navigation({0, 57.5f, -87.4f}, {16.1f, 39.1f, -85.1f}, 1.5f);
}

void tanker(Model& m, const Builder& b) {
    hull(m, colours::fittings, rgb(0x8f2a22), rgb(0x5b6b4d), 210, 33.6f, 10.5f, 12.6f, 0.1f);
    for (const float x : {-3.36f, 0.0f, 3.36f}) m.cuboid_part({x, 11.55f, 10.5f}, {0.672f, 1.26f, 147}, grey);
    m.cuboid_part({0, 13.65f, 0}, {16.8f, 4.2f, 6.3f}, grey);
    m.cuboid_part({0, 23.1f, -84}, {30.24f, 21, 14.7f}, white);
    b.windows(15.17f, 30.45f, -84, {0.1f, 2.52f, 12.6f});
    m.cuboid_part({0, 39.9f, -92.4f}, {6.72f, 12.6f, 6.3f}, colours::fittings);
    b.navigation({0, 50.4f, -79.8f}, {16.8f, 33.6f, -77.7f}, 1.5f);
}

void cruise(Model& m, const Builder& b) {
    hull(m, white, navy, rgb(0x3a6aa0), 200, 28, 10, 6, 0.1f);
    for (int k = 0; k < 6; ++k) {
        const float fk = static_cast<float>(k);
        m.cuboid_part({0, 12 + 4 * fk, -12 - fk}, {28 - 1.4f * fk, 4, 144 - 14 * fk}, white);
        b.windows(14.05f - 0.7f * fk, 12 + 4 * fk, -12 - fk, {0.1f, 1.6f, 140 - 14 * fk});
    }
    m.cuboid_part({0, 40, -50}, {7, 10, 14}, rgb(0x1f5fa8));
    b.navigation({0, 50, 20}, {14, 34, 50}, 1.5f);
}

void speedboat(Model& m, std::uint64_t seed) {
    const std::array<std::uint32_t, 4> bottoms{0xd8342b, 0x2a57c4, 0xe8b418, 0x1b1b1d};
    const Rgba bottom = pick(bottoms, seed, 1);
    hull(m, white, bottom, rgb(0xe6d8b8), 16, 4.8f, 1.12f, 0.64f, 0.5f);
    m.quad({-1.92f, 1.12f, 1.92f}, {1.92f, 1.12f, 1.92f}, {1.68f, 2.08f, 0.96f}, {-1.68f, 2.08f, 0.96f}, colours::glass);
    m.cuboid_part({0, 1.44f, -1.6f}, {2.88f, 0.64f, 1.92f}, bottom);
}

void junk(Model& m, const Builder& b) {
    constexpr Rgba wood = rgb(0x5a3a20);
    hull(m, wood, rgb(0x33200f), planks, 30, 8.4f, 3, 1.8f, 0.9f);
    m.cuboid_part({0, 6, -12}, {6.72f, 3, 4.8f}, wood);
    constexpr float length = 30.0f;
    const std::array<glm::vec2, 3> masts{{{0.3f, 0.5f}, {0.02f, 0.75f}, {-0.28f, 0.55f}}};
    for (const glm::vec2 mast : masts) {
        const float zm = length * mast.x, h = length * mast.y;
        m.cuboid_part({0, 3.6f + h / 2, zm}, {0.45f, h, 0.45f}, rgb(0x3b2a1a));
        const float w = 0.9f * h, l = 0.55f * h, zf = zm + 0.1f * l;
        const auto luff = [&](float t) { return glm::vec3(0.03f, 6 + 0.85f * w * t, zf); };
        const auto leech = [&](float t) {
            return glm::vec3(0.03f, 6 + 0.85f * w * t + 0.25f * w * t, zf - (0.75f + 0.25f * t) * l);
        };
        for (int j = 1; j <= 5; ++j) {
            const float t0 = static_cast<float>(j - 1) / 5.0f, t1 = static_cast<float>(j) / 5.0f;
            m.quad(luff(t0), leech(t0), leech(t1), luff(t1), rgb(0xa0452a));
            const glm::vec3 g = leech(t1), f = luff(t1);
            const float across = std::hypot(g.y - f.y, g.z - f.z);
            m.cuboid_part({0.08f, (g.y + f.y) / 2, (g.z + f.z) / 2}, {0.06f, 0.08f, across}, rgb(0x3a1f12));
        }
    }
    b.lamp({0, 9, -14.4f}, 0.9f, lantern);
}

void pirate(Model& m, const Builder& b, std::uint64_t seed) {
    constexpr float L = 46.0f;
    struct Station {
        float z, h, deck, keel;
    };
    constexpr std::array<Station, 6> stations{{{-0.4f, 0.085f, 0.15f, 0.035f},
                                               {-0.3f, 0.11f, 0.1f, 0.05f},
                                               {-0.1f, 0.12f, 0.075f, 0.06f},
                                               {0.1f, 0.115f, 0.075f, 0.06f},
                                               {0.24f, 0.08f, 0.09f, 0.05f},
                                               {0.34f, 0.0f, 0.12f, 0.02f}}};
    std::array<Section, 6> sections{};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        const float z = L * s.z, h = L * s.h;
        sections[i] = {{h, L * s.deck, z}, {0.9f * h, 0, z}, {0, -L * s.keel, z}};
    }
    constexpr Rgba brown = rgb(0x6b3d22);
    constexpr Rgba trim = rgb(0xc9a24a);
    hull_from(m, sections, brown, rgb(0x33200f), planks, &trim);
    m.cuboid_part({0, 9.2f, -15.64f}, {7.36f, 4.14f, 5.98f}, brown);
    m.cuboid_part({0, 5.06f, 10.12f}, {6.44f, 2.3f, 4.6f}, brown);
    m.cuboid_part({0, 6.9f, 20.24f}, {0.552f, 0.552f, 10.12f}, spar);
    const std::array<std::uint32_t, 3> cloths{0xece2c8, 0xd6ccb4, 0x2a2a2c};
    const Rgba cloth = pick(cloths, seed, 1);
    struct Yard {
        float y, top, bottom, drop;
    };
    struct Mast {
        float z, height;
        std::array<Yard, 2> yards;
        std::size_t count;
    };
    const std::array<Mast, 3> masts{{
        {0.16f, 0.62f, {{{0.6f, 0.2f, 0.24f, 0.2f}, {0.37f, 0.26f, 0.3f, 0.24f}}}, 2},
        {-0.04f, 0.78f, {{{0.76f, 0.22f, 0.26f, 0.22f}, {0.5f, 0.3f, 0.34f, 0.28f}}}, 2},
        {-0.24f, 0.52f, {{{0.5f, 0.18f, 0.21f, 0.2f}, {}}}, 1},
    }};
    for (const Mast& mast : masts) {
        const float zm = L * mast.z, h = L * mast.height;
        m.cuboid_part({0, 3.68f + h / 2, zm}, {0.828f, h, 0.828f}, spar);
        for (std::size_t k = 0; k < mast.count; ++k) {
            const Yard& y = mast.yards[k];
            const float yt = 3.68f + L * y.y, wt = L * y.top, wb = L * y.bottom, hs = L * y.drop;
            const float z = zm + 0.69f;
            m.cuboid_part({0, yt, z}, {1.1f * wt, 0.46f, 0.46f}, spar);
            const auto point = [&](int r, float u) {
                const float t = static_cast<float>(r) / 3.0f;
                return glm::vec3(u * (wt + (wb - wt) * t) / 2, yt - hs * t, z);
            };
            const auto weight = [&](int r, float u) {
                const float t = static_cast<float>(r) / 3.0f;
                return 0.16f * wt * (1 - u * u) * (2.8f * t * (1 - t) + 0.3f * t);
            };
            for (int col = 0; col < 4; ++col) {
                const float ul = -1.0f + 0.5f * static_cast<float>(col), ur = ul + 0.5f;
                for (int r = 0; r < 3; ++r) {
                    // (top-left, top-right, bottom-right, bottom-left).
                    const glm::vec3 a = point(r, ul), bb = point(r, ur), c = point(r + 1, ur), d = point(r + 1, ul);
                    const float wa = weight(r, ul), wbb = weight(r, ur), wc = weight(r + 1, ur),
                                wd = weight(r + 1, ul);
                    m.triangle(a, bb, c, cloth, paint::Plain{}, motion::Billow{{wa, wbb, wc}});
                    m.triangle(a, c, d, cloth, paint::Plain{}, motion::Billow{{wa, wc, wd}});
                }
            }
        }
    }
    m.triangle({0, 7.36f, 24.84f}, {0, 28.98f, 7.82f}, {0, 7.36f, 9.2f}, cloth, paint::Plain{},
               motion::Billow{{0, 0, 2.208f}});
    m.quad({0, 39.56f, -1.84f}, {0, 39.56f, -7.36f}, {0, 36.34f, -7.36f}, {0, 36.34f, -1.84f}, rgb(0x101012));
    for (const float x : {-3.22f, 0.0f, 3.22f}) b.lamp({x, 12.42f, -18.86f}, 0.828f, lantern);
    b.lamp({0, 9.2f, 16.56f}, 0.69f, lantern);
    if (b.lamps) m.cuboid_part({0, 8.74f, -18.63f}, {5.52f, 1.15f, 0.184f}, lantern, paint::Lamp{});
}

}  // namespace

void hull(Model& model, Rgba topside, Rgba bottom, Rgba deck, float length, float beam, float freeboard,
          float depth, float sheer) {
    struct Station {
        float z, w, s;
    };
    constexpr std::array<Station, 6> stations{
        {{-0.5f, 0.8f, 1.0f}, {-0.35f, 0.97f, 0.3f}, {-0.1f, 1.0f, 0.0f}, {0.15f, 0.97f, 0.1f}, {0.35f, 0.7f, 0.5f},
         {0.5f, 0.0f, 1.0f}}};
    std::array<Section, 6> sections{};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const float z = length * stations[i].z;
        const float h = stations[i].w * beam / 2;
        const float y = freeboard * (1 + sheer * stations[i].s);
        sections[i] = {{h, y, z}, {0.95f * h, 0, z}, {0, -depth, z}};
    }
    hull_from(model, sections, topside, bottom, deck, nullptr);
}

void triangle_sail(Model& model, glm::vec3 a, glm::vec3 b, glm::vec3 c, Rgba colour, float puff) {
    const glm::vec3 e = (a + b + c) / 3.0f + glm::vec3(puff, 0, 0);
    model.triangle(a, b, e, colour);
    model.triangle(b, c, e, colour);
    model.triangle(c, a, e, colour);
}

Model vessel_model(Vessel kind, std::uint64_t seed, bool lamps) {
    Model m;
    const Builder b{m, lamps};
    switch (kind) {
    case Vessel::Pirate: pirate(m, b, seed); break;
    case Vessel::Sailboat: sailboat(m, b, seed); break;
    case Vessel::Yacht: yacht(m, b); break;
    case Vessel::Fishing: fishing(m, b, seed); break;
    case Vessel::Tug: tug(m, b); break;
    case Vessel::Ferry: ferry(m, b); break;
    case Vessel::Container: container(m, b, seed); break;
    case Vessel::Tanker: tanker(m, b); break;
    case Vessel::Cruise: cruise(m, b); break;
    case Vessel::Speedboat: speedboat(m, seed); break;
    case Vessel::Junk: junk(m, b); break;
    }
    return m;
}

}  // namespace client::life::traffic
