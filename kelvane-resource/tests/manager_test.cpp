#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {
namespace {

using namespace std::chrono_literals;
using kelvane_core::task::block_on;

using ManagerTest = ResourceTest;

std::string event_name(const ResourceEvent& event) {
    static constexpr const char* names[] = {"Loaded", "Reloaded", "Added", "Removed"};
    return names[event.value.index()];
}

std::vector<std::string> drain(kelvane_core::sync::Receiver<ResourceEvent>& receiver) {
    std::vector<std::string> names;
    while (auto event = receiver.try_recv()) names.push_back(event_name(*event));
    return names;
}

// The waiters wake when the state is committed; the loading task announces
// the load and lets go of its copy of the handle just after. Waits (at most
// NO_PROGRESS) until only `holders` copies remain.
void settle(const UntypedResource& resource, long holders) {
    wait_until([&] { return resource.use_count() <= holders; });
}

TEST_F(ManagerTest, TwoFilesLoadAtOnceOnWorkersAndOnePathAskedTwiceLoadsOnce) {
    write("data/a.tst", "alpha");
    write("data/b.tst", "beta");
    loader_->meet = 2;
    auto& resources = manager(2);
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<ResourceEvent>();
    resources.state()->event_broadcaster.add(sender);

    auto a = resources.request<TestData>("data/a.tst");
    auto again = resources.request<TestData>("./data//a.tst");
    auto b = resources.request<TestData>("data/b.tst");
    EXPECT_TRUE(a == again);
    ASSERT_TRUE(block_on(a.untyped.wait()).has_value());
    ASSERT_TRUE(block_on(b.untyped.wait()).has_value());

    EXPECT_EQ(a.data_ref()->text, "alpha");
    EXPECT_EQ(b.data_ref()->text, "beta");
    {
        std::lock_guard lock(loader_->mutex);
        EXPECT_TRUE(loader_->all_met);
        EXPECT_EQ(loader_->loads, 2);
        EXPECT_FALSE(loader_->threads.contains(std::this_thread::get_id()));
    }
    // Added a, Added b, then the two Loaded in whichever order they ended.
    // Each loading task sends its Loaded just after its waiters wake (and
    // the events hold handles, so counting holders cannot tell when): the
    // events are gathered until four have come.
    std::vector<std::string> events;
    wait_until([&] {
        for (auto& event : drain(receiver)) events.push_back(std::move(event));
        return events.size() >= 4;
    });
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "Added");
    EXPECT_EQ(events[1], "Added");
    EXPECT_EQ(events[2], "Loaded");
    EXPECT_EQ(events[3], "Loaded");
    EXPECT_EQ(resources.state()->resources().size(), 2u);
    EXPECT_EQ(resources.state()->registry()->safe_lock()->paths().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists("data/resources.registry"));
}

TEST_F(ManagerTest, AFailedLoadReachesEveryWaiterAndIsLoggedWithoutAnEvent) {
    write("data/bad.tst", "bad data");
    auto& resources = manager();
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<ResourceEvent>();
    kelvane_core::testing::StdoutCapture capture;
    auto bad = resources.request_untyped("data/bad.tst");
    resources.state()->event_broadcaster.add(sender);
    auto first = block_on(bad.wait());
    auto second = block_on(bad.wait());
    settle(bad, 2);
    const auto lines = kelvane_core::testing::lines_of(capture.take());

    ASSERT_FALSE(first.has_value());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(first.error().display(), "bad magic");
    EXPECT_EQ(first.error().error(), second.error().error());
    EXPECT_EQ(bad.display(), bad.resource_uuid().to_string() + ":Extern:Error(\"data/bad.tst\", bad magic)");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[INFO]: Resource \"data/bad.tst\" failed to load. Reason: bad magic"),
              lines.end());
    EXPECT_TRUE(drain(receiver).empty());
}

// A request for a resource whose path is a named pipe ends in the load's
// error instead of a worker waiting on the pipe for ever.
TEST_F(ManagerTest, APipeWhereAFileShouldBeFailsItsLoad) {
    std::filesystem::create_directories("data");
    ASSERT_EQ(::mkfifo("data/pipe.tst", 0600), 0);
    auto& resources = manager();
    kelvane_core::testing::StdoutCapture capture;
    auto piped = resources.request_untyped("data/pipe.tst");
    wait_until([&] { return !piped.is_loading(); });
    ASSERT_FALSE(piped.is_loading());
    auto waited = block_on(piped.wait());
    ASSERT_FALSE(waited.has_value());
    EXPECT_NE(waited.error().display().find("data/pipe.tst is a named pipe, not a regular file"),
              std::string::npos)
        << waited.error().display();
    // The worker is free again: a plain file asked for next loads.
    write("data/a.tst", "alpha");
    auto next = resources.request<TestData>("data/a.tst");
    ASSERT_TRUE(block_on(next.untyped.wait()).has_value());
    EXPECT_EQ(next.data_ref()->text, "alpha");
    (void)capture.take();
}

// A loader that runs out of memory fails that resource's load with a
// sentence saying so; the worker goes on with the next request.
TEST_F(ManagerTest, RunningOutOfMemoryFailsTheLoadNotTheProgram) {
    write("data/huge.tst", "huge count");
    write("data/a.tst", "alpha");
    auto& resources = manager(1);
    kelvane_core::testing::StdoutCapture capture;
    auto huge = resources.request_untyped("data/huge.tst");
    wait_until([&] { return !huge.is_loading(); });
    auto waited = block_on(huge.wait());
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error().display(), "The resource needs more memory than there is.");
    auto next = resources.request<TestData>("data/a.tst");
    ASSERT_TRUE(block_on(next.untyped.wait()).has_value());
    EXPECT_EQ(next.data_ref()->text, "alpha");
    (void)capture.take();
}

TEST_F(ManagerTest, UnsupportedAndRefusedPathsGiveErrorHandlesThatAreNotKept) {
    write("data/readme", "text");
    auto& resources = manager();
    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"data/readme", "Unable to load resource data/readme because it is not supported!"},
        {"data/.tst", "Unable to load resource data/.tst because it is not supported!"},
        {"../a.tst", "Path may not start with .."},
        {"a/../../b.tst", "Path may not start with .."},
    };
    for (const auto& c : cases) {
        auto first = resources.request_untyped(c.path);
        auto second = resources.request_untyped(c.path);
        EXPECT_FALSE(first == second) << c.path;
        auto waited = block_on(first.wait());
        ASSERT_FALSE(waited.has_value()) << c.path;
        EXPECT_EQ(waited.error().display(), c.text);
    }
    EXPECT_TRUE(resources.state()->resources().empty());
}

TEST_F(ManagerTest, AnUnusedResourceIsDroppedAfterSixtySecondsOfUpdates) {
    write("data/a.tst", "alpha");
    auto& resources = manager();
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<ResourceEvent>();
    {
        auto a = resources.request_untyped("data/a.tst");
        ASSERT_TRUE(block_on(a.wait()).has_value());
        settle(a, 2);
        resources.update(50.0f);  // held outside: the countdown starts again
    }
    resources.state()->event_broadcaster.add(sender);
    kelvane_core::testing::StdoutCapture capture;
    for (int i = 0; i < 59; ++i) resources.update(1.0f);
    EXPECT_EQ(resources.state()->resources().size(), 1u);
    resources.update(1.0f);
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    EXPECT_TRUE(resources.state()->resources().empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[INFO]: Resource \"data/a.tst\" destroyed because it is not used anymore!"),
              lines.end());
    auto removed = receiver.try_recv();
    ASSERT_TRUE(removed.has_value());
    ASSERT_EQ(event_name(*removed), "Removed");
    EXPECT_EQ(std::get<ResourceEvent::Removed>(removed->value).path, "data/a.tst");
}

TEST_F(ManagerTest, WithTheWatcherOnRewrittenFilesAreReloadedInPlace) {
    write("data/a.tst", "one");
    auto& resources = manager();
    ASSERT_TRUE(resources.state()->enable_watcher("data").has_value());
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<ResourceEvent>();
    auto a = resources.request<TestData>("data/a.tst");
    ASSERT_TRUE(block_on(a.untyped.wait()).has_value());
    settle(a.untyped, 2);
    resources.state()->event_broadcaster.add(sender);
    const Uuid uuid = a.untyped.resource_uuid();

    // Waits for the next event, running updates, until NO_PROGRESS passes
    // without one: the watcher's notice and the reload are the only progress.
    auto next_event = [&]() -> std::optional<ResourceEvent> {
        std::optional<ResourceEvent> event;
        wait_until([&] { return event.has_value(); },
                   [&] {
                       resources.update(0.0f);
                       event = receiver.recv_timeout(10ms);
                   });
        return event;
    };

    write("data/a.tst", "two");  // in place
    auto event = next_event();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event_name(*event), "Reloaded");
    EXPECT_EQ(a.data_ref()->text, "two");

    write("data/a.tst.new", "three");  // by rename
    std::filesystem::rename("data/a.tst.new", "data/a.tst");
    event = next_event();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event_name(*event), "Reloaded");
    EXPECT_EQ(a.data_ref()->text, "three");
    EXPECT_EQ(a.untyped.resource_uuid(), uuid);
    EXPECT_EQ(resources.state()->resources().size(), 1u);

    kelvane_core::testing::StdoutCapture capture;
    write("data/a.tst", "bad again");
    wait_until(
        [&] {
            std::lock_guard lock(loader_->mutex);
            return loader_->loads == 4 && !a.untyped.is_loading();
        },
        [&] {
            resources.update(0.0f);
            std::this_thread::sleep_for(10ms);
        });
    std::this_thread::sleep_for(20ms);
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    EXPECT_EQ(a.data_ref()->text, "three");
    EXPECT_NE(
        std::find(
            lines.begin(), lines.end(),
            "[INFO]: Resource \"data/a.tst\" failed to reload, keeping the existing version. Reason: bad "
            "magic"),
        lines.end());
    EXPECT_FALSE(receiver.try_recv().has_value());
}

TEST_F(ManagerTest, TryReloadRefusesLoadingUnknownAndUnsupportedPaths) {
    write("data/a.tst", "one");
    auto& resources = manager();
    auto state = resources.state();
    EXPECT_FALSE(state->try_reload_resource_from_path("data/nothing.tst"));
    EXPECT_FALSE(state->try_reload_resource_from_path("data/a.png"));
    auto pending = UntypedResource::new_pending(Uuid::new_v4(), ResourceKind::External);
    state->registry()->safe_lock()->register_path(pending.resource_uuid(), "data/p.tst");
    state->add_resource_and_notify(pending);
    EXPECT_FALSE(state->try_reload_resource_from_path("data/p.tst"));
}

TEST_F(ManagerTest, DroppingTheManagerEndsPendingLoadsFailedAndJoinsItsThreads) {
    write("data/a.tst", "one");
    loader_->meet = 2;  // never met: the only load waits until it is dropped
    UntypedResource a;
    {
        auto& resources = manager(1);
        ASSERT_TRUE(resources.state()->enable_watcher("data").has_value());
        a = resources.request_untyped("data/a.tst");
        wait_until([&] {
            std::lock_guard lock(loader_->mutex);
            return loader_->arrived == 1;
        });
        {
            std::lock_guard lock(loader_->mutex);
            loader_->meet = 1;  // let the waiting load go, and stop the next ones at once
            loader_->met.notify_all();
        }
        manager_.reset();
    }
    // The load either finished before the pool went or was dropped with it.
    auto waited = block_on(a.wait());
    if (!waited) {
        EXPECT_FALSE(waited.error().display().empty());
    }
    EXPECT_FALSE(a.is_loading());
}

TEST_F(ManagerTest, ADroppedQueuedLoadLeavesItsResourceFailed) {
    write("data/a.tst", "one");
    write("data/b.tst", "two");
    loader_->meet = 3;  // the first load holds the only worker until the pool stops
    auto& resources = manager(1);
    auto a = resources.request_untyped("data/a.tst");
    auto b = resources.request_untyped("data/b.tst");
    wait_until([&] {
        std::lock_guard lock(loader_->mutex);
        return loader_->arrived == 1;
    });
    {
        std::lock_guard lock(loader_->mutex);
        loader_->meet = 1;
        loader_->met.notify_all();
    }
    manager_.reset();
    EXPECT_FALSE(a.is_loading());
    EXPECT_FALSE(b.is_loading());
    auto waited = block_on(b.wait());
    if (!waited) {
        EXPECT_EQ(waited.error().display(),
                  "The resource manager was dropped before the resource finished loading.");
    }
}

// Loads ".held" files as the engine's material and model loaders do: through
// the manager it holds. Each load waits (at most NO_PROGRESS) until `go`.
class ManagerHoldingLoader final : public ResourceLoader {
public:
    explicit ManagerHoldingLoader(ResourceManager m) : manager(std::move(m)) {}
    std::vector<std::string> extensions() const override { return {"held"}; }
    Uuid data_type_uuid() const override { return TestData::data_type_uuid(); }
    Task<LoadResult> load(std::filesystem::path path, std::shared_ptr<ResourceIo> io) override {
        {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait_for(lock, NO_PROGRESS, [&] { return go; });
        }
        auto bytes = co_await io->load_file(path);
        if (!bytes) co_return std::unexpected(LoadError::text(bytes.error().to_string()));
        co_return std::unique_ptr<ResourceData>(
            std::make_unique<TestData>(std::string(bytes->begin(), bytes->end())));
    }

    std::optional<ResourceManager> manager;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool go = false;
};

// The engine goes while a load through such a loader is under way: it lets
// go of the loaders (which hold the manager) and of the manager. The loading
// task's loader is then the manager's last holder, and the manager with its
// task pool goes on the pool's own worker when that load ends. The load
// still ends loaded, and the manager and its pool are gone after it.
TEST_F(ManagerTest, AManagerWhoseLastHolderIsItsOwnLoadGoesWhenThatLoadEnds) {
    write("data/a.held", "alpha");
    for (const std::size_t workers : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(fmt::format("{} workers", workers));
        auto pool = std::make_shared<kelvane_core::task::TaskPool>(workers, "holding-test");
        const std::weak_ptr<kelvane_core::task::TaskPool> pool_alive = pool;
        std::optional<ResourceManager> engine_manager(std::in_place, std::move(pool));
        engine_manager->state()->registry()->safe_lock()->set_loaded(true);
        auto loader = std::make_shared<ManagerHoldingLoader>(*engine_manager);
        engine_manager->state()->add_loader(loader);
        const UntypedResource a = engine_manager->request_untyped("data/a.held");
        ASSERT_TRUE(wait_until([&] {
            std::lock_guard lock(loader->mutex);
            return loader->started;
        }));
        // The engine's teardown, while the load waits.
        *engine_manager->state()->loaders()->safe_lock() = ResourceLoadersContainer();
        engine_manager.reset();
        {
            std::lock_guard lock(loader->mutex);
            loader->go = true;
        }
        loader->changed.notify_all();
        std::weak_ptr<ManagerHoldingLoader> loader_alive = loader;
        loader.reset();
        auto waited = block_on(a.wait());
        ASSERT_TRUE(waited.has_value()) << waited.error().display();
        EXPECT_TRUE(wait_until([&] { return loader_alive.expired(); })) << "the loading task kept its loader";
        EXPECT_TRUE(wait_until([&] { return pool_alive.expired(); }))
            << "the manager's pool outlived its last holder";
    }
}

TEST_F(ManagerTest, BuiltInsAreFoundByTheirIdAndNeverReloaded) {
    auto& resources = manager();
    BuiltInResource<TestData> builtin{
        "standard/thing.tst", std::nullopt,
        Resource<TestData>(UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<TestData>("built")))};
    auto state = resources.state();
    state->register_built_in(builtin);
    state->register_built_in(builtin);
    EXPECT_EQ(state->built_in_resources.size(), 1u);
    auto found = state->request("standard//thing.tst");
    EXPECT_TRUE(found == builtin.resource.untyped);
    state->reload_resource(found);
    EXPECT_TRUE(found.is_ok());
    EXPECT_TRUE(state->resources().empty());

    // A handle read back by UUID becomes the built-in.
    auto placeholder = UntypedResource::new_unloaded(found.resource_uuid(), ResourceKind::External);
    state->request_resource(placeholder);
    EXPECT_TRUE(placeholder == found);
}

TEST_F(ManagerTest, ReloadOfAnEmbeddedResourceIsSkipped) {
    auto& resources = manager();
    auto embedded = UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<TestData>("mine"));
    auto state = resources.state();
    state->registry()->safe_lock()->register_path(embedded.resource_uuid(), "data/e.tst");
    state->request_resource(embedded);
    state->reload_resource(embedded);
    EXPECT_TRUE(embedded.is_ok());
    EXPECT_EQ(state->resources().size(), 1u);
}

TEST_F(ManagerTest, ASavedExternalReferenceRestartsAnUnloadedResourceOnly) {
    write("data/a.tst", "alpha");
    auto& resources = manager();
    auto unloaded = UntypedResource::new_unloaded(Uuid::new_v4(), ResourceKind::External);
    auto failed = UntypedResource::new_load_error("data/x.tst", LoadError::text("gone"));
    auto placeholder = UntypedResource::new_unloaded(unloaded.resource_uuid(), ResourceKind::External);
    auto again = UntypedResource::new_unloaded(failed.resource_uuid(), ResourceKind::External);
    {
        // The manager's lock is let go before the load is awaited.
        auto state = resources.state();
        state->registry()->safe_lock()->register_path(unloaded.resource_uuid(), "data/a.tst");
        state->add_resource_and_notify(unloaded);
        state->add_resource_and_notify(failed);
        state->request_resource(placeholder);
        EXPECT_TRUE(placeholder == unloaded);
        state->request_resource(again);
        EXPECT_TRUE(again == failed);
        EXPECT_FALSE(failed.is_loading());
    }
    ASSERT_TRUE(block_on(unloaded.wait()).has_value());
}

TEST_F(ManagerTest, LoadsAreRefusedWhileTheRegistryIsNotLoaded) {
    write("data/a.tst", "alpha");
    auto& resources = manager();
    resources.state()->registry()->safe_lock()->set_loaded(false);
    kelvane_core::testing::StdoutCapture capture;
    auto a = resources.request_untyped("data/a.tst");
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    auto waited = block_on(a.wait());
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error().display(), "The resource registry is unavailable!");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ERROR]: The resource registry is unavailable!"),
              lines.end());
}

}  // namespace
}  // namespace kelvane_resource::testing
