// VisibilityOptimizer: one output texel per tile of tileSize x tileSize pixels,
// the bitwise or of the 32-bit masks of all the tile's texels in the
// visibility mask (red the lowest byte). Output row r, counted from the
// bottom, is tile row (tiles down - 1 - r) counted from the top, so that a
// read-back, whose rows run bottom-up, lists the tiles from the top.
(
    name: "VisibilityOptimizer",

    resources: [
        (
            name: "visibilityBuffer",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "viewProjection", kind: Matrix4()),
                (name: "tileSize", kind: Int()),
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
                stencil_op: StencilOp(fail: Keep, zfail: Keep, zpass: Zero, write_mask: 0xFFFF_FFFF),
            ),
            vertex_shader:
                r#"
                layout(location = 0) in vec3 vertexPosition;

                void main()
                {
                    gl_Position = properties.viewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
                out uint optimizedVisibilityMask;

                void main()
                {
                    ivec2 size = textureSize(visibilityBuffer, 0);
                    int tileSize = max(properties.tileSize, 1);
                    // One tile more than needed, as the tile list counts them.
                    int tilesDown = size.y / tileSize + 1;
                    int tileX = int(gl_FragCoord.x);
                    int tileYFromTop = tilesDown - 1 - int(gl_FragCoord.y);

                    uint mask = 0u;
                    for (int dy = 0; dy < tileSize; ++dy)
                    {
                        int rowFromTop = tileYFromTop * tileSize + dy;
                        if (rowFromTop < 0 || rowFromTop >= size.y)
                        {
                            continue;
                        }
                        int row = size.y - 1 - rowFromTop;
                        for (int dx = 0; dx < tileSize; ++dx)
                        {
                            int column = tileX * tileSize + dx;
                            if (column >= size.x)
                            {
                                break;
                            }
                            uvec4 bytes = uvec4(round(texelFetch(visibilityBuffer, ivec2(column, row), 0) * 255.0));
                            mask |= (bytes.a << 24u) | (bytes.b << 16u) | (bytes.g << 8u) | bytes.r;
                        }
                    }
                    optimizedVisibilityMask = mask;
                }
                "#,
        ),
    ],
)
