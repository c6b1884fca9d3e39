// The fog of the game's tracks, in metres and linear colour. The air is
// densest at and below the ground height `fogGround` and thins by a factor
// e for every `fogHeight` metres above it (the map's own fog) or
// `fogAirHeight` metres (the far air's blue). A shader that includes this
// text holds the fog properties (fog_properties.ron) in its `properties`
// group and draws mix(lit, fog colour, cover).

const float FOG_GLOW_PIERCE = 0.85;

// (1 - e^(-x)) / x, with its series near 0, where the quotient loses its digits.
float fog_fade(float x)
{
    if (x < 0.01)
    {
        return 1.0 - x * (0.5 - x * (1.0 / 6.0 - x / 24.0));
    }
    return (1.0 - exp(-x)) / x;
}

// The mean density along a straight line between heights a and b above the
// ground, for scale height h: full density below the ground, thinning above.
float fog_mean_density(float a, float b, float h)
{
    float low = min(a, b);
    float span = abs(b - a);
    float below = clamp(-low, 0.0, span);
    float above = span - below;
    float over = exp(-max(low, 0.0) / h) * fog_fade(above / h);
    return over + (1.0 - over) * below / max(span, 1e-30);
}

// How much fog lies between the eye and a point (0..1), and its colour.
float fog_at(vec3 eye, vec3 point, out vec3 colour)
{
    float d = length(point - eye);
    float from = eye.y - properties.fogGround;
    // A point above the eye is taken at the eye's height: a far peak is never
    // clearer than a nearer hill.
    float to = min(point.y - properties.fogGround, from);
    float mapAir = d * properties.fogRate * fog_mean_density(from, to, properties.fogHeight);
    float farAir = d * properties.fogAirRate * fog_mean_density(from, to, properties.fogAirHeight);
    float mapCover = properties.fogDensity * (1.0 - exp(-mapAir * mapAir));
    float farCover = 1.0 - exp(-farAir * farAir);
    float cover = 1.0 - (1.0 - mapCover) * (1.0 - farCover);
    colour = (properties.fogColor * mapCover * (1.0 - farCover) + properties.fogAirColor * farCover) /
             max(cover, 1e-6);
    return cover;
}

// What glows shows through the fog: up to FOG_GLOW_PIERCE of it.
float fog_pierced(float cover, vec3 emitted)
{
    float brightest = max(emitted.r, max(emitted.g, emitted.b));
    return cover * (1.0 - FOG_GLOW_PIERCE * clamp(brightest, 0.0, 1.0));
}
