#include "kelvane-core/visitor/field.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_core::visitor {

namespace {

template <class T>
void append_debug_number(std::string& out, T value) {
    if constexpr (std::is_same_v<T, float>) {
        out += common::debug_f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        out += common::debug_f64(value);
    } else {
        // Widened so that 8-bit numbers print as numbers, not characters.
        out += fmt::format(
            "{}", static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(value));
    }
}

template <class T>
void append_list(std::string& out, const T* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        append_debug_number(out, values[i]);
    }
    out += ']';
}

template <int C, int R>
void append_matrix(std::string& out, const glm::mat<C, R, float>& m) {
    out += '[';
    for (int c = 0; c < C; ++c) {
        if (c > 0) out += ", ";
        append_list(out, &m[c][0], R);
    }
    out += ']';
}

}  // namespace

std::string debug_text(const FieldKind& kind) {
    std::string out(kind_name(kind));
    std::visit(
        [&out](const auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                out += value ? "(true)" : "(false)";
            } else if constexpr (std::is_arithmetic_v<T>) {
                out += '(';
                append_debug_number(out, value);
                out += ')';
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                const float parts[4] = {value.x, value.y, value.z, value.w};
                out += '(';
                append_list(out, parts, 4);
                out += ')';
            } else if constexpr (std::is_same_v<T, UnitComplex>) {
                const float parts[2] = {value.re, value.im};
                out += '(';
                append_list(out, parts, 2);
                out += ')';
            } else if constexpr (IsMat<T>::value) {
                out += '(';
                append_matrix(out, value);
                out += ')';
            } else if constexpr (IsVec<T>::value) {
                out += '(';
                append_list(out, &value[0], static_cast<std::size_t>(T::length()));
                out += ')';
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                out += '(';
                append_list(out, value.data(), value.size());
                out += ')';
            } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
                out += '(' + value.to_string() + ')';
            } else if constexpr (std::is_same_v<T, PodArray>) {
                out += fmt::format(" {{ type_id: {}, element_size: {}, bytes: ", value.type_id,
                                   value.element_size);
                append_list(out, value.bytes.data(), value.bytes.size());
                out += " }";
            } else {
                static_assert(std::is_same_v<T, std::string>);
                out += '(' + common::debug_quoted(value) + ')';
            }
        },
        kind);
    return out;
}

glm::quat make_quaternion(float i, float j, float k, float w) {
    glm::quat q;
    q.x = i;
    q.y = j;
    q.z = k;
    q.w = w;
    return q;
}

glm::quat normalize_quaternion(float i, float j, float k, float w) {
    const float n = std::sqrt((i * i + k * k) + (j * j + w * w));
    if (n == 0.0f) return make_quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return make_quaternion(i / n, j / n, k / n, w / n);
}

UnitComplex normalize_complex(float re, float im) {
    const float n = std::sqrt(re * re + im * im);
    if (n == 0.0f) return UnitComplex{1.0f, 0.0f};
    return UnitComplex{re / n, im / n};
}

}  // namespace kelvane_core::visitor
