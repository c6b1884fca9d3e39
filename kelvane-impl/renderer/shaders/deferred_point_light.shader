// DeferredPointLight: physically based lighting of the geometry buffer by one
// point light, with its distance cube, analytic box and cylinder occluders and
// relief control; added to the frame.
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

                // The G-buffer pixel: its world position, linear albedo (with the
                // diffuse alpha), normal and material.
                struct TSurface
                {
                    vec3 position;
                    vec4 diffuse;
                    vec3 albedo;
                    vec3 normal;
                    vec3 material;
                };

                TSurface ReadSurface()
                {
                    TSurface s;
                    s.material = texture(materialTexture, texCoord).rgb;
                    s.position = S_UnProject(vec3(texCoord, texture(depthTexture, texCoord).r), properties.invViewProj);
                    s.diffuse = texture(colorTexture, texCoord);
                    s.albedo = S_SRGBToLinear(s.diffuse).rgb;
                    s.normal = normalize(texture(normalTexture, texCoord).xyz * 2.0 - 1.0);
                    return s;
                }

                TPBRContext LightContext(TSurface s, vec3 toLight)
                {
                    TPBRContext ctx;
                    ctx.lightColor = properties.lightColor.rgb;
                    ctx.viewVector = normalize(properties.cameraPosition - s.position);
                    ctx.fragmentToLight = toLight;
                    ctx.fragmentNormal = s.normal;
                    ctx.metallic = s.material.r;
                    ctx.roughness = s.material.g;
                    ctx.albedo = s.albedo;
                    return ctx;
                }

                // A span (enter, leave) of the segment's parameter blocks the light
                // when it lies on the segment; the ends are kept a hair clear so that
                // a shape's own face towards the light stays lit.
                bool SpanBlocks(vec2 span)
                {
                    return max(span.x, 0.002) < min(span.y, 0.998);
                }

                // Where o + t d lies inside the box -1..1 on every axis.
                vec2 BoxSpan(vec3 o, vec3 d)
                {
                    vec3 a = (vec3(-1.0) - o) / d;
                    vec3 b = (vec3(1.0) - o) / d;
                    vec3 lo = min(a, b);
                    vec3 hi = max(a, b);
                    return vec2(max(max(lo.x, lo.y), lo.z), min(min(hi.x, hi.y), hi.z));
                }

                // Where o + t d lies inside the cylinder y^2 + z^2 <= 1, -1 <= x <= 1.
                vec2 CylinderSpan(vec3 o, vec3 d)
                {
                    float qa = dot(d.yz, d.yz);
                    float qb = dot(o.yz, d.yz);
                    float qc = dot(o.yz, o.yz) - 1.0;
                    vec2 wall;
                    if (qa < 1e-12)
                    {
                        // Along the axis: inside the wall all the way, or never.
                        wall = qc <= 0.0 ? vec2(-1e30, 1e30) : vec2(1.0, 0.0);
                    }
                    else
                    {
                        float disc = qb * qb - qa * qc;
                        if (disc < 0.0)
                        {
                            return vec2(1.0, 0.0);
                        }
                        float root = sqrt(disc);
                        wall = vec2((-qb - root) / qa, (-qb + root) / qa);
                    }
                    float ea = (-1.0 - o.x) / d.x;
                    float eb = (1.0 - o.x) / d.x;
                    return vec2(max(wall.x, min(ea, eb)), min(wall.y, max(ea, eb)));
                }

                // 0 when a box or cylinder stands between the point and the light.
                float OccluderShadow(vec3 p)
                {
                    for (int i = 0; i < 6; ++i)
                    {
                        if (i >= properties.occluderBoxCount)
                        {
                            break;
                        }
                        mat4 M = properties.occluderBoxes[i];
                        vec3 o = (M * vec4(p, 1.0)).xyz;
                        vec3 e = (M * vec4(properties.lightPos, 1.0)).xyz;
                        if (SpanBlocks(BoxSpan(o, e - o)))
                        {
                            return 0.0;
                        }
                    }
                    for (int i = 0; i < 6; ++i)
                    {
                        if (i >= properties.occluderCylinderCount)
                        {
                            break;
                        }
                        mat4 M = properties.occluderCylinders[i];
                        vec3 o = (M * vec4(p, 1.0)).xyz;
                        vec3 e = (M * vec4(properties.lightPos, 1.0)).xyz;
                        if (SpanBlocks(CylinderSpan(o, e - o)))
                        {
                            return 0.0;
                        }
                    }
                    return 1.0;
                }

                // The scene point `offset` texels away.
                vec3 PointAt(vec2 offset)
                {
                    vec2 at = texCoord + offset / vec2(textureSize(depthTexture, 0));
                    return S_UnProject(vec3(at, texture(depthTexture, at).r), properties.invViewProj);
                }

                // The normal with only a share `relief` of its normal-map relief: the
                // rest is the flat face the depth buffer shows, taken each way from the
                // nearer neighbour so that an edge behind the surface is never its face.
                vec3 RelievedNormal(vec3 N, vec3 P, float relief)
                {
                    vec3 right = PointAt(vec2(1.0, 0.0)) - P;
                    vec3 left = P - PointAt(vec2(-1.0, 0.0));
                    vec3 up = PointAt(vec2(0.0, 1.0)) - P;
                    vec3 down = P - PointAt(vec2(0.0, -1.0));
                    vec3 across = dot(right, right) < dot(left, left) ? right : left;
                    vec3 along = dot(up, up) < dot(down, down) ? up : down;
                    vec3 face = cross(across, along);
                    float faceLength = length(face);
                    if (faceLength < 1e-12)
                    {
                        return N;
                    }
                    face /= faceLength;
                    if (dot(face, N) < 0.0)
                    {
                        face = -face;
                    }
                    return normalize(mix(face, N, relief));
                }

                void main()
                {
                    TSurface s = ReadSurface();
                    vec3 T = properties.lightPos - s.position;
                    float dist = length(T);
                    vec3 L = T / dist;
                    if (properties.lightRelief < 1.0)
                    {
                        s.normal = RelievedNormal(s.normal, s.position, properties.lightRelief);
                    }
                    vec3 lighting = S_PBR_CalculateLightScaled(LightContext(s, L), properties.lightSpecular);
                    float attenuation = S_LightDistanceAttenuation(dist, properties.lightRadius);
                    // The lookup reaches half a texel's diagonal of the cube (a texel
                    // is 2 / edge radians at a face's middle, its widest) and, soft,
                    // the taps' widest turn (0.0025 x sqrt 3).
                    float halfTexel = 1.4142136 / float(textureSize(pointShadowTexture, 0).x);
                    float reach = properties.softShadows ? halfTexel + 0.0043301 : halfTexel;
                    vec3 receiver = S_ShadowReceiverPosition(s.position, s.normal, L, reach * dist);
                    vec3 toReceiverLight = properties.lightPos - receiver;
                    float receiverDist = length(toReceiverLight);
                    float shadow = S_PointShadow(properties.shadowsEnabled, properties.softShadows, receiverDist,
                                                 properties.shadowBias, toReceiverLight / receiverDist,
                                                 pointShadowTexture);
                    float finalShadow = mix(1.0, shadow, properties.shadowAlpha) * OccluderShadow(s.position);
                    FragColor = vec4(properties.lightIntensity * attenuation * finalShadow * lighting, s.diffuse.a);
                }
                "#,
        ),
    ],
)
