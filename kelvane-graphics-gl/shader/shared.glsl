// Shared functions for all shaders in the engine. Contents of this
// file will be *automatically* included in all shaders!
//
// Written for both GLSL 3.30 core and GLSL ES 3.00: float literals
// everywhere (ES converts nothing implicitly), samplers as "in" parameters.

const float PI = 3.14159;

// Real roots of a * t^2 + b * t + c = 0, the smaller first. False, with both
// roots 0, when there are none.
bool S_SolveQuadraticEq(float a, float b, float c, out float minT, out float maxT)
{
    float discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0)
    {
        minT = 0.0;
        maxT = 0.0;
        return false;
    }
    float root = sqrt(discriminant);
    float t1 = (-b - root) / (2.0 * a);
    float t2 = (-b + root) / (2.0 * a);
    minT = min(t1, t2);
    maxT = max(t1, t2);
    return true;
}

// 1 at the light, 0 at its radius and beyond.
float S_LightDistanceAttenuation(float distance, float radius)
{
    return clamp(1.0 - (distance * distance) / (radius * radius), 0.0, 1.0);
}

// World position to screen space: x, y and depth each in 0..1.
vec3 S_Project(vec3 worldPosition, mat4 matrix)
{
    vec4 screenPos = matrix * vec4(worldPosition, 1.0);
    screenPos.xyz /= screenPos.w;
    return screenPos.xyz * 0.5 + 0.5;
}

// The screen-space motion of a fragment between the previous and this frame,
// scaled by blur.xy * blur.z and shortened to blur.w; none for marked-out
// fragments (mark <= -0.5) and clip positions behind the eye.
vec4 S_MotionVector(vec4 steadyClip, vec4 previousClip, vec4 blur, float mark, float clipW)
{
    vec2 motion = vec2(0.0);
    if (mark > -0.5 && steadyClip.w > 1.0e-4 && previousClip.w > 1.0e-4)
    {
        motion = (steadyClip.xy / steadyClip.w - previousClip.xy / previousClip.w) * 0.25 * blur.xy * blur.z;
        float len = length(motion);
        if (len > blur.w)
        {
            motion *= blur.w / len;
        }
    }
    return vec4(motion, mark, clipW);
}

// Screen space (0..1, depth included) back to the space the matrix maps to.
vec3 S_UnProject(vec3 screenPos, mat4 matrix)
{
    vec4 clipSpacePos = vec4(screenPos * 2.0 - 1.0, 1.0);
    vec4 position = matrix * clipSpacePos;
    return position.xyz / position.w;
}

// GGX normal distribution with a = roughness^2.
float S_DistributionGGX(vec3 N, vec3 H, float roughness)
{
    float a = roughness * roughness;
    float a2 = a * a;
    float NdotH = max(dot(N, H), 0.0);
    float NdotH2 = NdotH * NdotH;
    float denominator = NdotH2 * (a2 - 1.0) + 1.0;
    return a2 / (PI * denominator * denominator);
}

float S_GeometrySchlickGGX(float NdotV, float roughness)
{
    float r = roughness + 1.0;
    float k = (r * r) / 8.0;
    return NdotV / (NdotV * (1.0 - k) + k);
}

float S_GeometrySmith(vec3 N, vec3 V, vec3 L, float roughness)
{
    float NdotV = max(dot(N, V), 0.0);
    float NdotL = max(dot(N, L), 0.0);
    return S_GeometrySchlickGGX(NdotV, roughness) * S_GeometrySchlickGGX(NdotL, roughness);
}

vec3 S_FresnelSchlick(float cosTheta, vec3 F0)
{
    return F0 + (1.0 - F0) * pow(max(1.0 - cosTheta, 0.0), 5.0);
}

vec3 S_FresnelSchlickRoughness(float cosTheta, vec3 F0, float roughness)
{
    return F0 + (max(vec3(1.0 - roughness), F0) - F0) * pow(max(1.0 - cosTheta, 0.0), 5.0);
}

struct TPBRContext
{
    vec3 lightColor;
    vec3 viewVector;
    vec3 fragmentToLight;
    vec3 fragmentNormal;
    float metallic;
    float roughness;
    vec3 albedo;
};

// Cook-Torrance light without attenuation, the specular part scaled.
vec3 S_PBR_CalculateLightScaled(TPBRContext ctx, float specularShare)
{
    vec3 F0 = mix(vec3(0.04), ctx.albedo, ctx.metallic);
    vec3 N = ctx.fragmentNormal;
    vec3 V = ctx.viewVector;
    vec3 L = ctx.fragmentToLight;
    vec3 H = normalize(V + L);

    float NDF = S_DistributionGGX(N, H, ctx.roughness);
    float G = S_GeometrySmith(N, V, L, ctx.roughness);
    vec3 F = S_FresnelSchlick(max(dot(H, V), 0.0), F0);

    float NdotL = max(dot(N, L), 0.0);
    vec3 specular = (NDF * G * F) / (4.0 * max(dot(N, V), 0.0) * NdotL + 0.001);
    vec3 kD = (vec3(1.0) - F) * (1.0 - ctx.metallic);
    return (kD * ctx.albedo / PI + specularShare * specular) * ctx.lightColor * NdotL;
}

vec3 S_PBR_CalculateLight(TPBRContext ctx)
{
    return S_PBR_CalculateLightScaled(ctx, 1.0);
}

// The integral of 1 / distance^2 to a point light along a ray of length d.
float S_InScatter(vec3 start, vec3 dir, vec3 lightPos, float d)
{
    vec3 q = start - lightPos;
    float b = dot(dir, q);
    float c = dot(q, q);
    float s = 1.0 / sqrt(c - b * b);
    return s * (atan((d + b) * s) - atan(b * s));
}

vec3 S_RayleighScatter(vec3 start, vec3 dir, vec3 lightPos, float d)
{
    return vec3(0.55, 0.75, 1.0) * S_InScatter(start, dir, lightPos, d);
}

bool S_RaySphereIntersection(vec3 origin, vec3 dir, vec3 center, float radius, out float minT, out float maxT)
{
    vec3 d = origin - center;
    float a = dot(dir, dir);
    float b = 2.0 * dot(dir, d);
    float c = dot(d, d) - radius * radius;
    return S_SolveQuadraticEq(a, b, c, minT, maxT);
}

// Where a receiver is looked up in a shadow map: moved off its surface
// along the normal, so that a flat receiver never shades itself. `spread` is
// how far across the light's direction the lookup reaches from the point,
// in world units: its filter's widest tap and half a texel's diagonal, as far
// as a nearest-texel read lies from where it is asked. A tap
// that far aside finds the surface nearer the light by up to spread x tan of
// the angle between the normal and the light; moving the point spread x sin
// of it along the normal takes it that much nearer the light than the
// surface at every tap, and no more: surfaces facing the light are hardly
// moved, a caster's contact shadow stays where it meets the receiver.
vec3 S_ShadowReceiverPosition(vec3 position, vec3 normal, vec3 toLight, float spread)
{
    float facing = clamp(dot(normal, toLight), 0.0, 1.0);
    return position + normal * (spread * sqrt(1.0 - facing * facing));
}

// 1 lit, 0 shadowed: the distance to the light stored in the cube map
// against the fragment's, less the bias. Soft shadows average 20 taps
// around the direction.
float S_PointShadow(bool shadowsEnabled, bool softShadows, float fragmentDistance, float shadowBias, vec3 toLight,
                    in samplerCube shadowMap)
{
    if (!shadowsEnabled)
    {
        return 1.0;
    }
    float biasedDistance = fragmentDistance - shadowBias;
    vec3 direction = -toLight;
    if (!softShadows)
    {
        return biasedDistance > texture(shadowMap, direction).r ? 0.0 : 1.0;
    }
    vec3 offsets[20] = vec3[](
        vec3(1.0, 1.0, 1.0), vec3(1.0, -1.0, 1.0), vec3(-1.0, -1.0, 1.0), vec3(-1.0, 1.0, 1.0),
        vec3(1.0, 1.0, -1.0), vec3(1.0, -1.0, -1.0), vec3(-1.0, -1.0, -1.0), vec3(-1.0, 1.0, -1.0),
        vec3(1.0, 1.0, 0.0), vec3(1.0, -1.0, 0.0), vec3(-1.0, -1.0, 0.0), vec3(-1.0, 1.0, 0.0),
        vec3(1.0, 0.0, 1.0), vec3(-1.0, 0.0, 1.0), vec3(1.0, 0.0, -1.0), vec3(-1.0, 0.0, -1.0),
        vec3(0.0, 1.0, 1.0), vec3(0.0, -1.0, 1.0), vec3(0.0, -1.0, -1.0), vec3(0.0, 1.0, -1.0));
    float shadowed = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        float stored = texture(shadowMap, direction + offsets[i] * 0.0025).r;
        if (biasedDistance > stored)
        {
            shadowed += 1.0;
        }
    }
    return clamp(1.0 - shadowed / 20.0, 0.0, 1.0);
}

// 1 lit, 0 shadowed, from a spot light's depth map. Soft shadows take 9 x 9
// taps at -2..2 texels in steps of 0.5 and average all 81.
float S_SpotShadowFactor(bool shadowsEnabled, bool softShadows, float shadowBias, vec3 fragmentPosition,
                         mat4 lightViewProjMatrix, float shadowMapInvSize, in sampler2D spotShadowTexture)
{
    if (!shadowsEnabled)
    {
        return 1.0;
    }
    vec3 lightSpace = S_Project(fragmentPosition, lightViewProjMatrix);
    float biasedDepth = lightSpace.z - shadowBias;
    if (!softShadows)
    {
        return biasedDepth > texture(spotShadowTexture, lightSpace.xy).r ? 0.0 : 1.0;
    }
    float shadowed = 0.0;
    for (float y = -2.0; y <= 2.0; y += 0.5)
    {
        for (float x = -2.0; x <= 2.0; x += 0.5)
        {
            vec2 offset = vec2(x, y) * shadowMapInvSize;
            if (biasedDepth > texture(spotShadowTexture, lightSpace.xy + offset).r)
            {
                shadowed += 1.0;
            }
        }
    }
    return clamp(1.0 - shadowed / 81.0, 0.0, 1.0);
}

// The share of 16 Poisson-disc taps that see the fragment lit, the disc
// turned per pixel so that its pattern does not repeat on screen.
float S_SunShadowFactor(bool shadowsEnabled, float shadowBias, vec3 fragmentPosition, mat4 lightViewProjMatrix,
                        float shadowMapInvSize, float radiusTexels, vec2 screenPosition, in sampler2D shadowTexture)
{
    if (!shadowsEnabled)
    {
        return 1.0;
    }
    vec2 disc[16] = vec2[](
        vec2(-0.94201624, -0.39906216), vec2(0.94558609, -0.76890725), vec2(-0.09418410, -0.92938870),
        vec2(0.34495938, 0.29387760), vec2(-0.91588581, 0.45771432), vec2(-0.81544232, -0.87912464),
        vec2(-0.38277543, 0.27676845), vec2(0.97484398, 0.75648379), vec2(0.44323325, -0.97511554),
        vec2(0.53742981, -0.47373420), vec2(-0.26496911, -0.41893023), vec2(0.79197514, 0.19090188),
        vec2(-0.24188840, 0.99706507), vec2(-0.81409955, 0.91437590), vec2(0.19984126, 0.78641367),
        vec2(0.14383161, -0.14100790));
    vec3 lightSpace = S_Project(fragmentPosition, lightViewProjMatrix);
    float biasedDepth = lightSpace.z - shadowBias;
    float angle = 6.2831853 * fract(52.9829189 * fract(dot(screenPosition, vec2(0.06711056, 0.00583715))));
    float c = cos(angle);
    float s = sin(angle);
    float lit = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        vec2 turned = vec2(disc[i].x * c - disc[i].y * s, disc[i].x * s + disc[i].y * c);
        vec2 offset = turned * radiusTexels * shadowMapInvSize;
        if (biasedDepth <= texture(shadowTexture, lightSpace.xy + offset).r)
        {
            lit += 1.0;
        }
    }
    return lit / 16.0;
}

float Internal_FetchHeight(in sampler2D heightTexture, vec2 texCoords, float center)
{
    return clamp(texture(heightTexture, texCoords).r - center, 0.0, 1.0);
}

// Parallax occlusion mapping: steps along the eye vector until the height
// field is passed, then interpolates between the last two layers.
vec2 S_ComputeParallaxTextureCoordinates(in sampler2D heightTexture, vec3 eyeVec, vec2 texCoords, float center,
                                         float scale)
{
    float numLayers = mix(15.0, 8.0, abs(eyeVec.z));
    float layerDepth = 1.0 / numLayers;
    float currentLayerDepth = 0.0;
    vec2 deltaTexCoords = eyeVec.xy * scale / (eyeVec.z * numLayers);
    vec2 currentTexCoords = texCoords;
    float currentDepthMapValue = Internal_FetchHeight(heightTexture, currentTexCoords, center);
    for (int i = 0; i < 15; ++i)
    {
        if (currentLayerDepth >= currentDepthMapValue)
        {
            break;
        }
        currentTexCoords -= deltaTexCoords;
        currentDepthMapValue = Internal_FetchHeight(heightTexture, currentTexCoords, center);
        currentLayerDepth += layerDepth;
    }
    vec2 prevTexCoords = currentTexCoords + deltaTexCoords;
    float afterDepth = currentDepthMapValue - currentLayerDepth;
    float beforeDepth = Internal_FetchHeight(heightTexture, prevTexCoords, center) - currentLayerDepth + layerDepth;
    float weight = afterDepth / (afterDepth - beforeDepth);
    return prevTexCoords * weight + currentTexCoords * (1.0 - weight);
}

vec4 S_LinearToSRGB(vec4 color)
{
    vec3 low = color.rgb * 12.92;
    vec3 high = 1.055 * pow(max(color.rgb, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
    return vec4(mix(high, low, vec3(lessThan(color.rgb, vec3(0.0031308)))), color.a);
}

vec4 S_SRGBToLinear(vec4 color)
{
    vec3 low = color.rgb / 12.92;
    vec3 high = pow((max(color.rgb, vec3(0.0)) + 0.055) / 1.055, vec3(2.4));
    return vec4(mix(high, low, vec3(lessThan(color.rgb, vec3(0.04045)))), color.a);
}

float S_Luminance(vec3 x)
{
    return dot(x, vec3(0.2125, 0.7154, 0.0721));
}

ivec2 S_LinearIndexToPosition(int index, int textureWidth)
{
    return ivec2(index % textureWidth, index / textureWidth);
}

// Four consecutive texels from linear position 4 * index, as the columns.
mat4 S_FetchMatrix(in sampler2D storage, int index)
{
    int width = textureSize(storage, 0).x;
    int base = 4 * index;
    return mat4(texelFetch(storage, S_LinearIndexToPosition(base, width), 0),
                texelFetch(storage, S_LinearIndexToPosition(base + 1, width), 0),
                texelFetch(storage, S_LinearIndexToPosition(base + 2, width), 0),
                texelFetch(storage, S_LinearIndexToPosition(base + 3, width), 0));
}

struct TBlendShapeOffsets
{
    vec3 position;
    vec3 normal;
    vec3 tangent;
};

// Three consecutive texels from linear position 3 * vertexIndex in the
// blend shape's layer.
TBlendShapeOffsets S_FetchBlendShapeOffsets(in sampler3D storage, int vertexIndex, int blendShapeIndex)
{
    int width = textureSize(storage, 0).x;
    int base = 3 * vertexIndex;
    ivec2 p0 = S_LinearIndexToPosition(base, width);
    ivec2 p1 = S_LinearIndexToPosition(base + 1, width);
    ivec2 p2 = S_LinearIndexToPosition(base + 2, width);
    TBlendShapeOffsets offsets;
    offsets.position = texelFetch(storage, ivec3(p0, blendShapeIndex), 0).xyz;
    offsets.normal = texelFetch(storage, ivec3(p1, blendShapeIndex), 0).xyz;
    offsets.tangent = texelFetch(storage, ivec3(p2, blendShapeIndex), 0).xyz;
    return offsets;
}

vec2 S_RotateVec2(vec2 v, float angle)
{
    float c = cos(angle);
    float s = sin(angle);
    return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Linear sRGB (D65) to CIE XYZ and back; Yxy keeps the luminance first.
vec3 S_ConvertRgbToXyz(vec3 rgb)
{
    return vec3(dot(rgb, vec3(0.4124564, 0.3575761, 0.1804375)),
                dot(rgb, vec3(0.2126729, 0.7151522, 0.0721750)),
                dot(rgb, vec3(0.0193339, 0.1191920, 0.9503041)));
}

vec3 S_ConvertXyzToRgb(vec3 xyz)
{
    return vec3(dot(xyz, vec3(3.2404542, -1.5371385, -0.4985314)),
                dot(xyz, vec3(-0.9692660, 1.8760108, 0.0415560)),
                dot(xyz, vec3(0.0556434, -0.2040259, 1.0572252)));
}

vec3 S_ConvertXyzToYxy(vec3 xyz)
{
    float sum = xyz.x + xyz.y + xyz.z;
    if (sum <= 0.0)
    {
        return vec3(0.0);
    }
    return vec3(xyz.y, xyz.x / sum, xyz.y / sum);
}

vec3 S_ConvertYxyToXyz(vec3 Yxy)
{
    if (Yxy.z <= 0.0)
    {
        return vec3(0.0);
    }
    float Y = Yxy.x;
    return vec3(Y * Yxy.y / Yxy.z, Y, Y * (1.0 - Yxy.y - Yxy.z) / Yxy.z);
}

vec3 S_ConvertRgbToYxy(vec3 rgb)
{
    return S_ConvertXyzToYxy(S_ConvertRgbToXyz(rgb));
}

vec3 S_ConvertYxyToRgb(vec3 Yxy)
{
    return S_ConvertXyzToRgb(S_ConvertYxyToXyz(Yxy));
}
