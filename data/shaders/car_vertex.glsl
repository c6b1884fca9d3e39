// The car shader's vertex stage, the same in its two drawing passes (car.ron
// includes it): a car part follows one bone with full weight; the second
// index byte is the part's tag, never a bone.

layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec2 vertexTexCoord;
layout(location = 2) in vec3 vertexNormal;
layout(location = 3) in vec4 vertexTangent;
layout(location = 5) in vec4 boneIndices;

out vec3 position;
out vec3 normal;
out vec2 texCoord;
out vec3 local;
flat out float tag;

void main()
{
    vec4 localPosition = vec4(vertexPosition, 1.0);
    vec3 localNormal = vertexNormal;
    if (kelvane_instanceData.useSkeletalAnimation)
    {
        mat4 bone = kelvane_boneMatrices.matrices[int(boneIndices.x)];
        localPosition = bone * localPosition;
        localNormal = mat3(bone) * localNormal;
    }
    tag = floor(boneIndices.y + 0.5);
    local = vertexPosition;
    normal = normalize(mat3(kelvane_instanceData.worldMatrix) * localNormal);
    texCoord = vertexTexCoord;
    position = vec3(kelvane_instanceData.worldMatrix * localPosition);
    gl_Position = kelvane_instanceData.worldViewProjection * localPosition;
}
