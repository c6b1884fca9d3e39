#pragma once
// A test data type, its loader and a fixture that runs in a fresh folder
// holding data/ with the registry counted as loaded.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_resource::testing {

// How long a test lets a worker (a load, a scan, the file watcher) go
// without the answer it waits for before it gives up. Each of these waits
// is for one answer, which is its only sign of progress; a sanitizer build
// on a busy two-core machine can hold a worker back for seconds, so the
// figure is far above what an idle machine needs (milliseconds). A wait
// that succeeds ends at once, so it costs only a run that fails.
inline constexpr std::chrono::seconds NO_PROGRESS{30};

// Calls `step` (which may itself wait a little) until `done` holds, sleeping
// a millisecond between; false once `stall` has passed first.
template <class Done, class Step>
bool wait_until(Done done, Step step, std::chrono::milliseconds stall = NO_PROGRESS) {
    const auto until = std::chrono::steady_clock::now() + stall;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step();
    }
    return true;
}
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds stall = NO_PROGRESS) {
    return wait_until(
        done, [] {}, stall);
}

struct TestData final : ResourceData {
    static constexpr std::string_view type_path = "kelvane_resource::testing::TestData";
    static Uuid data_type_uuid() { return *Uuid::parse("5a1b1e37-0c2d-4b7e-9a41-3f6c2d8e9b10"); }

    std::string text;

    TestData() = default;
    explicit TestData(std::string t) : text(std::move(t)) {}
    std::string debug() const override { return "TestData { text: " + common::debug_quoted(text) + " }"; }
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kelvane_core::visitor::fail(std::move(region.error()));
        return kelvane_core::visitor::visit(text, "Text", visitor);
    }
    std::unique_ptr<ResourceData> try_clone_box() const override { return std::make_unique<TestData>(text); }
};

// Another type, to see type checks refuse it.
struct OtherData final : ResourceData {
    static constexpr std::string_view type_path = "kelvane_resource::testing::OtherData";
    static Uuid data_type_uuid() { return *Uuid::parse("7c3e2f10-1111-4222-8333-444455556666"); }
    std::string debug() const override { return "OtherData"; }
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override {
        auto region = visitor.enter_region(name);
        if (!region) return kelvane_core::visitor::fail(std::move(region.error()));
        return {};
    }
    std::unique_ptr<ResourceData> try_clone_box() const override { return std::make_unique<OtherData>(); }
};

// Loads ".tst" files: the file's text is the data; a file that starts with
// "bad" fails with "bad magic", one that starts with "huge" runs out of
// memory. With `meet` set, every load waits (at most
// NO_PROGRESS) until `meet` loads are under way at once.
class TestLoader final : public ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"tst"}; }
    Uuid data_type_uuid() const override { return TestData::data_type_uuid(); }
    Task<LoadResult> load(std::filesystem::path path, std::shared_ptr<ResourceIo> io) override {
        {
            std::unique_lock lock(mutex);
            ++loads;
            threads.insert(std::this_thread::get_id());
            ++arrived;
            met.notify_all();
            if (meet > 0) met.wait_for(lock, NO_PROGRESS, [&] { return arrived >= meet; });
            if (arrived >= meet && meet > 0) all_met = true;
        }
        auto bytes = co_await io->load_file(path);
        if (!bytes) co_return std::unexpected(LoadError::text(bytes.error().to_string()));
        std::string text(bytes->begin(), bytes->end());
        if (text.starts_with("bad")) co_return std::unexpected(LoadError::text("bad magic"));
        // What a reader does when a file's count asks for more than there is.
        if (text.starts_with("huge")) throw std::bad_alloc();
        co_return std::unique_ptr<ResourceData>(std::make_unique<TestData>(text));
    }

    std::mutex mutex;
    std::condition_variable met;
    int meet = 0;
    int arrived = 0;
    bool all_met = false;
    int loads = 0;
    std::set<std::thread::id> threads;
};

class ResourceTest : public DataFolderTest {
protected:
    ResourceTest() : DataFolderTest("resource") {}
    void prepare(ResourceManager& manager) override { manager.state()->add_loader(loader_); }

    std::shared_ptr<TestLoader> loader_ = std::make_shared<TestLoader>();
};

// A file's text, or "(missing)" when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    auto bytes = kelvane_core::io::load_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(missing)");
}

}  // namespace kelvane_resource::testing
