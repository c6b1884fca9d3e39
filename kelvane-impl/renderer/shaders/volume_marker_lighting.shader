// VolumeMarkerLighting: a light's volume shape in plain white; each draw
// brings its own draw state (what it does to the stencil).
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

                // The shape alone counts: its draw state decides what the pixels do.
                void main()
                {
                    FragColor = vec4(1.0);
                }
                "#,
        ),
    ],
)
