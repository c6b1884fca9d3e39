// The sky's light on the track's screens, belts, bumpers and turntable
// decks, which draw their own light and would otherwise look the same at
// noon and at dusk. A shader that includes this text holds the sky light
// properties (sky_light_properties.ron) in its `properties` group: the sky
// straight up and at the horizon and the sun's colour as the sky's shading
// gives them (sRGB), the way towards the sun, and the ambient light (linear).

// What a face shows besides its own light: its dark body lit by the ambient
// light and the sun, and the glass over it mirroring the sky, more so at a
// grazing look, with the sun's glint where the sun mirrors in it. `body` is
// the face's own colour unlit (linear), `mirror` how much of the sky the
// glass shows head on and `roughness` how far the glint spreads. Both sides
// of a face take the light alike.
vec3 sky_light(vec3 body, vec3 faceNormal, vec3 worldPosition, float mirror, float roughness)
{
    vec3 toEye = normalize(kelvane_cameraData.position - worldPosition);
    vec3 n = normalize(faceNormal);
    if (dot(n, toEye) < 0.0)
    {
        n = -n;
    }
    vec3 toSun = normalize(properties.sunDirection);
    vec3 sun = pow(max(properties.sunColor, vec3(0.0)), vec3(2.2));
    float facing = max(dot(n, toSun), 0.0);
    vec3 lit = body * (properties.ambientColor + sun * facing);

    vec3 bounce = reflect(-toEye, n);
    vec3 zenith = pow(max(properties.skyZenith, vec3(0.0)), vec3(2.2));
    vec3 horizon = pow(max(properties.skyHorizon, vec3(0.0)), vec3(2.2));
    vec3 sky = mix(horizon, zenith, sqrt(clamp(bounce.y, 0.0, 1.0)));
    float grazing = pow(1.0 - max(dot(n, toEye), 0.0), 5.0);
    float shown = mix(mirror, 1.0, grazing);
    float shine = 2.0 / max(roughness * roughness, 0.002);
    float glint = min(pow(max(dot(bounce, toSun), 0.0), shine) * (shine + 2.0) / 8.0, 16.0) * step(0.0, toSun.y);
    return lit + sky * shown * 0.5 + sun * glint * (0.04 + 0.96 * grazing);
}
