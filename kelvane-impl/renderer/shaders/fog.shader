// Fog: the fog over the lit frame, from each pixel's distance and height.
// The fog's property list and its GLSL are kept in fog_properties.ron and
// fog.glsl, which the two include lines name, so that other shaders can use
// the same fog; `fog_shader()` puts them in.
(
    name: "Fog",

    resources: [
        (
            name: "depthTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 0
        ),
        (
            name: "ambientTexture",
            kind: Texture(kind: Sampler2D, fallback: Black),
            binding: 1
        ),
        (
            name: "materialTexture",
            kind: Texture(kind: Sampler2D, fallback: White),
            binding: 2
        ),
        (
            name: "properties",
            kind: PropertyGroup([
                (name: "worldViewProjection", kind: Matrix4()),
                (name: "invViewProj", kind: Matrix4()),
                (name: "cameraPosition", kind: Vector3()),
                #include "fog_properties.ron"
            ]),
            binding: 0
        ),
    ],

    passes: [
        (
            name: "Primary",
            draw_parameters: DrawParameters(
                cull_face: None,
                color_write: ColorMask(red: true, green: true, blue: true, alpha: false),
                depth_write: false,
                stencil_test: None,
                depth_test: None,
                blend: Some(BlendParameters(
                    func: BlendFunc(
                        sfactor: SrcAlpha,
                        dfactor: OneMinusSrcAlpha,
                        alpha_sfactor: Zero,
                        alpha_dfactor: One,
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

                #include "fog.glsl"

                void main()
                {
                    float depth = texture(depthTexture, texCoord).r;
                    // Nothing was drawn there: the sky keeps its own colour.
                    if (depth >= 1.0)
                    {
                        discard;
                    }
                    vec3 worldPosition = S_UnProject(vec3(texCoord, depth), properties.invViewProj);
                    vec3 fogColour;
                    float cover = fog_at(properties.cameraPosition, worldPosition, fogColour);
                    // Only what glows shines through: the ambient target holds emission
                    // where the material says the pixel is its own light.
                    vec3 emitted = texture(materialTexture, texCoord).a >= 0.5 ? texture(ambientTexture, texCoord).rgb : vec3(0.0);
                    FragColor = vec4(fogColour, fog_pierced(cover, emitted));
                }
                "#,
        ),
    ],
)
