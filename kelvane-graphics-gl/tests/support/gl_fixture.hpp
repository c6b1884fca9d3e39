#pragma once
// The fixture of the context tests: a display (a private Xvfb) and a server
// on it for each test; after the test, no GL error may be left.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace kelvane_graphics_gl::testing {

inline GlServerOptions test_options(ContextRequest context = ContextRequest::CoreThenEs) {
    GlServerOptions options;
    options.vsync = VsyncMode::Off;
    options.window.width = 64;
    options.window.height = 64;
    options.window.resizable = false;
    options.named_objects = true;
    options.context = context;
    return options;
}

#define KELVANE_REQUIRE_DISPLAY()                                                     \
    do {                                                                              \
        if (auto why = ::kelvane_graphics_gl::testing::ensure_display()) {            \
            GTEST_SKIP() << "no display: Xvfb could not be started (" << *why << ")"; \
        }                                                                             \
    } while (false)

class GlTest : public ::testing::Test {
protected:
    virtual ContextRequest context_request() const { return ContextRequest::CoreThenEs; }

    void SetUp() override {
        KELVANE_REQUIRE_DISPLAY();
        auto made = GlGraphicsServer::create(test_options(context_request()));
        ASSERT_TRUE(made.has_value()) << made.error();
        server = *made;
    }

    void TearDown() override {
        if (server) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error was left";
        }
        server.reset();
    }

    std::shared_ptr<GlGraphicsServer> server;
};

}  // namespace kelvane_graphics_gl::testing
