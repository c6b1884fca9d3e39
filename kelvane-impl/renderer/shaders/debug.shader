// Debug: coloured lines in their vertex colour, hidden by nearer geometry in
// the depth buffer but never changing it.
(
    name: "Debug",

    resources: [
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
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
                depth_test: Some(LessOrEqual),
                blend: None,
                stencil_op: StencilOp(fail: Keep, zfail: Keep, zpass: Keep, write_mask: 0xFFFF_FFFF),
            ),
            vertex_shader:
                r#"
                layout(location = 0) in vec3 vertexPosition;
                layout(location = 1) in vec4 vertexColor;

                out vec4 color;

                void main()
                {
                    color = vertexColor;
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                in vec4 color;

                out vec4 FragColor;

                void main()
                {
                    FragColor = color;
                }
                "#,
        ),
    ],
)
