#pragma once
// A working folder of a test gets the game's own car parts, shaders, fonts
// and pictures, linked from the source tree, so a game run there draws its
// car and its HUD as it does from the game folder.

#include <filesystem>

#include "common/tests/support/source_dir.hpp"

namespace client::testing {

inline void link_game_data(const std::filesystem::path& work) {
    const std::filesystem::path source = std::filesystem::path(common::testing::source_dir()) / "data";
    std::filesystem::create_directories(work / "data");
    for (const char* folder : {"shaders", "car", "fonts", "ui", "brand"}) {
        const std::filesystem::path link = work / "data" / folder;
        if (std::filesystem::exists(source / folder) && !std::filesystem::exists(link))
            std::filesystem::create_directory_symlink(source / folder, link);
    }
}

}  // namespace client::testing
