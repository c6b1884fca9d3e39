#pragma once
// Shaders and programs on OpenGL. A shader's text is assembled from the
// version line, the shared GLSL library and the generated declarations of its
// resources in front of the caller's source; compiler messages are rewritten
// so that their line numbers name the lines of the shader definition file.
//
// What callers may rely on:
// - Texture units and uniform-block binding points are numbered
//   independently and fixed when a program is linked.
// - A texture binding of 32 or more, a group binding the driver does not
//   have, a group over 16384 std140 bytes and a zero byte in a name or the
//   source are refused before anything reaches GL: these come from files.
// - GL objects of failed compiles and links are deleted.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"
#include "kelvane-graphics/program.hpp"

namespace kelvane_graphics_gl {

class GlGraphicsServer;
using namespace kelvane_graphics;
using gpu_program::ShaderResourceDefinition;

inline constexpr std::size_t max_property_group_bytes = 16384;

struct AssembledShader {
    std::string text;
    // The definition file's line of the text's line 0: added to a compiler's
    // line numbers.
    std::int64_t line_offset = 0;
};

// Steps before compiling: the checks, the declarations, the version header
// and library, and the line offset. `max_group_bindings` is the driver's
// GL_MAX_UNIFORM_BUFFER_BINDINGS.
std::expected<AssembledShader, FrameworkError> assemble_shader(
    std::string_view name, std::string source, std::span<const ShaderResourceDefinition> resources,
    std::int64_t line, bool is_gles, std::size_t max_group_bindings);

// How a driver writes line numbers in its logs.
enum class VendorClass { Nvidia, IntelOrAmd, Other };

// From GL_VENDOR and GL_VERSION: Mesa logs "0:12(5):" whatever hardware it
// drives, so "Mesa" in the version means Other.
VendorClass vendor_class(std::string_view vendor, std::string_view version);

// Adds `offset` to every line number of the log (saturating); numbers that do
// not read are left as they are.
std::string correct_log_lines(std::string log, VendorClass vendor, std::int64_t offset);

// The GLSL type of a property kind ("vec4" for a colour).
std::string_view glsl_type(const gpu_program::ShaderPropertyKind& kind);

class GlShader final : public GpuShaderTrait {
public:
    GlShader(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id)
        : server_(std::move(server)), id_(id) {}
    ~GlShader() override;
    std::uint32_t id() const { return id_; }

    // Assembles and compiles one stage.
    static std::expected<std::unique_ptr<GlShader>, FrameworkError> make(
        GlGraphicsServer& server, std::string_view name, ShaderKind kind, std::string source,
        std::span<const ShaderResourceDefinition> resources, std::int64_t line);

private:
    std::weak_ptr<GlGraphicsServer> server_;
    std::uint32_t id_;
};

class GlProgram final : public GpuProgramTrait {
public:
    GlProgram(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id)
        : server_(std::move(server)), id_(id) {}
    ~GlProgram() override;
    std::uint32_t id() const { return id_; }

    static std::expected<std::shared_ptr<GlProgram>, FrameworkError> link(GlGraphicsServer& server,
                                                                          std::string_view name,
                                                                          const GlShader& vertex,
                                                                          const GlShader& fragment);
    // Points every resource's uniform at its binding.
    void bind_resources(GlGraphicsServer& server, std::span<const ShaderResourceDefinition> resources) const;

private:
    std::weak_ptr<GlGraphicsServer> server_;
    std::uint32_t id_;
};

}  // namespace kelvane_graphics_gl
