// Projects a decal onto the geometry buffer: drawn as the decal's unit box,
// it paints diffuse colour and normals only where the scene behind lies inside
// the box and carries the decal's layer.
(
    name: "Decal",

    resources: [
        (
            name: "sceneDepth",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "diffuseTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 1
        ),
        (
            name: "normalTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "decalMask",
            kind: Texture(kind: USampler2D, fallback: White),
            binding: 3
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "invWorldDecal", kind: Matrix4()),
                (name: "resolution", kind: Vector2()),
                (name: "color", kind: Vector4()),
                (name: "layerIndex", kind: UInt()),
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

                out vec4 clipSpacePosition;

                void main()
                {
                    clipSpacePosition = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                    gl_Position = clipSpacePosition;
                }
                "#,
            fragment_shader:
                r#"
                in vec4 clipSpacePosition;

                layout(location = 0) out vec4 outDiffuseMap;
                layout(location = 1) out vec4 outNormalMap;

                void main()
                {
                    // The pixel's own centre in the depth and mask targets, which are as
                    // large as the frame: reading half a texel further would take the depth
                    // and layer of the pixel above and to the right.
                    vec2 screenPos = clipSpacePosition.xy / clipSpacePosition.w;
                    vec2 texCoord = (1.0 + screenPos) * 0.5;

                    uint maskIndex = texture(decalMask, texCoord).r;
                    if (maskIndex != properties.layerIndex)
                    {
                        discard;
                    }

                    float sceneDepth = texture(sceneDepth, texCoord).r;
                    vec3 sceneWorldPosition = S_UnProject(vec3(texCoord, sceneDepth), properties.invViewProj);

                    vec3 decalSpacePosition = (properties.invWorldDecal * vec4(sceneWorldPosition, 1.0)).xyz;

                    // Only what lies inside the unit box centred on the decal is painted.
                    vec3 inside = vec3(0.5) - abs(decalSpacePosition);
                    if (inside.x < 0.0 || inside.y < 0.0 || inside.z < 0.0)
                    {
                        discard;
                    }

                    vec2 decalTexCoord = decalSpacePosition.xz + 0.5;

                    outDiffuseMap = properties.color * texture(diffuseTexture, decalTexCoord);

                    // The surface's own frame, from how the scene point moves across the screen.
                    vec3 fragmentTangent = dFdx(sceneWorldPosition);
                    vec3 fragmentBinormal = dFdy(sceneWorldPosition);
                    vec3 fragmentNormal = cross(fragmentTangent, fragmentBinormal);

                    mat3 tangentToWorld;
                    tangentToWorld[0] = normalize(fragmentTangent);
                    tangentToWorld[1] = normalize(fragmentBinormal);
                    tangentToWorld[2] = normalize(fragmentNormal);

                    vec3 rawNormal = (texture(normalTexture, decalTexCoord) * 2.0 - 1.0).xyz;
                    vec3 worldSpaceNormal = tangentToWorld * rawNormal;
                    outNormalMap = vec4(worldSpaceNormal * 0.5 + 0.5, outDiffuseMap.a);
                }
                "#,
        ),
    ],
)
