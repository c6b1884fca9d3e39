#pragma once
// A fixture for tests that run in a fresh folder of their own holding data/
// (the working folder while the test runs, removed after it), with a resource
// manager made on first use whose registry counts as loaded.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_resource::testing {

class DataFolderTest : public ::testing::Test {
protected:
    // `label` names the folder (with the process and the test) and the
    // manager's task pool.
    explicit DataFolderTest(std::string label) : label_(std::move(label)) {}

    void SetUp() override {
        previous_ = std::filesystem::current_path();
        root_ = std::filesystem::temp_directory_path() /
                ("kelvane-" + label_ + "-" + std::to_string(::getpid()) + "-" +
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

    ResourceManager& manager(std::size_t workers = 2) {
        if (!manager_) {
            manager_.emplace(std::make_shared<kelvane_core::task::TaskPool>(workers, label_ + "-test"));
            prepare(*manager_);
            manager_->state()->registry()->safe_lock()->set_loaded(true);
        }
        return *manager_;
    }
    // What a fixture gives its manager (loaders, kinds) before the registry
    // counts as loaded.
    virtual void prepare(ResourceManager&) {}

    static void write(const std::filesystem::path& path, std::string_view text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::optional<ResourceManager> manager_;
    std::filesystem::path root_;
    std::filesystem::path previous_;

private:
    std::string label_;
};

}  // namespace kelvane_resource::testing
