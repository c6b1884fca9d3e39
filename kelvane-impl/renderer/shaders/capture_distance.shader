// CaptureDistance: writes into the alpha of a reflection probe's capture how
// far its eye is from what it saw, d / (d + distanceScale): 0.5 at
// distanceScale metres, 1 for the sky. The colour is left alone.
(
    name: "CaptureDistance",

    resources: [
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "distanceScale", kind: Float()),
            ]),
            binding: 0
        ),
    ],

    passes: [
        (
            name: "Primary",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: false, green: false, blue: false, alpha: true),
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

                void main()
                {
                    float depth = texture(depthTexture, texCoord).r;
                    // Nothing was drawn there: the sky, as far as can be.
                    if (depth >= 1.0)
                    {
                        FragColor = vec4(0.0, 0.0, 0.0, 1.0);
                        return;
                    }
                    vec3 worldPosition = S_UnProject(vec3(texCoord, depth), properties.invViewProj);
                    float d = distance(properties.cameraPosition, worldPosition);
                    FragColor = vec4(0.0, 0.0, 0.0, d / (d + properties.distanceScale));
                }
                "#,
        ),
    ],
)
