#pragma once
// What the material tests share: a shader made in code, a small texture, the
// text a call stops the program with, and a fixture with a resource manager
// in a fresh folder.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/manager.hpp"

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
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        root_ = std::filesystem::temp_directory_path() /
                ("kelvane-material-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::current_path(root_);
    }
    void TearDown() override {
        manager_.reset();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

    kelvane_resource::ResourceManager& manager() {
        if (!manager_) {
            manager_.emplace(std::make_shared<kelvane_core::task::TaskPool>(2, "material-test"));
            manager_->state()->registry()->safe_lock()->set_loaded(true);
        }
        return *manager_;
    }
    static void write(const std::filesystem::path& path, std::string_view text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::optional<kelvane_resource::ResourceManager> manager_;
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

}  // namespace kelvane_material::testing
