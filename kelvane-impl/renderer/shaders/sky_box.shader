// SkyBox: the scene's sky cube map behind everything, sRGB turned linear.
// It lies on the far plane and is drawn only where the geometry buffer's
// depth, copied into the frame before it, is still the far plane's: a pixel
// that shows geometry is the lighting passes' to colour, and sampling the
// cube there was the frame's costliest draw in software.
(
    name: "SkyBox",

    resources: [
        (
            name: "cubemapTexture",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 0
        ),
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

                // The cube's own position is the direction looked up in the cube map.
                out vec3 texCoord;

                void main()
                {
                    texCoord = vertexPosition;
                    // Depth one, the far plane, wherever the cube is seen.
                    gl_Position = (properties.worldViewProjection * vec4(vertexPosition, 1.0)).xyww;
                }
                "#,
            fragment_shader:
                r#"
                in vec3 texCoord;

                out vec4 FragColor;

                // Sky textures are authored in sRGB; the frame is linear light.
                void main()
                {
                    FragColor = S_SRGBToLinear(texture(cubemapTexture, texCoord));
                }
                "#,
        ),
    ],
)
