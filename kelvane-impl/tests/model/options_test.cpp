// Model import options: the options file beside a model, read and written,
// their debug forms and their reflection.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::resource::model {
namespace {

using kelvane_core::task::block_on;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
namespace fs = std::filesystem;

class ModelOptionsFiles : public kelvane_resource::testing::DataFolderTest {
protected:
    ModelOptionsFiles() : DataFolderTest("model-options") {}
};

struct OptionsCase {
    const char* name;
    std::optional<std::string> text;         // none: no file
    std::optional<ModelImportOptions> read;  // none: the loader falls back
    std::string warning;                     // prefix of the one line logged, or empty
};

TEST_F(ModelOptionsFiles, ReadBesideTheModel) {
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    const std::string malformed =
        "[WARNING]: Malformed options file \"data/tree.fbx.options\", fallback to defaults! Reason: ";
    const std::vector<OptionsCase> cases = {
        {"no file", std::nullopt, std::nullopt, ""},
        {"working directory", "(material_search_options: WorkingDirectory)",
         ModelImportOptions{search::WorkingDirectory{}}, ""},
        {"named record, other fields skipped",
         "ModelImportOptions(extra: 3, material_search_options: UsePathDirectly)",
         ModelImportOptions{search::UsePathDirectly{}}, ""},
        {"materials directory", "(\n    material_search_options: MaterialsDirectory(\"tex/maps\"),\n)",
         ModelImportOptions{search::MaterialsDirectory{"tex/maps"}}, ""},
        {"empty file", "", std::nullopt, malformed},
        {"no such variant", "(material_search_options: Everywhere)", std::nullopt,
         malformed + "1:27-1:37: Unexpected variant named `Everywhere`"},
        {"field missing", "(other: 1)", std::nullopt, malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("data/tree.fbx.options");
        if (c.text) write("data/tree.fbx.options", *c.text);
        StdoutCapture capture;
        const auto read =
            block_on(kelvane_resource::try_get_import_settings<ModelImportOptions>("data/tree.fbx", io));
        const auto lines = lines_of(capture.take());
        EXPECT_EQ(read, c.read);
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with(c.warning)) << lines[0];
        }
    }
}

TEST_F(ModelOptionsFiles, SavedOptionsReadBackEqual) {
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    for (const ModelImportOptions& options :
         {ModelImportOptions{search::MaterialsDirectory{"tex"}}, ModelImportOptions{search::RecursiveUp{}},
          ModelImportOptions{search::UsePathDirectly{}}}) {
        SCOPED_TRACE(debug_text(options));
        ASSERT_TRUE(kelvane_resource::ImportOptions<ModelImportOptions>(options).save("data/m.fbx.options"));
        EXPECT_EQ(block_on(kelvane_resource::try_get_import_settings<ModelImportOptions>("data/m.fbx", io)),
                  options);
    }
}

TEST(ModelImportOptions, PrettyLayoutAndDebugForms) {
    EXPECT_EQ(
        *kelvane_resource::import_options_to_text(ModelImportOptions{search::MaterialsDirectory{"tex"}}),
        "(\n    material_search_options: MaterialsDirectory(\"tex\"),\n)");
    EXPECT_EQ(*kelvane_resource::import_options_to_text(ModelImportOptions{}),
              "(\n    material_search_options: RecursiveUp,\n)");
    const auto refused = kelvane_resource::import_options_to_text(
        ModelImportOptions{search::MaterialsDirectory{std::string("tex\xff")}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "path contains invalid UTF-8 characters");

    EXPECT_EQ(debug_text(ModelImportOptions{}),
              "ModelImportOptions { material_search_options: RecursiveUp }");
    EXPECT_EQ(debug_text(MaterialSearchOptions{search::MaterialsDirectory{"a b"}}),
              "MaterialsDirectory(\"a b\")");
    EXPECT_EQ(debug_text(MaterialSearchOptions{search::WorkingDirectory{}}), "WorkingDirectory");
}

// The field names and metadata each value shows, by listing.
std::vector<std::pair<std::string, std::string>> listed(kelvane_core::reflect::Ref value) {
    std::vector<std::pair<std::string, std::string>> out;
    value.fields_ref([&](std::span<const kelvane_core::reflect::FieldRef> fields) {
        for (const auto& field : fields)
            out.emplace_back(std::string(field.name()), std::string(field.metadata->display_name));
    });
    return out;
}

TEST(ModelImportOptions, Reflection) {
    using kelvane_core::reflect::Mut;
    using kelvane_core::reflect::Ref;
    using kelvane_core::reflect::ReflectBox;
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    ModelImportOptions options;
    EXPECT_EQ(Ref::of(options).type_name(), "kelvane_impl::resource::model::ModelImportOptions");
    EXPECT_EQ(listed(Ref::of(options)), (Pairs{{"material_search_options", "Material Search Options"}}));
    EXPECT_TRUE(Ref::of(options.material_search_options)
                    .doc()
                    .starts_with(" Defines a way of searching materials when loading a model resource"));
    EXPECT_EQ(Ref::of(options.material_search_options).doc().size(), 800u);

    // Only the directory variant has a field.
    EXPECT_EQ(listed(Ref::of(options.material_search_options)), Pairs{});
    MaterialSearchOptions directory{search::MaterialsDirectory{"tex"}};
    EXPECT_EQ(listed(Ref::of(directory)), (Pairs{{"MaterialsDirectory@0", "0"}}));

    // Setting it on another variant hands the value back with the name.
    std::optional<kelvane_core::reflect::SetFieldResult> result;
    Mut::of(options.material_search_options)
        .set_field("MaterialsDirectory@0", ReflectBox::make<std::filesystem::path>("x"),
                   [&](kelvane_core::reflect::SetFieldResult r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(result && !result->has_value());
    const auto* missing = std::get_if<kelvane_core::reflect::FieldNotFound>(&result->error());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->name, "MaterialsDirectory@0");
    result.reset();
    Mut::of(directory).set_field(
        "MaterialsDirectory@0", ReflectBox::make<std::filesystem::path>("maps"),
        [&](kelvane_core::reflect::SetFieldResult r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(result && result->has_value());
    EXPECT_EQ(directory, MaterialSearchOptions{search::MaterialsDirectory{"maps"}});
}

}  // namespace
}  // namespace kelvane_impl::resource::model
