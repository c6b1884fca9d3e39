// HdrDownscale: a 13-tap downscale of the luminance: the centre, four taps one
// texel out diagonally, four two texels out along the axes and four two
// texels out diagonally, with weights that sum to 1.
(
    name: "HdrDownscale",

    resources: [
        (
            name: "lumSampler",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invSize", kind: Vector2()),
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

                out float outLum;

                float lumAt(vec2 offset)
                {
                    return texture(lumSampler, texCoord + offset * properties.invSize).r;
                }

                void main()
                {
                    float lum = 0.125 * lumAt(vec2(0.0, 0.0));
                    lum += 0.03125 * (lumAt(vec2(-2.0, -2.0)) + lumAt(vec2(2.0, -2.0)) + lumAt(vec2(-2.0, 2.0)) + lumAt(vec2(2.0, 2.0)));
                    lum += 0.0625 * (lumAt(vec2(-2.0, 0.0)) + lumAt(vec2(2.0, 0.0)) + lumAt(vec2(0.0, -2.0)) + lumAt(vec2(0.0, 2.0)));
                    lum += 0.125 * (lumAt(vec2(-1.0, -1.0)) + lumAt(vec2(1.0, -1.0)) + lumAt(vec2(-1.0, 1.0)) + lumAt(vec2(1.0, 1.0)));
                    outLum = lum;
                }
                "#,
        ),
    ],
)
