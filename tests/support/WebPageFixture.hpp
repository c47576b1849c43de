#pragma once

#include <foundation/RunLoop.hpp>
#include <support/WebEngineDisplay.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace test {

// A test of a client's view with real pages in the browser engine, over that client's own
// fixture (Base): each test starts with the engine on an X server of the process's own. A
// machine without the Xvfb program skips the test; any other reason the engine cannot start
// fails it. A derived SetUp calls this one first and stops when it skipped or failed.
template<class Base> class WebPageFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        auto why = startWebEngine();
        if (why.empty())
            return;
        if (noXvfb())
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    // Whether the setting up went through (the test neither skipped nor failed).
    static bool ready() {
        return !::testing::Test::HasFatalFailure() && !::testing::Test::IsSkipped();
    }

    // Turns the main run loop until done answers true (true) or the time runs out (false):
    // the engine's pages load in real time.
    static bool runUntil(std::function<bool()> done, double seconds = 30) {
        return foundation::RunLoop::main().runUntil(std::move(done), seconds);
    }

    // A key window of that frame, shown, kept for the test.
    ui::Window& openWindow(graphics::Rect const& frame) {
        window = ui::Window::create(frame);
        window->makeKeyAndVisible();
        return *window;
    }

    base::Ref<ui::Window> window;
};

}
