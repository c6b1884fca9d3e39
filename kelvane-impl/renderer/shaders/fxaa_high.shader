// FXAAHigh: fast approximate anti-aliasing (the high quality): FXAA's pass with
// a lower contrast floor, a longer edge search and full sub-pixel smoothing.
(
    name: "FXAAHigh",

    resources: [
        (
            name: "screenTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "inverseScreenSize", kind: Vector2()),
            ]),
            binding: 0
        ),
    ],

    passes: [
        (
            name: "Primary",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: true),
                depth_write: false,
                stencil_test: None,
                depth_test: None,
                blend: None,
                stencil_op: StencilOp(fail: Keep, zfail: Keep, zpass: Keep, write_mask: 0xFFFF_FFFF),
            ),
            vertex_shader:
                r#"
                layout(location = 0) in vec3 vertexPosition;
                layout(location = 1) in vec2 vertexTexCoord;

                out vec2 texCoord;

                void main()
                {
                    texCoord = vertexTexCoord;
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                in vec2 texCoord;

                out vec4 FragColor;

                const float EDGE_THRESHOLD_MIN = 0.0156;
                const float EDGE_THRESHOLD_MAX = 0.125;
                const int ITERATIONS = 20;
                const float SUBPIXEL_QUALITY = 1.0;

                float fxaaLuma(vec3 c)
                {
                    return sqrt(dot(c, vec3(0.299, 0.587, 0.114)));
                }

                // How far each step of the edge search moves, growing as it goes.
                float fxaaQuality(int q)
                {
                    if (q < 5) return 1.0;
                    if (q == 5) return 1.5;
                    if (q < 10) return 2.0;
                    if (q == 10) return 4.0;
                    return 8.0;
                }

                float fxaaLumaAt(vec2 uv)
                {
                    return fxaaLuma(textureLod(screenTexture, uv, 0.0).rgb);
                }

                // Texel offsets must be constant expressions, hence not a function.
                #define fxaaLumaOffset(offset) fxaaLuma(textureLodOffset(screenTexture, texCoord, 0.0, offset).rgb)

                void main()
                {
                    vec2 inverseSize = properties.inverseScreenSize;
                    vec4 colorCenter = texture(screenTexture, texCoord);
                    float lumaCenter = fxaaLuma(colorCenter.rgb);
                    float lumaDown = fxaaLumaOffset(ivec2(0, -1));
                    float lumaUp = fxaaLumaOffset(ivec2(0, 1));
                    float lumaLeft = fxaaLumaOffset(ivec2(-1, 0));
                    float lumaRight = fxaaLumaOffset(ivec2(1, 0));

                    float lumaMin = min(lumaCenter, min(min(lumaDown, lumaUp), min(lumaLeft, lumaRight)));
                    float lumaMax = max(lumaCenter, max(max(lumaDown, lumaUp), max(lumaLeft, lumaRight)));
                    float lumaRange = lumaMax - lumaMin;
                    // Flat or too dark to see an edge in: the pixel stays as it is.
                    if (lumaRange < max(EDGE_THRESHOLD_MIN, lumaMax * EDGE_THRESHOLD_MAX)) {
                        FragColor = colorCenter;
                        return;
                    }

                    float lumaDownLeft = fxaaLumaOffset(ivec2(-1, -1));
                    float lumaUpRight = fxaaLumaOffset(ivec2(1, 1));
                    float lumaUpLeft = fxaaLumaOffset(ivec2(-1, 1));
                    float lumaDownRight = fxaaLumaOffset(ivec2(1, -1));

                    float lumaDownUp = lumaDown + lumaUp;
                    float lumaLeftRight = lumaLeft + lumaRight;
                    float lumaLeftCorners = lumaDownLeft + lumaUpLeft;
                    float lumaDownCorners = lumaDownLeft + lumaDownRight;
                    float lumaRightCorners = lumaDownRight + lumaUpRight;
                    float lumaUpCorners = lumaUpRight + lumaUpLeft;

                    float edgeHorizontal = abs(-2.0 * lumaLeft + lumaLeftCorners)
                        + abs(-2.0 * lumaCenter + lumaDownUp) * 2.0
                        + abs(-2.0 * lumaRight + lumaRightCorners);
                    float edgeVertical = abs(-2.0 * lumaUp + lumaUpCorners)
                        + abs(-2.0 * lumaCenter + lumaLeftRight) * 2.0
                        + abs(-2.0 * lumaDown + lumaDownCorners);
                    bool isHorizontal = edgeHorizontal >= edgeVertical;

                    // Across the edge, towards the side that differs most (ties: down or left).
                    float luma1 = isHorizontal ? lumaDown : lumaLeft;
                    float luma2 = isHorizontal ? lumaUp : lumaRight;
                    float gradient1 = luma1 - lumaCenter;
                    float gradient2 = luma2 - lumaCenter;
                    bool is1Steepest = abs(gradient1) >= abs(gradient2);
                    float gradientScaled = 0.25 * max(abs(gradient1), abs(gradient2));
                    float stepLength = isHorizontal ? inverseSize.y : inverseSize.x;
                    float lumaLocalAverage;
                    if (is1Steepest) {
                        stepLength = -stepLength;
                        lumaLocalAverage = 0.5 * (luma1 + lumaCenter);
                    } else {
                        lumaLocalAverage = 0.5 * (luma2 + lumaCenter);
                    }
                    vec2 currentUv = texCoord;
                    if (isHorizontal) {
                        currentUv.y += stepLength * 0.5;
                    } else {
                        currentUv.x += stepLength * 0.5;
                    }

                    // Along the edge both ways until each end leaves it.
                    vec2 offset = isHorizontal ? vec2(inverseSize.x, 0.0) : vec2(0.0, inverseSize.y);
                    vec2 uv1 = currentUv - offset * fxaaQuality(0);
                    vec2 uv2 = currentUv + offset * fxaaQuality(0);
                    float lumaEnd1 = fxaaLumaAt(uv1) - lumaLocalAverage;
                    float lumaEnd2 = fxaaLumaAt(uv2) - lumaLocalAverage;
                    bool reached1 = abs(lumaEnd1) >= gradientScaled;
                    bool reached2 = abs(lumaEnd2) >= gradientScaled;
                    bool reachedBoth = reached1 && reached2;
                    if (!reached1) uv1 -= offset * fxaaQuality(1);
                    if (!reached2) uv2 += offset * fxaaQuality(1);
                    if (!reachedBoth) {
                        for (int i = 2; i < ITERATIONS; ++i) {
                            if (!reached1) lumaEnd1 = fxaaLumaAt(uv1) - lumaLocalAverage;
                            if (!reached2) lumaEnd2 = fxaaLumaAt(uv2) - lumaLocalAverage;
                            reached1 = abs(lumaEnd1) >= gradientScaled;
                            reached2 = abs(lumaEnd2) >= gradientScaled;
                            reachedBoth = reached1 && reached2;
                            if (!reached1) uv1 -= offset * fxaaQuality(i);
                            if (!reached2) uv2 += offset * fxaaQuality(i);
                            if (reachedBoth) break;
                        }
                    }

                    // The nearer end decides how far across the edge to read.
                    float distance1 = isHorizontal ? (texCoord.x - uv1.x) : (texCoord.y - uv1.y);
                    float distance2 = isHorizontal ? (uv2.x - texCoord.x) : (uv2.y - texCoord.y);
                    bool isDirection1 = distance1 < distance2;
                    float distanceFinal = min(distance1, distance2);
                    float edgeThickness = distance1 + distance2;
                    float pixelOffset = 0.5 - distanceFinal / edgeThickness;
                    bool isLumaCenterSmaller = lumaCenter < lumaLocalAverage;
                    bool correctVariation = ((isDirection1 ? lumaEnd1 : lumaEnd2) < 0.0) != isLumaCenterSmaller;
                    float finalOffset = correctVariation ? pixelOffset : 0.0;

                    // Sub-pixel aliasing: a lone pixel against its neighbourhood.
                    float lumaAverage = (1.0 / 12.0) * (2.0 * (lumaDownUp + lumaLeftRight)
                        + lumaLeftCorners + lumaRightCorners);
                    float subPixelOffset1 = clamp(abs(lumaAverage - lumaCenter) / lumaRange, 0.0, 1.0);
                    float subPixelOffset2 = (-2.0 * subPixelOffset1 + 3.0) * subPixelOffset1 * subPixelOffset1;
                    float subPixelOffsetFinal = subPixelOffset2 * subPixelOffset2 * SUBPIXEL_QUALITY;
                    finalOffset = max(finalOffset, subPixelOffsetFinal);

                    vec2 finalUv = texCoord;
                    if (isHorizontal) {
                        finalUv.y += finalOffset * stepLength;
                    } else {
                        finalUv.x += finalOffset * stepLength;
                    }
                    FragColor = vec4(textureLod(screenTexture, finalUv, 0.0).rgb, 1.0);
                }
                "#,
        ),
    ],
)
