#pragma once
// Array values of an FBX file, and one way to read any record's values.
//
// A geometry array of a binary file holds millions of numbers of one type.
// They stay packed as the file typed them (four bytes a float, not a 16-byte
// attribute each), so reading a mesh costs little more than inflating it. A
// text file has no typed arrays: its "a" records hold ordinary attributes.
// Readers of the object graph never care which: `FbxNode::values()` reads
// both alike, with the conversions of `FbxAttribute`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kelvane-impl/resource/fbx/document/attribute.hpp"

namespace kelvane_impl::resource::fbx::document {

class FbxArray {
public:
    // The element types a binary array can have. A byte array's elements
    // read as integers of 0 to 255.
    enum class Kind : std::uint8_t { Bool, Integer, Long, Float, Double, Byte };

    FbxArray() = default;
    // `bytes` hold whole elements, little-endian as in the file.
    FbxArray(Kind kind, std::vector<std::uint8_t> bytes) : kind_(kind), bytes_(std::move(bytes)) {}

    // Bytes one element of `kind` takes.
    static std::size_t element_size(Kind kind);

    Kind kind() const { return kind_; }
    std::size_t size() const { return bytes_.size() / element_size(kind_); }
    bool empty() const { return bytes_.empty(); }
    // Element `index` (< size()) as an attribute of the element's kind.
    FbxAttribute at(std::size_t index) const;

    friend bool operator==(const FbxArray&, const FbxArray&) = default;

private:
    Kind kind_ = Kind::Integer;
    std::vector<std::uint8_t> bytes_{};
};

// One value of a record: a stored attribute, or an element of a packed array
// held by value (a number, so holding it costs nothing).
class FbxValue {
public:
    explicit FbxValue(const FbxAttribute* stored) : stored_(stored) {}
    explicit FbxValue(FbxAttribute element) : element_(std::move(element)) {}

    const FbxAttribute& attribute() const { return stored_ ? *stored_ : element_; }
    std::expected<std::int32_t, std::string> as_i32() const { return attribute().as_i32(); }
    std::expected<std::int64_t, std::string> as_i64() const { return attribute().as_i64(); }
    std::expected<float, std::string> as_f32() const { return attribute().as_f32(); }
    std::expected<double, std::string> as_f64() const { return attribute().as_f64(); }
    std::expected<std::string, std::string> as_string() const { return attribute().as_string(); }
    std::string debug() const { return attribute().debug(); }

private:
    const FbxAttribute* stored_ = nullptr;
    FbxAttribute element_{};
};

// The values of a record: its attributes, or its packed array when it has
// one. A view: the record must outlive it.
class FbxValues {
public:
    FbxValues(std::span<const FbxAttribute> attributes, const FbxArray* array)
        : attributes_(attributes), array_(array && !array->empty() ? array : nullptr) {}

    std::size_t size() const { return array_ ? array_->size() : attributes_.size(); }
    bool empty() const { return size() == 0; }
    // Value `index` (< size()).
    FbxValue operator[](std::size_t index) const {
        return array_ ? FbxValue(array_->at(index)) : FbxValue(&attributes_[index]);
    }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FbxValue;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const FbxValues* values, std::size_t index) : values_(values), index_(index) {}
        FbxValue operator*() const { return (*values_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const FbxValues* values_ = nullptr;
        std::size_t index_ = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

private:
    std::span<const FbxAttribute> attributes_;
    const FbxArray* array_ = nullptr;
};

}  // namespace kelvane_impl::resource::fbx::document
