// DeferredPointLight: physically based lighting of the geometry buffer by one point light, added
// to the frame. The lighting passes write its fragment stage in full.
(
    name: "DeferredPointLight",

    resources: [
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "colorTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "normalTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "materialTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 3
        ),
        (
            name: "pointShadowTexture",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 4
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "occluderBoxes", kind: Matrix4Array(value: [], max_len: 6)),
                (name: "occluderCylinders", kind: Matrix4Array(value: [], max_len: 6)),
                (name: "occluderBoxCount", kind: Int()),
                (name: "occluderCylinderCount", kind: Int()),
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "lightColor", kind: Vector4()),
                (name: "lightPos", kind: Vector3()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "lightRadius", kind: Float()),
                (name: "shadowBias", kind: Float()),
                (name: "lightIntensity", kind: Float()),
                (name: "lightSpecular", kind: Float()),
                (name: "lightRelief", kind: Float()),
                (name: "shadowAlpha", kind: Float()),
                (name: "softShadows", kind: Bool()),
                (name: "shadowsEnabled", kind: Bool()),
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

                // Written in full by the lighting and post-effect passes that draw with it.
                void main()
                {
                    FragColor = vec4(0.0);
                }
                "#,
        ),
    ],
)
