#pragma once
// Small readers shared by the object readers: an attribute of a record
// through one conversion, a colour from three doubles, and an error text
// turned into FbxError. Every failure is the lookup's or the conversion's
// own text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/numeric.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace kelvane_impl::resource::fbx::scene {

using document::FbxAttribute;
using document::FbxNode;
using document::FbxNodeContainer;
using document::FbxValue;
using document::FbxValues;
using error::FbxError;
using error::FbxResult;
using kelvane_core::color::Color;
using kelvane_core::pool::Handle;
using kelvane_core::pool::Pool;

template <class T>
using TextResult = std::expected<T, std::string>;

inline std::unexpected<FbxError> fail_text(std::string text) {
    return std::unexpected<FbxError>(FbxError::custom(std::move(text)));
}

inline TextResult<std::string> string_at(const FbxNode& node, std::size_t index) {
    auto attribute = node.get_attrib(index);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    return (*attribute)->as_string();
}
inline TextResult<std::int32_t> i32_at(const FbxNode& node, std::size_t index) {
    auto attribute = node.get_attrib(index);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    return (*attribute)->as_i32();
}
inline TextResult<std::int64_t> i64_at(const FbxNode& node, std::size_t index) {
    auto attribute = node.get_attrib(index);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    return (*attribute)->as_i64();
}
inline TextResult<double> f64_at(const FbxNode& node, std::size_t index) {
    auto attribute = node.get_attrib(index);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    return (*attribute)->as_f64();
}

// The array (the child "a") of the record `name` found from `start`.
inline TextResult<const FbxNode*> array_of(const FbxNodeContainer& nodes, Handle<FbxNode> start,
                                           std::string_view name) {
    auto record = nodes.find(start, name);
    if (!record) return std::unexpected(std::move(record.error()));
    return nodes.get_by_name(*record, "a");
}

// A colour channel from a fraction: clamped to 0 to 255, truncated, NaN 0.
inline std::uint8_t channel_byte(double fraction) {
    return common::saturating_cast<std::uint8_t>(fraction * 255.0);
}

// Attributes index to index + 2 as red, green and blue, alpha 255.
inline TextResult<Color> color_at(const FbxNode& node, std::size_t index) {
    std::uint8_t channels[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = f64_at(node, index + i);
        if (!value) return std::unexpected(std::move(value.error()));
        channels[i] = channel_byte(*value);
    }
    return Color::opaque(channels[0], channels[1], channels[2]);
}

}  // namespace kelvane_impl::resource::fbx::scene
