#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include <fmt/format.h>
#include <zlib.h>

#include "kelvane-core/base64/base64.hpp"

namespace kelvane_impl::resource::fbx::testing {

namespace {

template <class T>
void put(Bytes& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    static_assert(std::endian::native == std::endian::little,
                  "the writer stores numbers as they lie in memory");
    for (std::uint8_t byte : bytes) out.push_back(byte);
}

template <class T>
Value scalar(std::uint8_t code, T v, std::string text) {
    Value out;
    out.code = code;
    put(out.payload, v);
    out.text = std::move(text);
    return out;
}

template <class T>
Value array(std::uint8_t code, const std::vector<T>& values, bool compressed) {
    Bytes data;
    std::vector<std::string> texts;
    for (const T& v : values) {
        put(data, v);
        texts.push_back(fmt::format("{}", v));
    }
    Value out = Value::array_raw(code, static_cast<std::uint32_t>(values.size()), compressed ? 1 : 0,
                                 compressed ? zlib_compress(data) : data);
    out.elements = std::move(texts);
    return out;
}

void write_record(Bytes& out, const Record& record, bool wide) {
    const std::size_t start = out.size();
    const std::size_t field = wide ? 8 : 4;
    out.resize(out.size() + 3 * field);
    out.push_back(static_cast<std::uint8_t>(record.name.size()));
    out.insert(out.end(), record.name.begin(), record.name.end());
    const std::size_t values_start = out.size();
    for (const Value& value : record.values) {
        out.push_back(value.code);
        out.insert(out.end(), value.payload.begin(), value.payload.end());
    }
    const std::uint64_t list_length = out.size() - values_start;
    if (!record.children.empty()) {
        for (const Record& child : record.children) write_record(out, child, wide);
        out.resize(out.size() + (wide ? 25 : 13), 0);
    }
    const std::uint64_t fields[3] = {out.size(), record.values.size(), list_length};
    for (int i = 0; i < 3; ++i) {
        if (wide) {
            std::memcpy(out.data() + start + i * field, &fields[i], 8);
        } else {
            const auto narrow = static_cast<std::uint32_t>(fields[i]);
            std::memcpy(out.data() + start + i * field, &narrow, 4);
        }
    }
}

void write_text_record(std::string& out, const Record& record, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    out += indent + record.name + ": ";
    const Value* array_value = nullptr;
    bool first = true;
    for (const Value& value : record.values) {
        if (value.is_array()) {
            array_value = &value;
            continue;
        }
        if (!first) out += ", ";
        out += value.text;
        first = false;
    }
    if (array_value) {
        out += fmt::format("{}*{}", first ? "" : ", ", array_value->elements.size());
    }
    if (!array_value && record.children.empty()) {
        out += "\n";
        return;
    }
    out += " {\n";
    if (array_value)
        out += indent + "    a: " + fmt::format("{}", fmt::join(array_value->elements, ",")) + "\n";
    for (const Record& child : record.children) write_text_record(out, child, depth + 1);
    out += indent + "}\n";
}

}  // namespace

Value Value::i32(std::int32_t v) {
    return scalar('I', v, std::to_string(v));
}
Value Value::i64(std::int64_t v) {
    return scalar('L', v, std::to_string(v));
}
Value Value::f32(float v) {
    return scalar('F', v, fmt::format("{}", v));
}
Value Value::f64(double v) {
    return scalar('D', v, fmt::format("{}", v));
}

Value Value::string(std::string_view bytes, std::string_view text_form) {
    Value out;
    out.code = 'S';
    put(out.payload, static_cast<std::uint32_t>(bytes.size()));
    out.payload.insert(out.payload.end(), bytes.begin(), bytes.end());
    out.text = "\"" + std::string(text_form) + "\"";
    return out;
}

Value Value::raw(const Bytes& bytes) {
    Value out;
    out.code = 'R';
    put(out.payload, static_cast<std::uint32_t>(bytes.size()));
    out.payload.insert(out.payload.end(), bytes.begin(), bytes.end());
    // Text files embed files as base64, after an empty first value.
    out.text = ", \"" + kelvane_core::base64::encode(bytes) + "\"";
    return out;
}

Value Value::raw_exported(const Bytes& bytes, std::size_t pieces) {
    Value out = raw(bytes);
    out.text = ",";
    const std::size_t each = (bytes.size() + pieces - 1) / pieces;
    for (std::size_t start = 0; start < bytes.size(); start += each) {
        const std::size_t end = std::min(bytes.size(), start + each);
        out.text += fmt::format("{}\n\t\t\"{}\"", start == 0 ? "" : ",",
                                kelvane_core::base64::encode(std::span(bytes).subspan(start, end - start)));
    }
    return out;
}

Value Value::array_i32(const std::vector<std::int32_t>& v, bool compressed) {
    return array('i', v, compressed);
}
Value Value::array_i64(const std::vector<std::int64_t>& v, bool compressed) {
    return array('l', v, compressed);
}
Value Value::array_f32(const std::vector<float>& v, bool compressed) {
    return array('f', v, compressed);
}
Value Value::array_f64(const std::vector<double>& v, bool compressed) {
    return array('d', v, compressed);
}
Value Value::array_u8(const std::vector<std::uint8_t>& v, bool compressed) {
    return array('c', v, compressed);
}

Value Value::array_raw(std::uint8_t code, std::uint32_t count, std::uint32_t encoding, const Bytes& data) {
    Value out;
    out.code = code;
    put(out.payload, count);
    put(out.payload, encoding);
    put(out.payload, static_cast<std::uint32_t>(data.size()));
    out.payload.insert(out.payload.end(), data.begin(), data.end());
    return out;
}

Bytes binary_header(std::uint32_t version) {
    Bytes out = as_bytes("Kaydara FBX Binary  ");
    out.push_back(0x00);
    out.push_back(0x1A);
    out.push_back(0x00);
    put(out, version);
    return out;
}

Bytes write_binary(const std::vector<Record>& records, std::uint32_t version) {
    Bytes out = binary_header(version);
    const bool wide = version >= 7500;
    for (const Record& record : records) write_record(out, record, wide);
    out.resize(out.size() + (wide ? 25 : 13), 0);
    return out;
}

std::string write_text(const std::vector<Record>& records) {
    std::string out = "; FBX 7.4.0 project file\n; written by the tests\n\n";
    for (const Record& record : records) write_text_record(out, record, 0);
    return out;
}

Bytes zlib_compress(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED);
    out.resize(size);
    return out;
}

Bytes as_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Record property(std::string_view name, std::vector<Value> values) {
    Record out{
        "P", {Value::string(name), Value::string("type"), Value::string("label"), Value::string("A")}, {}};
    for (Value& v : values) out.values.push_back(std::move(v));
    return out;
}

namespace {

using V = Value;

// A binary object name: the name, a zero byte, 0x01 and the class; the text
// form writes "Class::name".
Value object_name(std::string_view name, std::string_view type) {
    return Value::string(std::string(name) + std::string("\0\x01", 2) + std::string(type),
                         std::string(type) + "::" + std::string(name));
}

// The class an exporter names an object by, which is not always its record's.
std::string_view class_of(std::string_view record, std::string_view subtype) {
    if (record == "AnimationCurveNode") return "AnimCurveNode";
    if (record == "AnimationCurve") return "AnimCurve";
    if (record == "Deformer" && (subtype == "Cluster" || subtype == "BlendShapeChannel"))
        return "SubDeformer";
    return record;
}

}  // namespace

Record object(std::string_view record, std::int64_t id, std::string_view name, std::string_view subtype,
              std::vector<Record> children) {
    return Record{std::string(record),
                  {V::i64(id), object_name(name, class_of(record, subtype)), V::string(subtype)},
                  std::move(children)};
}

Record array_record(std::string_view name, Value array) {
    return Record{std::string(name), {std::move(array)}, {}};
}

Record text_record(std::string_view name, std::string_view value) {
    return Record{std::string(name), {V::string(value)}, {}};
}

Record connection(std::int64_t child, std::int64_t parent, std::string_view property_name) {
    Record out{"C", {V::string(property_name.empty() ? "OO" : "OP"), V::i64(child), V::i64(parent)}, {}};
    if (!property_name.empty()) out.values.push_back(V::string(property_name));
    return out;
}

Record material(std::int64_t id, std::string_view name, double red, double green, double blue) {
    return object(
        "Material", id, name, "",
        {Record{"Properties70", {}, {property("DiffuseColor", {V::f64(red), V::f64(green), V::f64(blue)})}}});
}

namespace {

Record model(std::int64_t id, std::string_view name, std::vector<double> translation) {
    return object("Model", id, name, "Mesh",
                  {Record{"Version", {V::i32(232)}, {}},
                   Record{"Properties70",
                          {},
                          {property("Lcl Translation",
                                    {V::f64(translation[0]), V::f64(translation[1]), V::f64(translation[2])}),
                           property("Lcl Scaling", {V::f64(1), V::f64(1), V::f64(1)})}}});
}

}  // namespace

std::vector<Record> cube_scene(std::int32_t fbx_version) {
    // A cube whose top is an n-gon (a pentagon through an extra vertex),
    // five quads around it and the bottom; polygon ends are complemented.
    const std::vector<double> vertices = {-1, -1, -1, 1, -1, -1, 1, 1,  -1, -1, 1, -1, -1, -1,
                                          1,  1,  -1, 1, 1,  1,  1, -1, 1,  1,  0, -1, 1};
    const std::vector<std::int32_t> polygons = {0, 1, 2, ~3, 4, 8, 5, 6,  ~7, 0, 1, 5, ~4,
                                                1, 2, 6, ~5, 2, 3, 7, ~6, 3,  0, 4, ~7};
    std::vector<double> normals;
    for (std::size_t i = 0; i < polygons.size(); ++i) normals.insert(normals.end(), {0, 0, 1});
    const std::vector<double> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<std::int32_t> uv_index;
    for (std::size_t i = 0; i < polygons.size(); ++i) uv_index.push_back(static_cast<std::int32_t>(i % 4));

    Record geometry = object(
        "Geometry", 100, "Cube", "Mesh",
        {array_record("Vertices", V::array_f64(vertices, true)),
         array_record("PolygonVertexIndex", V::array_i32(polygons, true)),
         Record{"LayerElementNormal",
                {V::i32(0)},
                {text_record("MappingInformationType", "ByPolygonVertex"),
                 text_record("ReferenceInformationType", "Direct"),
                 array_record("Normals", V::array_f64(normals))}},
         Record{"LayerElementUV",
                {V::i32(0)},
                {text_record("MappingInformationType", "ByPolygonVertex"),
                 text_record("ReferenceInformationType", "IndexToDirect"),
                 array_record("UV", V::array_f64(uvs)), array_record("UVIndex", V::array_i32(uv_index))}},
         Record{"LayerElementMaterial",
                {V::i32(0)},
                {text_record("MappingInformationType", "ByPolygon"),
                 text_record("ReferenceInformationType", "IndexToDirect"),
                 array_record("Materials", V::array_i32({0, 1, 2, 0, 1, 2}))}},
         // Flags the import does not use, in a type it must still step over.
         array_record("EdgeFlags", V::array_u8({0, 1, 255, 1}, true))});

    Record shape = object("Geometry", 110, "Key 1", "Shape",
                          {array_record("Indexes", V::array_i32({4, 5, 6})),
                           array_record("Vertices", V::array_f64({0, 0, 0.5, 0, 0, 0.5, 0, 0, 0.5})),
                           array_record("Normals", V::array_f64({0, 0, 1, 0, 0, 1, 0, 0, 1}))});
    std::vector<double> bind(16, 0.0);
    for (int i = 0; i < 4; ++i) bind[static_cast<std::size_t>(i * 5)] = 1.0;
    bind[12] = 2.0;  // translation x, in the last column

    std::vector<Record> objects = {
        geometry,
        model(200, "Cube", {1, 2, 3}),
        model(201, "Arm", {0, 0, 0}),
        model(202, "Lamp", {0, 4, 0}),
        material(300, "Wood", 1.0, 0.5, 0.0),
        material(301, "Metal", 0.5, 0.5, 0.5),
        material(302, "Paint", 0.0, 0.0, 1.0),
        object("Texture", 400, "WoodTexture", "", {text_record("RelativeFilename", "textures\\wood.png")}),
        object("Video", 401, "WoodImage", "Clip", {Record{"Content", {V::raw({0x89, 'P', 'N', 'G'})}, {}}}),
        object("Deformer", 500, "Skin", "Skin", {}),
        object("Deformer", 501, "ArmCluster", "Cluster",
               {array_record("Indexes", V::array_i32({0, 1, 4, 5})),
                array_record("Weights", V::array_f64({1.0, 0.75, 0.5, 0.25})),
                array_record("Transform", V::array_f64(bind))}),
        object("Deformer", 510, "Keys", "BlendShape", {}),
        object("Deformer", 511, "Key 1", "BlendShapeChannel", {Record{"DeformPercent", {V::f64(40.0)}, {}}}),
        shape,
        object("AnimationCurveNode", 600, "T", "", {}),
        object("AnimationCurve", 601, "", "",
               {array_record("KeyTime", V::array_i64({0, 46186158000, 92372316000})),
                array_record("KeyValueFloat", V::array_f32({0.0f, 1.0f, 0.0f}))}),
        object("NodeAttribute", 700, "Lamp", "Light",
               {Record{
                   "Properties70",
                   {},
                   {property("LightType", {V::i32(2)}),
                    property("Color", {V::f64(1), V::f64(0.5), V::f64(0)}), property("HotSpot", {V::f64(40)}),
                    property("Cone angle", {V::f64(50)}), property("DecayStart", {V::f64(25)})}}}),
        // Kinds the importer does not read.
        object("Pose", 800, "Bind", "BindPose", {}),
    };

    std::vector<Record> connections = {
        connection(200, 0),
        connection(100, 200),
        // Materials in the order the connections give, not the objects.
        connection(301, 200),
        connection(300, 200),
        connection(302, 200),
        connection(400, 300, "DiffuseColor"),
        connection(401, 400),
        connection(201, 200),
        connection(500, 100),
        connection(501, 500),
        connection(201, 501),
        connection(510, 100),
        connection(511, 510),
        connection(110, 511),
        connection(600, 200, "Lcl Translation"),
        connection(601, 600, "d|X"),
        connection(202, 0),
        connection(700, 202),
        // An object connected to itself is ignored.
        connection(300, 300),
    };

    return {
        Record{"FBXHeaderExtension", {}, {Record{"FBXVersion", {V::i32(fbx_version)}, {}}}},
        Record{"Objects", {}, std::move(objects)},
        Record{"Connections", {}, std::move(connections)},
    };
}

}  // namespace kelvane_impl::resource::fbx::testing
