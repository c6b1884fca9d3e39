// The wheels' looks, used by car.ron, which includes this text after its
// inputs: the tyre's tread over the rubber, smeared round the tyre as it
// spins, and the rims' spin blur. A tyre is a smooth ring; its pattern
// is drawn from the tyre's texture coordinates: the first runs once round the
// tyre (treadSize.x metres), the second across it, 0 on the centre line, 1
// at the edges of the flat top (treadSize.y metres out), 2 at the ends of
// the shoulders (treadSize.z metres of arc further). Patterns are worked out
// in metres on the rubber, so they keep their size on any tyre, and their
// edges are softened over about a pixel.

// 1 within `half_width` of `centre`, 0 outside, blended over w.
float tread_band(float x, float centre, float half_width, float w)
{
    return 1.0 - smoothstep(half_width - w, half_width + w, abs(x - centre));
}

// 1 in the gaps of a lattice of blocks `pitch` apart with gaps `gap` wide
// (x round the tyre, y across it), 0 on the blocks.
float tread_gaps(vec2 q, vec2 pitch, float gap, float w)
{
    vec2 f = abs(fract(q / pitch) - 0.5) * pitch;  // distance from a block's middle
    vec2 edge = 0.5 * (pitch - gap);
    float gx = smoothstep(edge.x - w, edge.x + w, f.x);
    float gy = smoothstep(edge.y - w, edge.y + w, f.y);
    return max(gx, gy);
}

// How deep a point of the tread lies: 0 on the rubber's face, 1 down in a
// groove or between blocks. `q` is (round, across) in metres, `top` the flat
// top's half-width and w the metres across a pixel. The front tyres'
// blocks stand half a pitch round from the rear ones'.
float tread_depth(uint style, vec2 q, float top, float w)
{
    float a = q.x + 0.5 * properties.treadFront * 0.04;
    float x = q.y;
    float ax = abs(x);
    switch (style)
    {
    case 0u:
        // Grooved: a groove down the middle and one either side, short cuts
        // across the outer ribs every 3 cm.
        return max(max(tread_band(x, 0.0, 0.006, w), tread_band(ax, 0.5 * top, 0.006, w)),
                   tread_band(fract(a / 0.03) * 0.03, 0.015, 0.0025, w) * step(0.75 * top, ax));
    case 1u:
        // Slick: smooth rubber.
        return 0.0;
    case 2u:
        // Four narrow grooves right round the tyre.
        return max(tread_band(ax, 0.22 * top, 0.003, w), tread_band(ax, 0.62 * top, 0.003, w));
    case 3u:
    {
        // Rain: a wide middle groove and channels sweeping back from it to
        // the shoulders, 5 cm apart.
        float sweep = fract((a + 0.7 * ax) / 0.05) * 0.05;
        return max(tread_band(x, 0.0, 0.008, w), tread_band(sweep, 0.025, 0.005, w) * step(0.012, ax));
    }
    case 4u:
    {
        // Hexagonal blocks 2.5 cm across with 3 mm gaps.
        const vec2 r = vec2(1.0, 1.7320508);
        vec2 p = vec2(x, a) / 0.025;
        vec2 h1 = mod(p, r) - r * 0.5;
        vec2 h2 = mod(p - r * 0.5, r) - r * 0.5;
        vec2 d = abs(dot(h1, h1) < dot(h2, h2) ? h1 : h2);
        float centre = max(dot(d, normalize(r)), d.x);  // 0.5 on a wall
        return smoothstep(0.5 - 0.06 - w / 0.025, 0.5 - 0.06 + w / 0.025, centre);
    }
    case 5u:
    {
        // Knobby: square knobs on a 4 cm lattice, every other row shifted
        // half a step across, wide gaps between them.
        float row = floor(a / 0.04);
        return tread_gaps(vec2(a, x + 0.02 * mod(row, 2.0)), vec2(0.04), 0.016, w);
    }
    case 6u:
    {
        // Mud: heavy lugs slanting out from the middle, left and right in
        // turn, 6 cm apart, with deep open gaps.
        float side = x < 0.0 ? 0.5 : 0.0;
        float lug = fract((a + 0.35 * ax) / 0.06 + side) * 0.06;
        return max(1.0 - tread_band(lug, 0.018, 0.014, w), tread_band(x, 0.0, 0.004, w));
    }
    case 7u:
        // Trail: a solid rib down the middle, blocks of 3 cm either side.
        return tread_gaps(vec2(a, x), vec2(0.03), 0.006, w) * step(0.15 * top, ax);
    case 8u:
    {
        // Chevrons: bars across the tread bent into a V that points the
        // way the tyre rolls, 5 cm apart.
        float bar = fract((a + 0.9 * ax) / 0.05) * 0.05;
        return 1.0 - tread_band(bar, 0.025, 0.016, w);
    }
    }
    return 0.0;
}

// What each tread is made of beyond its pattern: the roughness of the
// rubber's face (a slick is polished smooth and shines, a mud tyre's
// blocks are dull) and how deep its grooves are cut, in metres, which
// tilts the light on their walls.
vec2 tread_stock(uint style)
{
    switch (style)
    {
    case 0u: return vec2(0.55, 0.004);   // grooved
    case 1u: return vec2(0.32, 0.0);     // slick
    case 2u: return vec2(0.42, 0.0025);  // f1
    case 3u: return vec2(0.48, 0.005);   // rain
    case 4u: return vec2(0.6, 0.003);    // hex
    case 5u: return vec2(0.72, 0.008);   // knobby
    case 6u: return vec2(0.8, 0.01);     // mud
    case 7u: return vec2(0.66, 0.006);   // trail
    case 8u: return vec2(0.58, 0.005);   // chevron
    }
    return vec2(0.55, 0.004);
}

// The tread at a pixel of the tyre, worked out by `tread_at` for the rubber
// and for the normal the lights see: where on the rubber it lies (metres
// round and across), how deep it lies (0 on the face, 1 down in a groove),
// how that depth slopes round and across (per metre) and how deep the
// style's grooves are cut (metres; 0 off the tyre).
vec2 treadPlace = vec2(0.0);
float treadDepth = 0.0;
vec2 treadSlope = vec2(0.0);
float treadRelief = 0.0;

// A groove's wall is a slope of its own, never narrower than this (m): its
// light turns over it, not at one pixel's edge.
const float tread_wall = 0.0012;

// The mean depth of the tread along `smear` metres round the tyre about q
// (eight looks, or one when the smear is within a pixel).
float tread_mean(vec2 q, float top, float w, float smear)
{
    if (smear <= w) return tread_depth(properties.treadStyle, q, top, w);
    float depth = 0.0;
    for (int i = 0; i < 8; ++i)
        depth += 0.125 * tread_depth(properties.treadStyle, q + vec2(smear * (float(i) / 7.0 - 0.5), 0.0), top,
                                     max(w, 0.0625 * smear));
    return depth;
}

// A screen derivative of the place on the rubber, across the seam where
// the first texture coordinate starts its round again.
vec2 unwrapped(vec2 d)
{
    float round_tyre = max(properties.treadSize.x, 0.001);
    return vec2(d.x - round_tyre * floor(d.x / round_tyre + 0.5), d.y);
}

// The tread at a point of the tyre from its texture coordinates, fading out
// over the shoulders onto the side walls: fills treadPlace, treadDepth,
// treadSlope and treadRelief, and gives the depth. A spinning tyre smears
// its tread round itself over the distance its face runs in the exposure
// (tyreBlur.x seconds at tyreSpeed), at most the cap's share of its round
// (tyreBlur.y); the tread is then the mean of eight looks along that run,
// its slope round the tyre the mean slope over the run, and no edge is
// sharper than a pixel at the tyre's distance (tyreBlur.z pixels a metre).
// Far off, a pixel holds faces and grooves both: it takes their mean
// depth, and so the mean of their roughness, which is how a tread shows at
// a distance, as the sheen of its rubber.
float tread_at(vec2 uv)
{
    float round_tyre = uv.x * properties.treadSize.x;
    float top = max(properties.treadSize.y, 0.0);
    float v = abs(uv.y);
    float out_from_middle = v <= 1.0 ? v * top : top + (v - 1.0) * properties.treadSize.z;
    vec2 q = vec2(round_tyre, sign(uv.y) * out_from_middle);
    vec2 dqx = unwrapped(dFdx(q));
    vec2 dqy = unwrapped(dFdy(q));
    float pixel = properties.tyreBlur.z > 0.0 ? 1.0 / properties.tyreBlur.z : 0.0;
    float w = 0.5 * max(max(length(abs(dqx) + abs(dqy)), pixel), 0.0002);
    float smear = min(abs(properties.tyreSpeed) * max(properties.tyreBlur.x, 0.0),
                      clamp(properties.tyreBlur.y, 0.0, 1.0) * properties.treadSize.x);
    float soft = max(w, tread_wall);
    float depth = tread_mean(q, top, soft, smear);
    // The slope across from a step of a wall's width; round the tyre, while
    // it smears, the mean slope over the run is its ends' difference.
    float step_across = max(soft, 0.0005);
    float across = (tread_mean(q + vec2(0.0, step_across), top, soft, smear) - depth) / step_across;
    float round_slope = smear > soft
        ? (tread_depth(properties.treadStyle, q + vec2(0.5 * smear, 0.0), top, soft)
           - tread_depth(properties.treadStyle, q - vec2(0.5 * smear, 0.0), top, soft)) / smear
        : (tread_mean(q + vec2(step_across, 0.0), top, soft, smear) - depth) / step_across;
    float fade = 1.0 - smoothstep(1.5, 1.95, v);
    treadPlace = q;
    treadDepth = depth * fade;
    treadSlope = vec2(round_slope, across) * fade;
    treadRelief = tread_stock(properties.treadStyle).y;
    return treadDepth;
}

// The surface normal n bent by the tread's relief: the walls of the grooves
// and the blocks face the way their depth falls, worked out from how the
// place on the rubber and the point in the world move from pixel to pixel
// (so the tyre needs no tangents of its own). Other surfaces keep n.
vec3 tread_bent(vec3 n)
{
    if (treadRelief <= 0.0) return n;
    vec3 dpx = dFdx(position);
    vec3 dpy = dFdy(position);
    vec2 dqx = unwrapped(dFdx(treadPlace));
    vec2 dqy = unwrapped(dFdy(treadPlace));
    // The height (m, up out of the rubber) changes from pixel to pixel.
    float dhx = -treadRelief * dot(treadSlope, dqx);
    float dhy = -treadRelief * dot(treadSlope, dqy);
    vec3 rx = cross(dpy, n);
    vec3 ry = cross(n, dpx);
    float det = dot(dpx, rx);
    if (abs(det) < 1e-14) return n;
    vec3 bent = abs(det) * n - sign(det) * (dhx * rx + dhy * ry);
    return normalize(bent);
}

// A number in [0, 1) for a pixel of the screen, the same every frame: an
// ordered 4 × 4 pattern, so that a share of the pixels kept reads as an even
// half-tone over the spinning rim (a noise there sparkles).
float spin_dither()
{
    uvec2 k = uvec2(gl_FragCoord.xy) & 3u;
    const float order[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                      3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    return (order[k.y * 4u + k.x] + 0.5) / 16.0;
}

// Whether a rim pixel is left out while the wheels spin (rimSpin: the front
// and the rear wheels' blur share, the rim part's kind, the rim radius; the
// tag is 1 on a rear wheel). Over the spokes' ring the spokes fade as the
// share grows and the blur disc takes their place, as dense at each radius
// as the spokes cover that circle (rimCover, 64 radii from rimCoverSpan.x to
// rimCoverSpan.y of the rim radius). The rim's barrel and its back stay.
// The rim's style ("rimStyle") is read nowhere here, on purpose: a style is
// its shape, and all of its shape the rim's own triangles carry (the spokes
// or the dish built for the style), and all that its spinning needs of the
// shape is how densely the spokes fill each circle,
// which rimCover carries, worked out from the same style. A look drawn by
// the style's number here would be a second drawing of the shape, free to
// disagree with the first.
bool spun_away()
{
    float part = properties.rimSpin.z;
    if (part < 0.5) return false;
    float share = clamp(tag > 0.5 ? properties.rimSpin.y : properties.rimSpin.x, 0.0, 1.0);
    float q = max(properties.rimRadius, 0.001);
    float r = length(local.yz) / q;
    float from = properties.rimCoverSpan.x;
    float to = properties.rimCoverSpan.y;
    bool spokes = r > from && r < to;
    if (part > 2.5)
    {
        int k = clamp(int((r - from) / max(to - from, 0.001) * 64.0), 0, 63);
        float cover = spokes ? properties.rimCover[k / 4][k % 4] : 1.0;
        return spin_dither() >= share * cover;
    }
    if (part > 1.5 || !spokes) return false;
    return spin_dither() < share;
}
