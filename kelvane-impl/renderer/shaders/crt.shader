// CRT: the look of a cathode-ray tube over the finished frame (bent glass,
// fringes, glow, scanlines, a rolling band, the phosphor grille, dark corners,
// lifted blacks), read texel by texel from the screen buffer.
(
    name: "CRT",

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
                (name: "crt", kind: Vector4()),
                (name: "crtShape", kind: Vector4()),
                (name: "crtLight", kind: Vector4()),
                (name: "crtExtra", kind: Vector4()),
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

                // The texel holding p, read at its centre: the tube shows the
                // frame's own pixels, never a blend of two.
                vec3 crtSharpRead(vec2 p, vec2 size)
                {
                    return texture(screenTexture, (floor(p * size) + 0.5) / size).rgb;
                }

                float crtLuma(vec3 c)
                {
                    return dot(c, vec3(0.2126, 0.7152, 0.0722));
                }

                void main()
                {
                    float s = clamp(properties.crt.x, 0.0, 1.0);
                    float seconds = properties.crt.y;
                    vec2 size = properties.crt.zw;
                    vec4 shape = properties.crtShape;   // curve, scanlines, lines, grille
                    vec4 light = properties.crtLight;   // glow, fringe, vignette, roll
                    vec4 extra = properties.crtExtra;   // vignette size, black level

                    // Bent glass: 40 is nearly flat, 2.5 a strong bulge. Dividing by
                    // the corner's own push lands the bent corners on the screen's
                    // corners, so no black shows outside the glass.
                    float a = mix(40.0, 2.5, clamp(shape.x * s, 0.0, 1.0));
                    vec2 c = (texCoord - 0.5) * 2.0;
                    float py = abs(c.y) / a;
                    c.x *= 1.0 + py * py;
                    float px = abs(c.x) / a;
                    c.y *= 1.0 + px * px;
                    float cornerX = 1.0 + (1.0 / a) * (1.0 / a);
                    float cornerY = 1.0 + (cornerX / a) * (cornerX / a);
                    c = vec2(c.x / cornerX, c.y / cornerY);
                    vec2 uv = clamp(c * 0.5 + 0.5, 0.0, 1.0);

                    // Colour fringe, a fraction of the screen height wherever it is.
                    float f = 0.004 * light.y * s * size.y / size.x;
                    vec3 colour = vec3(crtSharpRead(uv + vec2(f, 0.0), size).r,
                                       crtSharpRead(uv, size).g,
                                       crtSharpRead(uv - vec2(f, 0.0), size).b);
                    colour = pow(colour, vec3(2.2));

                    // Halation around bright parts.
                    if (light.x > 0.0) {
                        vec3 g = vec3(0.0);
                        for (int i = 0; i < 8; ++i) {
                            float angle = float(i) * 0.7854 + 0.39;
                            vec2 d = vec2(cos(angle), sin(angle)) / size;
                            vec3 near = pow(texture(screenTexture, uv + 4.0 * d).rgb, vec3(2.2));
                            vec3 far = pow(texture(screenTexture, uv + 10.0 * d).rgb, vec3(2.2));
                            g += 0.08 * near + 0.045 * far;
                        }
                        colour += 0.9 * light.x * s * max(g - 0.12, vec3(0.0));
                    }

                    // Scanlines; bright lines fill their gaps.
                    float lum = crtLuma(colour);
                    float line = 0.5 + 0.5 * sin(uv.y * max(shape.z, 1.0) * 6.2832);
                    float gap = clamp(shape.y * s, 0.0, 1.0) * (1.0 - 0.7 * sqrt(clamp(lum, 0.0, 1.0)));
                    float scan = 1.0 - gap * line;

                    // The slowly rolling band.
                    float roll = 1.0 + 0.2 * light.w * s * smoothstep(0.6, 1.0, sin(uv.y * 3.0 - seconds * 1.2));

                    // Phosphor grille: every window column keeps one channel whole.
                    int column = int(floor(gl_FragCoord.x)) % 3;
                    float dip = 0.3 * clamp(shape.w * s, 0.0, 1.0);
                    vec3 grille = vec3(1.0 - dip);
                    grille[column] = 1.0;

                    // Dark corners: only pixels near two edges at once darken.
                    vec2 o = abs(uv - 0.5);
                    float reach = mix(0.46, 0.05, clamp(extra.x, 0.0, 1.0));
                    float nx = smoothstep(reach, 0.5, o.x);
                    float ny = smoothstep(reach - 0.02, 0.5, o.y);
                    float corner = 1.0 - 0.92 * pow(nx * ny, 0.7);
                    float vignette = mix(1.0, corner, clamp(light.z * s, 0.0, 1.0));

                    // What the gaps and the grille take away is given back on average.
                    float lift = 1.0 / max((1.0 - 0.5 * gap) * (1.0 - 0.67 * dip), 0.2);
                    colour *= scan * roll * vignette * grille * lift;

                    colour = mix(vec3(crtLuma(colour)), colour, 1.0 + 0.1 * s);
                    colour += 0.02 * clamp(extra.y, 0.0, 1.0) * s * (1.0 - colour);

                    FragColor = vec4(pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
                }
                "#,
        ),
    ],
)
