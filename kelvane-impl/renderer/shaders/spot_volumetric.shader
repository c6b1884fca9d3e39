// SpotVolumetric: light scattered in the air of a spot light's cone,
// integrated in closed form along each view ray, added where the stencil is
// 255 (clearing it).
(
    name: "SpotVolumetric",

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
                (name: "lightDirection", kind: Vector3()),
                (name: "lightColor", kind: Vector3()),
                (name: "scatterFactor", kind: Vector3()),
                (name: "intensity", kind: Float()),
                (name: "coneAngleCos", kind: Float()),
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
                    vec3 d = position / fragmentDepth;

                    // The ray against the infinite double cone about the light's axis.
                    vec3 axis = properties.lightDirection;
                    float k = properties.coneAngleCos * properties.coneAngleCos;
                    vec3 CO = -properties.lightPosition;
                    float dAxis = dot(d, axis);
                    float coAxis = dot(CO, axis);
                    float a = dAxis * dAxis - k;
                    float b = 2.0 * (dAxis * coAxis - dot(d, CO) * k);
                    float c = coAxis * coAxis - dot(CO, CO) * k;

                    float minDepth;
                    float maxDepth;
                    float scatter = 0.0;
                    bool hit = S_SolveQuadraticEq(a, b, c, minDepth, maxDepth);
                    // How far along the axis each hit lies from the apex: only the lit
                    // half of the double cone counts.
                    float dt1 = minDepth * dAxis + coAxis;
                    float dt2 = maxDepth * dAxis + coAxis;
                    if (hit && (minDepth > 0.0 || fragmentDepth > minDepth) && (dt1 > 0.0 || dt2 > 0.0))
                    {
                        if (dt1 > 0.0 && dt2 < 0.0)
                        {
                            // The ray leaves the lit half at its first hit: the camera is inside.
                            maxDepth = minDepth;
                            minDepth = 0.0;
                        }
                        else if (dt1 < 0.0 && dt2 > 0.0)
                        {
                            // The ray enters the lit half at its second hit and stays in.
                            minDepth = maxDepth;
                            maxDepth = fragmentDepth;
                        }
                        minDepth = max(minDepth, 0.0);
                        maxDepth = clamp(maxDepth, 0.0, fragmentDepth);
                        scatter = S_InScatter(d * minDepth, d, properties.lightPosition, maxDepth - minDepth);
                    }
                    vec3 amount = properties.scatterFactor * scatter;
                    FragColor = vec4(properties.lightColor * pow(clamp(properties.intensity * amount, 0.0, 1.0), vec3(2.2)), 1.0);
                }
                "#,
        ),
    ],
)
