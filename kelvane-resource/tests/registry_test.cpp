#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "common/atomic_file.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-resource/metadata.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Takes "png" files; loading them is never asked for here.
class PngLoader final : public ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"png"}; }
    Uuid data_type_uuid() const override { return OtherData::data_type_uuid(); }
    Task<LoadResult> load(fs::path, std::shared_ptr<ResourceIo>) override {
        co_return std::unexpected(LoadError::text("not here"));
    }
};

// Every file below a folder, sorted.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out.push_back(entry.path().string());
    std::ranges::sort(out);
    return out;
}

class RegistryTest : public ResourceTest {
protected:
    ResourceManager& scanning_manager(std::shared_ptr<ResourceIo> io = std::make_shared<FsResourceIo>()) {
        manager_.emplace(std::make_shared<kelvane_core::task::TaskPool>(1, "registry-test"), std::move(io));
        manager_->state()->add_loader(std::make_shared<PngLoader>());
        return *manager_;
    }
    // The log lines of one registry update.
    std::vector<std::string> update(ResourceManager& manager) {
        kelvane_core::testing::StdoutCapture capture;
        manager.update_or_load_registry();
        return kelvane_core::testing::lines_of(capture.take());
    }
    static long count(const std::vector<std::string>& lines, std::string_view prefix) {
        return std::ranges::count_if(lines,
                                     [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

const std::regex meta_form(
    "\\(\n    resource_id: \"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\",\n\\)");

TEST_F(RegistryTest, TheFirstScanGivesEveryResourceALastingUuidAndTheSecondChangesNothing) {
    write("data/wood.png", "png");
    write("data/readme.txt", "not a resource");
    auto& manager = scanning_manager();
    EXPECT_FALSE(manager.registry_is_loaded());
    const auto lines = update(manager);

    const std::string meta = read_text("data/wood.png.meta");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(meta, match, meta_form)) << meta;
    EXPECT_EQ(meta.size(), 60u);
    const std::string uuid = match[1];
    EXPECT_EQ(
        count(lines, "[WARNING]: Unable to load metadata for \"data/wood.png\" resource. Reason: Io error: "),
        1);
    // The warning goes on over two more lines, each indented by 28 spaces.
    const auto warning =
        std::ranges::find_if(lines, [](const auto& l) { return l.starts_with("[WARNING]"); });
    ASSERT_LT(warning + 2, lines.end());
    EXPECT_TRUE(warning->ends_with("No such file or directory.")) << *warning;
    EXPECT_EQ(*(warning + 1),
              "                            The metadata file will be added/recreated, do **NOT** delete it!");
    EXPECT_EQ(*(warning + 2), "                            Add it to the version control!");
    EXPECT_EQ(count(lines, "[INFO]: Resource \"data/wood.png\" was registered with " + uuid + " UUID."), 1);
    EXPECT_EQ(count(lines, "[INFO]: Resource registry finished loading."), 1);
    EXPECT_EQ(read_text("data/resources.registry"), "{\n    \"" + uuid + "\": \"data/wood.png\",\n}");
    EXPECT_FALSE(fs::exists("data/readme.txt.meta"));
    EXPECT_TRUE(manager.registry_is_loaded());
    EXPECT_EQ(manager.state()->uuid_to_resource_path(*Uuid::parse(uuid)), fs::path("data/wood.png"));

    // Another manager, as at the next start: nothing is written or warned.
    const auto before = fs::last_write_time("data/resources.registry");
    manager_.reset();
    auto& again = scanning_manager();
    const auto second = update(again);
    EXPECT_EQ(count(second, "[WARNING]"), 0);
    EXPECT_EQ(count(second, "[INFO]: The registry was successfully saved"), 0);
    EXPECT_EQ(count(second, "[INFO]: Resource \"data/wood.png\" was registered"), 1);  // new to this manager
    EXPECT_EQ(read_text("data/wood.png.meta"), meta);
    EXPECT_EQ(fs::last_write_time("data/resources.registry"), before);
    // A rescan of the same manager logs no registration either.
    EXPECT_EQ(count(update(again), "[INFO]: Resource \"data/wood.png\" was registered"), 0);
}

TEST_F(RegistryTest, MetadataIsReadInAnyFormAndAnUnreadableFileIsKeptAside) {
    write("data/a.png", "png");
    write("data/b.png", "png");
    write("data/c.png", "png");
    write("data/a.png.meta",
          "ResourceMetadata /* typed */ (other: [1, 2], resource_id: "
          "\"7f1e0a8c-2b4d-4e6f-8a1b-3c5d7e9f0a2b\")");
    const std::string bad = "(\n    resource_id: \"not a uuid\",\n)";
    write("data/b.png.meta", bad);
    write("data/b.png.meta.bak", "an older backup");
    write("data/c.png.meta", "(other: 1)");
    auto& manager = scanning_manager();
    const auto lines = update(manager);

    auto table = manager.state()->registry()->safe_lock()->paths();
    EXPECT_EQ(table.at(*Uuid::parse("7f1e0a8c-2b4d-4e6f-8a1b-3c5d7e9f0a2b")), "data/a.png");
    EXPECT_EQ(read_text("data/b.png.meta.bak.1"), bad);
    EXPECT_EQ(read_text("data/b.png.meta.bak"), "an older backup");
    std::smatch match;
    const std::string b_meta = read_text("data/b.png.meta");
    ASSERT_TRUE(std::regex_match(b_meta, match, meta_form)) << b_meta;
    EXPECT_EQ(table.at(*Uuid::parse(match[1].str())), "data/b.png");
    EXPECT_EQ(count(lines, "[WARNING]: The unreadable metadata file was kept as \"data/b.png.meta.bak.1\"."),
              1);
    EXPECT_EQ(count(lines,
                    "[WARNING]: Unable to load metadata for \"data/b.png\" resource. Reason: Unable to "
                    "deserialize the resource metadata. Reason: 2:18-2:30: \"not a uuid\" is not a UUID."),
              1);
    EXPECT_EQ(count(lines,
                    "[WARNING]: Unable to load metadata for \"data/c.png\" resource. Reason: Unable to "
                    "deserialize the resource metadata. Reason: 1:10: Unexpected missing field named "
                    "`resource_id` in `ResourceMetadata`."),
              1);
    EXPECT_EQ(table.size(), 3u);
}

TEST_F(RegistryTest, LinksThatLoopEndAndLinksLeadingOutAreSkipped) {
    fs::create_directories("data/a");
    write("data/a/wood.png", "png");
    write("data/top.png", "png");
    fs::create_directory_symlink("..", "data/a/up");
    fs::create_directory_symlink(".", "data/a/self");
    fs::create_directories("outside");
    write("outside/far.png", "png");
    fs::create_directory_symlink(fs::absolute("outside"), "data/out");
    fs::create_directories("data/target");
    write("data/target/built.png", "png");
    auto& manager = scanning_manager();
    manager.state()->registry()->safe_lock()->set_excluded_folders({"data/target"});
    const auto lines = update(manager);

    auto table = manager.state()->registry()->safe_lock()->paths();
    std::vector<std::string> paths;
    for (const auto& [uuid, path] : table) paths.push_back(path.string());
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"data/a/wood.png", "data/top.png"}));
    EXPECT_EQ(count(lines, "[WARNING]: Resource UUID collision"), 0);
    EXPECT_EQ(count(lines, "[WARNING]: Resource scan skipped \"data/out\": it leads outside the data folder"),
              1);
    EXPECT_EQ(files_below("outside"), std::vector<std::string>{"outside/far.png"});
    EXPECT_FALSE(fs::exists("data/target/built.png.meta"));
}

TEST_F(RegistryTest, TwoResourcesWithOneUuidCollideAndTheLaterWins) {
    write("data/a.png", "png");
    write("data/b.png", "png");
    const std::string meta = "(resource_id: \"7f1e0a8c-2b4d-4e6f-8a1b-3c5d7e9f0a2b\")";
    write("data/a.png.meta", meta);
    write("data/b.png.meta", meta);
    auto& manager = scanning_manager();
    const auto lines = update(manager);
    EXPECT_EQ(count(lines, "[WARNING]: Resource UUID collision between "), 1);
    EXPECT_EQ(manager.state()->registry()->safe_lock()->paths().size(), 1u);
}

// Holds the scan in its first listing until released (or, should the test
// never release it, until NO_PROGRESS has passed: then `gave_up`).
class BlockingIo final : public FsResourceIo {
public:
    Task<FileResult<std::vector<fs::path>>> read_directory(fs::path path) override {
        if (!entered.exchange(true)) gave_up = !wait_until([&] { return release.load(); });
        co_return co_await FsResourceIo::read_directory(std::move(path));
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> gave_up{false};
};

TEST_F(RegistryTest, OtherThreadsGoOnWhileTheScanRuns) {
    write("data/wood.png", "png");
    auto io = std::make_shared<BlockingIo>();
    auto& manager = scanning_manager(io);
    std::thread scanner([&] { manager.update_or_load_registry(); });
    ASSERT_TRUE(wait_until([&] { return io->entered.load(); }));
    // The state lock is free: this answers while the scan is still held
    // (were the lock held, it would wait until the scan gave up), and the
    // scan has not marked the registry loaded.
    EXPECT_FALSE(manager.registry_is_loaded());
    io->release = true;
    scanner.join();
    EXPECT_FALSE(io->gave_up);
    EXPECT_TRUE(manager.registry_is_loaded());
    EXPECT_EQ(manager.state()->registry()->safe_lock()->paths().size(), 1u);
}

TEST_F(RegistryTest, RequestsMadeDuringARescanKeepTheirUuid) {
    write("data/wood.png", "png");
    auto io = std::make_shared<BlockingIo>();
    io->entered = true;  // the first scan runs through
    auto& manager = scanning_manager(io);
    manager.state()->add_loader(loader_);
    manager.update_or_load_registry();
    io->entered = false;
    write("data/late.tst", "late");
    std::thread scanner([&] { manager.update_or_load_registry(); });
    EXPECT_TRUE(wait_until([&] { return io->entered.load(); }));
    auto late = manager.request_untyped("data/late.tst");
    EXPECT_TRUE(manager.registry_is_loaded());  // a rescan keeps the flag
    io->release = true;
    scanner.join();
    const Uuid uuid = late.resource_uuid();
    EXPECT_EQ(manager.state()->uuid_to_resource_path(uuid), fs::path("data/late.tst"));
    EXPECT_TRUE(kelvane_core::task::block_on(late.wait()).has_value());
}

TEST_F(RegistryTest, FailedWritesLeaveEveryFileAsItWas) {
    write("data/wood.png", "png");
    auto& manager = scanning_manager();
    update(manager);
    const auto before = files_below("data");
    const std::string registry = read_text("data/resources.registry");
    const std::string meta = read_text("data/wood.png.meta");

    write("data/new.png", "png");
    manager_.reset();
    auto& again = scanning_manager();
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    const auto lines = update(again);
    common::set_atomic_write_fault(nullptr);
    EXPECT_EQ(read_text("data/resources.registry"), registry);
    EXPECT_EQ(read_text("data/wood.png.meta"), meta);
    auto after = files_below("data");
    EXPECT_EQ(after.size(), before.size() + 1);  // data/new.png alone
    EXPECT_EQ(count(lines, "[WARNING]: Unable to save resource \"data/new.png\" metadata. Reason: "), 1);
    EXPECT_EQ(count(lines,
                    "[ERROR]: Unable to write the resource registry at the data/resources.registry path! "
                    "Reason: Custom("),
              1);
    EXPECT_EQ(again.state()->registry()->safe_lock()->paths().size(), 2u);
}

TEST_F(RegistryTest, WithoutADataFolderTheEmptyRegistryIsWrittenIntoANewOne) {
    fs::remove_all("data");
    auto& manager = scanning_manager();
    update(manager);
    EXPECT_EQ(read_text("data/resources.registry"), "{}");
    EXPECT_TRUE(manager.registry_is_loaded());
}

TEST_F(RegistryTest, RegistryTextsAndPathsThatCannotBeWritten) {
    ResourceRegistry registry("data/resources.registry", std::make_shared<FsResourceIo>());
    EXPECT_EQ(registry.render(), "{}");
    registry.set_paths({{*Uuid::parse("00000000-0000-4000-8000-000000000002"), "data/b \"q\".png"},
                        {*Uuid::parse("00000000-0000-4000-8000-000000000001"), "data/a.png"}});
    EXPECT_EQ(registry.render(),
              "{\n    \"00000000-0000-4000-8000-000000000001\": \"data/a.png\",\n"
              "    \"00000000-0000-4000-8000-000000000002\": \"data/b \\\"q\\\".png\",\n}");
    registry.set_paths({{Uuid::new_v4(), "data/bad\xff.png"}});
    ASSERT_FALSE(registry.render().has_value());
    EXPECT_EQ(registry.render().error().to_string(),
              "Unable to serialize resource registry! Reason: path contains invalid UTF-8 characters");
    EXPECT_EQ(ResourceRegistry::scan_root("data/resources.registry"), "data");
    EXPECT_EQ(ResourceRegistry::scan_root("resources.registry"), "");
    EXPECT_EQ(ResourceRegistry::scan_root(""), ".");
}

}  // namespace
}  // namespace kelvane_resource::testing
