#pragma once
// A glTF 2.0 document as plain values: the one reader of the game's maps and
// the engine's models. Reading it checks the whole document before anything
// uses it: every index points into its list, every byte range lies inside its
// buffer, every accessor has elements and the component types its use allows,
// the node hierarchy is a set of trees, and every number that becomes a
// single-precision value is finite. Nothing outside the file is ever opened:
// buffers and images that name another file are kept as names, for the caller
// to find (or refuse) by its own rules.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace gltf {

// The deepest JSON nesting a document may have. glTF itself needs a handful
// of levels; node extras take the rest.
inline constexpr int max_json_depth = 64;

// The deepest node hierarchy a document may have, so that any walk over the
// tree stays well inside a thread's stack.
inline constexpr int max_node_depth = 1024;

enum class ComponentType : std::uint16_t {
    Byte = 5120,
    UnsignedByte = 5121,
    Short = 5122,
    UnsignedShort = 5123,
    UnsignedInt = 5125,
    Float = 5126,
};

// Size in bytes of one component.
std::uint32_t component_size(ComponentType type);

enum class ElementType : std::uint8_t { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };

// Numbers per element: 1, 2, 3, 4, 4, 9, 16.
std::uint32_t component_count(ElementType type);

// Bytes one element takes in a buffer, including the padding that aligns each
// matrix column to four bytes.
std::uint32_t element_size(ComponentType component, ElementType type);

struct Buffer {
    std::uint64_t byte_length = 0;
    // A buffer that names a file (or a data URI). The reader never opens it:
    // a caller that wants its bytes finds them and hands them to the accessor
    // reading (accessor.hpp). The first buffer without a uri is the binary
    // chunk of a GLB file.
    std::optional<std::string> uri;
};

struct BufferView {
    std::uint32_t buffer = 0;
    std::uint64_t byte_offset = 0;
    std::uint64_t byte_length = 0;
    std::optional<std::uint32_t> byte_stride;
};

struct SparseIndices {
    std::uint32_t buffer_view = 0;
    std::uint64_t byte_offset = 0;
    ComponentType component_type = ComponentType::UnsignedInt;
};

struct SparseValues {
    std::uint32_t buffer_view = 0;
    std::uint64_t byte_offset = 0;
};

// Elements that replace some of an accessor's elements (or of its zeros).
struct Sparse {
    std::uint64_t count = 0;
    SparseIndices indices;
    SparseValues values;
};

struct Accessor {
    std::string name;
    // The accessor's `max` as compact JSON text, as the file gave it.
    std::optional<std::string> max;
    // Absent: every element is zero unless `sparse` replaces it.
    std::optional<std::uint32_t> buffer_view;
    std::uint64_t byte_offset = 0;
    ComponentType component_type = ComponentType::Float;
    bool normalized = false;
    std::uint64_t count = 0;
    ElementType type = ElementType::Scalar;
    std::optional<Sparse> sparse;
};

// Attribute name and accessor index, sorted by name.
using Attributes = std::vector<std::pair<std::string, std::uint32_t>>;

// The accessor of attribute `name`, if the list has one.
std::optional<std::uint32_t> find_attribute(const Attributes& attributes, std::string_view name);

struct Primitive {
    Attributes attributes;
    std::optional<std::uint32_t> indices;
    std::optional<std::uint32_t> material;
    std::uint8_t mode = 4;  // triangles
    // Morph targets in file order: each its POSITION, NORMAL and TANGENT
    // deltas (three floats per vertex), whichever it has.
    std::vector<Attributes> targets;

    std::optional<std::uint32_t> attribute(std::string_view name) const;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    // Default morph target weights (0 to 1), possibly fewer than the targets.
    std::vector<float> weights;
    // The mesh's extras as compact JSON text, as the file gave them (models
    // keep their morph target names there).
    std::optional<std::string> extras;
};

// An image: a file or data URI, or a buffer view of the file itself (then
// with its media type).
struct Image {
    std::string name;
    std::optional<std::string> uri;
    std::optional<std::uint32_t> buffer_view;
    std::optional<std::string> mime_type;
};

struct Sampler {
    std::string name;
    std::optional<std::uint32_t> mag_filter;  // the GL filter codes
    std::optional<std::uint32_t> min_filter;
    std::uint32_t wrap_s = 10497;  // repeat
    std::uint32_t wrap_t = 10497;
};

struct Texture {
    std::string name;
    std::optional<std::uint32_t> sampler;
    std::optional<std::uint32_t> source;  // an image
};

struct Skin {
    std::string name;
    // MAT4 floats, one per joint; absent: every joint's is the identity.
    std::optional<std::uint32_t> inverse_bind_matrices;
    std::optional<std::uint32_t> skeleton;
    std::vector<std::uint32_t> joints;  // nodes
};

enum class AnimationPath : std::uint8_t { Translation, Rotation, Scale, Weights };
enum class Interpolation : std::uint8_t { Linear, Step, CubicSpline };

struct AnimationSampler {
    std::uint32_t input = 0;   // times: SCALAR floats
    std::uint32_t output = 0;  // values
    Interpolation interpolation = Interpolation::Linear;
};

struct AnimationChannel {
    std::uint32_t sampler = 0;          // into the animation's samplers
    std::optional<std::uint32_t> node;  // absent: the channel animates nothing
    AnimationPath path = AnimationPath::Translation;
};

struct Animation {
    std::string name;
    bool named = false;  // whether the file gives a name (which may be empty)
    std::vector<AnimationChannel> channels;
    std::vector<AnimationSampler> samplers;
};

// A material's use of a texture: its index in the document's textures (not
// checked against them: an importer that skips images has none to check
// against) and the scale or strength the reference gives, 1 when absent.
struct TextureReference {
    std::uint32_t index = 0;
    float scale = 1.0f;
};

// The metallic-roughness material model, each field with its glTF default.
struct Material {
    std::string name;  // empty when the material has none
    std::array<float, 4> base_color_factor{1.0f, 1.0f, 1.0f, 1.0f};
    float metallic_factor = 1.0f;
    float roughness_factor = 1.0f;
    std::array<float, 3> emissive_factor{0.0f, 0.0f, 0.0f};
    // The emissive strength extension's factor, when the material has it.
    std::optional<float> emissive_strength;
    std::optional<TextureReference> base_color_texture;
    std::optional<TextureReference> metallic_roughness_texture;
    std::optional<TextureReference> normal_texture;  // scale: the normal scale
    std::optional<TextureReference> emissive_texture;
    std::optional<TextureReference> occlusion_texture;  // scale: the strength
    // Drawn from both sides, the back lit as if it faced the viewer.
    bool double_sided = false;
};

enum class LightType : std::uint8_t { Directional, Point, Spot };

// A light of the punctual lights extension.
struct Light {
    std::string name;
    LightType type = LightType::Point;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    std::optional<float> range;
    float inner_cone_angle = 0.0f;
    float outer_cone_angle = 0.785398163397448f;  // pi / 4
};

struct Node {
    std::string name;  // empty when the node has none
    // The node's matrix, column-major, when it gives one; otherwise the
    // translation, rotation and scale below hold (each with its default).
    std::optional<std::array<float, 16>> matrix;
    std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::vector<std::uint32_t> children;
    std::optional<std::uint32_t> mesh;
    std::optional<std::uint32_t> skin;
    std::optional<std::uint32_t> light;
    // The node's extras as compact JSON text (keys in sorted order).
    std::optional<std::string> extras;
};

struct Scene {
    std::string name;
    std::vector<std::uint32_t> nodes;  // root nodes, in the scene's order
    // The scene's extras as compact JSON text (keys in sorted order).
    std::optional<std::string> extras;
};

struct Document {
    std::optional<std::uint32_t> scene;
    std::vector<Scene> scenes;
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Accessor> accessors;
    std::vector<BufferView> buffer_views;
    std::vector<Buffer> buffers;
    std::vector<Light> lights;
    std::vector<Image> images;
    std::vector<Sampler> samplers;
    std::vector<Texture> textures;
    std::vector<Skin> skins;
    std::vector<Animation> animations;
    std::vector<std::string> extensions_used;
    std::vector<std::string> extensions_required;
    // Bytes the file itself holds (JSON text and binary chunk): with the
    // buffers a caller hands over, the most that accessors without a buffer
    // view may make of zeros.
    std::uint64_t embedded_bytes = 0;
};

// Says whether a reader of the document takes files that require
// `extension`: nothing when it does, else the sentence that refuses the file.
using ExtensionRule = std::optional<std::string> (*)(std::string_view extension);

// The extensions this reader knows: punctual lights (read) and the emissive
// strength of materials. Any other is refused with
// "glTF: the file requires the extension {}, which is not supported".
std::optional<std::string> known_extensions(std::string_view extension);

// Reads and validates the JSON text of a document. `bin_length` is the length
// of the container's binary chunk, when it has one: the first buffer, when it
// names no file, is that chunk and must fit in it. Each name of
// `extensionsRequired` passes `rule` before anything else is read.
//
// Maps allow one buffer without a uri, the first (`FirstOnly`). Models leave
// any further one to their importer (`Any`), which refuses it with its own
// error; only the first is measured against the binary chunk.
enum class ChunkBuffers : std::uint8_t { FirstOnly, Any };

common::Result<Document> parse_document(std::string_view json, std::optional<std::uint64_t> bin_length,
                                        ExtensionRule rule = known_extensions,
                                        ChunkBuffers chunk_buffers = ChunkBuffers::FirstOnly);

}  // namespace gltf
