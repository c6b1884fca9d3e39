// SSAO: screen-space ambient occlusion from 32 kernel samples about each
// pixel's view-space normal; 1 open, 0 closed.
(
    name: "SSAO",

    resources: [
        (
            name: "depthSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "normalSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "noiseSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "inverseProjectionMatrix", kind: Matrix4()),
                (name: "projectionMatrix", kind: Matrix4()),
                (name: "kernel", kind: Vector3Array(value: [], max_len: 32)),
                (name: "noiseScale", kind: Vector2()),
                (name: "viewMatrix", kind: Matrix3()),
                (name: "radius", kind: Float()),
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

                vec3 ViewPosition(vec2 at)
                {
                    return S_UnProject(vec3(at, texture(depthSampler, at).r), properties.inverseProjectionMatrix);
                }

                void main()
                {
                    vec3 P = ViewPosition(texCoord);
                    // The geometry buffer holds world normals.
                    vec3 N = normalize(properties.viewMatrix * (texture(normalSampler, texCoord).xyz * 2.0 - 1.0));
                    vec3 R = normalize(texture(noiseSampler, texCoord * properties.noiseScale).xyz * 2.0 - 1.0);
                    // The noise turns the kernel about the normal, pixel by pixel.
                    vec3 T = normalize(R - N * dot(R, N));
                    vec3 B = normalize(cross(N, T));
                    mat3 TBN = mat3(T, B, N);

                    float occlusion = 0.0;
                    for (int i = 0; i < 32; ++i)
                    {
                        vec3 S = P + TBN * properties.kernel[i] * properties.radius;
                        vec4 projected = properties.projectionMatrix * vec4(S, 1.0);
                        vec2 at = projected.xy / projected.w * 0.5 + 0.5;
                        vec3 Q = ViewPosition(at);
                        // Geometry far in front of the point does not shade it.
                        float rangeCheck = smoothstep(0.0, 1.0, properties.radius / abs(P.z - Q.z));
                        occlusion += Q.z > S.z + 0.04 ? rangeCheck : 0.0;
                    }
                    FragColor = vec4(1.0 - occlusion / 32.0);
                }
                "#,
        ),
    ],
)
