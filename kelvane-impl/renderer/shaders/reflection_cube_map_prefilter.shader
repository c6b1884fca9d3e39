// ReflectionCubeMapPrefilter: the environment cube prefiltered for one
// roughness, GGX importance samples weighted by N.L: 64 of them, fewer where
// the lobe is narrow (at roughness 0 they all fall on the mirror direction,
// and the first one is taken alone).
(
    name: "ReflectionCubeMapPrefilter",

    resources: [
        (
            name: "environmentMap",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "roughness", kind: Float()),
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

                // The cube's own position is the direction looked up in the cube map.
                out vec3 texCoord;

                void main()
                {
                    texCoord = vertexPosition;
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                in vec3 texCoord;

                out vec4 FragColor;

                // The 32 bits of i reversed, as a fraction of 2^32.
                float RadicalInverse(uint bits)
                {
                    bits = (bits << 16u) | (bits >> 16u);
                    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
                    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
                    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
                    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
                    return float(bits) * 2.3283064365386963e-10;
                }

                // A half vector about N, drawn from the GGX lobe of that roughness.
                vec3 ImportanceSampleGGX(vec2 xi, vec3 N, float roughness)
                {
                    float a = roughness * roughness;
                    float phi = 2.0 * PI * xi.x;
                    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
                    float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
                    vec3 H = vec3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);
                    vec3 reference = abs(N.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
                    vec3 tangent = normalize(cross(reference, N));
                    vec3 bitangent = cross(N, tangent);
                    return normalize(tangent * H.x + bitangent * H.y + N * H.z);
                }

                // How many samples the lobe of this roughness takes. At
                // roughness 0 the lobe is a line: every sample's half vector
                // is N and its light the mirror direction, so one sample is
                // the whole sum. The next levels are the largest (a quarter
                // and a sixteenth of a sky's 6 * 512 * 512 texels, most of
                // the convolution's reads) and their lobes the narrowest: at
                // roughness 1/9 nine in ten of the lights fall within 4
                // degrees of the mirror direction, a few texels of the sky,
                // which 16 samples cover as 64 do.
                uint SampleCount(float roughness)
                {
                    if (roughness <= 0.0) return 1u;
                    if (roughness < 0.15) return 16u;
                    if (roughness < 0.3) return 32u;
                    return 64u;
                }

                // Normal, view and reflection taken as one direction; the
                // samples are the Hammersley set of their count.
                void main()
                {
                    vec3 N = normalize(texCoord);
                    vec3 V = N;
                    vec3 colour = vec3(0.0);
                    float weight = 0.0;
                    uint samples = SampleCount(properties.roughness);
                    for (uint i = 0u; i < samples; ++i)
                    {
                        vec2 xi = vec2(float(i) / float(samples), RadicalInverse(i));
                        vec3 H = ImportanceSampleGGX(xi, N, properties.roughness);
                        vec3 L = normalize(2.0 * dot(V, H) * H - V);
                        float NdotL = max(dot(N, L), 0.0);
                        if (NdotL > 0.0)
                        {
                            colour += texture(environmentMap, L).rgb * NdotL;
                            weight += NdotL;
                        }
                    }
                    FragColor = vec4(colour / weight, 1.0);
                }
                "#,
        ),
    ],
)
