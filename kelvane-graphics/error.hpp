#pragma once
// FrameworkError: the error of every fallible operation of the GPU layer.
// Thirteen variants in a fixed order, each with a fixed display text; the
// debug text is the derived form (`Custom("x")`,
// `ShaderCompilationFailed { shader_name: "a", error_message: "b" }`).

#include <cstddef>
#include <ostream>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace kelvane_graphics {

namespace framework_error {

struct ShaderCompilationFailed {
    std::string shader_name;
    std::string error_message;
    friend bool operator==(const ShaderCompilationFailed&, const ShaderCompilationFailed&) = default;
};
struct ShaderLinkingFailed {
    std::string shader_name;
    std::string error_message;
    friend bool operator==(const ShaderLinkingFailed&, const ShaderLinkingFailed&) = default;
};
struct FaultyShaderSource {
    friend bool operator==(const FaultyShaderSource&, const FaultyShaderSource&) = default;
};
struct UnableToFindShaderUniform {
    std::string name;
    friend bool operator==(const UnableToFindShaderUniform&, const UnableToFindShaderUniform&) = default;
};
struct UnableToFindShaderUniformBlock {
    std::string name;
    friend bool operator==(const UnableToFindShaderUniformBlock&,
                           const UnableToFindShaderUniformBlock&) = default;
};
struct InvalidTextureData {
    std::size_t expected_data_size = 0;
    std::size_t actual_data_size = 0;
    friend bool operator==(const InvalidTextureData&, const InvalidTextureData&) = default;
};
struct EmptyTextureData {
    friend bool operator==(const EmptyTextureData&, const EmptyTextureData&) = default;
};
struct InvalidElementRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t total = 0;
    friend bool operator==(const InvalidElementRange&, const InvalidElementRange&) = default;
};
struct InvalidAttributeDescriptor {
    friend bool operator==(const InvalidAttributeDescriptor&, const InvalidAttributeDescriptor&) = default;
};
struct InvalidFrameBuffer {
    friend bool operator==(const InvalidFrameBuffer&, const InvalidFrameBuffer&) = default;
};
struct FailedToConstructFBO {
    friend bool operator==(const FailedToConstructFBO&, const FailedToConstructFBO&) = default;
};
struct Custom {
    std::string text;
    friend bool operator==(const Custom&, const Custom&) = default;
};
struct GraphicsServerUnavailable {
    friend bool operator==(const GraphicsServerUnavailable&, const GraphicsServerUnavailable&) = default;
};

}  // namespace framework_error

struct FrameworkError {
    using Value =
        std::variant<framework_error::ShaderCompilationFailed, framework_error::ShaderLinkingFailed,
                     framework_error::FaultyShaderSource, framework_error::UnableToFindShaderUniform,
                     framework_error::UnableToFindShaderUniformBlock, framework_error::InvalidTextureData,
                     framework_error::EmptyTextureData, framework_error::InvalidElementRange,
                     framework_error::InvalidAttributeDescriptor, framework_error::InvalidFrameBuffer,
                     framework_error::FailedToConstructFBO, framework_error::Custom,
                     framework_error::GraphicsServerUnavailable>;
    Value value;

    template <class E>
    requires(!std::is_same_v<std::remove_cvref_t<E>, FrameworkError> && std::is_constructible_v<Value, E&&>)
        FrameworkError(E&& e)
        : value(std::forward<E>(e)) {}

    static FrameworkError custom(std::string text) { return framework_error::Custom{std::move(text)}; }

    template <class E>
    bool is() const {
        return std::holds_alternative<E>(value);
    }
    template <class E>
    const E& as() const {
        return std::get<E>(value);
    }

    // "Custom error: x", "Framebuffer is invalid".
    std::string to_string() const;
    // "Custom(\"x\")", "InvalidTextureData { expected_data_size: 84, actual_data_size: 83 }".
    std::string debug() const;

    friend bool operator==(const FrameworkError&, const FrameworkError&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FrameworkError& e) {
        return out << e.to_string();
    }
};

}  // namespace kelvane_graphics

template <>
struct fmt::formatter<kelvane_graphics::FrameworkError> : fmt::formatter<std::string> {
    auto format(const kelvane_graphics::FrameworkError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(e.to_string(), ctx);
    }
};
