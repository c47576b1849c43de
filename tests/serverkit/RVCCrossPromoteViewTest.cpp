/*
 * Presents the shared cross-promote panel in a 320x480 window and checks its layout, page loading,
 * callbacks and removal against pages served over loopback. The done and close callbacks only
 * record into results and closes, so a test acts on the panel or its web view and then reads those
 * two. Web views come from a factory that hands out scripted ones, which lets a test choose the
 * answer of the result script. The panel is a shared instance, so a test that wants a new page has
 * to dismiss it before presenting again.
 */
#include <serverkit/RVCCrossPromoteView.hpp>

#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using serverkit::RVCCrossPromoteView;
using test::HttpResponse;

namespace {

// A plain-HTTP store site serving the entry and final pages, scripted web views, and a
// phone window whose root controller holds the panel.
class RVCCrossPromoteViewTest : public ::testing::Test {
protected:
    // The factory has to be set before the first present, because page() casts the panel's web
    // view to the scripted type.
    RVCCrossPromoteViewTest() {
        ui::WebView::setFactory([](graphics::Rect frame) -> base::Ref<ui::WebView> {
            return test::ScriptedWebView::create(frame);
        });
        site.route(
            "GET", "/QBYAPI.php", HttpResponse::text("<html>offer</html>", 200, "text/html"));
        site.route("GET", "/QBYAPI2.php",
            HttpResponse::text(
                "<html><div id=\"QbyRvcAPI_result\">77</div></html>", 200, "text/html"));
        window = ui::Window::create({0, 0, 320, 480});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        panel().setBaseURL(site.url("/"));
    }
    // Runs before the members are destroyed, so the window reference goes while the results and
    // closes that the callbacks write to still exist.
    ~RVCCrossPromoteViewTest() override { window = nullptr; }

    static RVCCrossPromoteView& panel() { return RVCCrossPromoteView::sharedRVCCrossPromote(); }
    // Needs a presented panel, since it dereferences the web view. The reference cast throws if
    // the view did not come from the scripted factory.
    static test::ScriptedWebView& page() {
        return dynamic_cast<test::ScriptedWebView&>(*panel().cpAPIWebView());
    }
    static bool runUntil(std::function<bool()> done) {
        return foundation::RunLoop::main().runUntil(std::move(done), 20);
    }
    // Both callbacks capture the fixture, and the panel is presented inside the root controller's
    // view, which makes that view the container whose size the layout tests check.
    void present() {
        panel().present(
            [this](base::Ref<base::Dictionary> result) {
                // A null result is recorded as nullopt, so a done call without a result,
                // {nullopt}, can be told from no call at all, {}.
                results.push_back(result
                        ? std::optional(result->objectForKey("post_id").stringValue())
                        : std::nullopt);
            },
            [this] { ++closes; }, "Back", root->view());
    }

    // Declared first, so the manual clock is in place before the other members are built and
    // outlasts them.
    foundation::ScopedManualClock clock;
    test::LoopbackServer site;
    base::Ref<ui::ViewController> root = ui::ViewController::create();
    base::Ref<ui::Window> window;
    std::vector<std::optional<std::string>> results;
    int closes {0};
};

TEST_F(RVCCrossPromoteViewTest, ThePanelLoadsTheEntryPageUnderItsToolbar) {
    present();
    ASSERT_NE(panel().cpAPIView(), nullptr);
    EXPECT_EQ(panel().cpAPIView()->superview(), root->view());
    EXPECT_EQ(panel().cpAPIView()->frame(), (graphics::Rect {0, 0, 320, 480}));
    EXPECT_EQ(panel().cpAPIToolbar()->frame(), (graphics::Rect {0, 0, 320, 40}));
    ASSERT_EQ(panel().cpAPIToolbar()->items().size(), 1u);
    EXPECT_EQ(panel().cpAPIToolbar()->items()[0]->title(), "Back");
    // The web view takes what the 40 high toolbar leaves: 480 - 40 = 440, starting at y 40.
    EXPECT_EQ(panel().cpAPIWebView()->frame(), (graphics::Rect {0, 40, 320, 440}));
    EXPECT_EQ(panel().activityIndicator()->center(), (graphics::Point {160, 240}));
    EXPECT_EQ(panel().cpAPIWebView()->request().URL(), site.url("/QBYAPI.php"));
    ASSERT_TRUE(runUntil([] { return !page().isLoading(); }));
    EXPECT_FALSE(panel().activityIndicator()->isAnimating());
    EXPECT_TRUE(results.empty()) << "the entry page gives no result";

    auto* web = panel().cpAPIWebView();
    present();
    EXPECT_EQ(panel().cpAPIWebView(), web) << "presenting again keeps the page";
    // Still one request after the second present, so the page was kept without being loaded again.
    EXPECT_EQ(site.requests().size(), 1u);
}

TEST_F(RVCCrossPromoteViewTest, TheFinalPageHandsItsResultToTheDoneOperation) {
    struct Case {
        std::string path;
        std::string element;
        std::vector<std::optional<std::string>> results;
    };
    // The final page is recognised by its path: a query after it changes nothing, while the same
    // address inside another page's query gives no result. An empty element still calls the done
    // operation, but with a null result.
    std::vector<Case> const cases {
        {"/QBYAPI2.php", "77", {"77"}},
        {"/QBYAPI2.php?step=3&x=1", "abc", {"abc"}},
        {"/QBYAPI2.php", "", {std::nullopt}},
        {"/other.php?next=" + site.url("/QBYAPI2.php"), "77", {}},
    };
    site.route("GET", "/other.php", HttpResponse::text("<html></html>", 200, "text/html"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        results.clear();
        // The previous round ended with dismiss, so this builds a new panel, and page() refers to
        // a new web view from here on.
        present();
        ASSERT_TRUE(runUntil([] { return !page().isLoading(); }));
        // The answer is set before the navigation so it is ready when the final page finishes. The
        // served page holds 77 throughout, so the "abc" case shows that the result comes from the
        // script's answer.
        page().answerScript(RVCCrossPromoteView::ResultScript, c.element);
        ASSERT_TRUE(page().fireNavigation(site.url(c.path)));
        ASSERT_TRUE(runUntil([] { return !page().isLoading(); }));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(closes, 0);
        panel().dismiss();
    }
}

TEST_F(RVCCrossPromoteViewTest, CloseCallsOnlyTheCloseOperationAndDismissFadesThePanelOut) {
    present();
    // Keeps its own reference, because the panel gives up its view on dismiss while the checks
    // below still ask for the superview.
    auto panelView = base::Ref<ui::View>(panel().cpAPIView());
    panel().cpAPIToolbar()->items()[0]->sendAction();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(panelView->superview(), root->view()) << "the owner decides when it goes";

    panel().dismiss();
    EXPECT_EQ(panel().cpAPIView(), nullptr);
    EXPECT_EQ(panelView->superview(), root->view()) << "still fading";
    clock->advance(0.3);
    // The condition is never met, so the loop runs to its 0.01 limit, giving the fade a turn to
    // notice the advanced clock and remove the view.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.01);
    EXPECT_EQ(panelView->superview(), nullptr);

    present();
    // The old view is still referenced here, so a new one cannot reuse its address and make this
    // comparison misleading.
    EXPECT_NE(panel().cpAPIView(), panelView.get()) << "a new panel after dismiss";
    ASSERT_TRUE(runUntil([&] { return site.requests().size() == 2; }))
        << "and the entry page loads again";
}

TEST_F(RVCCrossPromoteViewTest, InLandscapeThePanelIsAsWideAsTheContainerIsTall) {
    // Set before presenting while the container is still 320x480, so the panel has to swap the
    // sides: 480 wide, 320 high, with 320 - 40 = 280 left for the page.
    ui::Application::sharedApplication().setStatusBarOrientation(
        ui::InterfaceOrientation::LandscapeRight);
    present();
    EXPECT_EQ(panel().cpAPIView()->frame().size, (graphics::Size {480, 320}));
    EXPECT_EQ(panel().cpAPIWebView()->frame(), (graphics::Rect {0, 40, 480, 280}));
    panel().dismiss();

    // A container already laid out in landscape is covered as it is.
    root->view()->setFrame({0, 0, 480, 320});
    // The container is now 480x320 itself, and the sides must not be swapped a second time.
    present();
    EXPECT_EQ(panel().cpAPIView()->frame().size, (graphics::Size {480, 320}));
}

}
