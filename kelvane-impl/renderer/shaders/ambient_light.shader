// AmbientLight: the ambient, environment and baked light of every pixel of the
// geometry buffer (two blended probes or a flat colour, a reflection from the
// mirror captures, the probes or the ambient colour, damped in the sun's
// shadow), blended over the frame by the pixel's baked alpha.
(
    name: "AmbientLight",

    resources: [
        (
            name: "diffuseTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "aoSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "bakedLightingTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 3
        ),
        (
            name: "normalTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 4
        ),
        (
            name: "materialTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 5
        ),
        (
            name: "prefilteredSpecularMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 6
        ),
        (
            name: "irradianceMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 7
        ),
        (
            name: "brdfLUT",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 8
        ),
        (
            name: "prefilteredSpecularMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 9
        ),
        (
            name: "irradianceMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 10
        ),
        (
            name: "mirrorMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 11
        ),
        (
            name: "mirrorMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 12
        ),
        (
            name: "shadowCascade0",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 13
        ),
        (
            name: "shadowCascade1",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 14
        ),
        (
            name: "shadowCascade2",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 15
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "ambientColor", kind: Vector4()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "skyboxLighting", kind: Bool()),
                (name: "environmentLightingBrightness", kind: Float()),
                (name: "probeBlend", kind: Float()),
                (name: "mirrored", kind: Bool()),
                (name: "mirrorBlend", kind: Float()),
                (name: "mirrorCentre0", kind: Vector3()),
                (name: "mirrorCentre1", kind: Vector3()),
                (name: "captureDistanceScale", kind: Float()),
                (name: "probeBoxMin0", kind: Vector3()),
                (name: "probeBoxMax0", kind: Vector3()),
                (name: "probeBoxCenter0", kind: Vector3()),
                (name: "probeParallaxEnabled0", kind: Float()),
                (name: "probeBoxMin1", kind: Vector3()),
                (name: "probeBoxMax1", kind: Vector3()),
                (name: "probeBoxCenter1", kind: Vector3()),
                (name: "probeParallaxEnabled1", kind: Float()),
                (name: "sunShadows", kind: Bool()),
                (name: "viewMatrix", kind: Matrix4()),
                (name: "lightViewProjMatrices", kind: Matrix4Array(value: [], max_len: 3)),
                (name: "cascadeDistances", kind: FloatArray(value: [], max_len: 3)),
                (name: "shadowBias", kind: Float()),
                (name: "sunDirection", kind: Vector3()),
                (name: "reflectionShade", kind: Float()),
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
                        sfactor: SrcAlpha,
                        dfactor: OneMinusSrcAlpha,
                        alpha_sfactor: SrcAlpha,
                        alpha_dfactor: OneMinusSrcAlpha,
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

                // The pass's three switches. The renderer draws with a program made
                // for its case, each switch fixed there (defined true or false in
                // front of this text), so that what the case leaves off is not in the
                // program at all: a software rasteriser runs both sides of a branch on
                // a property, reads and all. Left undefined, they are read from the
                // properties.
                #ifndef AMBIENT_MIRRORED
                #define AMBIENT_MIRRORED properties.mirrored
                #endif
                #ifndef AMBIENT_SKYBOX_LIGHTING
                #define AMBIENT_SKYBOX_LIGHTING properties.skyboxLighting
                #endif
                #ifndef AMBIENT_SUN_SHADOWS
                #define AMBIENT_SUN_SHADOWS properties.sunShadows
                #endif
                // Whether a scene probe slot names a probe: without one, both
                // environment maps are the view's own convolution and neither slot
                // is box projected, so one read of each map gives the same light.
                #ifndef AMBIENT_HDRI_PROBES
                #define AMBIENT_HDRI_PROBES true
                #endif

                // The hard test of one sun cascade at a point: 0 in shadow, 1 lit.
                float HardCascade(in sampler2D map, mat4 matrix, vec3 position)
                {
                    float invSize = 1.0 / float(textureSize(map, 0).x);
                    return S_SpotShadowFactor(true, false, properties.shadowBias, position, matrix, invSize, map);
                }

                // How much of the sun reaches a point with that normal: 0 none, 1 all.
                // One cascade is read, the first whose distance covers the point.
                float SunReach(vec3 position, vec3 normal)
                {
                    if (!AMBIENT_SUN_SHADOWS)
                    {
                        return 1.0;
                    }
                    float facing = smoothstep(-0.05, 0.2, dot(normal, properties.sunDirection));
                    float z = abs((properties.viewMatrix * vec4(position, 1.0)).z);
                    float shadow = 1.0;
                    if (z <= properties.cascadeDistances[0])
                    {
                        shadow = HardCascade(shadowCascade0, properties.lightViewProjMatrices[0], position);
                    }
                    else if (z <= properties.cascadeDistances[1])
                    {
                        shadow = HardCascade(shadowCascade1, properties.lightViewProjMatrices[1], position);
                    }
                    else if (z <= properties.cascadeDistances[2])
                    {
                        shadow = HardCascade(shadowCascade2, properties.lightViewProjMatrices[2], position);
                        shadow = mix(shadow, 1.0, smoothstep(0.8, 1.0, z / properties.cascadeDistances[2]));
                    }
                    return shadow * facing;
                }

                // A probe's reflection ray turned towards where it leaves the probe's
                // box, seen from the capture position; the plain ray without a box.
                vec3 BoxProjected(vec3 ray, vec3 position, vec3 boxMin, vec3 boxMax, vec3 centre, float enabled)
                {
                    if (enabled < 0.5)
                    {
                        return ray;
                    }
                    vec3 t1 = (boxMax - position) / ray;
                    vec3 t2 = (boxMin - position) / ray;
                    vec3 exits = max(t1, t2);
                    float t = min(min(exits.x, exits.y), exits.z);
                    return position + ray * t - centre;
                }

                // How far a capture may be believed at this point: the capture saw
                // `seen` metres along the ray; a point far from its centre compared
                // with that sees something else there.
                float CaptureTrust(in samplerCube capture, vec3 centre, vec3 position, vec3 ray)
                {
                    float a = textureLod(capture, ray, 1.0).a;
                    float seen = properties.captureDistanceScale * a / max(1.0 - a, 1e-3);
                    return 1.0 - smoothstep(0.25, 0.7, length(position - centre) / max(seen, 1e-6));
                }

                // Both captures at a level; an untrusted one no sharper than `soft`.
                vec3 ReadMirrors(float level, float soft, float trust0, float trust1, vec3 ray)
                {
                    float level0 = mix(max(level, soft), level, trust0);
                    float level1 = mix(max(level, soft), level, trust1);
                    vec3 first = S_SRGBToLinear(textureLod(mirrorMap0, ray, level0)).rgb;
                    vec3 second = S_SRGBToLinear(textureLod(mirrorMap1, ray, level1)).rgb;
                    return mix(first, second, properties.mirrorBlend);
                }

                // The world as the two captures saw it along the ray, blurred by
                // roughness in three lobes.
                vec3 MirroredWorld(vec3 position, vec3 ray, float roughness)
                {
                    float size = float(textureSize(mirrorMap0, 0).x);
                    float top = log2(size);
                    float lobe = log2(max(roughness * roughness * size * 1.27, 1e-6));
                    float trust0 = CaptureTrust(mirrorMap0, properties.mirrorCentre0, position, ray);
                    float trust1 = CaptureTrust(mirrorMap1, properties.mirrorCentre1, position, ray);
                    float soft = log2(size) - 3.0;
                    vec3 core = ReadMirrors(clamp(lobe, 0.0, top), soft, trust0, trust1, ray);
                    vec3 nearLobe = ReadMirrors(clamp(lobe + 1.5, 0.0, top), soft, trust0, trust1, ray);
                    vec3 farLobe = ReadMirrors(clamp(lobe + 3.0, 0.0, top), soft, trust0, trust1, ray);
                    return core * 0.55 + nearLobe * 0.3 + farLobe * 0.15;
                }

                void main()
                {
                    float depth = texture(depthTexture, texCoord).r;
                    vec3 P = S_UnProject(vec3(texCoord, depth), properties.invViewProj);
                    vec4 albedo = S_SRGBToLinear(texture(diffuseTexture, texCoord));
                    vec3 N = normalize(texture(normalTexture, texCoord).xyz * 2.0 - 1.0);
                    vec4 material = texture(materialTexture, texCoord);
                    float metallic = material.x;
                    float roughness = material.y;
                    float materialOcclusion = material.z;

                    // Alpha below one half marks a surface that mirrors the world itself.
                    float iblSpecular = material.w >= 0.5 ? 1.0 : 0.0;
                    float ownMirror = (1.0 - iblSpecular) * clamp(material.w / 0.49, 0.0, 1.0);

                    vec3 V = normalize(properties.cameraPosition - P);
                    vec3 R = -reflect(V, N);
                    float cosV = max(dot(N, V), 0.0);

                    // Only the reflection in use is read.
                    vec3 specular = vec3(0.0);
                    vec3 F0 = mix(vec3(0.04), albedo.rgb, metallic);
                    vec3 F = S_FresnelSchlickRoughness(cosV, F0, roughness);
                    if (iblSpecular > 0.0)
                    {
                        vec3 reflection;
                        if (AMBIENT_MIRRORED)
                        {
                            reflection = MirroredWorld(P, R, roughness);
                        }
                        else if (AMBIENT_SKYBOX_LIGHTING)
                        {
                            float mip = roughness * (floor(log2(float(textureSize(prefilteredSpecularMap0, 0).x))) + 1.0);
                            if (AMBIENT_HDRI_PROBES)
                            {
                                vec3 R0 = BoxProjected(R, P, properties.probeBoxMin0, properties.probeBoxMax0,
                                                       properties.probeBoxCenter0, properties.probeParallaxEnabled0);
                                vec3 R1 = BoxProjected(R, P, properties.probeBoxMin1, properties.probeBoxMax1,
                                                       properties.probeBoxCenter1, properties.probeParallaxEnabled1);
                                reflection = mix(textureLod(prefilteredSpecularMap0, R0, mip).rgb,
                                                 textureLod(prefilteredSpecularMap1, R1, mip).rgb, properties.probeBlend);
                            }
                            else
                            {
                                reflection = textureLod(prefilteredSpecularMap0, R, mip).rgb;
                            }
                        }
                        else
                        {
                            reflection = properties.ambientColor.rgb;
                        }
                        vec2 split = texture(brdfLUT, vec2(cosV, roughness)).rg;
                        specular = reflection * (F * split.x + split.y) * iblSpecular;
                    }
                    vec3 kD = (vec3(1.0) - F) * (1.0 - metallic);

                    // Reflections fade where the sun's shadow falls.
                    float shade = mix(properties.reflectionShade, 1.0, SunReach(P, N));
                    specular *= shade;

                    float occlusion = texture(aoSampler, texCoord).r * materialOcclusion;
                    vec4 baked = texture(bakedLightingTexture, texCoord);

                    // A self-mirroring surface shades its own mirror by the sun around it,
                    // eight points on a small ring lifted off the surface.
                    float ownShade = shade;
                    if (ownMirror > 0.0)
                    {
                        vec3 side = normalize(cross(N, abs(N.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
                        vec3 along = cross(N, side);
                        vec3 lifted = P + N * 0.05;
                        float sum = 0.0;
                        for (int i = 0; i < 8; ++i)
                        {
                            float t = 6.2831853 * float(i) / 8.0;
                            sum += SunReach(lifted + (cos(t) * side + sin(t) * along) * 0.12, N);
                        }
                        ownShade = mix(properties.reflectionShade, 1.0, sum / 8.0);
                    }
                    baked.rgb *= 1.0 - ownMirror * (1.0 - ownShade);

                    vec3 environment = properties.ambientColor.rgb;
                    if (AMBIENT_SKYBOX_LIGHTING)
                    {
                        environment = AMBIENT_HDRI_PROBES
                                          ? mix(texture(irradianceMap0, N).rgb, texture(irradianceMap1, N).rgb, properties.probeBlend)
                                          : texture(irradianceMap0, N).rgb;
                    }
                    vec3 diffuse = properties.environmentLightingBrightness * environment * albedo.rgb;

                    FragColor = vec4((baked.rgb + kD * diffuse + specular) * occlusion, baked.a);
                }
                "#,
        ),
    ],
)
