// VolumeMarkerLighting: a light's volume shape, drawn with the default draw
// state; the lighting passes write its fragment stage in full.
(
    name: "VolumeMarkerLighting",

    resources: [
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
            vertex_shader:
                r#"
                layout(location = 0) in vec3 vertexPosition;

                void main()
                {
                    gl_Position = properties.worldViewProjection * vec4(vertexPosition, 1.0);
                }
                "#,
            fragment_shader:
                r#"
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
