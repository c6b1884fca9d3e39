// HdrMap: turns the HDR frame into the displayed frame: sRGB encoding, then a
// global saturation and brightness; alpha passes through.
(
    name: "HdrMap",

    resources: [
        (
            name: "hdrSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "worldSaturation", kind: Float()),
                (name: "worldBrightness", kind: Float()),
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

                void main()
                {
                    // sRGB encoding; alpha passes through.
                    vec4 c = S_LinearToSRGB(texture(hdrSampler, texCoord));
                    float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
                    vec3 rgb = mix(vec3(luma), c.rgb, properties.worldSaturation) * properties.worldBrightness;
                    // Values above 1 are clamped by the 8-bit target.
                    FragColor = vec4(rgb, c.a);
                }
                "#,
        ),
    ],
)
