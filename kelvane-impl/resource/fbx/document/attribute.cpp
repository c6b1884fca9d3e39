#include "kelvane-impl/resource/fbx/document/attribute.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"

namespace kelvane_impl::resource::fbx::document {

namespace {

// A decimal integer with an optional leading sign, nothing else around it.
template <class I>
bool parse_integer(std::string_view text, I& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out);
    return failure == std::errc() && end == text.data() + text.size();
}

// A decimal floating-point number with an optional leading sign; "inf" and
// "NaN" as the standard library reads them.
template <class F>
bool parse_float(std::string_view text, F& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Out-of-range texts read as the infinity or zero they round to: the
    // wider type tells which.
    if (failure == std::errc::result_out_of_range && end == text.data() + text.size()) {
        long double wide = 0;
        const auto [wide_end, wide_failure] = std::from_chars(text.data(), text.data() + text.size(), wide);
        if (wide_failure != std::errc() || wide_end != end) return false;
        out = static_cast<F>(wide);
        return true;
    }
    return failure == std::errc() && end == text.data() + text.size();
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

const std::string* FbxAttribute::string_value() const {
    const auto* text = std::get_if<Text>(&value_);
    return text ? text->value.get() : nullptr;
}

std::span<const std::uint8_t> FbxAttribute::raw_value() const {
    const auto* raw = std::get_if<Raw>(&value_);
    if (!raw) return {};
    return {reinterpret_cast<const std::uint8_t*>(raw->value->data()), raw->value->size()};
}

std::expected<std::int32_t, std::string> FbxAttribute::as_i32() const {
    using R = std::expected<std::int32_t, std::string>;
    return std::visit(
        Overloaded{
            [](double v) -> R { return common::saturating_cast<std::int32_t>(v); },
            [](float v) -> R { return common::saturating_cast<std::int32_t>(v); },
            [](std::int32_t v) -> R { return v; },
            // The low 32 bits, as the file's 64-bit counters wrap.
            [](std::int64_t v) -> R { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); },
            [](bool v) -> R { return v ? 1 : 0; },
            [](const Text& t) -> R {
                std::int32_t out = 0;
                if (parse_integer(*t.value, out)) return out;
                return std::unexpected(fmt::format("Unable to convert string {} to i32", *t.value));
            },
            [](const Raw&) -> R { return std::unexpected(std::string("Unable to convert raw data to i32")); },
        },
        value_);
}

std::expected<std::int64_t, std::string> FbxAttribute::as_i64() const {
    using R = std::expected<std::int64_t, std::string>;
    return std::visit(
        Overloaded{
            [](double v) -> R { return common::saturating_cast<std::int64_t>(v); },
            [](float v) -> R { return common::saturating_cast<std::int64_t>(v); },
            [](std::int32_t v) -> R { return v; },
            [](std::int64_t v) -> R { return v; },
            [](bool v) -> R { return v ? 1 : 0; },
            [](const Text& t) -> R {
                std::int64_t out = 0;
                if (parse_integer(*t.value, out)) return out;
                return std::unexpected(fmt::format("Unable to convert string {} to i64", *t.value));
            },
            [](const Raw&) -> R { return std::unexpected(std::string("Unable to convert raw data to i64")); },
        },
        value_);
}

std::expected<float, std::string> FbxAttribute::as_f32() const {
    using R = std::expected<float, std::string>;
    return std::visit(
        Overloaded{
            [](double v) -> R { return static_cast<float>(v); },
            [](float v) -> R { return v; },
            [](std::int32_t v) -> R { return static_cast<float>(v); },
            [](std::int64_t v) -> R { return static_cast<float>(v); },
            [](bool v) -> R { return v ? 1.0f : 0.0f; },
            [](const Text& t) -> R {
                float out = 0;
                if (parse_float(*t.value, out)) return out;
                return std::unexpected(fmt::format("Unable to convert string {} to f32", *t.value));
            },
            [](const Raw&) -> R { return std::unexpected(std::string("Unable to convert raw data to f32")); },
        },
        value_);
}

std::expected<double, std::string> FbxAttribute::as_f64() const {
    using R = std::expected<double, std::string>;
    return std::visit(
        Overloaded{
            [](double v) -> R { return v; },
            [](float v) -> R { return static_cast<double>(v); },
            [](std::int32_t v) -> R { return static_cast<double>(v); },
            [](std::int64_t v) -> R { return static_cast<double>(v); },
            [](bool v) -> R { return v ? 1.0 : 0.0; },
            [](const Text& t) -> R {
                double out = 0;
                if (parse_float(*t.value, out)) return out;
                return std::unexpected(fmt::format("Unable to convert string {} to f64", *t.value));
            },
            [](const Raw&) -> R { return std::unexpected(std::string("Unable to convert raw data to f64")); },
        },
        value_);
}

std::expected<std::string, std::string> FbxAttribute::as_string() const {
    using R = std::expected<std::string, std::string>;
    return std::visit(Overloaded{
                          [](double v) -> R { return common::display_f64(v); },
                          [](float v) -> R { return common::display_f32(v); },
                          [](std::int32_t v) -> R { return std::to_string(v); },
                          [](std::int64_t v) -> R { return std::to_string(v); },
                          [](bool v) -> R { return std::string(v ? "true" : "false"); },
                          [](const Text& t) -> R { return *t.value; },
                          [](const Raw& r) -> R { return common::lossy_utf8(*r.value); },
                      },
                      value_);
}

std::string FbxAttribute::debug() const {
    return std::visit(
        Overloaded{
            [](double v) { return "Double(" + common::debug_f64(v) + ")"; },
            [](float v) { return "Float(" + common::debug_f32(v) + ")"; },
            [](std::int32_t v) { return fmt::format("Integer({})", v); },
            [](std::int64_t v) { return fmt::format("Long({})", v); },
            [](bool v) { return fmt::format("Bool({})", v); },
            [](const Text& t) { return "String(" + common::debug_quoted(*t.value) + ")"; },
            [](const Raw& r) {
                return fmt::format(
                    "RawData([{}])",
                    fmt::join(reinterpret_cast<const std::uint8_t*>(r.value->data()),
                              reinterpret_cast<const std::uint8_t*>(r.value->data()) + r.value->size(),
                              ", "));
            },
        },
        value_);
}

}  // namespace kelvane_impl::resource::fbx::document
