// DeferredSpotLight: physically based lighting of the geometry buffer by one
// spot light, with its cone, shadow map and cookie; added to the frame.
(
    name: "DeferredSpotLight",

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
            name: "spotShadowTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 4
        ),
        (
            name: "cookieTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 5
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "lightViewProjMatrix", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "lightPos", kind: Vector3()),
                (name: "lightColor", kind: Vector4()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "lightDirection", kind: Vector3()),
                (name: "lightRadius", kind: Float()),
                (name: "halfHotspotConeAngleCos", kind: Float()),
                (name: "halfConeAngleCos", kind: Float()),
                (name: "shadowMapInvSize", kind: Float()),
                (name: "shadowBias", kind: Float()),
                (name: "lightIntensity", kind: Float()),
                (name: "lightSpecular", kind: Float()),
                (name: "shadowAlpha", kind: Float()),
                (name: "cookieEnabled", kind: Bool()),
                (name: "shadowsEnabled", kind: Bool()),
                (name: "softShadows", kind: Bool()),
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
                blend: Some(BlendParameters(
                    func: BlendFunc(
                        sfactor: One,
                        dfactor: One,
                        alpha_sfactor: One,
                        alpha_dfactor: One,
                    ),
                    equation: BlendEquation(rgb: Add, alpha: Add),
                )),
                stencil_op: StencilOp(fail: Keep, zfail: Keep, zpass: Zero, write_mask: 0xFFFF_FFFF),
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

                void main()
                {
                    TSurface s = ReadSurface();
                    vec3 T = properties.lightPos - s.position;
                    float dist = length(T);
                    vec3 L = T / dist;
                    vec3 lighting = S_PBR_CalculateLightScaled(LightContext(s, L), properties.lightSpecular);
                    float attenuation = S_LightDistanceAttenuation(dist, properties.lightRadius);
                    float cone = smoothstep(properties.halfConeAngleCos, properties.halfHotspotConeAngleCos,
                                            dot(properties.lightDirection, L));
                    float shadow = S_SpotShadowFactor(properties.shadowsEnabled, properties.softShadows,
                                                      properties.shadowBias, s.position, properties.lightViewProjMatrix,
                                                      properties.shadowMapInvSize, spotShadowTexture);
                    float finalShadow = mix(1.0, shadow, properties.shadowAlpha);
                    vec4 cookie = vec4(1.0);
                    if (properties.cookieEnabled)
                    {
                        cookie = texture(cookieTexture, S_Project(s.position, properties.lightViewProjMatrix).xy);
                    }
                    FragColor = cookie * vec4(attenuation * properties.lightIntensity * cone * finalShadow * lighting, s.diffuse.a);
                }
                "#,
        ),
    ],
)
