#include <algorithm>
#include <limits>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/visitor/pod.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor {

namespace detail {

std::string item_name(std::size_t i) {
    return fmt::format("Item{}", i);
}

VisitResult count_fits(std::size_t count, std::string_view name) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        return fail(VisitError::user(fmt::format("{} holds {} items, more than a stored count can hold.",
                                                 common::debug_quoted(name), count)));
    }
    return {};
}

}  // namespace detail

VisitResult Visit<char32_t>::visit(char32_t& value, std::string_view name, Visitor& visitor) {
    std::uint32_t code_point = static_cast<std::uint32_t>(value);
    if (auto r = visit_field(code_point, name, visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return fail(
            VisitError::user(fmt::format("Stored code point {} is not a Unicode scalar value.", code_point)));
    }
    value = static_cast<char32_t>(code_point);
    return {};
}

namespace {

// The earlier stored form of a text: a region with "Length" (unused) and the
// UTF-8 bytes as "Data". Nothing when any part of it is missing or wrong.
std::optional<std::string> read_earlier_text(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return std::nullopt;
    std::uint32_t length = 0;
    if (!visit_field(length, "Length", visitor)) return std::nullopt;
    auto data = find_field_of<std::vector<std::uint8_t>>("Data", visitor);
    if (!data || !common::is_utf8(**data)) return std::nullopt;
    return std::string((*data)->begin(), (*data)->end());
}

}  // namespace

VisitResult Visit<sstorage::ImmutableString>::visit(sstorage::ImmutableString& value, std::string_view name,
                                                    Visitor& visitor) {
    std::string text = visitor.is_reading() ? std::string() : value.to_string();
    if (auto r = Visit<std::string>::visit(text, name, visitor); !r) return r;
    if (visitor.is_reading()) value = sstorage::ImmutableString(std::move(text));
    return {};
}

VisitResult Visit<std::string>::visit(std::string& value, std::string_view name, Visitor& visitor) {
    if (visitor.is_reading()) {
        if (auto earlier = read_earlier_text(name, visitor)) {
            value = std::move(*earlier);
            return {};
        }
    }
    return visit_field(value, name, visitor);
}

VisitResult Visit<std::filesystem::path>::visit(std::filesystem::path& value, std::string_view name,
                                                Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    std::string text = common::lossy_utf8(value.string());
    std::replace(text.begin(), text.end(), '\\', '/');
    if (auto r = detail::count_fits(text.size(), name); !r) return r;
    std::uint32_t length = static_cast<std::uint32_t>(text.size());
    if (auto r = visit_field(length, "Length", visitor); !r) return r;
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (auto r = BinaryBlob<std::uint8_t>(bytes).visit("Data", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (!common::is_utf8(bytes)) return fail(errors::InvalidName{});
        value = std::filesystem::path(std::string(bytes.begin(), bytes.end()));
    }
    return {};
}

std::string_view pod_type_name(std::uint8_t code) {
    static constexpr std::string_view names[] = {"u8",  "i8",  "u16", "i16", "u32",
                                                 "i32", "u64", "i64", "f32", "f64"};
    return code < std::size(names) ? names[code] : "Invalid Type";
}

VisitError element_size_error(std::string_view name, std::uint32_t stored, std::size_t expected) {
    return VisitError::user(fmt::format("Pod array {} has element size {}, expected {}.",
                                        common::debug_quoted(name), stored, expected));
}

}  // namespace kelvane_core::visitor
