#include "kelvane-material/shader/definition_text.hpp"

#include <cstdint>
#include <utility>

#include "common/utf8.hpp"
#include "kelvane-graphics/draw_state_text.hpp"
#include "kelvane-graphics/gpu_program/shader_property_text.hpp"

namespace kelvane_material::shader {

namespace ron = kelvane_core::ron;
using ron::Reader;
using ron::Result;
using ron::then;
using ron::Writer;

namespace {

// The text must be UTF-8 throughout: raw strings take their bytes as they
// stand, and a source that is not text could never be written back.
Result<void> check_utf8(std::string_view text) {
    if (common::is_utf8(text)) return {};
    std::size_t bad = 0;
    while (const std::size_t length = common::utf8_sequence_length(text.substr(bad))) bad += length;
    const ron::Position at = ron::position_in(text, bad);
    return std::unexpected(ron::Error{at, at, "The text is not valid UTF-8"});
}

Result<ShaderSourceCode> read_source(Reader& reader) {
    auto text = reader.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return ShaderSourceCode{std::move(*text)};
}

Result<void> read_string_list(Reader& reader, std::vector<std::string>& out) {
    return reader.read_list(
        [&]() { return then(reader.read_string(), [&](std::string s) { out.push_back(std::move(s)); }); });
}

Result<RenderPassDefinition> read_pass(Reader& reader) {
    RenderPassDefinition pass;
    auto r = reader.read_struct(
        "RenderPassDefinition", render_pass_definition_fields, [&](std::size_t field) -> Result<void> {
            switch (field) {
                case 0:
                    return then(reader.read_string(), [&](std::string s) { pass.name = std::move(s); });
                case 1:
                    return then(kelvane_graphics::read_draw_parameters(reader),
                                [&](DrawParameters p) { pass.draw_parameters = p; });
                case 2:
                    return then(read_source(reader),
                                [&](ShaderSourceCode s) { pass.vertex_shader = std::move(s); });
                case 3:
                    return then(reader.read_signed(), [&](std::int64_t n) { pass.vertex_shader_line = n; });
                case 4:
                    return then(read_source(reader),
                                [&](ShaderSourceCode s) { pass.fragment_shader = std::move(s); });
                default:
                    return then(reader.read_signed(), [&](std::int64_t n) { pass.fragment_shader_line = n; });
            }
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return pass;
}

Result<void> write_string_list(Writer& writer, const std::vector<std::string>& list) {
    (void)writer.begin_list(list.empty());
    if (list.empty()) return {};
    for (const std::string& s : list) {
        writer.begin_item();
        if (auto r = writer.string(s); !r) return r;
        writer.end_value();
    }
    writer.end_list();
    return {};
}

Result<void> write_pass(Writer& writer, const RenderPassDefinition& pass) {
    (void)writer.begin_struct();
    writer.field("name");
    if (auto r = writer.string(pass.name); !r) return r;
    writer.end_value();
    writer.field("draw_parameters");
    kelvane_graphics::write_draw_parameters(writer, pass.draw_parameters);
    writer.end_value();
    writer.field("vertex_shader");
    if (auto r = writer.string(pass.vertex_shader.code); !r) return r;
    writer.end_value();
    writer.field("vertex_shader_line");
    writer.signed_number(pass.vertex_shader_line);
    writer.end_value();
    writer.field("fragment_shader");
    if (auto r = writer.string(pass.fragment_shader.code); !r) return r;
    writer.end_value();
    writer.field("fragment_shader_line");
    writer.signed_number(pass.fragment_shader_line);
    writer.end_value();
    writer.end_struct();
    return {};
}

}  // namespace

Result<ShaderDefinition> read_definition_text(std::string_view text) {
    if (auto r = check_utf8(text); !r) return std::unexpected(std::move(r.error()));
    Reader reader(text);
    if (auto r = reader.begin(); !r) return std::unexpected(std::move(r.error()));
    ShaderDefinition definition;
    auto r = reader.read_struct(
        "ShaderDefinition", shader_definition_fields, [&](std::size_t field) -> Result<void> {
            switch (field) {
                case 0:
                    return then(reader.read_string(), [&](std::string s) { definition.name = std::move(s); });
                case 1:
                    return reader.read_list([&]() {
                        return then(read_pass(reader), [&](RenderPassDefinition p) {
                            definition.passes.push_back(std::move(p));
                        });
                    });
                case 2:
                    return reader.read_list([&]() {
                        return then(kelvane_graphics::gpu_program::read_shader_resource(reader),
                                    [&](ShaderResourceDefinition d) {
                                        definition.resources.push_back(std::move(d));
                                    });
                    });
                default:
                    return read_string_list(reader, definition.disabled_passes);
            }
        });
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto end = reader.end(); !end) return std::unexpected(std::move(end.error()));
    return definition;
}

Result<std::string> write_definition_text(const ShaderDefinition& definition) {
    // A definition nests at most seven levels (a property kind's list inside a
    // group inside the resources), so the writer's nesting limit is never met.
    Writer writer;
    (void)writer.begin_struct();
    writer.field("name");
    if (auto r = writer.string(definition.name); !r) return std::unexpected(std::move(r.error()));
    writer.end_value();
    writer.field("passes");
    (void)writer.begin_list(definition.passes.empty());
    if (!definition.passes.empty()) {
        for (const RenderPassDefinition& pass : definition.passes) {
            writer.begin_item();
            if (auto r = write_pass(writer, pass); !r) return std::unexpected(std::move(r.error()));
            writer.end_value();
        }
        writer.end_list();
    }
    writer.end_value();
    writer.field("resources");
    (void)writer.begin_list(definition.resources.empty());
    if (!definition.resources.empty()) {
        for (const ShaderResourceDefinition& resource : definition.resources) {
            writer.begin_item();
            if (auto r = kelvane_graphics::gpu_program::write_shader_resource(writer, resource); !r)
                return std::unexpected(std::move(r.error()));
            writer.end_value();
        }
        writer.end_list();
    }
    writer.end_value();
    writer.field("disabled_passes");
    if (auto r = write_string_list(writer, definition.disabled_passes); !r)
        return std::unexpected(std::move(r.error()));
    writer.end_value();
    writer.end_struct();
    return writer.take();
}

}  // namespace kelvane_material::shader
