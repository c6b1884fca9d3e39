// What a car surface looks like before it is lit, the same in the car
// shader's two drawing passes (car.ron includes it after car_paint.glsl
// and car_wheels.glsl; the loader pastes included files but not their own
// includes): the paint and its trim, the lamps, the rubber and
// every other surface kind.

// The paint colour at a point of the body: bands of the paint
// colours across the car at the paint angle, softened at their
// edges, then the finish's shift and the pattern over them, the
// lower and upper bands over those (at their share of the body's
// height where the point lies along it) and their pinstripes last.
vec3 paint_at(vec3 p)
{
    int count = clamp(properties.paintCount, 1, 4);
    vec3 base = properties.paintColors[0].rgb;
    if (count > 1 && properties.paintSpacing > 0.0)
    {
        vec2 across = vec2(cos(properties.paintAngle), sin(properties.paintAngle));
        float t = dot(vec2(p.z, p.y), across) / properties.paintSpacing;
        float band = floor(t);
        float edge = fract(t);
        int i = int(mod(band, float(count)));
        int j = int(mod(band + 1.0, float(count)));
        float soft = max(properties.paintBlend, 0.001);
        base = mix(properties.paintColors[i].rgb, properties.paintColors[j].rgb,
                   smoothstep(1.0 - soft, 1.0, edge));
    }
    if (properties.paintFinish == 7u)
        base = chameleon_over(base);
    if (properties.patternKind != 0u)
        base = pattern_over(base, p);
    // A band without a colour of its own is bare carbon.
    float height = body_height_at(p);
    if (properties.lowerBand > 0.0 && height < properties.lowerBand)
        base = properties.lowerBandColor.a > 0.0 ? properties.lowerBandColor.rgb : carbon_over(vec3(1.0), p);
    if (properties.upperBand > 0.0 && height > 1.0 - properties.upperBand)
        base = properties.upperBandColor.a > 0.0 ? properties.upperBandColor.rgb : carbon_over(vec3(1.0), p);
    if (properties.pinstripeColor.a > 0.0)
        base = pinstripe_over(base, p);
    return base;
}

// The light a lamp lens gives off at a point of the tail: the shift
// strip's lamps counted in pairs from both ends toward the middle
// (green, then yellow, the middle one red), or all of them red;
// the brake lights on either side of the digit board.
vec3 lampGlow = vec3(0.0);
vec3 lamp_light(vec3 p)
{
    vec4 strip = properties.lampsRect;
    if (p.y >= strip.y - 0.001 && p.y <= strip.w + 0.001 && p.x >= strip.x && p.x <= strip.z)
    {
        float count = max(properties.lampCount, 1.0);
        float cell = (p.x - strip.x) / max(strip.z - strip.x, 0.001) * count;
        float lamp = min(floor(cell), count - 1.0);
        float inside = step(0.12, fract(cell)) * step(fract(cell), 0.88);
        float middle = (count - 1.0) * 0.5;
        float pair = middle - abs(lamp - middle);  // 0 at either end
        if (properties.lampsAllRed > 0.5)
            return properties.lampsRed * 3.0 * inside;
        if (pair < properties.lampsLit - 0.5)
        {
            vec3 c = pair < properties.lampsGreenPairs - 0.5 ? properties.lampsGreen
                   : (pair < middle - 0.5 ? properties.lampsYellow : properties.lampsRed);
            return c * 3.0 * inside;
        }
        return vec3(0.0);
    }
    vec4 brake = properties.brakeRect;
    float x = abs(p.x);
    if (p.y >= brake.y - 0.001 && p.y <= brake.w + 0.001 && x >= brake.x - 0.001 && x <= brake.z + 0.001)
        return properties.brakeColor * (properties.brakeLit > 0.5 ? 4.0 : 0.08);
    return vec3(0.0);
}

// The paint finish where the paint is drawn (the wing and the
// fenders may have their own).
uint surfaceFinish = 0u;
// How open to the sky the surface is (the tread's grooves are shut in).
float surfaceOcclusion = 1.0;

// Base colour (linear), metalness and roughness of the surface kind.
void surface_look(out vec3 colour, out float metal, out float rough)
{
    vec3 diffuse = properties.diffuseColor.rgb;
    metal = 0.0;
    rough = properties.roughness;
    uint kind = properties.surfaceKind;
    if (kind == 0u)
    {
        vec3 c = paint_at(local);
        uint finish = properties.paintFinish;
        if (tag > 0.5 && tag < 1.5)
        {
            // The wing: in a finish of its own it is painted plain, in its
            // colour or else the body's, without the body's stripes;
            // carbon is the bare weave, tinted by the wing's colour.
            uint trim = properties.spoilerFinish;
            bool own = properties.spoilerColor.a > 0.0;
            if (trim == 9u) c = carbon_over(own ? 0.5 + properties.spoilerColor.rgb : vec3(1.0), local);
            else if (own) c = properties.spoilerColor.rgb;
            else if (trim != 0u) c = properties.paintColors[0].rgb;
            finish = trim_paint_finish(trim);
            if (trim != 9u && finish == 7u && (own || trim != 0u)) c = chameleon_over(c);
        }
        else if (tag < 0.5 && (properties.fenderColor.a > 0.0 || properties.fenderFinish != 0u))
        {
            // The fenders over the wheels: their colour and finish out to
            // their reach from each hub.
            float share = fender_share(local);
            uint trim = properties.fenderFinish;
            bool own = properties.fenderColor.a > 0.0;
            vec3 f = own ? properties.fenderColor.rgb : c;
            if (trim == 9u) f = carbon_over(own ? 0.5 + properties.fenderColor.rgb : vec3(1.0), local);
            else if (own && trim_paint_finish(trim) == 7u) f = chameleon_over(f);
            c = mix(c, f, share);
            if (share > 0.5) finish = trim_paint_finish(trim);
        }
        else if (tag > 1.5 && tag < 2.5 && properties.spoilerMountColor.a > 0.0) c = properties.spoilerMountColor.rgb;
        else if (tag > 2.5 && tag < 3.5) c = properties.intakeRingColor.a > 0.0 ? properties.intakeRingColor.rgb : vec3(0.08);
        else if (tag > 3.5) c = properties.intakeInnerColor.a > 0.0 ? properties.intakeInnerColor.rgb : vec3(0.02);
        colour = linear_of(c);
        // The painted decal layer over the shell, through the body's unwrap.
        if (properties.decalShare > 0.0 && tag < 0.5)
        {
            vec4 decal = texture(decalLayer, texCoord);
            colour = mix(colour, linear_of(decal.rgb), clamp(decal.a * properties.decalShare, 0.0, 1.0));
        }
        // The finish, by its place in the list gloss, satin, matte,
        // metallic, pearlescent, candy, chrome, chameleon: satin and
        // matte are rougher, metallic flakes half a metal, chrome a mirror.
        surfaceFinish = finish;
        metal = finish == 6u ? 1.0 : (finish == 3u ? 0.6 : 0.0);
        if (finish == 6u) rough = min(rough, 0.05);
        else if (finish == 1u) rough = max(rough, 0.55);
        else if (finish == 2u) rough = max(rough, 0.9);
    }
    else if (kind == 1u)
    {
        colour = linear_of(diffuse);
        metal = 0.9;
    }
    else if (kind == 3u)
    {
        // Rubber: the tyre colour darkened, darker, duller and shut in from
        // the sky down in the tread's grooves, its face as smooth as the
        // tread's rubber is; the wall's accent ring from the distance to the
        // axle.
        float groove = tread_at(texCoord);
        vec3 rubber = linear_of(properties.tyreColor.rgb) * 0.045 * (1.0 - 0.7 * groove);
        surfaceOcclusion = 1.0 - 0.6 * groove;
        float r = length(local.yz);
        float wall = abs(local.x) / max(properties.treadSize.y + 0.045, 0.01);
        float ring = step(0.9, wall) * step(properties.tyreWall.x * properties.treadSize.x / 6.2831855, r)
                   * step(r, properties.tyreWall.y * properties.treadSize.x / 6.2831855);
        colour = mix(rubber, linear_of(properties.accentColor.rgb) * 0.5, ring);
        colour = mix(colour, properties.tyreCoat.rgb * 0.4, clamp(properties.tyreCoat.a, 0.0, 1.0));
        rough = mix(tread_stock(properties.treadStyle).x, 0.97, groove);
        // The side walls are moulded rubber, duller than any tread's face.
        rough = mix(rough, 0.85, smoothstep(1.5, 1.95, abs(texCoord.y)));
    }
    else if (kind == 5u)
    {
        // A dark lens; lit lamps glow through it.
        lampGlow = lamp_light(local);
        colour = vec3(0.02) + lampGlow * 0.25;
    }
    else if (kind == 4u && properties.gradientShare > 0.0)
    {
        // A spring fading from its colour at the foot to the gradient's
        // at the top, along its coil.
        float along = clamp(texCoord.x * properties.gradientShare, 0.0, 1.0);
        colour = linear_of(mix(diffuse, properties.gradientColor.rgb, along));
    }
    else if (kind == 9u)
    {
        // The flag cloth: its picture's cell of the flag atlas.
        colour = linear_of(diffuse * texture(picture, texCoord).rgb);
    }
    else
    {
        colour = linear_of(diffuse);
    }
    if (kind == 0u)
        colour = mix(colour, vec3(0.16, 0.12, 0.08), clamp(properties.mudCoat, 0.0, 1.0) * 0.8);
}
