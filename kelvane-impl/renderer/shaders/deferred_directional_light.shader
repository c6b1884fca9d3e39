// DeferredDirectionalLight: physically based lighting of the geometry buffer by
// one directional light (the sun), its three cascades blended and softened by
// the penumbra, and the material's own occlusion as a detail shadow; added to
// the frame.
(
    name: "DeferredDirectionalLight",

    resources: [
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "colorTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "normalTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "materialTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 3
        ),
        (
            name: "shadowCascade0",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 4
        ),
        (
            name: "shadowCascade1",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 5
        ),
        (
            name: "shadowCascade2",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 6
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "viewMatrix", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "lightViewProjMatrices", kind: Matrix4Array(value: [], max_len: 3)),
                (name: "lightColor", kind: Vector4()),
                (name: "lightDirection", kind: Vector3()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "lightIntensity", kind: Float()),
                (name: "shadowsEnabled", kind: Bool()),
                (name: "shadowBias", kind: Float()),
                (name: "softShadows", kind: Bool()),
                (name: "cascadeDistances", kind: FloatArray(value: [], max_len: 3)),
                (name: "penumbraRadius", kind: Float()),
                (name: "cascadeTexelSizes", kind: FloatArray(value: [], max_len: 3)),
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
                depth_test: Some(Greater),
                blend: Some(BlendParameters(
                    func: BlendFunc(
                        sfactor: One,
                        dfactor: One,
                        alpha_sfactor: One,
                        alpha_dfactor: One,
                    ),
                    equation: BlendEquation(rgb: Add, alpha: Add),
                )),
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
                    // On the far plane: the depth test passes only where the
                    // geometry buffer holds a surface, and the sky's pixels are
                    // never shaded.
                    gl_Position.z = gl_Position.w;
                }
                "#,
            fragment_shader:
                r#"
                in vec2 texCoord;

                out vec4 FragColor;

                // The pass's two switches. The renderer draws with a program made
                // for its case, each switch fixed there (defined true or false in
                // front of this text), so that a sun without shadows reads no
                // cascade at all: a software rasteriser runs both sides of a
                // branch on a property, reads and all. Left undefined, they are
                // read from the properties.
                #ifndef SUN_SHADOWS
                #define SUN_SHADOWS properties.shadowsEnabled
                #endif
                #ifndef SUN_SOFT_SHADOWS
                #define SUN_SOFT_SHADOWS properties.softShadows
                #endif

                // The G-buffer pixel: its world position, linear albedo (with the
                // diffuse alpha), normal and material.
                struct TSurface
                {
                    vec3 position;
                    vec4 diffuse;
                    vec3 albedo;
                    vec3 normal;
                    vec3 material;
                };

                TSurface ReadSurface()
                {
                    TSurface s;
                    s.material = texture(materialTexture, texCoord).rgb;
                    s.position = S_UnProject(vec3(texCoord, texture(depthTexture, texCoord).r), properties.invViewProj);
                    s.diffuse = texture(colorTexture, texCoord);
                    s.albedo = S_SRGBToLinear(s.diffuse).rgb;
                    s.normal = normalize(texture(normalTexture, texCoord).xyz * 2.0 - 1.0);
                    return s;
                }

                TPBRContext LightContext(TSurface s, vec3 toLight)
                {
                    TPBRContext ctx;
                    ctx.lightColor = properties.lightColor.rgb;
                    ctx.viewVector = normalize(properties.cameraPosition - s.position);
                    ctx.fragmentToLight = toLight;
                    ctx.fragmentNormal = s.normal;
                    ctx.metallic = s.material.r;
                    ctx.roughness = s.material.g;
                    ctx.albedo = s.albedo;
                    return ctx;
                }

                // One cascade's shadow at the point: a Poisson disc sized by the
                // penumbra in that cascade's texels when soft, else the hard test;
                // the point looked up off its surface by the disc's widest tap
                // (1.234 of its radius) and half a texel's diagonal.
                float CascadeFrom(in sampler2D map, int k, vec3 position, vec3 normal)
                {
                    float invSize = 1.0 / float(textureSize(map, 0).x);
                    mat4 matrix = properties.lightViewProjMatrices[k];
                    float texel = properties.cascadeTexelSizes[k];
                    vec3 L = properties.lightDirection;
                    if (SUN_SOFT_SHADOWS)
                    {
                        float radius = clamp(properties.penumbraRadius / max(texel, 1e-6), 1.0, 24.0);
                        vec3 receiver = S_ShadowReceiverPosition(position, normal, L, (1.234 * radius + 0.7071068) * texel);
                        return S_SunShadowFactor(SUN_SHADOWS, properties.shadowBias, receiver, matrix,
                                                 invSize, radius, gl_FragCoord.xy, map);
                    }
                    vec3 receiver = S_ShadowReceiverPosition(position, normal, L, 0.7071068 * texel);
                    return S_SpotShadowFactor(SUN_SHADOWS, false, properties.shadowBias, receiver, matrix,
                                              invSize, map);
                }

                float Cascade(int k, vec3 position, vec3 normal)
                {
                    if (k == 0)
                    {
                        return CascadeFrom(shadowCascade0, 0, position, normal);
                    }
                    if (k == 1)
                    {
                        return CascadeFrom(shadowCascade1, 1, position, normal);
                    }
                    return CascadeFrom(shadowCascade2, 2, position, normal);
                }

                // The sun's shadow at a point of that view depth: 1 lit. Each
                // cascade hands over to the next over its last 15 %; the last
                // fades to no shadow over its last 20 %. Without shadows no
                // cascade is read.
                float SunShadow(vec3 position, vec3 normal, float z)
                {
                    if (!SUN_SHADOWS)
                    {
                        return 1.0;
                    }
                    float shadow = 1.0;
                    if (z <= properties.cascadeDistances[0])
                    {
                        shadow = Cascade(0, position, normal);
                        float toNext = smoothstep(0.85, 1.0, z / properties.cascadeDistances[0]);
                        if (toNext > 0.0)
                        {
                            shadow = mix(shadow, Cascade(1, position, normal), toNext);
                        }
                    }
                    else if (z <= properties.cascadeDistances[1])
                    {
                        shadow = Cascade(1, position, normal);
                        float toNext = smoothstep(0.85, 1.0, z / properties.cascadeDistances[1]);
                        if (toNext > 0.0)
                        {
                            shadow = mix(shadow, Cascade(2, position, normal), toNext);
                        }
                    }
                    else if (z <= properties.cascadeDistances[2])
                    {
                        shadow = Cascade(2, position, normal);
                        shadow = mix(shadow, 1.0, smoothstep(0.8, 1.0, z / properties.cascadeDistances[2]));
                    }
                    return shadow;
                }

                void main()
                {
                    TSurface s = ReadSurface();
                    vec3 L = properties.lightDirection;
                    vec3 lighting = S_PBR_CalculateLight(LightContext(s, L));
                    float z = abs((properties.viewMatrix * vec4(s.position, 1.0)).z);

                    float shadow = SunShadow(s.position, s.normal, z);

                    // The material's occlusion as the open sky: a cone about the normal
                    // whose half angle has sine squared equal to it; the sun fades as it
                    // sinks past the cone's edge.
                    float coneCos = sqrt(max(1.0 - s.material.b, 0.0));
                    float sunCos = max(dot(s.normal, L), 0.0);
                    float detail = clamp(sunCos / max(coneCos, 1e-4), 0.0, 1.0);
                    shadow *= detail * detail;

                    FragColor = shadow * vec4(properties.lightIntensity * lighting, s.diffuse.a);
                }
                "#,
        ),
    ],
)
