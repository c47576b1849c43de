/*
 * Drives the shared ui::Application by hand, with no runner, and checks what it passes on:
 * life-cycle calls, URLs and keys to its delegate, notifications to observers, and text keys to
 * the first responder. Delegate writes down what it is told, so order can be checked from one
 * list. The application outlives each test while the delegates are locals, so a test that sets a
 * delegate clears it again before it returns.
 */
#include <base/SharedInstance.hpp>
#include <foundation/NotificationCenter.hpp>
#include <graphics/Event.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Delegate : ui::ApplicationDelegate {
    std::vector<std::string> calls;
    void applicationDidFinishLaunching(ui::Application&) override { calls.push_back("launch"); }
    void applicationDidBecomeActive(ui::Application& app) override {
        // The question mark would show up in the list if the application told its delegate before
        // marking itself active.
        calls.push_back(app.isActive() ? "active" : "active?");
    }
    void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override {
        calls.push_back("foreground");
    }
    void applicationWillTerminate(ui::Application&) override { calls.push_back("terminate"); }
    bool applicationHandleOpenURL(ui::Application&, std::string const& url) override {
        // Accepts by the ending alone, so one URL can be taken and another refused, and openURL is
        // seen to return the delegate's answer.
        return url.ends_with("rvcoffer");
    }
    void applicationKeyPressed(ui::Application&, graphics::KeyEvent const& event) override {
        keys.push_back(event.key);
    }
    std::vector<std::int32_t> keys;
};

// A view that edits text: it takes the keys while it is the first responder.
struct Editor : ui::View {
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(std::string const& text) override { typed += text; }
    std::string typed;

private:
    friend base::Factory;

    // Private, with the factory as a friend, so editors are made through base::make and are
    // counted references from the start.
    Editor() = default;
};

}

TEST(Application, ReportsTheLifeCycleToItsDelegate) {
    auto& app = ui::Application::sharedApplication();
    Delegate delegate;
    app.setDelegate(&delegate);
    app.finishLaunching();
    app.becomeActive();
    app.resignActive();
    app.enterBackground();
    app.enterForeground();
    // Entering the foreground doesn't make the application active by itself: the list has no
    // second "active" until this call.
    app.becomeActive();
    app.terminate();
    EXPECT_EQ(delegate.calls,
        (std::vector<std::string> {
            "launch", "active", "resign", "background", "foreground", "active", "terminate"}));
    EXPECT_TRUE(app.openURL("quillaby://x/rvcoffer"));
    EXPECT_FALSE(app.openURL("quillaby://other"));
    app.setDelegate(nullptr);
    // The same URL was accepted a moment ago: without a delegate the answer is false.
    EXPECT_FALSE(app.openURL("quillaby://x/rvcoffer"));
}

TEST(Application, KeepsItsWindowsWeaklyAndKnowsTheKeyWindow) {
    auto& app = ui::Application::sharedApplication();
    auto window = ui::Window::create(graphics::makeRect(0, 0, 480, 320));
    EXPECT_TRUE(window->isHidden());
    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->isKeyWindow());
    // Counts all living windows, so it also relies on no earlier test having left one alive.
    EXPECT_EQ(app.windows().size(), 1u);
    // This was the last strong reference. The window is destroyed, and both the key window and the
    // list must forget it without being told.
    window = nullptr;
    EXPECT_EQ(app.keyWindow(), nullptr);
    EXPECT_TRUE(app.windows().empty());
}

TEST(Application, KeysGoToTheDelegateOnlyWhileNothingEditsText) {
    auto& app = ui::Application::sharedApplication();
    Delegate delegate;
    app.setDelegate(&delegate);
    app.sendKeyEvent({true, 'a', false, 0});
    app.sendKeyEvent({false, 'a', false, 0});
    app.sendKeyEvent({true, graphics::KeyEvent::Return, false, 0});
    // Three events give two entries: the release of 'a' isn't passed on.
    EXPECT_EQ(delegate.keys, (std::vector<std::int32_t> {'a', graphics::KeyEvent::Return}));

    auto window = ui::Window::create(graphics::makeRect(0, 0, 100, 100));
    auto editor = base::make<Editor>();
    window->addSubview(editor);
    // The window was not made key, so it is being first responder that draws the keys to the
    // editor.
    ASSERT_TRUE(editor->becomeFirstResponder());
    app.sendKeyEvent({true, 'b', false, 0});
    app.sendKeyEvent({true, graphics::KeyEvent::Return, false, 0});
    EXPECT_EQ(delegate.keys.size(), 2u) << "an editor's keys are its own";
    // Return arrives as a newline, but the press of 'b' inserts nothing: a letter's key event is
    // kept from the delegate without being typed.
    EXPECT_EQ(editor->typed, "\n");

    editor->resignFirstResponder();
    app.sendKeyEvent({true, 'c', false, 0});
    EXPECT_EQ(delegate.keys.back(), 'c');
    app.setDelegate(nullptr);
    app.sendKeyEvent({true, 'd', false, 0});
    // Still 'c': with the delegate cleared, 'd' goes nowhere.
    EXPECT_EQ(delegate.keys.back(), 'c');
}

namespace {

TEST(Application, PostsItsActivityNotificationsAfterTellingTheDelegate) {
    auto& app = ui::Application::sharedApplication();
    Delegate delegate;
    app.setDelegate(&delegate);
    std::vector<std::string> heard;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Kept until the end of the test, so that the observations last through all the calls below.
    std::vector<foundation::ObservationToken> tokens;
    for (char const* name : {ui::Application::DidFinishLaunchingNotification,
             ui::Application::DidBecomeActiveNotification,
             ui::Application::WillResignActiveNotification,
             ui::Application::DidEnterBackgroundNotification,
             ui::Application::WillEnterForegroundNotification,
             ui::Application::WillTerminateNotification}) {
        // The name is captured by value because it changes with each turn of the loop. The
        // delegate's latest call is noted beside it: a notification posted too early would be
        // paired with the call before, such as "active" notified "after launch".
        tokens.push_back(center.observe(name, [&, name](foundation::Notification const& posted) {
            EXPECT_EQ(posted.object(), &app);
            heard.push_back(name + std::string(" after ") + delegate.calls.back());
        }));
    }
    app.finishLaunching();
    app.becomeActive();
    app.resignActive();
    app.enterBackground();
    app.enterForeground();
    app.terminate();
    EXPECT_EQ(heard,
        std::vector<std::string>({"UIApplicationDidFinishLaunchingNotification after launch",
            "UIApplicationDidBecomeActiveNotification after active",
            "UIApplicationWillResignActiveNotification after resign",
            "UIApplicationDidEnterBackgroundNotification after background",
            "UIApplicationWillEnterForegroundNotification after foreground",
            "UIApplicationWillTerminateNotification after terminate"}));
    app.setDelegate(nullptr);
}

TEST(Application, BackgroundTasksEndOnceByTheirOwnerOrByExpiring) {
    auto& app = ui::Application::sharedApplication();
    int expired = 0;
    // The two handlers add 1 and 10, so the total tells who ran: 10 means the second once, 11
    // both, and 20 the second twice.
    auto first = app.beginBackgroundTask([&] { ++expired; });
    auto second = app.beginBackgroundTask([&] { expired += 10; });
    EXPECT_NE(first, ui::Application::BackgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.backgroundTaskCount(), 2u);
    app.endBackgroundTask(first);
    // Ending a task again, or ending the invalid one, does nothing: the count drops by one in all.
    // The owner's ending doesn't run the expiry handler either.
    app.endBackgroundTask(first);
    app.endBackgroundTask(ui::Application::BackgroundTaskInvalid);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    // Expiring removes the tasks as well, so a second call finds none to run.
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, 10);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

}

// Which view takes the keys is program-wide: the reset between tests forgets it, even while the
// view lives on.
TEST(Application, ResetForgetsTheFirstResponder) {
    auto window = ui::Window::create(graphics::makeRect(0, 0, 100, 100));
    auto editor = base::make<Editor>();
    window->addSubview(editor);
    ASSERT_TRUE(editor->becomeFirstResponder());
    // Makes sure there is something to forget, as the check after the reset would pass anyway if
    // no view had taken the keys.
    ASSERT_EQ(ui::Responder::firstResponder(), editor.get());
    base::resetSharedInstances();
    EXPECT_EQ(ui::Responder::firstResponder(), nullptr);
    EXPECT_FALSE(editor->isFirstResponder());
}
