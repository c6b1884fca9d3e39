// The committed `screens` map is exactly what its builder makes (track_view
// draws it for the screens' golden).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/scene/map_render.hpp"
#include "client/tests/scene/screens_map.hpp"
#include "client/tests/scene/water_map.hpp"
#include "common/atomic_file.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene {
namespace screens_map_test_cases {

void matches_committed(const char* folder, const std::vector<std::uint8_t>& built) {
    const auto path =
        std::filesystem::path(common::testing::source_dir()) / "client/tests/maps" / folder / "map.glb";
    if (const char* again = std::getenv("VELARKIN_REGENERATE_GOLDEN"); again && std::string(again) == "1") {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(common::write_file_atomic(
            path,
            std::span<const std::byte>(reinterpret_cast<const std::byte*>(built.data()), built.size())));
        std::fprintf(stderr, "wrote %s\n", path.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> committed((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, built) << "run with VELARKIN_REGENERATE_GOLDEN=1 to write " << path;
}

TEST(ScreensMap, TheCommittedFileIsWhatItsBuilderMakes) {
    matches_committed("screens", testing::screens_map());
}

TEST(WaterMap, TheCommittedFileIsWhatItsBuilderMakes) {
    matches_committed("water", testing::water_map());
}

}  // namespace screens_map_test_cases
}  // namespace client::scene
