#pragma once
// Where a model of a foreign format (FBX, glTF) finds its textures. Such
// files name textures by paths that were valid on the machine they were made
// on, mostly absolute ones; the importers strip each path to its file name
// and look for a file of that name as these options say. The options live
// beside the model in "<model>.options" (tree.fbx has tree.fbx.options):
//
//   (
//       material_search_options: RecursiveUp,
//   )
//
// A missing file means the loader's defaults silently; an unreadable or
// malformed one means the defaults with a warning (kelvane-resource/options).

#include <filesystem>
#include <string>
#include <variant>

#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-core/ron/ron.hpp"

namespace kelvane_impl::resource::model {

namespace search {
// The file name joined to this directory, used without looking for it.
struct MaterialsDirectory {
    std::filesystem::path directory;
    friend bool operator==(const MaterialsDirectory&, const MaterialsDirectory&) = default;
};
// The model's directory, then each parent in turn, until the file exists.
struct RecursiveUp {
    friend bool operator==(const RecursiveUp&, const RecursiveUp&) = default;
};
// Every directory under the working directory, however deep.
struct WorkingDirectory {
    friend bool operator==(const WorkingDirectory&, const WorkingDirectory&) = default;
};
// The path as the model file stores it (only while it stays inside the
// working directory: the importer refuses the rest).
struct UsePathDirectly {
    friend bool operator==(const UsePathDirectly&, const UsePathDirectly&) = default;
};
}  // namespace search

struct MaterialSearchOptions : std::variant<search::MaterialsDirectory, search::RecursiveUp,
                                            search::WorkingDirectory, search::UsePathDirectly> {
    using variant::variant;
    MaterialSearchOptions() : variant(search::RecursiveUp{}) {}
};

// "RecursiveUp", "MaterialsDirectory(\"tex\")".
std::string debug_text(const MaterialSearchOptions& options);

KELVANE_REFLECT_ENUM(
    MaterialSearchOptions, "kelvane_impl::resource::model::MaterialSearchOptions", "kelvane-impl",
    type_doc(
        " Defines a way of searching materials when loading a model resource from foreign file format "
        "such as FBX.\n"
        "\n"
        " # Motivation\n"
        "\n"
        " Most 3D model file formats store paths to external resources (textures and other things) as "
        "absolute paths, which makes it impossible to use with \"location-independent\" application like "
        "games. To fix that issue, the engine provides few ways of resolving paths to external resources. "
        "The engine starts resolving by stripping everything but file name from an external resource's "
        "path, then it uses one of the following methods to find a texture with the file name. It could "
        "look up on folders hierarchy by using [`MaterialSearchOptions::RecursiveUp`] method, or even use "
        "global search starting from the working directory of your game "
        "([`MaterialSearchOptions::WorkingDirectory`])"),
    KELVANE_CASE(MaterialsDirectory, search::MaterialsDirectory, KELVANE_FIELD_AS(directory, "0")),
    KELVANE_CASE(RecursiveUp, search::RecursiveUp), KELVANE_CASE(WorkingDirectory, search::WorkingDirectory),
    KELVANE_CASE(UsePathDirectly, search::UsePathDirectly))

struct ModelImportOptions {
    MaterialSearchOptions material_search_options;

    // The name an options file may give before "(".
    static constexpr std::string_view type_name = "ModelImportOptions";
    // The record; `material_search_options` must be there, other fields are
    // skipped.
    static kelvane_core::ron::Result<ModelImportOptions> read_ron(kelvane_core::ron::Reader& reader);
    // Fails with "path contains invalid UTF-8 characters" for a directory
    // that is not UTF-8.
    kelvane_core::ron::Result<void> write_ron(kelvane_core::ron::Writer& writer) const;

    friend bool operator==(const ModelImportOptions&, const ModelImportOptions&) = default;
};

// "ModelImportOptions { material_search_options: RecursiveUp }".
std::string debug_text(const ModelImportOptions& options);

KELVANE_REFLECT(ModelImportOptions, "kelvane_impl::resource::model::ModelImportOptions", "kelvane-impl",
                type_doc(" A set of options that will be applied to a model resource when loading it from "
                         "external source.\n"
                         "\n"
                         " # Details\n"
                         "\n"
                         " The engine has a convenient way of storing import options in a `.options` files. "
                         "For example you may have a `foo.fbx` 3d model, to change import options create a "
                         "new file with additional `.options` extension: `foo.fbx.options`. The content of "
                         "an options file could be something like this:\n"
                         "\n"
                         " ```text\n"
                         " (\n"
                         "     material_search_options: RecursiveUp\n"
                         " )\n"
                         " ```\n"
                         "\n"
                         " Check documentation of the field of the structure for more info about each "
                         "parameter."),
                KELVANE_FIELD(material_search_options, display("Material Search Options"),
                              doc(" See [`MaterialSearchOptions`] docs for more info.")))

}  // namespace kelvane_impl::resource::model
