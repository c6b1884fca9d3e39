#include "gltf/document.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.hpp"

namespace gltf {

namespace {

using nlohmann::json;

// Thrown inside this file only: the first fault found ends the reading, and
// parse_document turns it into an error value.
struct Invalid {
    std::string message;
};

[[noreturn]] void refuse(std::string message) {
    throw Invalid{std::move(message)};
}

// ---------------------------------------------------------------------------
// Strict JSON: one document, nesting bounded, no repeated keys, no number too
// large for a double. Builds nlohmann's tree through its event interface so
// that each of these is refused before the tree grows.

class StrictTree {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(json(nullptr)); }
    bool boolean(bool flag) { return value(json(flag)); }
    bool number_integer(number_integer_t number) { return value(json(number)); }
    bool number_unsigned(number_unsigned_t number) { return value(json(number)); }
    bool number_float(number_float_t number, const string_t& text) {
        if (!std::isfinite(number)) {
            error_ = fmt::format("the JSON number {} is too large for a double", text);
            return false;
        }
        return value(json(number));
    }
    bool string(string_t& text) { return value(json(std::move(text))); }
    bool binary(binary_t&) {
        error_ = "the JSON holds binary data, which JSON text cannot";
        return false;
    }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(string_t& name) {
        if (open_.back()->contains(name)) {
            error_ = fmt::format("a JSON object repeats the key {}", common::debug_quoted(name));
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& fault) {
        // nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 2: <what>":
        // the position is given in bytes instead.
        std::string text = fault.what();
        if (const auto tag = text.find("] "); text.starts_with("[") && tag != std::string::npos) {
            text = text.substr(tag + 2);
        }
        if (text.starts_with("parse error")) {
            if (const auto colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
        }
        // The last token read may be broken UTF-8, which has no place in a message.
        if (const auto last = text.find("; last read:"); last != std::string::npos) text.resize(last);
        error_ = fmt::format("the JSON chunk is not valid JSON at byte {}: {}", position, text);
        return false;
    }

    json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    json* put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool value(json leaf) {
        put(std::move(leaf));
        return true;
    }
    bool open(json container) {
        if (open_.size() >= static_cast<std::size_t>(max_json_depth)) {
            error_ = fmt::format("the JSON nests deeper than {} levels", max_json_depth);
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }

    json root_;
    std::vector<json*> open_;
    std::string key_;
    std::string error_;
};

json parse_strict(std::string_view text) {
    StrictTree tree;
    const bool ok = json::sax_parse(text.begin(), text.end(), &tree, json::input_format_t::json, true, false);
    if (!ok) refuse(tree.error().empty() ? std::string("the JSON chunk is not valid JSON") : tree.error());
    return tree.take();
}

// ---------------------------------------------------------------------------
// Typed access with the value's path in every message.

std::string item(const std::string& path, std::size_t index) {
    return fmt::format("{}[{}]", path, index);
}
std::string member(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : fmt::format("{}.{}", path, name);
}

// Compact JSON text of a value, keys in sorted order.
std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

const json* find(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

void need_object(const json& value, const std::string& path) {
    if (!value.is_object()) refuse(fmt::format("{} must be a JSON object", path));
}

void need_array(const json& value, const std::string& path) {
    if (!value.is_array()) refuse(fmt::format("{} must be a JSON array", path));
}

std::string as_string(const json& value, const std::string& path) {
    if (!value.is_string()) refuse(fmt::format("{} must be a string", path));
    return value.get<std::string>();
}

bool as_bool(const json& value, const std::string& path) {
    if (!value.is_boolean()) refuse(fmt::format("{} must be true or false", path));
    return value.get<bool>();
}

std::uint64_t as_whole(const json& value, const std::string& path, std::uint64_t least) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number < least) refuse(fmt::format("{} is {}, but must be at least {}", path, number, least));
        return number;
    }
    if (value.is_number_integer())
        refuse(fmt::format("{} is {}, but must not be negative", path, value.dump()));
    refuse(fmt::format("{} must be a whole number", path));
}

std::uint32_t as_index(const json& value, const std::string& path, std::size_t list_size, const char* list) {
    const std::uint64_t index = as_whole(value, path, 0);
    if (index >= list_size) {
        refuse(fmt::format("{} is {}, but the file has {} {}", path, index, list_size, list));
    }
    return static_cast<std::uint32_t>(index);
}

// A number that the game keeps in single precision: it must be finite there.
float as_f32(const json& value, const std::string& path) {
    if (!value.is_number()) refuse(fmt::format("{} must be a number", path));
    const double wide = value.get<double>();
    const float narrow = static_cast<float>(wide);
    if (!std::isfinite(wide) || !std::isfinite(narrow)) {
        refuse(fmt::format("{} is {}, which is too large for a single-precision number", path, value.dump()));
    }
    return narrow;
}

template <std::size_t N>
std::array<float, N> as_f32_array(const json& value, const std::string& path) {
    need_array(value, path);
    if (value.size() != N) refuse(fmt::format("{} must hold {} numbers, not {}", path, N, value.size()));
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = as_f32(value[i], item(path, i));
    return out;
}

// A top-level list: absent means empty; present, an array of objects.
const json& list_of_objects(const json& root, const char* name) {
    static const json empty = json::array();
    const json* list = find(root, name);
    if (list == nullptr) return empty;
    need_array(*list, name);
    for (std::size_t i = 0; i < list->size(); ++i) need_object((*list)[i], item(name, i));
    return *list;
}

// ---------------------------------------------------------------------------
// Sizes of components and elements.

std::uint64_t checked_sum(std::uint64_t a, std::uint64_t b, const std::string& path) {
    std::uint64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) refuse(fmt::format("the byte range of {} overflows", path));
    return out;
}

std::uint64_t checked_product(std::uint64_t a, std::uint64_t b, const std::string& path) {
    std::uint64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) refuse(fmt::format("the byte range of {} overflows", path));
    return out;
}

ComponentType as_component_type(const json& value, const std::string& path) {
    const std::uint64_t code = as_whole(value, path, 0);
    switch (code) {
        case 5120:
            return ComponentType::Byte;
        case 5121:
            return ComponentType::UnsignedByte;
        case 5122:
            return ComponentType::Short;
        case 5123:
            return ComponentType::UnsignedShort;
        case 5125:
            return ComponentType::UnsignedInt;
        case 5126:
            return ComponentType::Float;
        default:
            refuse(fmt::format("{} is {}, which is no glTF component type", path, code));
    }
}

ElementType as_element_type(const json& value, const std::string& path) {
    const std::string name = as_string(value, path);
    static constexpr std::pair<std::string_view, ElementType> names[] = {
        {"SCALAR", ElementType::Scalar}, {"VEC2", ElementType::Vec2}, {"VEC3", ElementType::Vec3},
        {"VEC4", ElementType::Vec4},     {"MAT2", ElementType::Mat2}, {"MAT3", ElementType::Mat3},
        {"MAT4", ElementType::Mat4},
    };
    for (const auto& [text, type] : names) {
        if (name == text) return type;
    }
    refuse(fmt::format("{} is {}, which is no glTF element type", path, common::debug_quoted(name)));
}

// ---------------------------------------------------------------------------
// The document, list by list. Each list is read after the lists it points
// into, so every index can be checked as it is read.

struct Reader {
    Document doc;
    std::optional<std::uint64_t> bin_length;
    std::uint64_t file_budget = 0;  // bytes the file holds: no accessor may describe more
    ChunkBuffers chunk_buffers = ChunkBuffers::FirstOnly;

    void read_asset(const json& root) {
        const json* asset = find(root, "asset");
        if (asset == nullptr) refuse("the document has no asset object");
        need_object(*asset, "asset");
        const json* version = find(*asset, "version");
        if (version == nullptr) refuse("asset.version is missing");
        const std::string text = as_string(*version, "asset.version");
        if (!text.starts_with("2.")) {
            refuse(fmt::format("asset.version is {}, and only glTF 2 is read", common::debug_quoted(text)));
        }
        if (const json* min_version = find(*asset, "minVersion")) {
            const std::string min_text = as_string(*min_version, "asset.minVersion");
            if (min_text != "2.0") {
                refuse(fmt::format("asset.minVersion is {}, newer than the glTF 2.0 this reader knows",
                                   common::debug_quoted(min_text)));
            }
        }
    }

    void read_extensions(const json& root, ExtensionRule rule) {
        for (const char* name : {"extensionsUsed", "extensionsRequired"}) {
            const json* list = find(root, name);
            if (list == nullptr) continue;
            need_array(*list, name);
            const bool required = std::string_view(name) == "extensionsRequired";
            for (std::size_t i = 0; i < list->size(); ++i) {
                std::string extension = as_string((*list)[i], item(name, i));
                if (required) {
                    if (auto refusal = rule(extension)) refuse(std::move(*refusal));
                }
                (required ? doc.extensions_required : doc.extensions_used).push_back(std::move(extension));
            }
        }
    }

    void read_buffers(const json& root) {
        const json& list = list_of_objects(root, "buffers");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("buffers", i);
            const json& entry = list[i];
            Buffer buffer;
            const json* length = find(entry, "byteLength");
            if (length == nullptr) refuse(fmt::format("{}.byteLength is missing", path));
            buffer.byte_length = as_whole(*length, member(path, "byteLength"), 1);
            if (const json* uri = find(entry, "uri")) {
                buffer.uri = as_string(*uri, member(path, "uri"));
                // The caller may hand these bytes over; accessors may then describe them.
                if (__builtin_add_overflow(file_budget, buffer.byte_length, &file_budget)) {
                    file_budget = std::numeric_limits<std::uint64_t>::max();
                }
            }
            if (!buffer.uri && i > 0 && chunk_buffers == ChunkBuffers::FirstOnly) {
                refuse(fmt::format("{} has no uri, but only the first buffer may be the binary chunk", path));
            }
            if (!buffer.uri && bin_length && i == 0) {
                if (buffer.byte_length > *bin_length) {
                    refuse(fmt::format("{} is {} bytes long, but the binary chunk holds only {}", path,
                                       buffer.byte_length, *bin_length));
                }
                if (*bin_length - buffer.byte_length > 3) {
                    refuse(
                        fmt::format("{} is {} bytes long, but the binary chunk holds {}: more than padding",
                                    path, buffer.byte_length, *bin_length));
                }
            }
            doc.buffers.push_back(std::move(buffer));
        }
    }

    void read_buffer_views(const json& root) {
        const json& list = list_of_objects(root, "bufferViews");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("bufferViews", i);
            const json& entry = list[i];
            BufferView view;
            const json* buffer = find(entry, "buffer");
            if (buffer == nullptr) refuse(fmt::format("{}.buffer is missing", path));
            view.buffer = as_index(*buffer, member(path, "buffer"), doc.buffers.size(), "buffers");
            const json* length = find(entry, "byteLength");
            if (length == nullptr) refuse(fmt::format("{}.byteLength is missing", path));
            view.byte_length = as_whole(*length, member(path, "byteLength"), 1);
            if (const json* offset = find(entry, "byteOffset")) {
                view.byte_offset = as_whole(*offset, member(path, "byteOffset"), 0);
            }
            if (const json* stride = find(entry, "byteStride")) {
                const std::uint64_t value = as_whole(*stride, member(path, "byteStride"), 4);
                if (value > 252 || value % 4 != 0) {
                    refuse(fmt::format("{}.byteStride is {}, but must be a multiple of 4 from 4 to 252", path,
                                       value));
                }
                view.byte_stride = static_cast<std::uint32_t>(value);
            }
            const std::uint64_t end = checked_sum(view.byte_offset, view.byte_length, path);
            const std::uint64_t buffer_length = doc.buffers[view.buffer].byte_length;
            if (end > buffer_length) {
                refuse(fmt::format("{} ends at byte {}, past the {} bytes of buffer {}", path, end,
                                   buffer_length, view.buffer));
            }
            doc.buffer_views.push_back(view);
        }
    }

    // The elements from `offset` on, `stride` bytes apart, must lie inside the view.
    void need_inside_view(std::uint32_t view_index, std::uint64_t offset, std::uint64_t stride,
                          std::uint64_t count, std::uint64_t element, std::uint32_t alignment,
                          const std::string& path) {
        const BufferView& view = doc.buffer_views[view_index];
        if (offset % alignment != 0 || view.byte_offset % alignment != 0) {
            refuse(fmt::format("{} starts at a byte that is not a multiple of its component size {}", path,
                               alignment));
        }
        const std::uint64_t last = checked_product(stride, count - 1, path);
        const std::uint64_t end = checked_sum(checked_sum(offset, last, path), element, path);
        if (end > view.byte_length) {
            refuse(fmt::format("{} needs {} bytes of buffer view {}, which has only {}", path, end,
                               view_index, view.byte_length));
        }
    }

    Sparse read_sparse(const json& entry, const std::string& path, const Accessor& accessor) {
        need_object(entry, path);
        Sparse sparse;
        const json* count = find(entry, "count");
        if (count == nullptr) refuse(fmt::format("{}.count is missing", path));
        sparse.count = as_whole(*count, member(path, "count"), 1);
        if (sparse.count > accessor.count) {
            refuse(fmt::format("{}.count is {}, more than the accessor's {} elements", path, sparse.count,
                               accessor.count));
        }

        const std::string indices_path = member(path, "indices");
        const json* indices = find(entry, "indices");
        if (indices == nullptr) refuse(fmt::format("{} is missing", indices_path));
        need_object(*indices, indices_path);
        const json* indices_view = find(*indices, "bufferView");
        if (indices_view == nullptr) refuse(fmt::format("{}.bufferView is missing", indices_path));
        sparse.indices.buffer_view = as_index(*indices_view, member(indices_path, "bufferView"),
                                              doc.buffer_views.size(), "buffer views");
        if (const json* offset = find(*indices, "byteOffset")) {
            sparse.indices.byte_offset = as_whole(*offset, member(indices_path, "byteOffset"), 0);
        }
        const json* type = find(*indices, "componentType");
        if (type == nullptr) refuse(fmt::format("{}.componentType is missing", indices_path));
        sparse.indices.component_type = as_component_type(*type, member(indices_path, "componentType"));
        const ComponentType index_type = sparse.indices.component_type;
        if (index_type != ComponentType::UnsignedByte && index_type != ComponentType::UnsignedShort &&
            index_type != ComponentType::UnsignedInt) {
            refuse(fmt::format("{}.componentType must be an unsigned byte, short or int", indices_path));
        }

        const std::string values_path = member(path, "values");
        const json* values = find(entry, "values");
        if (values == nullptr) refuse(fmt::format("{} is missing", values_path));
        need_object(*values, values_path);
        const json* values_view = find(*values, "bufferView");
        if (values_view == nullptr) refuse(fmt::format("{}.bufferView is missing", values_path));
        sparse.values.buffer_view = as_index(*values_view, member(values_path, "bufferView"),
                                             doc.buffer_views.size(), "buffer views");
        if (const json* offset = find(*values, "byteOffset")) {
            sparse.values.byte_offset = as_whole(*offset, member(values_path, "byteOffset"), 0);
        }

        // Sparse data is always tightly packed.
        for (const std::uint32_t view : {sparse.indices.buffer_view, sparse.values.buffer_view}) {
            if (doc.buffer_views[view].byte_stride) {
                refuse(fmt::format(
                    "{} uses buffer view {}, which has a byte stride that sparse data must not have", path,
                    view));
            }
        }
        const std::uint32_t index_size = component_size(index_type);
        need_inside_view(sparse.indices.buffer_view, sparse.indices.byte_offset, index_size, sparse.count,
                         index_size, index_size, indices_path);
        const std::uint32_t element = element_size(accessor.component_type, accessor.type);
        need_inside_view(sparse.values.buffer_view, sparse.values.byte_offset, element, sparse.count, element,
                         component_size(accessor.component_type), values_path);
        return sparse;
    }

    void read_accessors(const json& root) {
        const json& list = list_of_objects(root, "accessors");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("accessors", i);
            const json& entry = list[i];
            Accessor accessor;
            if (const json* name = find(entry, "name"))
                accessor.name = as_string(*name, member(path, "name"));
            const json* type = find(entry, "componentType");
            if (type == nullptr) refuse(fmt::format("{}.componentType is missing", path));
            accessor.component_type = as_component_type(*type, member(path, "componentType"));
            const json* element = find(entry, "type");
            if (element == nullptr) refuse(fmt::format("{}.type is missing", path));
            accessor.type = as_element_type(*element, member(path, "type"));
            const json* count = find(entry, "count");
            if (count == nullptr) refuse(fmt::format("{}.count is missing", path));
            accessor.count = as_whole(*count, member(path, "count"), 1);
            if (const json* normalized = find(entry, "normalized")) {
                accessor.normalized = as_bool(*normalized, member(path, "normalized"));
                if (accessor.normalized && (accessor.component_type == ComponentType::Float ||
                                            accessor.component_type == ComponentType::UnsignedInt)) {
                    refuse(
                        fmt::format("{} is normalized, which only byte and short components may be", path));
                }
            }

            const std::uint32_t size = element_size(accessor.component_type, accessor.type);
            const std::uint64_t total = checked_product(accessor.count, size, path);
            if (total > file_budget) {
                refuse(fmt::format("{} describes {} bytes, more than the whole file holds", path, total));
            }

            const json* offset = find(entry, "byteOffset");
            if (const json* view = find(entry, "bufferView")) {
                accessor.buffer_view =
                    as_index(*view, member(path, "bufferView"), doc.buffer_views.size(), "buffer views");
                if (offset != nullptr)
                    accessor.byte_offset = as_whole(*offset, member(path, "byteOffset"), 0);
                const BufferView& target = doc.buffer_views[*accessor.buffer_view];
                const std::uint64_t stride = target.byte_stride.value_or(size);
                if (stride < size) {
                    refuse(fmt::format("{} has elements of {} bytes, but buffer view {} strides only {}",
                                       path, size, *accessor.buffer_view, stride));
                }
                need_inside_view(*accessor.buffer_view, accessor.byte_offset, stride, accessor.count, size,
                                 component_size(accessor.component_type), path);
            } else if (offset != nullptr) {
                refuse(fmt::format("{} has a byteOffset but no bufferView", path));
            }

            if (const json* sparse = find(entry, "sparse")) {
                accessor.sparse = read_sparse(*sparse, member(path, "sparse"), accessor);
            }
            if (const json* max = find(entry, "max")) accessor.max = compact(*max);
            doc.accessors.push_back(std::move(accessor));
        }
    }

    void read_materials(const json& root) {
        const json& list = list_of_objects(root, "materials");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("materials", i);
            const json& entry = list[i];
            Material material;
            material.name = optional_name(entry, path);
            if (const json* pbr = find(entry, "pbrMetallicRoughness")) {
                const std::string pbr_path = member(path, "pbrMetallicRoughness");
                need_object(*pbr, pbr_path);
                if (const json* factor = find(*pbr, "baseColorFactor"))
                    material.base_color_factor =
                        as_f32_array<4>(*factor, member(pbr_path, "baseColorFactor"));
                if (const json* factor = find(*pbr, "metallicFactor"))
                    material.metallic_factor = as_f32(*factor, member(pbr_path, "metallicFactor"));
                if (const json* factor = find(*pbr, "roughnessFactor"))
                    material.roughness_factor = as_f32(*factor, member(pbr_path, "roughnessFactor"));
                material.base_color_texture = texture_reference(*pbr, "baseColorTexture", nullptr, pbr_path);
                material.metallic_roughness_texture =
                    texture_reference(*pbr, "metallicRoughnessTexture", nullptr, pbr_path);
            }
            material.normal_texture = texture_reference(entry, "normalTexture", "scale", path);
            material.occlusion_texture = texture_reference(entry, "occlusionTexture", "strength", path);
            material.emissive_texture = texture_reference(entry, "emissiveTexture", nullptr, path);
            if (const json* factor = find(entry, "emissiveFactor"))
                material.emissive_factor = as_f32_array<3>(*factor, member(path, "emissiveFactor"));
            if (const json* sides = find(entry, "doubleSided"))
                material.double_sided = as_bool(*sides, member(path, "doubleSided"));
            if (const json* extensions = find(entry, "extensions")) {
                const std::string extensions_path = member(path, "extensions");
                need_object(*extensions, extensions_path);
                if (const json* strength = find(*extensions, "KHR_materials_emissive_strength")) {
                    const std::string strength_path =
                        member(extensions_path, "KHR_materials_emissive_strength");
                    need_object(*strength, strength_path);
                    const json* value = find(*strength, "emissiveStrength");
                    material.emissive_strength =
                        value == nullptr ? 1.0f : as_f32(*value, member(strength_path, "emissiveStrength"));
                }
            }
            doc.materials.push_back(std::move(material));
        }
    }

    // A texture reference `name` of a material object, with its scale-like
    // member `scale` (when the reference has one).
    std::optional<TextureReference> texture_reference(const json& object, const char* name, const char* scale,
                                                      const std::string& path) {
        const json* entry = find(object, name);
        if (entry == nullptr) return std::nullopt;
        const std::string reference_path = member(path, name);
        need_object(*entry, reference_path);
        const json* index = find(*entry, "index");
        if (index == nullptr) refuse(fmt::format("{}.index is missing", reference_path));
        const std::uint64_t value = as_whole(*index, member(reference_path, "index"), 0);
        if (value > std::numeric_limits<std::uint32_t>::max())
            refuse(fmt::format("{}.index is {}, which no texture list reaches", reference_path, value));
        TextureReference reference{static_cast<std::uint32_t>(value), 1.0f};
        if (scale != nullptr) {
            if (const json* factor = find(*entry, scale))
                reference.scale = as_f32(*factor, member(reference_path, scale));
        }
        return reference;
    }

    std::uint32_t accessor_of(const json& value, const std::string& path) {
        return as_index(value, path, doc.accessors.size(), "accessors");
    }

    // The accessor must hold elements of one of `types`, of one of
    // `components`; integer components normalised when `normalized` asks.
    void need_accessor_kind(std::uint32_t index, std::initializer_list<ElementType> types,
                            std::initializer_list<ComponentType> components, bool normalized_integers,
                            const std::string& path, const char* what) {
        const Accessor& accessor = doc.accessors[index];
        const bool type_ok = std::ranges::find(types, accessor.type) != types.end();
        const bool component_ok = std::ranges::find(components, accessor.component_type) != components.end();
        const bool integer = accessor.component_type != ComponentType::Float;
        const bool normalized_ok = !integer || accessor.normalized == normalized_integers;
        if (!type_ok || !component_ok || !normalized_ok) {
            refuse(fmt::format("{} is accessor {}, which is not {}", path, index, what));
        }
    }

    // The attributes whose component types glTF fixes; others (colours,
    // custom ones) are kept as they are for whoever reads them.
    void need_attribute_type(const std::string& name, std::uint32_t accessor, const std::string& path) {
        constexpr auto Float = ComponentType::Float;
        constexpr auto U8 = ComponentType::UnsignedByte;
        constexpr auto U16 = ComponentType::UnsignedShort;
        if (name == "POSITION") {
            need_accessor_kind(accessor, {ElementType::Vec3}, {Float}, false, path,
                               "three floats per vertex");
        } else if (name == "NORMAL") {
            need_accessor_kind(accessor, {ElementType::Vec3}, {Float}, false, path,
                               "three floats per vertex");
        } else if (name == "TANGENT") {
            need_accessor_kind(accessor, {ElementType::Vec4}, {Float}, false, path, "four floats per vertex");
        } else if (name.starts_with("TEXCOORD_")) {
            need_accessor_kind(accessor, {ElementType::Vec2}, {Float, U8, U16}, true, path,
                               "two floats or normalised unsigned bytes or shorts per vertex");
        } else if (name.starts_with("WEIGHTS_")) {
            need_accessor_kind(accessor, {ElementType::Vec4}, {Float, U8, U16}, true, path,
                               "four floats or normalised unsigned bytes or shorts per vertex");
        } else if (name.starts_with("JOINTS_")) {
            need_accessor_kind(accessor, {ElementType::Vec4}, {U8, U16}, false, path,
                               "four unsigned bytes or shorts per vertex");
        }
    }

    Primitive read_primitive(const json& entry, const std::string& path) {
        need_object(entry, path);
        Primitive primitive;
        const std::string attributes_path = member(path, "attributes");
        const json* attributes = find(entry, "attributes");
        if (attributes == nullptr) refuse(fmt::format("{} is missing", attributes_path));
        need_object(*attributes, attributes_path);
        if (attributes->empty()) refuse(fmt::format("{} names no attribute", attributes_path));
        for (const auto& [name, value] : attributes->items()) {
            primitive.attributes.emplace_back(name, accessor_of(value, member(attributes_path, name)));
        }
        // nlohmann keeps object keys sorted, so the list is sorted by name already.
        for (const auto& [name, accessor] : primitive.attributes) {
            need_attribute_type(name, accessor, member(attributes_path, name));
        }
        if (const json* indices = find(entry, "indices")) {
            primitive.indices = accessor_of(*indices, member(path, "indices"));
            const Accessor& accessor = doc.accessors[*primitive.indices];
            const ComponentType type = accessor.component_type;
            if (accessor.type != ElementType::Scalar || accessor.normalized ||
                (type != ComponentType::UnsignedByte && type != ComponentType::UnsignedShort &&
                 type != ComponentType::UnsignedInt)) {
                refuse(
                    fmt::format("{}.indices is accessor {}, which is not plain unsigned 8-, 16- or 32-bit "
                                "integers",
                                path, *primitive.indices));
            }
        }
        if (const json* material = find(entry, "material")) {
            primitive.material =
                as_index(*material, member(path, "material"), doc.materials.size(), "materials");
        }
        if (const json* mode = find(entry, "mode")) {
            const std::uint64_t value = as_whole(*mode, member(path, "mode"), 0);
            if (value > 6) refuse(fmt::format("{}.mode is {}, which is no glTF primitive mode", path, value));
            primitive.mode = static_cast<std::uint8_t>(value);
        }
        if (const json* targets = find(entry, "targets")) {
            const std::string targets_path = member(path, "targets");
            need_array(*targets, targets_path);
            for (std::size_t t = 0; t < targets->size(); ++t) {
                const std::string target_path = item(targets_path, t);
                need_object((*targets)[t], target_path);
                Attributes target;
                for (const auto& [name, value] : (*targets)[t].items()) {
                    const std::string value_path = member(target_path, name);
                    const std::uint32_t accessor = accessor_of(value, value_path);
                    if (name == "POSITION" || name == "NORMAL" || name == "TANGENT") {
                        need_accessor_kind(accessor, {ElementType::Vec3}, {ComponentType::Float}, false,
                                           value_path, "three floats per vertex");
                    }
                    target.emplace_back(name, accessor);
                }
                primitive.targets.push_back(std::move(target));
            }
        }
        return primitive;
    }

    void read_meshes(const json& root) {
        const json& list = list_of_objects(root, "meshes");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("meshes", i);
            Mesh mesh;
            if (const json* name = find(list[i], "name")) mesh.name = as_string(*name, member(path, "name"));
            const std::string primitives_path = member(path, "primitives");
            const json* primitives = find(list[i], "primitives");
            if (primitives == nullptr) refuse(fmt::format("{} is missing", primitives_path));
            need_array(*primitives, primitives_path);
            if (primitives->empty()) refuse(fmt::format("{} is empty", primitives_path));
            for (std::size_t p = 0; p < primitives->size(); ++p) {
                mesh.primitives.push_back(read_primitive((*primitives)[p], item(primitives_path, p)));
            }
            if (const json* weights = find(list[i], "weights")) {
                const std::string weights_path = member(path, "weights");
                need_array(*weights, weights_path);
                for (std::size_t w = 0; w < weights->size(); ++w) {
                    mesh.weights.push_back(as_f32((*weights)[w], item(weights_path, w)));
                }
            }
            if (const json* extras = find(list[i], "extras")) mesh.extras = compact(*extras);
            doc.meshes.push_back(std::move(mesh));
        }
    }

    void read_lights(const json& root) {
        const json* extensions = find(root, "extensions");
        if (extensions == nullptr) return;
        need_object(*extensions, "extensions");
        const json* punctual = find(*extensions, "KHR_lights_punctual");
        if (punctual == nullptr) return;
        const std::string base = "extensions.KHR_lights_punctual";
        need_object(*punctual, base);
        const json* lights = find(*punctual, "lights");
        if (lights == nullptr) return;
        const std::string list_path = member(base, "lights");
        need_array(*lights, list_path);
        for (std::size_t i = 0; i < lights->size(); ++i) {
            const std::string path = item(list_path, i);
            const json& entry = (*lights)[i];
            need_object(entry, path);
            Light light;
            if (const json* name = find(entry, "name")) light.name = as_string(*name, member(path, "name"));
            const json* type = find(entry, "type");
            if (type == nullptr) refuse(fmt::format("{}.type is missing", path));
            const std::string kind = as_string(*type, member(path, "type"));
            if (kind == "directional") {
                light.type = LightType::Directional;
            } else if (kind == "point") {
                light.type = LightType::Point;
            } else if (kind == "spot") {
                light.type = LightType::Spot;
            } else {
                refuse(
                    fmt::format("{}.type is {}, which is no light type", path, common::debug_quoted(kind)));
            }
            if (const json* color = find(entry, "color"))
                light.color = as_f32_array<3>(*color, member(path, "color"));
            if (const json* intensity = find(entry, "intensity")) {
                light.intensity = as_f32(*intensity, member(path, "intensity"));
            }
            if (const json* range = find(entry, "range")) {
                light.range = as_f32(*range, member(path, "range"));
                if (!(*light.range > 0.0f)) refuse(fmt::format("{}.range must be above 0", path));
            }
            if (light.type == LightType::Spot) {
                const std::string spot_path = member(path, "spot");
                const json* spot = find(entry, "spot");
                if (spot == nullptr) refuse(fmt::format("{} is missing for a spot light", spot_path));
                need_object(*spot, spot_path);
                if (const json* inner = find(*spot, "innerConeAngle")) {
                    light.inner_cone_angle = as_f32(*inner, member(spot_path, "innerConeAngle"));
                }
                if (const json* outer = find(*spot, "outerConeAngle")) {
                    light.outer_cone_angle = as_f32(*outer, member(spot_path, "outerConeAngle"));
                }
            }
            doc.lights.push_back(std::move(light));
        }
    }

    void read_nodes(const json& root) {
        const std::size_t cameras = list_of_objects(root, "cameras").size();
        const std::size_t skins = list_of_objects(root, "skins").size();
        const json& list = list_of_objects(root, "nodes");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("nodes", i);
            const json& entry = list[i];
            Node node;
            if (const json* name = find(entry, "name")) node.name = as_string(*name, member(path, "name"));
            bool has_trs = false;
            if (const json* value = find(entry, "translation")) {
                node.translation = as_f32_array<3>(*value, member(path, "translation"));
                has_trs = true;
            }
            if (const json* value = find(entry, "rotation")) {
                node.rotation = as_f32_array<4>(*value, member(path, "rotation"));
                has_trs = true;
            }
            if (const json* value = find(entry, "scale")) {
                node.scale = as_f32_array<3>(*value, member(path, "scale"));
                has_trs = true;
            }
            if (const json* value = find(entry, "matrix")) {
                node.matrix = as_f32_array<16>(*value, member(path, "matrix"));
                if (has_trs) {
                    refuse(fmt::format("{} has both a matrix and a translation, rotation or scale", path));
                }
            }
            if (const json* children = find(entry, "children")) {
                const std::string children_path = member(path, "children");
                need_array(*children, children_path);
                for (std::size_t c = 0; c < children->size(); ++c) {
                    node.children.push_back(
                        as_index((*children)[c], item(children_path, c), list.size(), "nodes"));
                }
            }
            if (const json* mesh = find(entry, "mesh")) {
                node.mesh = as_index(*mesh, member(path, "mesh"), doc.meshes.size(), "meshes");
            }
            if (const json* camera = find(entry, "camera"))
                as_index(*camera, member(path, "camera"), cameras, "cameras");
            if (const json* skin = find(entry, "skin")) {
                node.skin = as_index(*skin, member(path, "skin"), skins, "skins");
            }
            if (const json* extensions = find(entry, "extensions")) {
                const std::string extensions_path = member(path, "extensions");
                need_object(*extensions, extensions_path);
                if (const json* punctual = find(*extensions, "KHR_lights_punctual")) {
                    const std::string punctual_path = member(extensions_path, "KHR_lights_punctual");
                    need_object(*punctual, punctual_path);
                    const json* light = find(*punctual, "light");
                    if (light == nullptr) refuse(fmt::format("{}.light is missing", punctual_path));
                    node.light =
                        as_index(*light, member(punctual_path, "light"), doc.lights.size(), "lights");
                }
            }
            if (const json* extras = find(entry, "extras")) node.extras = compact(*extras);
            doc.nodes.push_back(std::move(node));
        }
    }

    // Every node has at most one parent, no node is its own ancestor, and the
    // trees are no deeper than a walk can safely go.
    void check_hierarchy() {
        const std::size_t count = doc.nodes.size();
        constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> parent(count, none);
        for (std::uint32_t n = 0; n < count; ++n) {
            for (const std::uint32_t child : doc.nodes[n].children) {
                if (child == n) refuse(fmt::format("nodes[{}] lists itself as its child", n));
                if (parent[child] == n) refuse(fmt::format("nodes[{}] lists child {} twice", n, child));
                if (parent[child] != none) {
                    refuse(fmt::format("node {} has two parents, nodes {} and {}", child, parent[child], n));
                }
                parent[child] = n;
            }
        }
        // With one parent at most, a node that no walk from a root reaches
        // lies on a cycle or below one.
        std::vector<bool> reached(count, false);
        std::vector<std::pair<std::uint32_t, int>> pending;  // node, depth
        for (std::uint32_t n = 0; n < count; ++n) {
            if (parent[n] == none) pending.emplace_back(n, 1);
        }
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            if (depth > max_node_depth) {
                refuse(fmt::format("the node hierarchy is deeper than {} levels", max_node_depth));
            }
            reached[node] = true;
            for (const std::uint32_t child : doc.nodes[node].children) pending.emplace_back(child, depth + 1);
        }
        for (std::uint32_t n = 0; n < count; ++n) {
            if (!reached[n])
                refuse(fmt::format("nodes[{}] is its own ancestor: its children form a cycle", n));
        }
        for (std::size_t s = 0; s < doc.scenes.size(); ++s) {
            for (const std::uint32_t root : doc.scenes[s].nodes) {
                if (parent[root] != none) {
                    refuse(fmt::format("scenes[{}] lists node {} as a root, but it is a child of node {}", s,
                                       root, parent[root]));
                }
            }
        }
    }

    void read_scenes(const json& root) {
        const json& list = list_of_objects(root, "scenes");
        // A flag per node rather than a search of the roots so far, since a
        // scene may list tens of thousands of roots; one set of flags for
        // every scene, each scene clearing its own.
        std::vector<bool> listed(doc.nodes.size(), false);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("scenes", i);
            Scene scene;
            if (const json* name = find(list[i], "name")) scene.name = as_string(*name, member(path, "name"));
            if (const json* extras = find(list[i], "extras")) scene.extras = compact(*extras);
            if (const json* nodes = find(list[i], "nodes")) {
                const std::string nodes_path = member(path, "nodes");
                need_array(*nodes, nodes_path);
                for (std::size_t n = 0; n < nodes->size(); ++n) {
                    const std::uint32_t node =
                        as_index((*nodes)[n], item(nodes_path, n), doc.nodes.size(), "nodes");
                    if (listed[node]) refuse(fmt::format("{} lists node {} twice", nodes_path, node));
                    listed[node] = true;
                    scene.nodes.push_back(node);
                }
                for (const std::uint32_t node : scene.nodes) listed[node] = false;
            }
            doc.scenes.push_back(std::move(scene));
        }
        if (const json* scene = find(root, "scene")) {
            doc.scene = as_index(*scene, "scene", doc.scenes.size(), "scenes");
        }
    }

    std::string optional_name(const json& entry, const std::string& path) {
        const json* name = find(entry, "name");
        return name == nullptr ? std::string() : as_string(*name, member(path, "name"));
    }

    std::optional<std::uint32_t> optional_index(const json& entry, const char* name, const std::string& path,
                                                std::size_t list_size, const char* list) {
        const json* value = find(entry, name);
        if (value == nullptr) return std::nullopt;
        return as_index(*value, member(path, name), list_size, list);
    }

    std::uint32_t required_index(const json& entry, const char* name, const std::string& path,
                                 std::size_t list_size, const char* list) {
        const json* value = find(entry, name);
        if (value == nullptr) refuse(fmt::format("{}.{} is missing", path, name));
        return as_index(*value, member(path, name), list_size, list);
    }

    // Images are kept as what they name: a URI for the caller to judge, or a
    // buffer view of the file.
    void read_images(const json& root) {
        const json& list = list_of_objects(root, "images");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("images", i);
            Image image;
            image.name = optional_name(list[i], path);
            if (const json* uri = find(list[i], "uri")) image.uri = as_string(*uri, member(path, "uri"));
            image.buffer_view =
                optional_index(list[i], "bufferView", path, doc.buffer_views.size(), "buffer views");
            if (const json* mime = find(list[i], "mimeType")) {
                image.mime_type = as_string(*mime, member(path, "mimeType"));
            }
            if (image.uri.has_value() == image.buffer_view.has_value()) {
                refuse(fmt::format("{} must have either a uri or a bufferView", path));
            }
            if (image.buffer_view && !image.mime_type) {
                refuse(fmt::format("{} lies in a buffer view but has no mimeType", path));
            }
            doc.images.push_back(std::move(image));
        }
    }

    void read_samplers(const json& root) {
        const json& list = list_of_objects(root, "samplers");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("samplers", i);
            Sampler sampler;
            sampler.name = optional_name(list[i], path);
            const auto code = [&](const char* name) -> std::optional<std::uint32_t> {
                const json* value = find(list[i], name);
                if (value == nullptr) return std::nullopt;
                const std::uint64_t number = as_whole(*value, member(path, name), 0);
                if (number > std::numeric_limits<std::uint32_t>::max()) {
                    refuse(fmt::format("{}.{} is {}, which is no sampler setting", path, name, number));
                }
                return static_cast<std::uint32_t>(number);
            };
            sampler.mag_filter = code("magFilter");
            sampler.min_filter = code("minFilter");
            sampler.wrap_s = code("wrapS").value_or(sampler.wrap_s);
            sampler.wrap_t = code("wrapT").value_or(sampler.wrap_t);
            doc.samplers.push_back(std::move(sampler));
        }
    }

    void read_textures(const json& root) {
        const json& list = list_of_objects(root, "textures");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("textures", i);
            Texture texture;
            texture.name = optional_name(list[i], path);
            texture.sampler = optional_index(list[i], "sampler", path, doc.samplers.size(), "samplers");
            texture.source = optional_index(list[i], "source", path, doc.images.size(), "images");
            doc.textures.push_back(std::move(texture));
        }
    }

    // Skins come before nodes (nodes name them) and name nodes themselves:
    // their joints are checked against the node list's length.
    void read_skins(const json& root) {
        const std::size_t nodes = list_of_objects(root, "nodes").size();
        const json& list = list_of_objects(root, "skins");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("skins", i);
            Skin skin;
            skin.name = optional_name(list[i], path);
            skin.skeleton = optional_index(list[i], "skeleton", path, nodes, "nodes");
            const std::string joints_path = member(path, "joints");
            const json* joints = find(list[i], "joints");
            if (joints == nullptr) refuse(fmt::format("{} is missing", joints_path));
            need_array(*joints, joints_path);
            if (joints->empty()) refuse(fmt::format("{} is empty", joints_path));
            for (std::size_t j = 0; j < joints->size(); ++j) {
                skin.joints.push_back(as_index((*joints)[j], item(joints_path, j), nodes, "nodes"));
            }
            skin.inverse_bind_matrices =
                optional_index(list[i], "inverseBindMatrices", path, doc.accessors.size(), "accessors");
            if (skin.inverse_bind_matrices) {
                const std::string matrices_path = member(path, "inverseBindMatrices");
                need_accessor_kind(*skin.inverse_bind_matrices, {ElementType::Mat4}, {ComponentType::Float},
                                   false, matrices_path, "4x4 float matrices");
                const std::uint64_t count = doc.accessors[*skin.inverse_bind_matrices].count;
                if (count < skin.joints.size()) {
                    refuse(fmt::format("{} holds {} matrices for {} joints", matrices_path, count,
                                       skin.joints.size()));
                }
            }
            doc.skins.push_back(std::move(skin));
        }
    }

    void read_animations(const json& root) {
        const json& list = list_of_objects(root, "animations");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = item("animations", i);
            Animation animation;
            animation.name = optional_name(list[i], path);
            animation.named = find(list[i], "name") != nullptr;
            const std::string samplers_path = member(path, "samplers");
            const json* samplers = find(list[i], "samplers");
            if (samplers == nullptr) refuse(fmt::format("{} is missing", samplers_path));
            need_array(*samplers, samplers_path);
            for (std::size_t k = 0; k < samplers->size(); ++k) {
                const std::string sampler_path = item(samplers_path, k);
                const json& entry = (*samplers)[k];
                need_object(entry, sampler_path);
                AnimationSampler sampler;
                sampler.input =
                    required_index(entry, "input", sampler_path, doc.accessors.size(), "accessors");
                need_accessor_kind(sampler.input, {ElementType::Scalar}, {ComponentType::Float}, false,
                                   member(sampler_path, "input"), "one float per key");
                sampler.output =
                    required_index(entry, "output", sampler_path, doc.accessors.size(), "accessors");
                if (const json* interpolation = find(entry, "interpolation")) {
                    const std::string name = as_string(*interpolation, member(sampler_path, "interpolation"));
                    if (name == "LINEAR") {
                        sampler.interpolation = Interpolation::Linear;
                    } else if (name == "STEP") {
                        sampler.interpolation = Interpolation::Step;
                    } else if (name == "CUBICSPLINE") {
                        sampler.interpolation = Interpolation::CubicSpline;
                    } else {
                        refuse(fmt::format("{}.interpolation is {}, which is no glTF interpolation",
                                           sampler_path, common::debug_quoted(name)));
                    }
                }
                animation.samplers.push_back(sampler);
            }
            const std::string channels_path = member(path, "channels");
            const json* channels = find(list[i], "channels");
            if (channels == nullptr) refuse(fmt::format("{} is missing", channels_path));
            need_array(*channels, channels_path);
            for (std::size_t c = 0; c < channels->size(); ++c) {
                const std::string channel_path = item(channels_path, c);
                const json& entry = (*channels)[c];
                need_object(entry, channel_path);
                AnimationChannel channel;
                channel.sampler =
                    required_index(entry, "sampler", channel_path, animation.samplers.size(), "samplers");
                const std::string target_path = member(channel_path, "target");
                const json* target = find(entry, "target");
                if (target == nullptr) refuse(fmt::format("{} is missing", target_path));
                need_object(*target, target_path);
                channel.node = optional_index(*target, "node", target_path, doc.nodes.size(), "nodes");
                const json* name = find(*target, "path");
                if (name == nullptr) refuse(fmt::format("{}.path is missing", target_path));
                const std::string text = as_string(*name, member(target_path, "path"));
                if (text == "translation") {
                    channel.path = AnimationPath::Translation;
                } else if (text == "rotation") {
                    channel.path = AnimationPath::Rotation;
                } else if (text == "scale") {
                    channel.path = AnimationPath::Scale;
                } else if (text == "weights") {
                    channel.path = AnimationPath::Weights;
                } else {
                    refuse(fmt::format("{}.path is {}, which is no animated property", target_path,
                                       common::debug_quoted(text)));
                }
                animation.channels.push_back(channel);
            }
            doc.animations.push_back(std::move(animation));
        }
    }
};

}  // namespace

std::uint32_t component_size(ComponentType type) {
    switch (type) {
        case ComponentType::Byte:
        case ComponentType::UnsignedByte:
            return 1;
        case ComponentType::Short:
        case ComponentType::UnsignedShort:
            return 2;
        case ComponentType::UnsignedInt:
        case ComponentType::Float:
            return 4;
    }
    return 4;
}

std::uint32_t component_count(ElementType type) {
    switch (type) {
        case ElementType::Scalar:
            return 1;
        case ElementType::Vec2:
            return 2;
        case ElementType::Vec3:
            return 3;
        case ElementType::Vec4:
            return 4;
        case ElementType::Mat2:
            return 4;
        case ElementType::Mat3:
            return 9;
        case ElementType::Mat4:
            return 16;
    }
    return 1;
}

std::uint32_t element_size(ComponentType component, ElementType type) {
    const std::uint32_t size = component_size(component);
    std::uint32_t columns = 1;
    switch (type) {
        case ElementType::Mat2:
            columns = 2;
            break;
        case ElementType::Mat3:
            columns = 3;
            break;
        case ElementType::Mat4:
            columns = 4;
            break;
        default:
            return component_count(type) * size;
    }
    const std::uint32_t column_bytes =
        columns * size;  // a column holds as many rows as the matrix has columns
    return columns * ((column_bytes + 3) / 4 * 4);
}

std::optional<std::uint32_t> find_attribute(const Attributes& attributes, std::string_view name) {
    for (const auto& [attribute_name, accessor] : attributes) {
        if (attribute_name == name) return accessor;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Primitive::attribute(std::string_view name) const {
    return find_attribute(attributes, name);
}

std::optional<std::string> known_extensions(std::string_view extension) {
    if (extension == "KHR_lights_punctual" || extension == "KHR_materials_emissive_strength")
        return std::nullopt;
    return fmt::format("glTF: the file requires the extension {}, which is not supported", extension);
}

common::Result<Document> parse_document(std::string_view json_text, std::optional<std::uint64_t> bin_length,
                                        ExtensionRule rule, ChunkBuffers chunk_buffers) {
    try {
        const json root = parse_strict(json_text);
        need_object(root, "the JSON document");
        Reader reader;
        reader.bin_length = bin_length;
        reader.chunk_buffers = chunk_buffers;
        reader.file_budget = json_text.size() + bin_length.value_or(0);
        reader.read_asset(root);
        reader.read_extensions(root, rule);
        reader.read_buffers(root);
        reader.read_buffer_views(root);
        reader.read_accessors(root);
        reader.read_materials(root);
        reader.read_meshes(root);
        reader.read_lights(root);
        reader.read_images(root);
        reader.read_samplers(root);
        reader.read_textures(root);
        reader.read_skins(root);
        reader.read_nodes(root);
        reader.read_scenes(root);
        reader.check_hierarchy();
        reader.read_animations(root);
        reader.doc.embedded_bytes = json_text.size() + bin_length.value_or(0);
        return std::move(reader.doc);
    } catch (const Invalid& invalid) {
        return common::fail(invalid.message);
    } catch (const nlohmann::json::exception& fault) {
        // Every access above is checked first; this is the last line of defence.
        return common::fail(fmt::format("the document could not be read: {}", fault.what()));
    }
}

}  // namespace gltf
