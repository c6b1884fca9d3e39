// PointVolumetric: light scattered in the air of a point light's sphere,
// integrated in closed form along each view ray, added where the stencil is
// 255 (clearing it).
(
    name: "PointVolumetric",

    resources: [
        (
            name: "depthSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invProj", kind: Matrix4()),
                (name: "lightPosition", kind: Vector3()),
                (name: "lightColor", kind: Vector3()),
                (name: "scatterFactor", kind: Vector3()),
                (name: "intensity", kind: Float()),
                (name: "lightRadius", kind: Float()),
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
                stencil_test: Some(StencilFunc(func: Equal, ref_value: 255, mask: 0xFFFF_FFFF)),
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

                void main()
                {
                    // The scene's view-space point at the pixel, and the ray to it.
                    vec3 position = S_UnProject(vec3(texCoord, texture(depthSampler, texCoord).r), properties.invProj);
                    float fragmentDepth = length(position);
                    vec3 viewDirection = position / fragmentDepth;

                    float minDepth;
                    float maxDepth;
                    float scatter = 0.0;
                    bool hit = S_RaySphereIntersection(vec3(0.0), viewDirection, properties.lightPosition,
                                                       properties.lightRadius, minDepth, maxDepth);
                    if (hit && (minDepth > 0.0 || fragmentDepth > minDepth))
                    {
                        // From the camera when it stands inside, and never past the scene.
                        minDepth = max(minDepth, 0.0);
                        maxDepth = clamp(maxDepth, 0.0, fragmentDepth);
                        scatter = S_InScatter(viewDirection * minDepth, viewDirection, properties.lightPosition,
                                              maxDepth - minDepth);
                    }
                    vec3 amount = properties.scatterFactor * scatter;
                    FragColor = vec4(properties.lightColor * pow(clamp(properties.intensity * amount, 0.0, 1.0), vec3(2.2)), 1.0);
                }
                "#,
        ),
    ],
)
