// AmbientLight: the ambient, environment and baked light of every pixel of the
// geometry buffer, blended over the frame. The lighting passes write its
// fragment stage in full.
(
    name: "AmbientLight",

    resources: [
        (
            name: "diffuseTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "aoSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "bakedLightingTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 3
        ),
        (
            name: "normalTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 4
        ),
        (
            name: "materialTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 5
        ),
        (
            name: "prefilteredSpecularMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 6
        ),
        (
            name: "irradianceMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 7
        ),
        (
            name: "brdfLUT",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 8
        ),
        (
            name: "prefilteredSpecularMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 9
        ),
        (
            name: "irradianceMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 10
        ),
        (
            name: "mirrorMap0",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 11
        ),
        (
            name: "mirrorMap1",
            kind: Texture(kind: SamplerCube, fallback: White),
            binding: 12
        ),
        (
            name: "shadowCascade0",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 13
        ),
        (
            name: "shadowCascade1",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 14
        ),
        (
            name: "shadowCascade2",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 15
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "ambientColor", kind: Vector4()),
                (name: "cameraPosition", kind: Vector3()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "skyboxLighting", kind: Bool()),
                (name: "environmentLightingBrightness", kind: Float()),
                (name: "probeBlend", kind: Float()),
                (name: "mirrored", kind: Bool()),
                (name: "mirrorBlend", kind: Float()),
                (name: "mirrorCentre0", kind: Vector3()),
                (name: "mirrorCentre1", kind: Vector3()),
                (name: "captureDistanceScale", kind: Float()),
                (name: "probeBoxMin0", kind: Vector3()),
                (name: "probeBoxMax0", kind: Vector3()),
                (name: "probeBoxCenter0", kind: Vector3()),
                (name: "probeParallaxEnabled0", kind: Float()),
                (name: "probeBoxMin1", kind: Vector3()),
                (name: "probeBoxMax1", kind: Vector3()),
                (name: "probeBoxCenter1", kind: Vector3()),
                (name: "probeParallaxEnabled1", kind: Float()),
                (name: "sunShadows", kind: Bool()),
                (name: "viewMatrix", kind: Matrix4()),
                (name: "lightViewProjMatrices", kind: Matrix4Array(value: [], max_len: 3)),
                (name: "cascadeDistances", kind: FloatArray(value: [], max_len: 3)),
                (name: "shadowBias", kind: Float()),
                (name: "sunDirection", kind: Vector3()),
                (name: "reflectionShade", kind: Float()),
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
                        sfactor: SrcAlpha,
                        dfactor: OneMinusSrcAlpha,
                        alpha_sfactor: SrcAlpha,
                        alpha_dfactor: OneMinusSrcAlpha,
                    ),
                    equation: BlendEquation(rgb: Add, alpha: Add),
                )),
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

                // Written in full by the lighting and post-effect passes that draw with it.
                void main()
                {
                    FragColor = vec4(0.0);
                }
                "#,
        ),
    ],
)
