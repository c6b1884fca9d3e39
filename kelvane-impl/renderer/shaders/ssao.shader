// SSAO: screen-space ambient occlusion from 32 kernel samples about each
// pixel's view-space normal; 1 open, 0 closed. A sample counts as occluded
// when it lies below the plane of the surface seen where it falls, by more
// than a margin that grows with the depth buffer's step at that distance.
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

                // One step of the geometry buffer's 24-bit depth.
                const float depthStep = 1.0 / 16777215.0;
                // A step of its 10-bit normals (over -1 to 1), taken as an angle (rad).
                const float normalError = 2.0 / 1023.0;

                // The geometry buffer pixel under a point of the frame.
                ivec2 PixelAt(vec2 at)
                {
                    ivec2 size = textureSize(depthSampler, 0);
                    return clamp(ivec2(floor(at * vec2(size))), ivec2(0), size - 1);
                }

                // The view-space point a geometry buffer pixel saw, unprojected at
                // the pixel's own centre: the depth belongs to that centre, and
                // pairing it with any other spot of the frame moves the point off
                // its surface, by metres where the ground is seen edge on.
                vec3 ViewPosition(ivec2 pixel)
                {
                    vec2 at = (vec2(pixel) + 0.5) / vec2(textureSize(depthSampler, 0));
                    return S_UnProject(vec3(at, texelFetch(depthSampler, pixel, 0).r),
                                       properties.inverseProjectionMatrix);
                }

                // The pixel's view-space normal, turned to face the eye (a
                // double-sided surface may be seen from behind).
                vec3 ViewNormal(ivec2 pixel, vec3 position)
                {
                    // The geometry buffer holds world normals.
                    vec3 n = normalize(properties.viewMatrix * (texelFetch(normalSampler, pixel, 0).xyz * 2.0 - 1.0));
                    bool perspective = properties.projectionMatrix[2][3] != 0.0;
                    vec3 toEye = perspective ? -position : vec3(0.0, 0.0, 1.0);
                    return dot(n, toEye) < 0.0 ? -n : n;
                }

                // How far one depth step moves a point at view depth z (m): it
                // grows with the square of the distance in a perspective view.
                float DepthStepAt(float z)
                {
                    mat4 p = properties.projectionMatrix;
                    float w = p[2][3] * z + p[3][3];
                    float slope = abs(p[2][2] * p[3][3] - p[3][2] * p[2][3]);
                    return slope > 0.0 ? 2.0 * depthStep * w * w / slope : 0.0;
                }

                void main()
                {
                    // The pixel of the four under this target texel at its lower left.
                    ivec2 here = PixelAt(texCoord - 0.25 / vec2(textureSize(depthSampler, 0)));
                    vec3 P = ViewPosition(here);
                    vec3 N = ViewNormal(here, P);
                    vec3 R = normalize(texture(noiseSampler, texCoord * properties.noiseScale).xyz * 2.0 - 1.0);
                    // The noise turns the kernel about the normal, pixel by pixel.
                    vec3 T = normalize(R - N * dot(R, N));
                    vec3 B = normalize(cross(N, T));
                    mat3 TBN = mat3(T, B, N);
                    float pError = DepthStepAt(P.z);

                    float occlusion = 0.0;
                    for (int i = 0; i < 32; ++i)
                    {
                        vec3 S = P + TBN * properties.kernel[i] * properties.radius;
                        vec4 projected = properties.projectionMatrix * vec4(S, 1.0);
                        ivec2 there = PixelAt(projected.xy / projected.w * 0.5 + 0.5);
                        vec3 Q = ViewPosition(there);
                        vec3 M = ViewNormal(there, Q);
                        // The sample is occluded when it lies behind the surface the
                        // pixel it falls on saw: below that surface's plane, which
                        // stays well measured where a depth difference along a
                        // grazing ray does not. The margin covers both points'
                        // depth steps and the normal's rounding over the distance.
                        float margin = 0.04 + 2.0 * (pError + DepthStepAt(Q.z)) + normalError * length(S - Q);
                        // Geometry far in front of the point does not shade it.
                        float rangeCheck = smoothstep(0.0, 1.0, properties.radius / abs(P.z - Q.z));
                        occlusion += dot(M, S - Q) < -margin ? rangeCheck : 0.0;
                    }
                    FragColor = vec4(1.0 - occlusion / 32.0);
                }
                "#,
        ),
    ],
)
