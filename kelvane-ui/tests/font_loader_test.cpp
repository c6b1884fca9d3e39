#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-ui/font/access.hpp"
#include "kelvane-ui/font/builtin.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"

namespace {

using namespace kelvane_ui;
using kelvane_core::task::block_on;

class FontFiles : public kelvane_resource::testing::DataFolderTest {
protected:
    FontFiles() : DataFolderTest("ui-font") {}
    void prepare(kelvane_resource::ResourceManager& manager) override { register_fonts(manager); }
};

// Waits for a load to end, at most ten seconds.
kelvane_resource::WaitResult loaded(const kelvane_resource::UntypedResource& resource) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (resource.is_loading() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return block_on(resource.wait());
}

TEST_F(FontFiles, TtfAndOtfFilesLoadIntoFontsAndOtherBytesFailWithTheReason) {
    const auto mono = kelvane_ui::testing::mono_bold_bytes();
    std::ofstream("data/mono.TTF", std::ios::binary)
        .write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size()));
    write("data/broken.otf", std::string(4096, '\0'));
    auto& m = manager();
    const auto font = m.request<Font>("data/mono.TTF");
    const auto broken = m.request<Font>("data/broken.otf");
    ASSERT_TRUE(loaded(font.untyped).has_value());
    EXPECT_EQ(font.data_ref()->name(), "DejaVu Sans Mono Bold");
    EXPECT_EQ(font.data_ref()->page_size(), default_page_size);
    const auto failed = loaded(broken.untyped);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), "The font cannot be read: unknown file format.");
}

TEST_F(FontFiles, TheFourBuiltInFacesAreFoundByTheirIds) {
    auto& m = manager();
    const std::pair<const char*, const char*> faces[] = {
        {"./built_in_font.ttf", "DejaVu Sans Book"},
        {"./built_in_bold.ttf", "DejaVu Sans Bold"},
        {"./built_in_italic.ttf", "DejaVu Sans Oblique"},
        {"./bold_italic.ttf", "DejaVu Sans Bold Oblique"},
    };
    for (const auto& [id, name] : faces) {
        const auto font = m.request<Font>(id);
        ASSERT_TRUE(font.untyped.is_ok()) << id;
        EXPECT_EQ(font.data_ref()->name(), name) << id;
    }
    EXPECT_EQ(m.request<Font>("./built_in_font.ttf"), built_in_font().resource);
    // An empty font, as a saved embedded font reads back, is the regular face.
    auto made = m.state()->constructors()->safe_lock()->try_create(Font::data_type_uuid());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<Font&>(*made).name(), "DejaVu Sans Book");
}

}  // namespace
