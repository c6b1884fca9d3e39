// Visibility: each instance is one object's bounding box, its index the
// instance number. Where the box is seen in front of the scene's depth, the
// pixel writes 1 << b, split into bytes (red the lowest), when the object is
// place b of its tile's list, and nothing when it is not listed. The outputs
// are added, so the bits of several objects in one pixel gather.
(
    name: "Visibility",

    resources: [
        (
            name: "matrices",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "tileBuffer",
            kind: Texture(kind: USampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "viewProjection", kind: Matrix4()),
                (name: "tileSize", kind: Int()),
                (name: "frameBufferHeight", kind: Float()),
            ]),
            binding: 0
        ),
    ],

    passes: [
        (
            name: "Primary",
            draw_parameters: DrawParameters(
                cull_face: Some(Back),
                color_write: ColorMask(red: true, green: true, blue: true, alpha: true),
                depth_write: false,
                stencil_test: None,
                depth_test: Some(LessOrEqual),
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

                flat out uint objectIndex;

                void main()
                {
                    objectIndex = uint(gl_InstanceID);
                    gl_Position = properties.viewProjection * S_FetchMatrix(matrices, gl_InstanceID) * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                flat in uint objectIndex;

                out vec4 FragColor;

                void main()
                {
                    int tileSize = max(properties.tileSize, 1);
                    // Tiles are counted from the top of the frame.
                    int x = int(gl_FragCoord.x) / tileSize;
                    int y = int(properties.frameBufferHeight - gl_FragCoord.y) / tileSize;
                    // A tile's row segment: the count of its listed objects, then their indices.
                    int begin = x * 33;
                    int count = int(min(texelFetch(tileBuffer, ivec2(begin, y), 0).r, 32u));
                    for (int i = 0; i < count; ++i)
                    {
                        if (texelFetch(tileBuffer, ivec2(begin + 1 + i, y), 0).r == objectIndex)
                        {
                            uint mask = 1u << uint(i);
                            FragColor = vec4(float(mask & 0xFFu), float((mask >> 8u) & 0xFFu), float((mask >> 16u) & 0xFFu),
                                             float((mask >> 24u) & 0xFFu)) / 255.0;
                            return;
                        }
                    }
                    FragColor = vec4(0.0);
                }
                "#,
        ),
    ],
)
