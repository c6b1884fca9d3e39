#include "kelvane-graphics-gl/shader.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "common/words.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-graphics-gl/gl_values.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/shader/shared_glsl.hpp"
#include "kelvane-graphics/uniform.hpp"

namespace kelvane_graphics_gl {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
namespace pk = gpu_program::property_kind;
namespace rk = gpu_program::resource_kind;

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t line_breaks(std::string_view text) {
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

bool has_zero_byte(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::string_view sampler_type(gpu_program::SamplerKind kind) {
    using gpu_program::SamplerKind;
    switch (kind) {
        case SamplerKind::Sampler1D:
            return "sampler1D";
        case SamplerKind::Sampler2D:
            return "sampler2D";
        case SamplerKind::Sampler3D:
            return "sampler3D";
        case SamplerKind::SamplerCube:
            return "samplerCube";
        case SamplerKind::USampler1D:
            return "usampler1D";
        case SamplerKind::USampler2D:
            return "usampler2D";
        case SamplerKind::USampler3D:
            return "usampler3D";
        case SamplerKind::USamplerCube:
            return "usamplerCube";
    }
    return "sampler2D";
}

// The array length a property declares, none for a single value.
std::optional<std::size_t> array_length(const gpu_program::ShaderPropertyKind& kind) {
    return std::visit(
        [](const auto& k) -> std::optional<std::size_t> {
            if constexpr (requires { k.max_len; }) {
                return k.max_len;
            } else {
                return std::nullopt;
            }
        },
        static_cast<const gpu_program::ShaderPropertyKind::variant&>(kind));
}

constexpr std::string_view es_precision =
    "\n precision highp float;\n precision highp int;\n precision highp usampler2D;\n precision highp "
    "usampler3D;\n"
    " precision highp usamplerCube;\n precision highp sampler2D;\n precision highp sampler3D;\n"
    " precision highp samplerCube;\n ";

}  // namespace

std::string_view glsl_type(const gpu_program::ShaderPropertyKind& kind) {
    static constexpr std::array<std::string_view, 20> types{
        "float", "float", "int",  "int",  "uint", "uint", "bool", "vec2", "vec2", "vec3",
        "vec3",  "vec4",  "vec4", "mat2", "mat2", "mat3", "mat3", "mat4", "mat4", "vec4"};
    return types.at(kind.index());
}

std::expected<AssembledShader, FrameworkError> assemble_shader(
    std::string_view name, std::string source, std::span<const ShaderResourceDefinition> resources,
    std::int64_t line, bool is_gles, std::size_t max_group_bindings) {
    // A zero byte would cut the text GL is given.
    bool faulty = has_zero_byte(name) || has_zero_byte(source);
    for (const ShaderResourceDefinition& r : resources) {
        faulty = faulty || has_zero_byte(r.name.text());
        if (const auto* group = std::get_if<rk::PropertyGroup>(&r.kind)) {
            for (const auto& p : group->properties) faulty = faulty || has_zero_byte(p.name.text());
        }
    }
    if (faulty) return std::unexpected(FrameworkError(framework_error::FaultyShaderSource{}));

    for (std::size_t i = 0; i < resources.size(); ++i) {
        for (std::size_t j = 0; j < resources.size(); ++j) {
            if (i == j || resources[i].kind.index() != resources[j].kind.index()) continue;
            if (resources[i].binding == resources[j].binding) {
                return std::unexpected(FrameworkError::custom(fmt::format(
                    "Resource {} and {} using the same binding point {} in the {} GPU program.",
                    resources[i].name.text(), resources[j].name.text(), resources[i].binding, name)));
            }
            if (resources[i].name == resources[j].name) {
                return std::unexpected(FrameworkError::custom(
                    fmt::format("There are two or more resources with same name {} in the {} GPU program.",
                                resources[i].name.text(), name)));
            }
        }
    }
    for (const ShaderResourceDefinition& r : resources) {
        const bool texture = std::holds_alternative<rk::Texture>(r.kind);
        const std::size_t limit = texture ? texture_unit_count : max_group_bindings;
        if (r.binding >= limit) {
            return std::unexpected(FrameworkError::custom(
                fmt::format("Resource {} uses binding point {}, which is out of range, in the {} "
                            "GPU program.",
                            r.name.text(), r.binding, name)));
        }
        if (const auto* group = std::get_if<rk::PropertyGroup>(&r.kind)) {
            const std::size_t bytes = std140_size(group->properties);
            if (bytes > max_property_group_bytes) {
                return std::unexpected(FrameworkError::custom(
                    fmt::format("Property group {} needs {} bytes, over 16384, in the {} GPU program.",
                                r.name.text(), bytes, name)));
            }
        }
    }

    const std::int64_t caller_breaks = line_breaks(source);
    // Declarations: textures in list order, groups in reverse list order (each
    // is put in front as it comes), then the caller's source.
    std::string textures;
    for (const ShaderResourceDefinition& r : resources) {
        if (const auto* texture = std::get_if<rk::Texture>(&r.kind)) {
            textures += fmt::format("uniform {} {};\n", sampler_type(texture->kind), r.name.text());
            continue;
        }
        const auto& group = std::get<rk::PropertyGroup>(r.kind);
        if (group.properties.empty()) {
            Log::writeln(MessageKind::Warning,
                         fmt::format("Uniform block {} is empty and will be ignored!", r.name.text()));
            continue;
        }
        std::string block = fmt::format("struct T{}{{\n", r.name.text());
        for (const auto& p : group.properties) {
            block += fmt::format("\t{} {}", glsl_type(p.kind), p.name.text());
            if (const auto length = array_length(p.kind)) block += fmt::format("[{}]", *length);
            block += ";\n";
        }
        block += "};\n";
        block += fmt::format("layout(std140) uniform U{0} {{ T{0} {0}; }};\n", r.name.text());
        source.insert(0, block);
    }
    source.insert(0, textures);

    std::string text = "#version 330 core\n// include 'shared.glsl'\n";
    if (is_gles) text += es_precision;
    text += shader::shared_glsl();
    text += "\n// end of include\n";
    text += source;
    if (is_gles) {
        static constexpr std::string_view core = "#version 330 core";
        for (std::size_t at = text.find(core); at != std::string::npos; at = text.find(core, at)) {
            text.replace(at, core.size(), "#version 300 es");
        }
    }
    // Every line break put in front of the caller's text shifts its lines.
    const std::int64_t in_front = line_breaks(text) - caller_breaks;
    const std::int64_t offset = in_front == std::numeric_limits<std::int64_t>::min()
                                    ? std::numeric_limits<std::int64_t>::max()
                                    : saturating_add(line, -in_front);
    return AssembledShader{std::move(text), offset};
}

}  // namespace kelvane_graphics_gl

namespace kelvane_graphics_gl {

VendorClass vendor_class(std::string_view vendor, std::string_view version) {
    if (version.find("Mesa") != std::string_view::npos) return VendorClass::Other;
    std::string lower(vendor);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("nvidia") != std::string::npos) return VendorClass::Nvidia;
    if (lower.find("amd") != std::string::npos || lower.find("intel") != std::string::npos) {
        return VendorClass::IntelOrAmd;
    }
    return VendorClass::Other;
}

namespace {

struct LineMatch {
    std::size_t start;         // of the whole match
    std::size_t end;           // one past it
    std::size_t digits_start;  // the digits inside it
    std::size_t digits_end;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t digits_from(const std::string& text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// The leftmost match at or after `from`: "(digits)" for NVIDIA, "digits:"
// for Intel and AMD, ":digits" for the others (digits may be empty).
std::optional<LineMatch> next_match(const std::string& text, std::size_t from, VendorClass vendor) {
    for (std::size_t i = from; i < text.size(); ++i) {
        switch (vendor) {
            case VendorClass::Nvidia:
                if (text[i] == '(') {
                    const std::size_t end = digits_from(text, i + 1);
                    if (end < text.size() && text[end] == ')') return LineMatch{i, end + 1, i + 1, end};
                }
                break;
            case VendorClass::IntelOrAmd: {
                const std::size_t end = digits_from(text, i);
                if (end < text.size() && text[end] == ':') return LineMatch{i, end + 1, i, end};
                break;
            }
            case VendorClass::Other:
                if (text[i] == ':') {
                    const std::size_t end = digits_from(text, i + 1);
                    return LineMatch{i, end, i + 1, end};
                }
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string correct_log_lines(std::string log, VendorClass vendor, std::int64_t offset) {
    std::size_t position = 0;
    while (auto match = next_match(log, position, vendor)) {
        const std::string_view digits(log.data() + match->digits_start,
                                      match->digits_end - match->digits_start);
        std::int64_t value = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (!digits.empty() && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size()) {
            const std::int64_t corrected = saturating_add(value, offset);
            std::string replacement;
            switch (vendor) {
                case VendorClass::Nvidia:
                    replacement = fmt::format("({})", corrected);
                    break;
                case VendorClass::IntelOrAmd:
                    replacement = fmt::format("{}:", corrected);
                    break;
                case VendorClass::Other:
                    replacement = fmt::format(":{}", corrected);
                    break;
            }
            log.replace(match->start, match->end - match->start, replacement);
        }
        position = std::max(position + 1, match->end);
    }
    return log;
}

// ---------------------------------------------------------------------------
// GL objects

GlShader::~GlShader() {
    if (!server_.lock()) return;
    glDeleteShader(id_);
}

std::expected<std::unique_ptr<GlShader>, FrameworkError> GlShader::make(
    GlGraphicsServer& server, std::string_view name, ShaderKind kind, std::string source,
    std::span<const ShaderResourceDefinition> resources, std::int64_t line) {
    const auto max_bindings = static_cast<std::size_t>(
        std::max<std::int64_t>(0, server.gl_integer(GL_MAX_UNIFORM_BUFFER_BINDINGS)));
    auto assembled =
        assemble_shader(name, std::move(source), resources, line, server.is_gles(), max_bindings);
    if (!assembled) return std::unexpected(assembled.error());

    const GLenum type = static_cast<GLenum>(kind) ^ 0x8B31;
    const GLuint id = glCreateShader(type);
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Shader object"));
    auto shader = std::make_unique<GlShader>(server.weak_gl(), id);
    const GLchar* text = assembled->text.data();
    const auto length = static_cast<GLint>(assembled->text.size());
    glShaderSource(id, 1, &text, &length);
    glCompileShader(id);
    GLint status = 0;
    GLint log_length = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &log_length);
    std::string log;
    if (log_length > 0) {
        log.assign(static_cast<std::size_t>(log_length), '\0');
        GLsizei written = 0;
        glGetShaderInfoLog(id, log_length, &written, log.data());
        log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, log_length)));
    }
    check_gl_errors("create_shader");
    if (status == GL_TRUE) {
        const bool quiet =
            std::all_of(log.begin(), log.end(), [](unsigned char c) { return std::isspace(c); });
        const std::string compiled = fmt::format("Shader {} compiled successfully!", name);
        if (quiet)
            Log::writeln(MessageKind::Information, compiled);
        else
            Log::writeln_lines(MessageKind::Information,
                               {compiled, "Additional info: " + std::string(common::trim_white_space(log))});
        return shader;
    }
    // The shader object goes with `shader`.
    const std::string corrected = correct_log_lines(
        std::move(log), vendor_class(server.gl_string(GL_VENDOR), server.gl_string(GL_VERSION)),
        assembled->line_offset);
    // The compiler's words on the line after, escaped there as one line
    // (the line breaks between its messages too), without the last break.
    Log::writeln_lines(MessageKind::Error, {fmt::format("Failed to compile {} shader:", name),
                                            common::trim_white_space(corrected)});
    return std::unexpected(
        FrameworkError(framework_error::ShaderCompilationFailed{std::string(name), corrected}));
}

GlProgram::~GlProgram() {
    auto server = server_.lock();
    if (!server) return;
    {
        auto state = server->state().borrow_mut();
        // GL keeps a deleted program alive while it is current.
        if (state->program == id_) {
            state->program = 0;
            glUseProgram(0);
        }
    }
    glDeleteProgram(id_);
}

std::expected<std::shared_ptr<GlProgram>, FrameworkError> GlProgram::link(GlGraphicsServer& server,
                                                                          std::string_view name,
                                                                          const GlShader& vertex,
                                                                          const GlShader& fragment) {
    const GLuint id = glCreateProgram();
    if (id == 0) return std::unexpected(FrameworkError::custom("Unable to create Program object"));
    auto program = std::make_shared<GlProgram>(server.weak_gl(), id);
    glAttachShader(id, vertex.id());
    glAttachShader(id, fragment.id());
    glLinkProgram(id);
    GLint status = 0;
    GLint log_length = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &log_length);
    std::string log;
    if (log_length > 0) {
        log.assign(static_cast<std::size_t>(log_length), '\0');
        GLsizei written = 0;
        glGetProgramInfoLog(id, log_length, &written, log.data());
        log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, log_length)));
    }
    check_gl_errors("create_program");
    if (status == GL_TRUE) {
        const bool quiet =
            std::all_of(log.begin(), log.end(), [](unsigned char c) { return std::isspace(c); });
        Log::writeln(MessageKind::Information,
                     quiet ? fmt::format("Shader {} linked successfully!", name)
                           : fmt::format("Shader {} linked successfully!\nAdditional info: {}", name, log));
        return program;
    }
    Log::writeln(MessageKind::Error, fmt::format("Failed to link {} shader: {}", name, log));
    return std::unexpected(FrameworkError(framework_error::ShaderLinkingFailed{std::string(name), log}));
}

void GlProgram::bind_resources(GlGraphicsServer& server,
                               std::span<const ShaderResourceDefinition> resources) const {
    server.set_program(id_);
    for (const ShaderResourceDefinition& r : resources) {
        const std::string name(r.name.text());
        if (std::holds_alternative<rk::Texture>(r.kind)) {
            const GLint location = glGetUniformLocation(id_, name.c_str());
            if (location >= 0) glUniform1i(location, static_cast<GLint>(r.binding));
            continue;
        }
        const std::string block = "U" + name;
        const GLuint index = glGetUniformBlockIndex(id_, block.c_str());
        if (index == GL_INVALID_INDEX) {
            Log::writeln(MessageKind::Warning, "Couldn't find uniform block " + block);
        } else {
            glUniformBlockBinding(id_, index, static_cast<GLuint>(r.binding));
        }
    }
    check_gl_errors("bind_resources");
}

// ---------------------------------------------------------------------------
// Server operations

GpuResult<GpuShader> GlGraphicsServer::create_shader(std::string name, ShaderKind kind, std::string source,
                                                     std::span<const ShaderResourceDefinition> resources,
                                                     std::int64_t line) {
    auto shader = GlShader::make(*this, name, kind, std::move(source), resources, line);
    if (!shader) return std::unexpected(shader.error());
    return GpuShader(std::move(*shader));
}

GpuResult<GpuProgram> GlGraphicsServer::create_program(std::string_view name, std::string vertex_source,
                                                       std::int64_t vertex_line, std::string fragment_source,
                                                       std::int64_t fragment_line,
                                                       std::span<const ShaderResourceDefinition> resources) {
    auto vertex = GlShader::make(*this, fmt::format("{}_VertexShader", name), ShaderKind::Vertex,
                                 std::move(vertex_source), resources, vertex_line);
    if (!vertex) return std::unexpected(vertex.error());
    auto fragment = GlShader::make(*this, fmt::format("{}_FragmentShader", name), ShaderKind::Fragment,
                                   std::move(fragment_source), resources, fragment_line);
    if (!fragment) return std::unexpected(fragment.error());
    auto program = GlProgram::link(*this, name, **vertex, **fragment);
    vertex->reset();
    fragment->reset();
    if (!program) return std::unexpected(program.error());
    (*program)->bind_resources(*this, resources);
    return GpuProgram(std::move(*program));
}

GpuResult<GpuProgram> GlGraphicsServer::create_program_from_shaders(
    std::string_view name, const GpuShader& vertex_shader, const GpuShader& fragment_shader,
    std::span<const ShaderResourceDefinition> resources) {
    const auto* vertex = dynamic_cast<const GlShader*>(vertex_shader.get());
    const auto* fragment = dynamic_cast<const GlShader*>(fragment_shader.get());
    if (vertex == nullptr || fragment == nullptr) {
        return std::unexpected(FrameworkError::custom("Unable to downcast the shader to GlShader!"));
    }
    auto program = GlProgram::link(*this, name, *vertex, *fragment);
    if (!program) return std::unexpected(program.error());
    (*program)->bind_resources(*this, resources);
    return GpuProgram(std::move(*program));
}

}  // namespace kelvane_graphics_gl
