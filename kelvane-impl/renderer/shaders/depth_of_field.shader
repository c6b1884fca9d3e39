// DepthOfField: the sharp frame downsampled, blurred by each pixel's circle of
// confusion and composited back; the frame's alpha is never written.
(
    name: "DepthOfField",

    resources: [
        (
            name: "sceneSharp",
            kind: Texture(kind: Sampler2D, fallback: Black),
            binding: 0
        ),
        (
            name: "sceneBlurred",
            kind: Texture(kind: Sampler2D, fallback: Black),
            binding: 1
        ),
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "sourceTexel", kind: Vector2()),
                (name: "maxCoc", kind: Float()),
                (name: "dofStart", kind: Float()),
            ]),
            binding: 0
        ),
    ],

    passes: [
        (
            name: "Downsample",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: false),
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

                // The sky writes no depth.
                bool dofSky(vec2 uv)
                {
                    return texture(depthTexture, uv).r >= 1.0;
                }

                // Metres along the view axis (the clip w); far beyond anything on the sky.
                float dofViewDepth(vec2 uv)
                {
                    float depth = texture(depthTexture, uv).r;
                    if (depth >= 1.0) return 1.0e7;
                    mat4 m = properties.invViewProj;
                    vec4 row = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
                    vec4 ndc = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
                    return 1.0 / dot(row, ndc);
                }

                // Circle of confusion in full-resolution pixels: none up to the start,
                // growing towards the maximum at the horizon.
                float dofCoc(float d)
                {
                    if (d <= properties.dofStart) return 0.0;
                    return min(properties.maxCoc * (1.0 - properties.dofStart / d), properties.maxCoc);
                }

                void main()
                {
                    // Bilinear: each half-resolution texel averages the four it covers.
                    FragColor = vec4(texture(sceneSharp, texCoord).rgb, 1.0);
                }
                "#,
        ),
        (
            name: "Blur",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: false),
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

                // The sky writes no depth.
                bool dofSky(vec2 uv)
                {
                    return texture(depthTexture, uv).r >= 1.0;
                }

                // Metres along the view axis (the clip w); far beyond anything on the sky.
                float dofViewDepth(vec2 uv)
                {
                    float depth = texture(depthTexture, uv).r;
                    if (depth >= 1.0) return 1.0e7;
                    mat4 m = properties.invViewProj;
                    vec4 row = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
                    vec4 ndc = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
                    return 1.0 / dot(row, ndc);
                }

                // Circle of confusion in full-resolution pixels: none up to the start,
                // growing towards the maximum at the horizon.
                float dofCoc(float d)
                {
                    if (d <= properties.dofStart) return 0.0;
                    return min(properties.maxCoc * (1.0 - properties.dofStart / d), properties.maxCoc);
                }

                void main()
                {
                    vec3 here = textureLod(sceneBlurred, texCoord, 0.0).rgb;
                    float radius = dofSky(texCoord) ? 0.0 : dofCoc(dofViewDepth(texCoord)) * 0.5;
                    // Below half a pixel of blur the gather is not worth its taps.
                    if (radius < 0.5) {
                        FragColor = vec4(here, 1.0);
                        return;
                    }
                    vec3 sum = here;
                    float total = 1.0;
                    for (int i = 0; i < 16; ++i) {
                        float r = sqrt((float(i) + 0.5) / 16.0) * radius;
                        float angle = float(i) * 2.399963;
                        vec2 uv = texCoord + vec2(cos(angle), sin(angle)) * r * properties.sourceTexel;
                        // A tap counts only where its own circle reaches this pixel, so
                        // sharp near things do not melt into the soft distance behind them.
                        float weight = clamp(dofCoc(dofViewDepth(uv)) * 0.5 - r + 1.0, 0.0, 1.0);
                        if (weight > 0.0) {
                            sum += textureLod(sceneBlurred, uv, 0.0).rgb * weight;
                            total += weight;
                        }
                    }
                    FragColor = vec4(sum / total, 1.0);
                }
                "#,
        ),
        (
            name: "Composite",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: false),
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

                // The sky writes no depth.
                bool dofSky(vec2 uv)
                {
                    return texture(depthTexture, uv).r >= 1.0;
                }

                // Metres along the view axis (the clip w); far beyond anything on the sky.
                float dofViewDepth(vec2 uv)
                {
                    float depth = texture(depthTexture, uv).r;
                    if (depth >= 1.0) return 1.0e7;
                    mat4 m = properties.invViewProj;
                    vec4 row = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
                    vec4 ndc = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
                    return 1.0 / dot(row, ndc);
                }

                // Circle of confusion in full-resolution pixels: none up to the start,
                // growing towards the maximum at the horizon.
                float dofCoc(float d)
                {
                    if (d <= properties.dofStart) return 0.0;
                    return min(properties.maxCoc * (1.0 - properties.dofStart / d), properties.maxCoc);
                }

                void main()
                {
                    // The sharp copy texel for texel: no filtering weight can
                    // leak a neighbour into a pixel that is meant to stay sharp.
                    vec3 sharp = texelFetch(sceneSharp, ivec2(texCoord * vec2(textureSize(sceneSharp, 0))), 0).rgb;
                    float soft = dofSky(texCoord) ? 0.0 : smoothstep(0.25, 1.75, dofCoc(dofViewDepth(texCoord)));
                    // Below a quarter pixel of blur this is exactly the sharp copy.
                    FragColor = vec4(mix(sharp, texture(sceneBlurred, texCoord).rgb, soft), 1.0);
                }
                "#,
        ),
    ],
)
