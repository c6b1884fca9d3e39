// Curve resources: curve files in both visitor forms loaded through the
// resource manager, their refusals, and the loader's table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/resource/curve/curve.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::resource::curve {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_core::task::block_on;
using kelvane_math::curve::Curve;
using kelvane_math::curve::CurveKey;
using kelvane_math::curve::CurveKeyKind;

class CurveFiles : public kelvane_resource::testing::DataFolderTest {
protected:
    CurveFiles() : DataFolderTest("curve") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        manager.state()->add_loader(std::make_shared<CurveLoader>());
        register_curve_resource_constructor(*manager.state()->constructors()->safe_lock());
    }

    static void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The load's curve, or a failed test with the error's text.
    std::optional<Curve> load(const std::filesystem::path& path) {
        const auto loaded = block_on(manager().request_untyped(path).wait());
        if (!loaded) {
            ADD_FAILURE() << path << ": " << loaded.error().display();
            return std::nullopt;
        }
        return CurveResource(*loaded).data_ref()->curve;
    }
    std::string load_error(const std::filesystem::path& path) {
        const auto loaded = block_on(manager().request_untyped(path).wait());
        if (loaded) return "loaded";
        return loaded.error().display();
    }
};

Curve ramp() {
    Curve curve({CurveKey{kelvane_core::uuid::Uuid::new_v4(), 0.0f, 0.0f, CurveKeyKind{}},
                 CurveKey{kelvane_core::uuid::Uuid::new_v4(), 2.5f, 1.0f,
                          CurveKeyKind{kelvane_math::curve::kind::Linear{}}}});
    curve.name = "ramp";
    return curve;
}

TEST_F(CurveFiles, TextAndBinaryFormsLoadEqualCurves) {
    const Curve written = ramp();
    // A curve file holds the curve directly under the root.
    kv::Visitor file;
    Curve copy = written;
    ASSERT_TRUE(copy.visit("Curve", file).has_value());
    ASSERT_TRUE(file.save_ascii_to_file("data/ramp.curve").has_value());
    write_bytes("data/ramp.CRV", *file.save_binary_to_memory());

    const auto text = load("data/ramp.curve");
    const auto binary = load("data/ramp.CRV");
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(*text, written);
    EXPECT_EQ(*binary, *text);
}

TEST_F(CurveFiles, RefusalsAndTheirTexts) {
    kv::Visitor other;
    Curve curve = ramp();
    ASSERT_TRUE(curve.visit("Spline", other).has_value());
    ASSERT_TRUE(other.save_ascii_to_file("data/other.curve").has_value());
    write("data/garbage.crv", "not a visitor file");

    EXPECT_TRUE(load_error("data/other.curve")
                    .starts_with("An error that may occur due to version incompatibilities. "));
    EXPECT_TRUE(load_error("data/garbage.crv")
                    .starts_with("An error that may occur due to version incompatibilities. "));
    EXPECT_TRUE(load_error("data/missing.curve")
                    .starts_with("A file load error has occurred: no such file or directory"))
        << load_error("data/missing.curve");
}

TEST(CurveResourceState, SavingIsRefusedAndCopiesAreWhole) {
    CurveResourceState state(ramp());
    EXPECT_FALSE(state.can_be_saved());
    const auto path = std::filesystem::temp_directory_path() / "kelvane-curve-never-written.curve";
    EXPECT_EQ(state.save(path), std::unexpected(std::string("Saving is not supported!")));
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto copy = state.try_clone_box();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<const CurveResourceState&>(*copy).curve, state.curve);
    EXPECT_EQ(copy->type_uuid(), CurveResourceState::uuid);
    EXPECT_TRUE(state.debug().starts_with("CurveResourceState { curve: Curve { id: "));

    // Stored inside another tree: a region of its own holding "Curve".
    kv::Visitor writer;
    ASSERT_TRUE(state.visit("Shape", writer).has_value());
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    CurveResourceState read;
    ASSERT_TRUE(read.visit("Shape", *reader).has_value());
    EXPECT_EQ(read.curve, state.curve);

    CurveLoader loader;
    EXPECT_EQ(loader.extensions(), (std::vector<std::string>{"curve", "crv"}));
    for (const char* yes : {"curve", "CRV", "Curve"}) EXPECT_TRUE(loader.supports_extension(yes)) << yes;
    for (const char* no : {"curves", "cr", ""}) EXPECT_FALSE(loader.supports_extension(no)) << no;
    EXPECT_EQ(loader.data_type_uuid().to_string(), "f28b949f-28a2-4b68-9089-59c234f58b6b");
    EXPECT_EQ(loader.default_import_options(), nullptr);
}

}  // namespace
}  // namespace kelvane_impl::resource::curve
