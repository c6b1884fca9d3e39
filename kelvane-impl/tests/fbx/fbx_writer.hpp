#pragma once
// For tests: FBX files written from a small record tree, in the binary form
// (either record layout) and in the text form, so fixtures are built in code
// and the two readers can be fed the same content.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane_impl::resource::fbx::testing {

using Bytes = std::vector<std::uint8_t>;

// One value of a record: its binary type code and payload, and its text form.
struct Value {
    std::uint8_t code = 'I';
    Bytes payload;
    std::string text;
    // Arrays only: the elements' text forms.
    std::vector<std::string> elements;

    static Value i32(std::int32_t v);
    static Value i64(std::int64_t v);
    static Value f32(float v);
    static Value f64(double v);
    // Text files cannot hold a zero byte: `text_form` is what they show.
    static Value string(std::string_view bytes, std::string_view text_form);
    static Value string(std::string_view text) { return string(text, text); }
    // Raw bytes; in text files, as exporters write an embedded file there:
    // an empty value, then the bytes in base64.
    static Value raw(const Bytes& bytes);
    // Raw bytes as exporters write an embedded file in a text file: an empty
    // value ending the "Content: ," line, then the bytes parted into `pieces`
    // (as even as they go), each encoded on its own with its own padding,
    // one quoted piece to a line.
    static Value raw_exported(const Bytes& bytes, std::size_t pieces);

    // Arrays, plain or zlib-compressed.
    static Value array_i32(const std::vector<std::int32_t>& v, bool compressed = false);
    static Value array_i64(const std::vector<std::int64_t>& v, bool compressed = false);
    static Value array_f32(const std::vector<float>& v, bool compressed = false);
    static Value array_f64(const std::vector<double>& v, bool compressed = false);
    // A byte array ("c"), as exporters write flags per polygon or edge.
    static Value array_u8(const std::vector<std::uint8_t>& v, bool compressed = false);
    // An array whose header and data are given as they are.
    static Value array_raw(std::uint8_t code, std::uint32_t count, std::uint32_t encoding, const Bytes& data);

    bool is_array() const {
        return code == 'b' || code == 'c' || code == 'i' || code == 'l' || code == 'f' || code == 'd';
    }
};

struct Record {
    std::string name;
    std::vector<Value> values;
    std::vector<Record> children;
};

// The whole file: header, records, the closing null record.
Bytes write_binary(const std::vector<Record>& records, std::uint32_t version = 7400);
// The header alone (27 bytes).
Bytes binary_header(std::uint32_t version);
std::string write_text(const std::vector<Record>& records);

Bytes zlib_compress(const Bytes& bytes);
Bytes as_bytes(std::string_view text);

// A property record of a Properties70 list: "P": name, type, label, flags,
// then the values.
Record property(std::string_view name, std::vector<Value> values);

// An object record: id, the name with its class ("Geometry::Cube" in text
// files), the subtype ("Mesh"), then its records.
Record object(std::string_view record, std::int64_t id, std::string_view name, std::string_view subtype,
              std::vector<Record> children);
// A record holding one array value, and one holding one string.
Record array_record(std::string_view name, Value array);
Record text_record(std::string_view name, std::string_view value);
// A connection of `child` under `parent`, under a property name when given
// ("OP"), else plain ("OO").
Record connection(std::int64_t child, std::int64_t parent, std::string_view property_name = {});
// A material with its diffuse colour (fractions).
Record material(std::int64_t id, std::string_view name, double red, double green, double blue);

// The test scene: a cube with three materials (quads and an n-gon) and a
// byte array of edge flags, shape keys, a skinned arm, an animated cube, a
// textured material with an embedded image, and a light.
std::vector<Record> cube_scene(std::int32_t fbx_version = 7400);

}  // namespace kelvane_impl::resource::fbx::testing
