#pragma once
// One value of an FBX record and its conversions. A binary file stores
// numbers in the type it chose (a 16-bit integer, a double, ...) and a text
// file stores every value as text, so readers of the tree never look at the
// stored kind: they ask for the type they want (`as_i32`, `as_f64`,
// `as_string`) and get it, or an error text naming what could not be
// converted. Conversions never stop the program; floats saturate into
// integers and not-a-number gives 0.
//
// Arrays of a file hold millions of values, so an attribute is kept to 16
// bytes: numbers in place, texts and raw bytes out of line.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvane_impl::resource::fbx::document {

class FbxAttribute {
public:
    enum class Kind : std::uint8_t { Double, Float, Integer, Long, Bool, String, RawData };

    FbxAttribute() : value_(std::int32_t{0}) {}
    static FbxAttribute from_double(double v) { return FbxAttribute(v); }
    static FbxAttribute from_float(float v) { return FbxAttribute(v); }
    static FbxAttribute from_integer(std::int32_t v) { return FbxAttribute(v); }
    static FbxAttribute from_long(std::int64_t v) { return FbxAttribute(v); }
    static FbxAttribute from_bool(bool v) { return FbxAttribute(v); }
    // The text must be UTF-8; the readers check it before.
    static FbxAttribute from_string(std::string text) { return FbxAttribute(Text{std::move(text)}); }
    static FbxAttribute from_raw(std::span<const std::uint8_t> bytes) {
        return FbxAttribute(Raw{std::string(bytes.begin(), bytes.end())});
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // The stored value when it is of that kind; none otherwise.
    const std::string* string_value() const;
    std::span<const std::uint8_t> raw_value() const;

    std::expected<std::int32_t, std::string> as_i32() const;
    std::expected<std::int64_t, std::string> as_i64() const;
    std::expected<float, std::string> as_f32() const;
    std::expected<double, std::string> as_f64() const;
    std::expected<std::string, std::string> as_string() const;

    // Double(1.5), Integer(-1), String("Cube"), RawData([1, 2]).
    std::string debug() const;

    friend bool operator==(const FbxAttribute&, const FbxAttribute&) = default;

private:
    // A text or a byte run owned out of line, copied deeply.
    template <int Tag>
    struct Boxed {
        std::unique_ptr<const std::string> value;

        Boxed() : value(std::make_unique<const std::string>()) {}
        explicit Boxed(std::string text) : value(std::make_unique<const std::string>(std::move(text))) {}
        Boxed(const Boxed& other) : value(std::make_unique<const std::string>(*other.value)) {}
        Boxed(Boxed&&) noexcept = default;
        Boxed& operator=(const Boxed& other) {
            value = std::make_unique<const std::string>(*other.value);
            return *this;
        }
        Boxed& operator=(Boxed&&) noexcept = default;
        friend bool operator==(const Boxed& a, const Boxed& b) { return *a.value == *b.value; }
    };
    using Text = Boxed<0>;
    using Raw = Boxed<1>;
    using Value = std::variant<double, float, std::int32_t, std::int64_t, bool, Text, Raw>;

    template <class V>
    explicit FbxAttribute(V v) : value_(std::move(v)) {}

    Value value_;
};

static_assert(sizeof(FbxAttribute) == 16, "array elements of a file are stored by the million");

}  // namespace kelvane_impl::resource::fbx::document
