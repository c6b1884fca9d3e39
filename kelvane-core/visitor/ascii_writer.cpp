#include <charconv>
#include <type_traits>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/base64/base64.hpp"
#include "kelvane-core/visitor/ascii.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"

namespace kelvane_core::visitor {

namespace {

bool is_text_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool holds_whitespace(std::string_view name) {
    for (const char c : name) {
        if (is_text_whitespace(c)) return true;
    }
    return false;
}

// The reader ends a node name at "[" or whitespace and takes one that opens
// with "}" for the end of its parent's children.
VisitResult check_node_name(std::string_view name) {
    if (!common::is_utf8(name)) return fail(errors::InvalidName{});
    if (name.find('[') != std::string_view::npos || holds_whitespace(name) || name.starts_with('}')) {
        return fail(VisitError::user(
            fmt::format("Node name {} cannot be written in the text form.", common::debug_quoted(name))));
    }
    return {};
}

// A field name ends at "<" or whitespace; one opening with "]" would end the
// node's fields.
VisitResult check_field_name(std::string_view name) {
    if (!common::is_utf8(name)) return fail(errors::InvalidName{});
    if (name.find('<') != std::string_view::npos || holds_whitespace(name) || name.starts_with(']')) {
        return fail(VisitError::user(
            fmt::format("Field name {} cannot be written in the text form.", common::debug_quoted(name))));
    }
    return {};
}

template <class T>
void append_number(std::string& out, T value) {
    if constexpr (std::is_same_v<T, float>) {
        out += common::display_f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        out += common::display_f64(value);
    } else {
        char buffer[24];
        // Widened so that 8-bit numbers print as numbers.
        const auto end =
            std::to_chars(
                buffer, buffer + sizeof buffer,
                static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(value))
                .ptr;
        out.append(buffer, end);
    }
}

template <class T>
void append_components(std::string& out, const T* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += "; ";
        append_number(out, values[i]);
    }
}

// A line feed is written \n and a quote \". A backslash before a written
// quote still reads back (the quote is escaped, so the pair reads as a
// backslash and a quote), but one at the end would escape the closing quote
// and one before "n" would read as a line feed.
VisitResult append_string(std::string& out, std::string_view field_name, std::string_view text) {
    if (!common::is_utf8(text)) return fail(errors::InvalidName{});
    if (text.ends_with('\\') || text.find("\\n") != std::string_view::npos) {
        return fail(VisitError::user(fmt::format(
            "The string in field {} cannot be written in the text form: it ends in a backslash or has a "
            "backslash before \"n\".",
            common::debug_quoted(field_name))));
    }
    out += '"';
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    out += '"';
    return {};
}

}  // namespace

VisitResult AsciiWriter::write_field(const Field& field, std::string& out) {
    if (auto checked = check_field_name(field.name); !checked) return checked;
    out += field.name;
    out += '<';
    out += text_markers[field.kind.index()];
    out += ':';
    VisitResult written = std::visit(
        [&](const auto& value) -> VisitResult {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                out += value ? "true" : "false";
            } else if constexpr (std::is_arithmetic_v<T>) {
                append_number(out, value);
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                const float parts[4] = {value.x, value.y, value.z, value.w};
                append_components(out, parts, 4);
            } else if constexpr (std::is_same_v<T, UnitComplex>) {
                const float parts[2] = {value.re, value.im};
                append_components(out, parts, 2);
            } else if constexpr (IsMat<T>::value) {
                // Storage order: the first column from top to bottom, then the next.
                for (int c = 0; c < T::length(); ++c) {
                    if (c > 0) out += "; ";
                    append_components(out, &value[c][0], T::col_type::length());
                }
            } else if constexpr (IsVec<T>::value) {
                append_components(out, &value[0], T::length());
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                base64::encode_to(out, value);
            } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
                out += value.to_string();
            } else if constexpr (std::is_same_v<T, PodArray>) {
                append_number(out, value.type_id);
                out += "; ";
                append_number(out, value.element_size);
                out += "; ";
                base64::encode_to(out, value.bytes);
            } else {
                static_assert(std::is_same_v<T, std::string>);
                return append_string(out, field.name, value);
            }
            return {};
        },
        field.kind);
    if (!written) return written;
    out += '>';
    return {};
}

VisitResult AsciiWriter::write_node(const Visitor& visitor, const VisitorNode& node, std::size_t depth,
                                    std::string& out) {
    if (depth > Visitor::max_depth) return fail(Visitor::nesting_too_deep());
    if (auto checked = check_node_name(node.name); !checked) return checked;
    out.append(depth, '\t');
    out += node.name;
    out += '[';
    for (const Field& field : node.fields) {
        if (auto written = write_field(field, out); !written) return written;
    }
    if (node.children.empty()) {
        out += "]{}\n";
        return {};
    }
    out += "]\n";
    out.append(depth, '\t');
    out += "{\n";
    for (const NodeHandle child : node.children) {
        if (auto written = write_node(visitor, visitor.node(child), depth + 1, out); !written) return written;
    }
    out.append(depth, '\t');
    out += "}\n";
    return {};
}

std::expected<std::string, VisitError> AsciiWriter::write(const Visitor& visitor) {
    std::string out = "QMVT:";
    append_number(out, visitor.version());
    out += ";\n";
    if (auto written = write_node(visitor, visitor.node(visitor.root_handle()), 0, out); !written)
        return std::unexpected(std::move(written.error()));
    return out;
}

}  // namespace kelvane_core::visitor
