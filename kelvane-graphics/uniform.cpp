#include "kelvane-graphics/uniform.hpp"

#include <limits>
#include <type_traits>
#include <variant>

namespace kelvane_graphics {

namespace detail {

void storage_overflow() {
    common::panic("assertion failed: new_len <= self.capacity()");
}

}  // namespace detail

namespace {

constexpr std::size_t size_max = std::numeric_limits<std::size_t>::max();

std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > size_max - b ? size_max : a + b;
}

std::size_t saturating_mul(std::size_t a, std::size_t b) {
    std::size_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? size_max : out;
}

// Raises `len` to a multiple of `alignment` (a power of two).
std::size_t aligned(std::size_t len, std::size_t alignment) {
    const std::size_t remainder = len & (alignment - 1);
    return remainder == 0 ? len : saturating_add(len, alignment - remainder);
}

struct Layout {
    std::size_t alignment;
    std::size_t size;
};

template <class T>
constexpr Layout layout_of() {
    return {Std140<T>::alignment, Std140<T>::size};
}

}  // namespace

std::size_t std140_size(std::span<const gpu_program::ShaderProperty> properties) {
    namespace pk = gpu_program::property_kind;
    std::size_t len = 0;
    auto add_value = [&len](Layout layout) {
        len = saturating_add(aligned(len, layout.alignment), layout.size);
    };
    auto add_array = [&len](std::size_t stride, std::size_t max_len) {
        if (max_len == 0) return;
        len = saturating_add(aligned(len, 16), saturating_mul(stride, max_len));
    };
    for (const gpu_program::ShaderProperty& property : properties) {
        std::visit(
            [&](const auto& kind) {
                using K = std::remove_cvref_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, pk::Float>)
                    add_value(layout_of<float>());
                else if constexpr (std::is_same_v<K, pk::Int>)
                    add_value(layout_of<std::int32_t>());
                else if constexpr (std::is_same_v<K, pk::UInt>)
                    add_value(layout_of<std::uint32_t>());
                else if constexpr (std::is_same_v<K, pk::Bool>)
                    add_value(layout_of<bool>());
                else if constexpr (std::is_same_v<K, pk::Vector2>)
                    add_value(layout_of<glm::vec2>());
                else if constexpr (std::is_same_v<K, pk::Vector3>)
                    add_value(layout_of<glm::vec3>());
                else if constexpr (std::is_same_v<K, pk::Vector4>)
                    add_value(layout_of<glm::vec4>());
                else if constexpr (std::is_same_v<K, pk::Matrix2>)
                    add_value(layout_of<glm::mat2>());
                else if constexpr (std::is_same_v<K, pk::Matrix3>)
                    add_value(layout_of<glm::mat3>());
                else if constexpr (std::is_same_v<K, pk::Matrix4>)
                    add_value(layout_of<glm::mat4>());
                else if constexpr (std::is_same_v<K, pk::Color>)
                    add_value(layout_of<kelvane_core::color::Color>());
                else if constexpr (std::is_same_v<K, pk::FloatArray>)
                    add_array(std140_array_stride<float>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::IntArray>)
                    add_array(std140_array_stride<std::int32_t>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::UIntArray>)
                    add_array(std140_array_stride<std::uint32_t>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Vector2Array>)
                    add_array(std140_array_stride<glm::vec2>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Vector3Array>)
                    add_array(std140_array_stride<glm::vec3>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Vector4Array>)
                    add_array(std140_array_stride<glm::vec4>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Matrix2Array>)
                    add_array(std140_array_stride<glm::mat2>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Matrix3Array>)
                    add_array(std140_array_stride<glm::mat3>, kind.max_len);
                else if constexpr (std::is_same_v<K, pk::Matrix4Array>)
                    add_array(std140_array_stride<glm::mat4>, kind.max_len);
                else
                    static_assert(sizeof(K) == 0, "every property kind has a layout");
            },
            static_cast<const gpu_program::ShaderPropertyKind::variant&>(property.kind));
    }
    return aligned(len, 16);
}

}  // namespace kelvane_graphics
