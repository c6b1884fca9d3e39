#pragma once
// What the material tests share: a shader made in code, a small texture, the
// text a call stops the program with, and a fixture with a resource manager
// in a fresh folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_material::testing {

inline shader::ShaderResource embedded_shader(std::string name = "Test") {
    shader::ShaderDefinition definition;
    definition.name = std::move(name);
    return shader::ShaderResource::new_embedded(std::make_unique<shader::Shader>(std::move(definition)));
}

inline TextureResource small_texture() {
    return TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>());
}

using common::testing::panic_text;

// Runs in a fresh folder with data/; the manager's registry counts as loaded.
class ManagerTest : public kelvane_resource::testing::DataFolderTest {
protected:
    ManagerTest() : DataFolderTest("material") {}

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace kelvane_material::testing
