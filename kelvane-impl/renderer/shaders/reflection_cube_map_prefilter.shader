// ReflectionCubeMapPrefilter: the environment cube prefiltered for one
// roughness, GGX importance samples weighted by N.L. The samples' half
// vectors about the normal are the same for every texel of a level, so they
// come drawn already (`prefilter_half_vectors`: 64 of them, fewer where the
// lobe is narrow, one at roughness 0), and a texel only turns them into its
// own frame.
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
                (name: "sampleCount", kind: Int()),
                (name: "halfVectors", kind: Vector4Array(value: [], max_len: 64)),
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

                // Normal, view and reflection taken as one direction.
                void main()
                {
                    vec3 N = normalize(texCoord);
                    vec3 V = N;
                    vec3 reference = abs(N.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
                    vec3 tangent = normalize(cross(reference, N));
                    vec3 bitangent = cross(N, tangent);
                    vec3 colour = vec3(0.0);
                    float weight = 0.0;
                    for (int i = 0; i < properties.sampleCount; ++i)
                    {
                        vec3 h = properties.halfVectors[i].xyz;
                        vec3 H = normalize(tangent * h.x + bitangent * h.y + N * h.z);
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
