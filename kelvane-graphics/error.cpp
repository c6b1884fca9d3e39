#include "kelvane-graphics/error.hpp"

#include <type_traits>

#include "common/text.hpp"

namespace kelvane_graphics {

namespace fe = framework_error;

std::string FrameworkError::to_string() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fe::ShaderCompilationFailed>) {
                return fmt::format("Compilation of \"{}\" shader has failed: {}", e.shader_name,
                                   e.error_message);
            } else if constexpr (std::is_same_v<E, fe::ShaderLinkingFailed>) {
                return fmt::format("Linking shader \"{}\" failed: {}", e.shader_name, e.error_message);
            } else if constexpr (std::is_same_v<E, fe::FaultyShaderSource>) {
                return "Shader source contains invalid characters";
            } else if constexpr (std::is_same_v<E, fe::UnableToFindShaderUniform>) {
                return "There is no such shader uniform: " + e.name;
            } else if constexpr (std::is_same_v<E, fe::UnableToFindShaderUniformBlock>) {
                return "There is no such shader uniform block: " + e.name;
            } else if constexpr (std::is_same_v<E, fe::InvalidTextureData>) {
                return fmt::format("Texture has invalid data (insufficent size): expected {}, actual: {}",
                                   e.expected_data_size, e.actual_data_size);
            } else if constexpr (std::is_same_v<E, fe::EmptyTextureData>) {
                return "None variant was passed as texture data, but engine does not support it.";
            } else if constexpr (std::is_same_v<E, fe::InvalidElementRange>) {
                return fmt::format(
                    "Tried to draw element from GeometryBuffer that does not have enough elements: start: "
                    "{}, end: "
                    "{}, total: {}",
                    e.start, e.end, e.total);
            } else if constexpr (std::is_same_v<E, fe::InvalidAttributeDescriptor>) {
                return "An attribute descriptor tried to define an attribute that does not exist in vertex "
                       "or "
                       "doesn't match size.";
            } else if constexpr (std::is_same_v<E, fe::InvalidFrameBuffer>) {
                return "Framebuffer is invalid";
            } else if constexpr (std::is_same_v<E, fe::FailedToConstructFBO>) {
                return "OpenGL failed to construct framebuffer.";
            } else if constexpr (std::is_same_v<E, fe::Custom>) {
                return "Custom error: " + e.text;
            } else {
                static_assert(std::is_same_v<E, fe::GraphicsServerUnavailable>);
                return "Graphics server disconnected.";
            }
        },
        value);
}

std::string FrameworkError::debug() const {
    using common::debug_quoted;
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fe::ShaderCompilationFailed>) {
                return fmt::format("ShaderCompilationFailed {{ shader_name: {}, error_message: {} }}",
                                   debug_quoted(e.shader_name), debug_quoted(e.error_message));
            } else if constexpr (std::is_same_v<E, fe::ShaderLinkingFailed>) {
                return fmt::format("ShaderLinkingFailed {{ shader_name: {}, error_message: {} }}",
                                   debug_quoted(e.shader_name), debug_quoted(e.error_message));
            } else if constexpr (std::is_same_v<E, fe::FaultyShaderSource>) {
                return "FaultyShaderSource";
            } else if constexpr (std::is_same_v<E, fe::UnableToFindShaderUniform>) {
                return "UnableToFindShaderUniform(" + debug_quoted(e.name) + ")";
            } else if constexpr (std::is_same_v<E, fe::UnableToFindShaderUniformBlock>) {
                return "UnableToFindShaderUniformBlock(" + debug_quoted(e.name) + ")";
            } else if constexpr (std::is_same_v<E, fe::InvalidTextureData>) {
                return fmt::format("InvalidTextureData {{ expected_data_size: {}, actual_data_size: {} }}",
                                   e.expected_data_size, e.actual_data_size);
            } else if constexpr (std::is_same_v<E, fe::EmptyTextureData>) {
                return "EmptyTextureData";
            } else if constexpr (std::is_same_v<E, fe::InvalidElementRange>) {
                return fmt::format("InvalidElementRange {{ start: {}, end: {}, total: {} }}", e.start, e.end,
                                   e.total);
            } else if constexpr (std::is_same_v<E, fe::InvalidAttributeDescriptor>) {
                return "InvalidAttributeDescriptor";
            } else if constexpr (std::is_same_v<E, fe::InvalidFrameBuffer>) {
                return "InvalidFrameBuffer";
            } else if constexpr (std::is_same_v<E, fe::FailedToConstructFBO>) {
                return "FailedToConstructFBO";
            } else if constexpr (std::is_same_v<E, fe::Custom>) {
                return "Custom(" + debug_quoted(e.text) + ")";
            } else {
                static_assert(std::is_same_v<E, fe::GraphicsServerUnavailable>);
                return "GraphicsServerUnavailable";
            }
        },
        value);
}

}  // namespace kelvane_graphics
