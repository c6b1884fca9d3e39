// The texts of game and engine errors.

#include "kelvane-impl/engine/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane_impl::engine {
namespace {

const std::string hint =
    "Backtrace is unavailable, call `enable_backtrace_capture(true)` to enable backtrace capture. Keep in "
    "mind "
    "that it may be very slow!";

struct WrappedFailure : kelvane_core::visitor::AnyError {
    std::string to_string() const override { return "the wheel came off"; }
};

TEST(GameError, DisplaysItsKindThenWhatIsKnownOfTheStack) {
    const auto id = *kelvane_core::uuid::Uuid::parse("0e7a1f52-3c4d-4b6e-8f90-a1b2c3d4e5f6");
    struct Case {
        GameError error;
        std::string text;
    };
    std::vector<Case> cases;
    cases.push_back({GameError::message("boom"), "boom\n" + hint});
    cases.push_back({GameError::of(SceneLookupError{scene_lookup::NoScript{"Spin", {5, 2}}}),
                     "There's no script Spin on the scene node 5:2\n" + hint});
    cases.push_back({GameError::of(SceneLookupError{scene_lookup::NoScriptComponent{"Spin", {7, 1}}}),
                     "There's no script component Spin on the scene node 7:1\n" + hint});
    cases.push_back(
        {GameError::of(SceneLookupError{scene_lookup::NoNodeWithId{{id}}}),
         "There's no scene node with SceneNodeId(0e7a1f52-3c4d-4b6e-8f90-a1b2c3d4e5f6) id!\n" + hint});
    cases.push_back({GameError::of(kelvane_resource::LoadError{}), "None\n" + hint});
    cases.push_back({GameError::of(kelvane_resource::LoadError::text("bad magic")), "bad magic\n" + hint});
    cases.push_back({GameError::of(game_error::Boxed{std::make_shared<WrappedFailure>()}),
                     "the wheel came off\n" + hint});
    cases.push_back({GameError::of(kelvane_core::visitor::VisitError::user("no such track")),
                     kelvane_core::visitor::VisitError::user("no such track").to_string() + "\n" + hint});
    cases.push_back({GameError::of(kelvane_core::pool::PoolError::index_out_of_range(9)),
                     kelvane_core::pool::PoolError::index_out_of_range(9).text() + "\n" + hint});
    cases.push_back({GameError::of(kelvane_graphics::FrameworkError::custom("no context")),
                     kelvane_graphics::FrameworkError::custom("no context").to_string() + "\n" + hint});
    cases.push_back(
        {GameError{{game_error::Message{"boom"}}, "frame 0\nframe 1"}, "boom\nBacktrace:\nframe 0\nframe 1"});
    for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(EngineError, DebugFormsPlainAndPretty) {
    const EngineError custom{engine_error::Custom{"Graphics context is already destroyed!"}};
    EXPECT_EQ(custom.debug(), "Custom(\"Graphics context is already destroyed!\")");
    EXPECT_EQ(custom.debug(true), "Custom(\n    \"Graphics context is already destroyed!\",\n)");
    EXPECT_EQ(EngineError{engine_error::Custom{"say \"hi\""}}.debug(), "Custom(\"say \\\"hi\\\"\")");
    const auto framework = kelvane_graphics::FrameworkError::custom("x");
    EXPECT_EQ(EngineError{engine_error::Renderer{framework}}.debug(), "Renderer(" + framework.debug() + ")");
    const auto sound = kelvane_sound::SoundError::io("disk gone");
    EXPECT_EQ(EngineError{engine_error::Sound{sound}}.debug(), "Sound(" + sound.debug() + ")");
}

}  // namespace
}  // namespace kelvane_impl::engine
