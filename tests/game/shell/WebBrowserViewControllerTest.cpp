// The in-app browser with a scripted web view: what waits for the view, the title from
// the page, the navigation buttons, and the alert without network.

#include "ShellFixture.hpp"

#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <game/shell/WebBrowserViewController.hpp>
#include <support/LoopbackServer.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/ActivityIndicatorView.hpp>
#include <ui/BarButtonItem.hpp>
#include <ui/NavigationItem.hpp>

namespace {

// The constructor forces a WiFi status, swaps in scripted web views and gives the server two small
// pages, so a test decides only when the view is made and which address it asks for.
class WebBrowserViewControllerTest : public test::ShellFixture {
protected:
    WebBrowserViewControllerTest() {
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        // The factory keeps a reference in page as well as returning the view, so page refers to
        // the latest view made. The answer to "document.title" is set before the controller gets
        // the view.
        ui::WebView::setFactory([this](graphics::Rect frame) {
            page = test::ScriptedWebView::create(frame);
            page->answerScript("document.title", "Loopback Page");
            return base::Ref<ui::WebView>(page);
        });
        server.route("GET", "/one", test::HttpResponse::text("<html>one</html>", 200, "text/html"));
        server.route("GET", "/two", test::HttpResponse::text("<html>two</html>", 200, "text/html"));
    }
    // This body runs before server and page are destroyed, so the main loop is reset while both
    // still exist.
    ~WebBrowserViewControllerTest() override { foundation::RunLoop::main().reset(); }

    // A page counts as loaded only when the web view has stopped loading and the indicator has
    // stopped turning. The tests call view() first.
    bool loaded(game::WebBrowserViewController& browser) {
        return foundation::RunLoop::main().runUntil(
            [&] {
                return !browser.iWebView()->isLoading()
                    && !browser.iLoadingIndicator()->isAnimating();
            },
            10);
    }

    test::LoopbackServer server;
    base::Ref<test::ScriptedWebView> page;
};

TEST_F(WebBrowserViewControllerTest, WhatComesBeforeTheViewWaitsAndTheLastAddressWins) {
    auto browser = game::WebBrowserViewController::initWebBrowser();
    browser->setTitle("Waiting");
    browser->loadURL(server.url("/one"));
    browser->loadURL(server.url("/two"));
    EXPECT_FALSE(browser->isViewLoaded());
    // Making the view releases what was held back: the title shows at once, while the page still
    // has to load.
    browser->view();
    EXPECT_EQ(browser->iNavigationItem()->title(), "Waiting");
    ASSERT_TRUE(loaded(*browser));
    // A single request, for "/two", shows that "/one" was dropped before it was sent, not loaded
    // and then replaced.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().path, "/two");
    EXPECT_EQ(browser->iNavigationItem()->title(), "Loopback Page");
}

TEST_F(WebBrowserViewControllerTest, TheButtonsFollowTheHistory) {
    auto browser = game::WebBrowserViewController::initWebBrowser();
    browser->view();
    EXPECT_FALSE(browser->iBackButton()->isEnabled());
    EXPECT_FALSE(browser->iForwardButton()->isEnabled());
    browser->loadURL(server.url("/one"));
    ASSERT_TRUE(loaded(*browser));
    browser->loadURL(server.url("/two"));
    ASSERT_TRUE(loaded(*browser));
    EXPECT_TRUE(browser->iBackButton()->isEnabled());
    EXPECT_FALSE(browser->iForwardButton()->isEnabled());
    // Going back from "/two" reaches the first entry of the history, so the two buttons swap their
    // states.
    browser->iWebView()->goBack();
    ASSERT_TRUE(loaded(*browser));
    EXPECT_FALSE(browser->iBackButton()->isEnabled());
    EXPECT_TRUE(browser->iForwardButton()->isEnabled());
}

TEST_F(WebBrowserViewControllerTest, WithoutNetworkItShowsTheConnectionAlertAndLoadsNothing) {
    // This replaces the WiFi status from the constructor and has to come before the browser is
    // asked to load.
    foundation::Reachability::setForcedStatus(
        foundation::Reachability::NetworkStatus::NotReachable);
    auto browser = game::WebBrowserViewController::initWebBrowser();
    browser->loadURL(server.url("/one"));
    browser->view();
    // The main loop has not been run since view(), so the alert must already be up when view()
    // returns.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Unable to connect");
    EXPECT_EQ(
        alerts.alerts[0].message, "Please make sure your device have connected to the internet.");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebBrowserViewControllerTest, PdfDataIsShownAsAPdfAndItTurnsEveryWay) {
    auto browser = game::WebBrowserViewController::initWebBrowser();
    // The data is given before the view exists, as the addresses are in the first test, and is
    // shown without a request to the server.
    browser->loadPdfData({'%', 'P', 'D', 'F'});
    browser->view();
    ASSERT_TRUE(loaded(*browser));
    EXPECT_EQ(server.requestCount(), 0u);
    for (auto orientation :
        {ui::InterfaceOrientation::Portrait, ui::InterfaceOrientation::LandscapeLeft})
        EXPECT_TRUE(browser->shouldAutorotateToInterfaceOrientation(orientation));
}

}
