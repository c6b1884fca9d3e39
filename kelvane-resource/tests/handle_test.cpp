#include <gtest/gtest.h>

#include <thread>

#include "common/panic.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {
namespace {

using kelvane_core::reflect::FieldNotFound;
using kelvane_core::reflect::Mut;
using kelvane_core::reflect::Ref;
using kelvane_core::reflect::ReflectBox;
using kelvane_core::reflect::SetFieldResult;
using kelvane_core::reflect::ValueTypeMismatch;
using kelvane_core::task::Waker;

std::string panic_text(auto&& action) {
    common::PanicCatcher catcher;
    try {
        action();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "(no stop)";
}

TEST(HandleTest, BorrowsStopWithTheirStateAndAccessTexts) {
    struct Case {
        const char* name;
        UntypedResource resource;
        const char* read;
        const char* write;
    };
    const Uuid uuid = Uuid::new_v4();
    const Case cases[] = {
        {"unloaded", UntypedResource::new_unloaded(uuid, ResourceKind::External),
         "Attempt to get reference to resource data while it is unloaded! Type "
         "kelvane_resource::testing::TestData",
         "Attempt to get reference to resource data while it is unloaded!"},
        {"pending", UntypedResource::new_pending(uuid, ResourceKind::External),
         "Attempt to get reference to resource data while it is loading! Type "
         "kelvane_resource::testing::TestData",
         "Attempt to get reference to resource data while it is loading!"},
        {"failed with a path", UntypedResource::new_load_error("data/a.tst", LoadError::text("bad magic")),
         "Attempt to get reference to resource data which failed to load! Type "
         "kelvane_resource::testing::TestData. Path: \"data/a.tst\". Error: LoadError(Some(\"bad magic\"))",
         "Attempt to get reference to resource data which failed to load!"},
        {"failed without a path", UntypedResource::new_load_error({}, LoadError::text("gone")),
         "Attempt to get reference to resource data which failed to load! Type "
         "kelvane_resource::testing::TestData. Path: Unknown. Error: LoadError(Some(\"gone\"))",
         "Attempt to get reference to resource data which failed to load!"},
        {"another type", UntypedResource::new_ok(uuid, std::make_unique<OtherData>()), "Type mismatch!",
         "Type mismatch!"},
    };
    for (const auto& c : cases) {
        Resource<TestData> typed(c.resource);
        EXPECT_EQ(panic_text([&] { (void)typed.data_ref().get(); }), c.read) << c.name;
        EXPECT_EQ(panic_text([&] { (void)typed.data_ref().get_mut(); }), c.write) << c.name;
        // The header is free again after the stop.
        EXPECT_NE(typed.untyped.display(), "locked") << c.name;
    }
}

TEST(HandleTest, DebugTextsOfBorrowsNeverStop) {
    const Uuid uuid = Uuid::new_v4();
    EXPECT_EQ(
        Resource<TestData>(UntypedResource::new_pending(uuid, ResourceKind::External)).data_ref().debug(),
        "Attempt to get reference to resource data while it is loading!");
    EXPECT_EQ(
        Resource<TestData>(UntypedResource::new_unloaded(uuid, ResourceKind::External)).data_ref().debug(),
        "Attempt to get reference to resource data while it is unloaded!");
    EXPECT_EQ(
        Resource<TestData>(UntypedResource::new_load_error({}, LoadError::text("x"))).data_ref().debug(),
        "Attempt to get reference to resource data which failed to load!");
    auto loaded = Resource<TestData>(UntypedResource::new_ok(uuid, std::make_unique<TestData>("hi")));
    EXPECT_EQ(loaded.data_ref().debug(), "ResourceDataWrapper(TestData { text: \"hi\" })");
}

TEST(HandleTest, DisplayAndDebugTexts) {
    const Uuid uuid = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
    auto embedded = UntypedResource::new_ok(uuid, std::make_unique<TestData>("x"));
    EXPECT_EQ(embedded.display(), "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3:Embed:Ok");
    auto failed = UntypedResource::new_load_error("data/a b.tst", LoadError::text("bad magic"));
    failed.set_uuid(uuid);
    EXPECT_EQ(failed.display(),
              "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3:Extern:Error(\"data/a b.tst\", bad magic)");
    EXPECT_EQ(failed.lock()->state.display(), "bad magic (for \"data/a b.tst\")");
    EXPECT_EQ(failed.lock()->state.debug(), "LoadError LoadError(Some(\"bad magic\")): \"data/a b.tst\"");
    auto no_path = UntypedResource::new_load_error({}, LoadError::text("gone"));
    EXPECT_EQ(no_path.lock()->state.display(), "gone (for unknown path)");
    EXPECT_EQ(to_string(ResourceKind::Embedded), "Embedded");
    EXPECT_EQ(Resource<TestData>(embedded).debug(),
              "Resource<kelvane_resource::testing::TestData>(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3:Embed:Ok)");
    EXPECT_FALSE(failed.type_uuid().has_value());
    EXPECT_EQ(embedded.type_uuid(), TestData::data_type_uuid());

    // A header held elsewhere shows as "locked", without waiting.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        auto guard = embedded.lock();
        held = true;
        wait_until([&] { return release.load(); });
    });
    ASSERT_TRUE(wait_until([&] { return held.load(); })) << "the holder never took the lock";
    EXPECT_EQ(embedded.display(), "locked");
    EXPECT_EQ(Resource<TestData>(embedded).debug(), "Resource<kelvane_resource::testing::TestData>(locked)");
    release = true;
    holder.join();
}

// A task that polls a handle twice before it is woken.
kelvane_core::task::Task<WaitResult> poll_twice(UntypedResource resource, std::atomic<int>& polls) {
    return kelvane_core::task::poll_fn([resource, &polls](const Waker& waker) -> std::optional<WaitResult> {
        ++polls;
        if (polls == 1) (void)resource.poll(waker);
        return resource.poll(waker);
    });
}

TEST(HandleTest, WaitersRegisterOnceAndWakeInOrder) {
    auto resource = UntypedResource::new_pending(Uuid::new_v4(), ResourceKind::External);
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<int>();
    std::atomic<int> polls{0};
    {
        kelvane_core::task::TaskPool pool(1, "handle-test");
        auto waiter = [](kelvane_core::task::Task<WaitResult> wait, kelvane_core::sync::Sender<int> out,
                         int id) -> kelvane_core::task::Task<void> {
            auto result = co_await std::move(wait);
            (void)out.send(result.has_value() ? id : -id);
        };
        pool.spawn(waiter(poll_twice(resource, polls), sender, 1));
        // The first task has registered before the second is spawned.
        EXPECT_TRUE(wait_until([&] { return polls >= 1; }));
        auto second = resource.wait();
        pool.spawn(waiter(std::move(second), sender, 2));
        EXPECT_TRUE(wait_until([&] {
            return std::get<ResourceState::Pending>(resource.lock()->state.value()).wakers.size() == 2;
        }));
        EXPECT_EQ(std::get<ResourceState::Pending>(resource.lock()->state.value()).wakers.size(), 2u);
        resource.commit_ok(std::make_unique<TestData>("done"));
        // One worker: the woken tasks run in the order they were woken.
        EXPECT_EQ(receiver.recv_timeout(NO_PROGRESS), 1);
        EXPECT_EQ(receiver.recv_timeout(NO_PROGRESS), 2);
    }
    EXPECT_EQ(polls, 2);
}

TEST(HandleTest, AnUnloadedResourceIsNotAwaited) {
    auto unloaded = UntypedResource::new_unloaded(Uuid::new_v4(), ResourceKind::External);
    auto result = kelvane_core::task::block_on(unloaded.wait());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "Unloaded resource is not loading");
    EXPECT_EQ(panic_text([] { ResourceState().commit(ResourceState::pending()); }),
              "assertion failed: !matches!(state, ResourceState::Pending { .. })");
}

TEST(HandleTest, ReflectionOfTypedHandles) {
    auto first = Resource<TestData>(UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<TestData>("a")));
    auto second =
        Resource<TestData>(UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<TestData>("b")));
    Mut view = Mut::of(first);
    EXPECT_EQ(view.type_name(), "kelvane_resource::Resource<kelvane_resource::testing::TestData>");
    EXPECT_EQ(view.assembly_name(), "kelvane-resource");
    EXPECT_EQ(Ref::of(first.untyped).type_name(), "kelvane_resource::untyped::UntypedResource");

    // set: another data type's handle comes back as the same box.
    auto other = ReflectBox::make<Resource<OtherData>>();
    const void* offered = other.get();
    auto refused = view.set(std::move(other));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), offered);
    auto replaced = view.set(ReflectBox::make<Resource<TestData>>(second));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.data_ref()->text, "b");

    // set_field: "untyped" takes an untyped handle only; other names are not fields.
    std::optional<SetFieldResult> outcome;
    auto keep = [&](SetFieldResult result) { outcome.emplace(std::move(result)); };
    view.set_field("untyped",
                   ReflectBox::make<UntypedResource>(
                       UntypedResource::new_unloaded(Uuid::new_v4(), ResourceKind::External)),
                   keep);
    ASSERT_TRUE(outcome.has_value() && outcome->has_value());
    EXPECT_TRUE(first.untyped.lock()->state.is_unloaded());
    view.set_field("untyped", ReflectBox::make<float>(1.0f), keep);
    ASSERT_FALSE(outcome->has_value());
    ASSERT_TRUE(std::holds_alternative<ValueTypeMismatch>(outcome->error()));
    EXPECT_EQ(std::get<ValueTypeMismatch>(outcome->error()).expected_type_name,
              "kelvane_resource::untyped::UntypedResource");
    view.set_field("data", ReflectBox::make<float>(1.0f), keep);
    ASSERT_TRUE(std::holds_alternative<FieldNotFound>(outcome->error()));
    EXPECT_EQ(std::get<FieldNotFound>(outcome->error()).name, "data");

    bool found = false;
    view.field("untyped", [&](std::optional<Ref> field) { found = field && field->ptr == &first.untyped; });
    EXPECT_TRUE(found);
    view.field("Untyped", [&](std::optional<Ref> field) { found = field.has_value(); });
    EXPECT_FALSE(found);

    // A clone is another handle to the same header.
    auto clone = view.try_clone_box();
    ASSERT_TRUE(clone.has_value());
    auto cloned = kelvane_core::reflect::take<Resource<TestData>>(std::move(*clone));
    ASSERT_TRUE(cloned.has_value());
    cloned->untyped.commit_ok(std::make_unique<TestData>("seen by both"));
    EXPECT_EQ(first.data_ref()->text, "seen by both");
}

}  // namespace
}  // namespace kelvane_resource::testing
