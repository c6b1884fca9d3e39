#include "kelvane-material/shader/shader.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/io/bounded_file.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-material/shader/definition_text.hpp"

namespace kelvane_material::shader {

namespace kv = kelvane_core::visitor;
namespace pk = kelvane_graphics::gpu_program::property_kind;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::sstorage::ImmutableString;
using kelvane_graphics::gpu_program::ShaderPropertyKind;

// ---------------------------------------------------------------------------
// Engine groups

namespace {

struct EngineGroup {
    std::string_view name;
    std::vector<ShaderProperty> properties;
};

ShaderProperty member(std::string_view name, ShaderPropertyKind kind) {
    return ShaderProperty{ImmutableString(name), std::move(kind)};
}

// The members the renderer writes for each draw, in block order.
const std::vector<EngineGroup>& engine_groups() {
    static const std::vector<EngineGroup> groups = [] {
        const glm::mat4 identity4(1.0f);
        const glm::mat3 identity3(1.0f);
        std::vector<EngineGroup> g;
        g.push_back({"kelvane_instanceData",
                     {member("worldMatrix", pk::Matrix4{identity4}),
                      member("worldViewProjection", pk::Matrix4{identity4}),
                      member("blendShapesCount", pk::Int{0}), member("useSkeletalAnimation", pk::Bool{false}),
                      member("blendShapesWeights", pk::Vector4Array{{}, 32})}});
        g.push_back({"kelvane_boneMatrices", {member("matrices", pk::Matrix4Array{{}, 256})}});
        g.push_back({"kelvane_cameraData",
                     {member("viewProjectionMatrix", pk::Matrix4{identity4}),
                      member("position", pk::Vector3{}), member("upVector", pk::Vector3{}),
                      member("sideVector", pk::Vector3{}), member("zNear", pk::Float{0.0f}),
                      member("zFar", pk::Float{0.0f}), member("zRange", pk::Float{0.0f})}});
        g.push_back({"kelvane_lightData",
                     {member("lightPosition", pk::Vector3{}), member("ambientLightColor", pk::Vector4{})}});
        g.push_back({"kelvane_lightsBlock",
                     {member("lightCount", pk::Int{0}), member("lightsColorRadius", pk::Vector4Array{{}, 16}),
                      member("lightsParameters", pk::Vector2Array{{}, 16}),
                      member("lightsPosition", pk::Vector3Array{{}, 16}),
                      member("lightsDirection", pk::Vector3Array{{}, 16})}});
        g.push_back({"kelvane_graphicsSettings", {member("usePOM", pk::Bool{false})}});
        g.push_back(
            {"kelvane_widgetData",
             {member("projectionMatrix", pk::Matrix4{identity4}),
              member("worldMatrix", pk::Matrix3{identity3}),
              member("solidColor", pk::Color{255, 255, 255, 255}),
              member("gradientColors", pk::Vector4Array{{}, 16}),
              member("gradientStops", pk::FloatArray{{}, 16}), member("gradientOrigin", pk::Vector2{}),
              member("gradientEnd", pk::Vector2{}), member("resolution", pk::Vector2{}),
              member("boundsMin", pk::Vector2{}), member("boundsMax", pk::Vector2{}),
              member("isFont", pk::Bool{false}), member("opacity", pk::Float{0.0f}),
              member("brushType", pk::Int{0}), member("gradientPointCount", pk::Int{0})}});
        return g;
    }();
    return groups;
}

// RE2's \s: the characters that may stand around the colon.
bool is_pattern_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The end of the first match of `field\s*:\s*r?#*"` in `text` (the offset
// just after the quote), or none.
std::optional<std::size_t> find_source_start(std::string_view text, std::string_view field) {
    for (std::size_t at = text.find(field); at != std::string_view::npos; at = text.find(field, at + 1)) {
        std::size_t i = at + field.size();
        while (i < text.size() && is_pattern_space(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        while (i < text.size() && is_pattern_space(text[i])) ++i;
        if (i < text.size() && text[i] == 'r') ++i;
        while (i < text.size() && text[i] == '#') ++i;
        if (i < text.size() && text[i] == '"') return i + 1;
    }
    return std::nullopt;
}

// The line feeds in text[0, offset): line n of a source that begins at
// `offset` is line (this + n) of the text.
std::int64_t line_feeds_before(std::string_view text, std::size_t offset) {
    return static_cast<std::int64_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The first character boundary at or after `offset`, at most the text's end.
std::size_t char_boundary_from(std::string_view text, std::size_t offset) {
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    return std::min(offset, text.size());
}

}  // namespace

std::optional<std::span<const ShaderProperty>> engine_group_properties(std::string_view group_name) {
    for (const EngineGroup& group : engine_groups()) {
        if (group.name == group_name) return std::span<const ShaderProperty>(group.properties);
    }
    return std::nullopt;
}

void fill_engine_groups(ShaderDefinition& definition) {
    namespace rk = kelvane_graphics::gpu_program::resource_kind;
    for (auto& resource : definition.resources) {
        auto* group = std::get_if<rk::PropertyGroup>(&resource.kind);
        if (group == nullptr) continue;
        if (auto members = engine_group_properties(resource.name.text())) {
            group->properties.assign(members->begin(), members->end());
        }
    }
}

void find_source_lines(ShaderDefinition& definition, std::string_view text) {
    std::size_t window = 0;
    for (RenderPassDefinition& pass : definition.passes) {
        const std::string_view rest = text.substr(window);
        const std::string quoted_name = "\"" + pass.name + "\"";
        const std::size_t name_at = rest.find(quoted_name);
        if (name_at == std::string_view::npos) continue;
        const auto vertex = find_source_start(rest, "vertex_shader");
        const auto fragment = find_source_start(rest, "fragment_shader");
        if (!vertex || !fragment) continue;
        pass.vertex_shader_line = line_feeds_before(text, window + *vertex);
        pass.fragment_shader_line = line_feeds_before(text, window + *fragment);
        window = char_boundary_from(text, window + 1 + std::max({name_at, *vertex, *fragment}));
    }
}

kelvane_core::ron::Result<ShaderDefinition> from_str(std::string_view text) {
    auto definition = read_definition_text(text);
    if (!definition) return definition;
    fill_engine_groups(*definition);
    find_source_lines(*definition, text);
    return definition;
}

// ---------------------------------------------------------------------------
// Errors

std::string ShaderError::display() const {
    if (const auto* io = std::get_if<Io>(&value))
        return "A file load error has occurred: " + kelvane_core::io::failure_words(io->error);
    if (const auto* parse = std::get_if<ParseError>(&value)) {
        return "A parsing error has occurred " + parse->error.to_string();
    }
    return "Bytes does not represent Utf8-encoded string.";
}

std::string ShaderError::debug() const {
    if (const auto* io = std::get_if<Io>(&value)) return "Io(" + io->error.debug() + ")";
    if (const auto* parse = std::get_if<ParseError>(&value))
        return "ParseError(" + parse->error.to_string() + ")";
    return "NotUtf8Source";
}

namespace {

struct ShaderLoadError final : kelvane_resource::ErrorObject {
    ShaderError error;
    explicit ShaderLoadError(ShaderError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

kelvane_resource::LoadError to_load_error(ShaderError error) {
    return kelvane_resource::LoadError(std::make_shared<ShaderLoadError>(std::move(error)));
}

// ---------------------------------------------------------------------------
// Shader

Uuid Shader::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("f1346417-b726-492a-b80f-c02096c6c019");
    return uuid;
}

std::expected<Shader, ShaderError> Shader::from_string_bytes(std::span<const std::uint8_t> bytes) {
    if (!common::is_utf8(bytes)) return std::unexpected(ShaderError{ShaderError::NotUtf8Source{}});
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto definition = from_str(text);
    if (!definition)
        return std::unexpected(ShaderError{ShaderError::ParseError{std::move(definition.error())}});
    return Shader(std::move(*definition));
}

kelvane_core::task::Task<std::expected<Shader, ShaderError>> Shader::from_file(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(ShaderError{ShaderError::Io{std::move(bytes.error())}});
    const std::string text =
        common::lossy_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    auto definition = from_str(text);
    if (!definition) {
        co_return std::unexpected(ShaderError{ShaderError::ParseError{std::move(definition.error())}});
    }
    co_return Shader(std::move(*definition));
}

kv::VisitResult Shader::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        auto inner = visitor.enter_region("Definition");
        if (!inner) return kv::fail(std::move(inner.error()));
        return visit_definition_fields(definition, visitor);
    }
    // A tree without a definition leaves ours; a damaged one is read into a
    // copy and dropped, so the shader is never left half read.
    auto inner = visitor.enter_region("Definition");
    if (!inner) return {};
    ShaderDefinition read = definition;
    if (auto r = visit_definition_fields(read, visitor); !r) {
        Log::writeln(
            MessageKind::Warning,
            fmt::format("The stored shader definition could not be read; the shader keeps its previous "
                        "one. Reason: {}",
                        r.error().to_string()));
        return {};
    }
    definition = std::move(read);
    return {};
}

std::expected<void, std::string> Shader::save(const std::filesystem::path& path) {
    auto text = write_definition_text(definition);
    if (!text) return std::unexpected(text.error().to_string());
    if (auto written = common::write_file_atomic(path, std::string_view(*text)); !written) {
        return std::unexpected(written.error().message);
    }
    return {};
}

std::string debug_text(const Shader& shader) {
    return fmt::format("Shader {{ definition: {}, cache_index: {} }}",
                       kelvane_core::reflect::Ref::of(shader.definition).debug_text(),
                       shader.cache_index->debug());
}

std::string Shader::debug() const {
    return debug_text(*this);
}

std::unique_ptr<kelvane_resource::ResourceData> Shader::try_clone_box() const {
    return std::make_unique<Shader>(*this);
}

}  // namespace kelvane_material::shader
