// The body's paint patterns, its pinstripes and the chameleon finish's shift,
// laid over the paint colours by paint_at in car.ron, which includes this
// text after its inputs. Everything is worked out in the body's own
// coordinates (metres; x toward the left, y up, z toward the nose), so a
// pattern stays put on the car as it moves and turns. Cells and noise come
// from an integer hash of the cell, never from a texture. A pattern's size is
// its stock size times patternScale; edges are softened over about a pixel
// so that fine patterns fade to their mean colour far away instead of
// flickering.

uint paint_hash(ivec3 k)
{
    uvec3 u = uvec3(k);
    uint h = (u.x * 0x8da6b343u) ^ (u.y * 0xd8163841u) ^ (u.z * 0xcb1ab31fu);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// A number in [0, 1) for a cell of a lattice.
float paint_random(ivec3 k) { return float(paint_hash(k) >> 8) * (1.0 / 16777216.0); }
float paint_random(vec2 cell, int salt) { return paint_random(ivec3(ivec2(cell), salt)); }

// Value noise in [0, 1], smooth between the corners of the unit lattice.
float paint_noise(vec3 p)
{
    vec3 i = floor(p);
    vec3 f = p - i;
    f = f * f * (3.0 - 2.0 * f);
    ivec3 c = ivec3(i);
    float x00 = mix(paint_random(c), paint_random(c + ivec3(1, 0, 0)), f.x);
    float x10 = mix(paint_random(c + ivec3(0, 1, 0)), paint_random(c + ivec3(1, 1, 0)), f.x);
    float x01 = mix(paint_random(c + ivec3(0, 0, 1)), paint_random(c + ivec3(1, 0, 1)), f.x);
    float x11 = mix(paint_random(c + ivec3(0, 1, 1)), paint_random(c + ivec3(1, 1, 1)), f.x);
    return mix(mix(x00, x10, f.y), mix(x01, x11, f.y), f.z);
}

// Two octaves: broad shapes with ragged edges.
float paint_rough_noise(vec3 p) { return 0.68 * paint_noise(p) + 0.32 * paint_noise(p * 2.7 + 19.3); }

// 0 below the edge, 1 above, blended over the width w either side.
float paint_edge(float edge, float x, float w) { return smoothstep(edge - w, edge + w, x); }

// Where a flat pattern lies on the body: along the car (z), and up the side
// and on over the top (y - |x|, which runs from a side onto the deck without
// a seam, mirrored about the middle); faces that look along the car, the
// nose and the tail, take x and y instead (`end_on`).
vec2 pattern_plane(vec3 p, bool end_on)
{
    return end_on ? vec2(p.x, p.y) : vec2(p.z, p.y - abs(p.x));
}

// How much a point of the body looks along the car, from its smooth normal
// in the body's own axes: 0 on the sides and the deck, 1 on the nose and the
// tail. The flat patterns cross-fade between their two planes by it, so that
// no seam shows where the body turns from one to the other.
float end_on_share()
{
    vec3 n = abs(transpose(mat3(kelvane_instanceData.worldMatrix)) * normalize(normal));
    float length_wise = n.z / max(n.x + n.y + n.z, 0.0001);
    return smoothstep(0.42, 0.62, length_wise);
}

// The body's outline at length z, between the sixteen sections measured on
// it: its lowest y, its highest y and its widest |x| there. Without sections
// the body's box stands in.
vec3 body_section_at(float z)
{
    int count = clamp(properties.sectionCount, 0, 16);
    if (count < 2) return vec3(properties.paintBoxMin.y, properties.paintBoxMax.y, properties.paintBoxMax.x);
    vec4 first = properties.bodySections[0];
    vec4 last = properties.bodySections[count - 1];
    float t = clamp((z - first.x) / max(last.x - first.x, 0.001), 0.0, 1.0) * float(count - 1);
    int i = min(int(floor(t)), count - 2);
    return mix(properties.bodySections[i], properties.bodySections[i + 1], t - float(i)).yzw;
}

// How high a point of the body stands in the body's height at its length:
// 0 at the bottom of that section, 1 at its top. The bands follow the body's
// own line from nose to tail by it.
float body_height_at(vec3 p)
{
    vec3 section = body_section_at(p.z);
    return (p.y - section.x) / max(section.y - section.x, 0.001);
}

// Carbon fibre seen close: a two-by-two twill of 2 cm tows, each lit across
// its round back, those running along the car more than those across it;
// far away it fades to its mean grey. 1 is the brightest tow, 0 the resin.
float carbon_sheen(vec2 uv, float px, float size)
{
    vec2 q = uv / size;
    vec2 cell = floor(q);
    bool along = mod(floor((cell.x + cell.y) * 0.5), 2.0) < 0.5;
    float across = along ? fract(q.y) : fract(q.x);
    float sheen = sin(3.14159265 * across) * (along ? 0.55 : 0.3);
    float detail = clamp(1.5 - 2.0 * px / size, 0.0, 1.0);
    return mix(0.22, sheen, detail);
}

// Bare carbon, tinted by `tint` (white leaves it black and grey).
vec3 carbon_over(vec3 tint, vec3 p)
{
    float px = max(length(dFdx(p)), length(dFdy(p)));
    float end_on = end_on_share();
    float sheen = mix(carbon_sheen(pattern_plane(p, false), px, 0.02), carbon_sheen(pattern_plane(p, true), px, 0.02),
                      end_on);
    return tint * (vec3(0.035) + vec3(0.2) * sheen);
}

// Camouflage blotches of two tones at the point q (in blotch sizes): the
// pattern colour in full, and a half tone where the second layer shows.
float camo_cover(vec3 q)
{
    float a = paint_noise(q);
    float b = paint_noise(q * 1.9 + 41.0);
    float dark = step(0.56, 0.7 * a + 0.3 * b);
    float half_tone = step(0.6, 0.35 * a + 0.65 * b);
    return max(dark, 0.5 * half_tone);
}

// How much of the pattern colour covers a point of the body (0 none, 1 all).
// `heat` is how far along its tongue a flame point lies (0 at its root).
float pattern_cover(uint kind, vec3 p, vec2 uv, float px, out float heat)
{
    heat = 0.0;
    float s = max(properties.patternScale, 0.05);
    switch (kind)
    {
    case 1u:
        // Carbon fibre, the weave of carbon_sheen.
        return 1.0 - carbon_sheen(uv, px, 0.02 * s);
    case 2u:
    {
        // Checks of 25 cm.
        float size = 0.25 * s;
        vec2 q = uv / size;
        float w = px / size;
        vec2 f = abs(fract(q) - 0.5);
        float x = paint_edge(0.25, f.x, w) - 0.5;
        float y = paint_edge(0.25, f.y, w) - 0.5;
        return 0.5 + 2.0 * x * y;
    }
    case 3u:
        // Blotches of about 45 cm.
        return camo_cover(p / (0.45 * s));
    case 4u:
        // The same blotches built of 6 cm blocks.
        return camo_cover(floor(p / (0.06 * s)) * (0.06 / 0.45));
    case 5u:
    {
        // A honeycomb of 12 cm cells with thin walls.
        float size = 0.12 * s;
        vec2 q = uv / size;
        const vec2 r = vec2(1.0, 1.7320508);
        vec2 a = mod(q, r) - r * 0.5;
        vec2 b = mod(q - r * 0.5, r) - r * 0.5;
        vec2 d = dot(a, a) < dot(b, b) ? a : b;
        d = abs(d);
        float centre = max(dot(d, normalize(r)), d.x);  // 0.5 on a wall
        return paint_edge(0.44, centre, px / size);
    }
    case 6u:
    {
        // Polka dots, 14 cm apart, every other row shifted half a step.
        float size = 0.14 * s;
        vec2 q = uv / size;
        q.x += 0.5 * mod(floor(q.y), 2.0);
        float d = length(fract(q) - 0.5);
        return 1.0 - paint_edge(0.3, d, px / size);
    }
    case 7u:
    {
        // Zebra stripes across the car, bent by noise.
        float size = 0.22 * s;
        float bend = 1.6 * paint_noise(p / (0.7 * s));
        float t = sin(6.2831853 * (p.z / size + bend + 0.35 * p.y / size));
        return paint_edge(0.0, t, 6.2831853 * px / size);
    }
    case 8u:
    {
        // Flames licking back from the nose: a tongue every 22 cm up the side,
        // each of its own length, narrowing and waving to its tip.
        float size = 0.22 * s;
        float back = properties.paintBoxMax.z - p.z;  // metres behind the nose
        float row = (p.y - abs(p.x)) / size;
        float tongue = floor(row);
        float length_of = (1.1 + 0.9 * paint_random(vec2(tongue, 0.0), 7)) * s;
        heat = clamp(back / length_of, 0.0, 1.0);
        float wave = 0.22 * sin(back / (0.18 * s) + 6.2831853 * paint_random(vec2(tongue, 1.0), 7)) * heat;
        float side = abs(fract(row) - 0.5 - wave);
        float width = 0.62 * (1.0 - heat * heat);
        return 1.0 - paint_edge(width, side, px / size);
    }
    case 9u:
    {
        // Fine lines 1.2 cm wide every 10 cm, running along the car.
        float size = 0.1 * s;
        float f = abs(fract(uv.y / size) - 0.5);
        return paint_edge(0.5 - 0.06, f, px / size);
    }
    case 10u:
    {
        // Tartan: broad bands and a thin line each way; where they cross the
        // pattern colour is full, where one runs alone it is half.
        float size = 0.3 * s;
        vec2 f = fract(uv / size);
        float w = px / size;
        vec2 band = (1.0 - vec2(paint_edge(0.34, f.x, w), paint_edge(0.34, f.y, w)))
                  + 0.7 * (vec2(paint_edge(0.6, f.x, w), paint_edge(0.6, f.y, w))
                         - vec2(paint_edge(0.66, f.x, w), paint_edge(0.66, f.y, w)));
        return clamp(0.5 * (band.x + band.y), 0.0, 1.0);
    }
    case 11u:
    {
        // Tiger stripes: bent stripes across the car, broken up and tapered
        // where the second noise thins them.
        float size = 0.3 * s;
        float bend = 1.3 * paint_noise(p / (0.6 * s));
        float t = sin(6.2831853 * (p.z / size + bend + 0.25 * p.y / size));
        float thin = 0.35 + 0.9 * paint_noise(p / (0.35 * s) + 7.0);
        return paint_edge(thin, t, 6.2831853 * px / size);
    }
    case 12u:
    {
        // Leopard rosettes: a broken ring round a shaded heart, one to a 16 cm cell.
        float size = 0.16 * s;
        vec2 q = uv / size;
        vec2 cell = floor(q);
        vec2 centre = 0.5 + 0.25 * (vec2(paint_random(cell, 1), paint_random(cell, 2)) - 0.5);
        vec2 d = fract(q) - centre;
        float r = length(d) * (0.85 + 0.3 * paint_random(cell, 3));
        float w = px / size;
        float ring = paint_edge(0.2, r, w) * (1.0 - paint_edge(0.32, r, w));
        float gaps = step(-0.55, sin(3.0 * atan(d.y, d.x) + 6.2831853 * paint_random(cell, 4)));
        float heart = 1.0 - paint_edge(0.2, r, w);
        return max(ring * gaps, 0.35 * heart);
    }
    case 13u:
    {
        // Splatter: ragged splashes and a spray of small drops.
        float splash = step(0.63, paint_rough_noise(p / (0.35 * s)));
        float size = 0.05 * s;
        vec2 q = uv / size;
        vec2 cell = floor(q);
        float drop = step(0.82, paint_random(cell, 5));
        float d = length(fract(q) - 0.5);
        return max(splash, drop * (1.0 - paint_edge(0.1 + 0.25 * paint_random(cell, 6), d, px / size)));
    }
    case 14u:
    {
        // Marble: thin veins along a turbulent band, and a faint cloud.
        vec3 q = p / (0.3 * s);
        float turbulence = paint_rough_noise(q);
        float vein = abs(sin(3.14159265 * (q.x + q.y + 0.6 * q.z + 4.0 * turbulence)));
        float w = max(fwidth(vein), 0.02);
        return max(1.0 - paint_edge(0.12, vein, w), 0.4 * turbulence);
    }
    case 15u:
    {
        // Waves: bands along the car that rise and fall every 60 cm.
        float size = 0.12 * s;
        float v = uv.y + 0.05 * s * sin(6.2831853 * uv.x / (0.6 * s));
        float f = abs(fract(v / size) - 0.5);
        return paint_edge(0.25, f, px / size);
    }
    case 16u:
    {
        // Scales in rows of 10 cm, each row's lying over the one above it,
        // darker toward their rims.
        float size = 0.1 * s;
        vec2 q = uv / size;
        float row = floor(q.y);
        vec2 a = vec2(fract(q.x + 0.5 * mod(row, 2.0)) - 0.5, fract(q.y));
        vec2 b = vec2(fract(q.x + 0.5 * mod(row + 1.0, 2.0)) - 0.5, fract(q.y) - 1.0);
        float d = length(a) < 0.7 ? length(a) : length(b);
        float rim = paint_edge(0.6, d, px / size);
        return max(rim, 0.45 * d);
    }
    case 17u:
    {
        // Triangles of 20 cm sides, about half of them filled.
        float size = 0.2 * s;
        vec2 q = uv / size;
        vec2 skew = vec2(q.x - q.y * 0.57735027, q.y * 1.1547005);
        vec2 cell = floor(skew);
        vec2 f = skew - cell;
        float upper = step(1.0, f.x + f.y);
        return step(0.5, paint_random(ivec3(ivec2(cell), 8 + int(upper))));
    }
    case 18u:
    {
        // Contour lines of a rolling height, one every tenth of its range.
        float height = 10.0 * paint_rough_noise(p / (0.8 * s));
        float f = abs(fract(height) - 0.5);
        float w = max(fwidth(height), 0.001);
        return paint_edge(0.5 - 0.9 * w, f, 0.5 * w);
    }
    case 19u:
    {
        // Circuit board: in each 6 cm cell a trace along or across it, a bend
        // between the two, or a pad, from the cell's hash.
        float size = 0.06 * s;
        vec2 q = uv / size;
        vec2 cell = floor(q);
        vec2 f = fract(q) - 0.5;
        float w = px / size;
        float pick = paint_random(cell, 10);
        float along = 1.0 - paint_edge(0.08, abs(f.y), w);
        float across = 1.0 - paint_edge(0.08, abs(f.x), w);
        float pad = paint_edge(0.12, length(f), w) * (1.0 - paint_edge(0.22, length(f), w));
        if (pick < 0.3) return along;
        if (pick < 0.5) return across;
        if (pick < 0.65) return max(along * step(f.x, 0.0), across * step(0.0, f.y));
        if (pick < 0.78) return max(pad, along * step(0.2, abs(f.x)));
        return 0.0;
    }
    case 20u:
    {
        // Five-pointed stars, one in about half of the 18 cm cells, each of
        // its own size and turn.
        float size = 0.18 * s;
        vec2 q = uv / size;
        vec2 cell = floor(q);
        vec2 d = fract(q) - 0.5;
        float radius = 0.22 + 0.18 * paint_random(cell, 11);
        float turn = 6.2831853 * paint_random(cell, 12);
        float sector = 1.2566371;  // a fifth of a turn
        float a = mod(atan(d.y, d.x) + turn, sector) - 0.5 * sector;
        vec2 r = length(d) * vec2(cos(a), abs(sin(a)));
        // The edge from the tip (radius, 0) to the notch between two points.
        vec2 tip = vec2(radius, 0.0);
        vec2 notch = 0.4 * radius * vec2(cos(0.5 * sector), sin(0.5 * sector));
        vec2 edge = normalize(vec2(notch.y - tip.y, tip.x - notch.x));
        float inside = dot(r - tip, edge);
        return step(0.5, paint_random(cell, 13)) * (1.0 - paint_edge(0.0, inside, px / size));
    }
    }
    return 0.0;
}

// The paint with the chosen pattern over it. The pattern colour when one is
// picked, else a darker shade of the paint (a lighter one on dark paint);
// stock flames burn yellow at their roots and red at their tips.
vec3 pattern_over(vec3 paint, vec3 p)
{
    uint kind = properties.patternKind;
    float px = max(length(dFdx(p)), length(dFdy(p)));  // metres across a pixel
    float heat;
    float end_on = end_on_share();
    float cover = pattern_cover(kind, p, pattern_plane(p, end_on > 0.5), px, heat);
    if (end_on > 0.0 && end_on < 1.0)
    {
        float other_heat;
        float other = pattern_cover(kind, p, pattern_plane(p, end_on <= 0.5), px, other_heat);
        float share = end_on > 0.5 ? 1.0 - end_on : end_on;
        cover = mix(cover, other, share);
        heat = mix(heat, other_heat, share);
    }
    cover = clamp(cover, 0.0, 1.0);
    vec3 colour = properties.patternColor.rgb;
    if (properties.patternColor.a <= 0.0)
    {
        float light = dot(paint, vec3(0.299, 0.587, 0.114));
        colour = light > 0.25 ? paint * 0.45 : mix(paint, vec3(1.0), 0.4);
        if (kind == 8u) colour = mix(vec3(1.0, 0.86, 0.12), vec3(0.9, 0.12, 0.04), heat);
    }
    return mix(paint, colour, cover);
}

// The pinstripe: a line pinstripeWidth metres wide in pinstripeColor
// along the inner edge of each band that is on, the lower band's top and the
// upper band's bottom, right round the body. Its width is measured over the
// surface, not in height, so that it stays thin where the body lies nearly
// flat across the edge's height (the nose).
vec3 pinstripe_over(vec3 base, vec3 p)
{
    vec3 section = body_section_at(p.z);
    float low = section.x;
    float span = max(section.y - low, 0.001);
    float half_width = 0.5 * properties.pinstripeWidth;
    float up = dot(normalize(normal), normalize(properties.carUp));
    float climb = max(sqrt(max(1.0 - up * up, 0.0)), 0.05);  // height gained per metre of surface
    float w = 0.5 * fwidth(p.y) / climb;
    float line = 0.0;
    if (properties.lowerBand > 0.0)
    {
        float d = abs(p.y - (low + properties.lowerBand * span)) / climb;
        line = max(line, 1.0 - paint_edge(half_width, d, w));
    }
    if (properties.upperBand > 0.0)
    {
        float d = abs(p.y - (low + (1.0 - properties.upperBand) * span)) / climb;
        line = max(line, 1.0 - paint_edge(half_width, d, w));
    }
    return mix(base, properties.pinstripeColor.rgb, line);
}

// Chameleon paint: the body colour seen face on, turning to shiftColor as
// the surface turns away from the eye.
vec3 chameleon_over(vec3 paint)
{
    vec3 eye = normalize(position - kelvane_cameraData.position);
    float facing = abs(dot(normalize(normal), eye));
    return mix(paint, properties.shiftColor.rgb, smoothstep(0.15, 0.9, 1.0 - facing));
}

// A trim finish (body, gloss, satin, matte, metallic, pearlescent, candy,
// chrome, chameleon, carbon) as the paint finish it is drawn with: "body"
// keeps the body's own, carbon is clear-coated like gloss.
uint trim_paint_finish(uint trim)
{
    if (trim == 0u) return properties.paintFinish;
    return trim <= 8u ? trim - 1u : 0u;
}

// How much of a wheel's fender a point of the body shell is: the bodywork
// within the fender's reach of the wheel, measured from its hub along the car
// and up, and across from the tyre's inner wall and a hand's width more
// (fenderReach.x); the edge is softened by the fade (its share of 13 cm).
float fender_share(vec3 p)
{
    float soft = max(properties.fenderReach.z * properties.fenderReach.y, 0.004);
    float share = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        vec4 hub = properties.wheelHubs[i];
        if (hub.w <= 0.0 || p.x * hub.x <= 0.0) continue;
        float across = max(abs(hub.x) - properties.fenderReach.x - abs(p.x), 0.0);
        float d = length(vec3(across, p.yz - hub.yz));
        share = max(share, 1.0 - smoothstep(hub.w - soft, hub.w, d));
    }
    return share;
}
