// IrradianceShader: the cosine-weighted hemisphere integral of the environment
// cube about each direction of the irradiance cube.
(
    name: "IrradianceShader",

    resources: [
        (
            name: "environmentMap",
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
                depth_test: None,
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
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                in vec3 texCoord;

                out vec4 FragColor;

                // The cosine-weighted hemisphere about the direction, in 0.1-radian
                // steps of azimuth and elevation.
                void main()
                {
                    vec3 N = normalize(texCoord);
                    vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), N));
                    vec3 up = normalize(cross(N, right));
                    vec3 sum = vec3(0.0);
                    float count = 0.0;
                    for (float phi = 0.0; phi < 2.0 * PI; phi += 0.1)
                    {
                        for (float theta = 0.0; theta < 0.5 * PI; theta += 0.1)
                        {
                            vec3 direction = sin(theta) * cos(phi) * right + sin(theta) * sin(phi) * up + cos(theta) * N;
                            sum += texture(environmentMap, direction).rgb * cos(theta) * sin(theta);
                            count += 1.0;
                        }
                    }
                    FragColor = vec4(PI * sum / count, 1.0);
                }
                "#,
        ),
    ],
)
