#pragma once
// Shader resources: a shader definition read from its text and completed, and
// the shader data that the resource manager holds.
//
// What callers may rely on:
// - `from_str` is a pure function of the text. After reading it fills every
//   engine-owned property group the definition declares ("kelvane_instanceData"
//   ... "kelvane_widgetData", compared exactly) with the engine's own members,
//   and sets each pass's source lines to the number of line feeds in the text
//   before the source begins, so that line n of a source is line
//   (value + n) of the file. A pass whose name or sources are not found keeps
//   the lines it had.
// - A `Shader` is its definition plus a shared cache cell; copies share the
//   cell, so a slot the renderer stores through one copy is seen by all.
// - `save` writes the definition text atomically: a failed write keeps the
//   old file whole.
// - A shader read from a saved tree whose definition is missing keeps its
//   own; one whose definition cannot be read keeps its own and logs a warning.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/ron/ron.hpp"
#include "kelvane-core/sparse/sparse_buffer.hpp"
#include "kelvane-material/shader/definition.hpp"
#include "kelvane-material/shader/definition_forms.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_material::shader {

using kelvane_core::sparse::AtomicIndex;
using kelvane_graphics::gpu_program::ShaderProperty;
using kelvane_resource::Uuid;

// ---------------------------------------------------------------------------
// Definitions from text

// The members the engine gives one of its own property groups, in block
// order; none for a name that is not an engine group.
std::optional<std::span<const ShaderProperty>> engine_group_properties(std::string_view group_name);

// Replaces the property list of every property group named after an engine
// group by the engine's list. Textures and other names are left alone.
void fill_engine_groups(ShaderDefinition& definition);

// Sets the two source lines of every pass found in `text` (see above).
void find_source_lines(ShaderDefinition& definition, std::string_view text);

// Reads the definition text and completes it: the reader's error, or the
// definition with its engine groups filled and its source lines found.
kelvane_core::ron::Result<ShaderDefinition> from_str(std::string_view text);

// ---------------------------------------------------------------------------
// Errors

struct ShaderError {
    struct Io {
        kelvane_core::io::FileError error;
    };
    struct ParseError {
        kelvane_core::ron::Error error;
    };
    struct NotUtf8Source {};
    std::variant<Io, ParseError, NotUtf8Source> value;

    // "A file load error has occurred Io(Os { ... })", "A parsing error has
    // occurred 1:1-1:7: ...", "Bytes does not represent Utf8-encoded string."
    std::string display() const;
    // "Io(...)", "ParseError(...)", "NotUtf8Source"
    std::string debug() const;
};

kelvane_resource::LoadError to_load_error(ShaderError error);

// ---------------------------------------------------------------------------
// The shader resource data

class Shader final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_material::shader::Shader";
    static Uuid data_type_uuid();

    // An empty definition and a new, unassigned cache cell.
    Shader() = default;
    explicit Shader(ShaderDefinition definition_) : definition(std::move(definition_)) {}

    // The bytes must be UTF-8; they are read and completed by from_str.
    static std::expected<Shader, ShaderError> from_string_bytes(std::span<const std::uint8_t> bytes);
    // The whole file through the file access; bytes that are not UTF-8 are
    // replaced by U+FFFD before reading.
    static kelvane_core::task::Task<std::expected<Shader, ShaderError>> from_file(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io);

    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    ShaderDefinition definition;
    // The renderer's slot for this shader; shared by every copy.
    std::shared_ptr<AtomicIndex> cache_index = std::make_shared<AtomicIndex>();
};

using ShaderResource = kelvane_resource::Resource<Shader>;

// "Shader { definition: ShaderDefinition { ... }, cache_index: AtomicIndex { index: ... } }"
std::string debug_text(const Shader& shader);

// The definition is the only visible field; the cache cell is hidden.
KELVANE_REFLECT(
    Shader, "kelvane_material::shader::Shader", "kelvane-material",
    type_doc(
        " Internal state of the shader.\n\n # Notes\n\n Usually you don't need to access internals of the "
        "shader, but there sometimes could be a need to read shader definition, to get supported passes "
        "and properties."),
    KELVANE_FIELD(definition,
                  doc(" Shader definition contains description of properties and render passes.")))

}  // namespace kelvane_material::shader
