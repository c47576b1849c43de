// The Kestrel canvas with its page in the real browser engine: the page is drawn, counted as
// shown, and its store link, tapped, starts the hand-off to the store.

#include "KestrelViewsFixture.hpp"

#include <ads/kestrel/KestrelAdCanvasViewController.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>

#include <support/LoopbackServer.hpp>
#include <support/WebPageFixture.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using ads::kestrel::KestrelAdCanvasViewController;
using ads::kestrel::KestrelAdImpression;
using ads::kestrel::KestrelAdParser;

namespace {

// Overrides none of the delegate's callbacks, so the test follows the canvas through the states of
// its impression alone.
struct QuietDelegate : ads::kestrel::KestrelAdDelegate { };

class KestrelAdCanvasWebPageTest : public test::WebPageFixture<test::KestrelViewsTest> {
protected:
    // Searches the whole history instead of the current state, so a state that has already been
    // passed still counts. The impression must be set before this is called.
    bool recorded(int state) const {
        auto states = statesOf(impression.get());
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    test::LoopbackServer server;
    QuietDelegate delegate;
    base::Ref<KestrelAdImpression> impression;
};

}

TEST_F(KestrelAdCanvasWebPageTest, ThePageShowsAndItsTappedStoreLinkStartsTheHandOff) {
    parseViewsReply(1);
    // The link is stretched over the entire page, so the touch below hits it wherever the text is
    // laid out.
    server.route("GET", "/canvas",
        test::HttpResponse::text(
            "<html><body style='margin:0;background:#204080'>"
            "<a href='http://ads.test/getIPhoneApp.do?adid=5' style='display:block;"
            "position:absolute;left:0;top:0;width:100%;height:100%'>Get the app</a>"
            "</body></html>",
            200, "text/html; charset=utf-8"));
    auto ad = KestrelAdParser::fastAdWithHook("banner", std::nullopt);
    ASSERT_TRUE(ad);
    ad->setCanvasId(5);
    impression = KestrelAdImpression::initWithHook(
        "banner", KestrelAdImpression::formatCatalogCanvas, KestrelAdParser::instance());
    impression->updateWithAd(*ad);
    // The second address is where the store hand-off would go. The test asks only that the
    // hand-off begins, so nothing has to answer there.
    auto canvas = KestrelAdCanvasViewController::initWithUrl(server.url("/canvas"),
        "http://127.0.0.1:9/getIPhoneApp.do?x=1", impression, ad, &delegate, "portrait", false, 1);
    canvas->createCanvasWindow();
    auto* web = canvas->webView();
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->hasBrowserEngine());

    // The finished page counts as shown once.
    ASSERT_TRUE(runUntil([&] { return recorded(5); }));
    // The exact list is what proves "once": recorded(5) would also hold if 5 had been added twice.
    EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 5}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.links.length"), "1");

    // A finger on the page: the link goes to the store, through the hand-off, not in the page.
    auto* canvasWindow = web->window();
    ASSERT_TRUE(canvasWindow);
    auto bounds = web->bounds();
    // Touches are injected into the window, so the point, halfway across and 40 below the top
    // edge, is converted out of the web view's coordinates first.
    auto point = web->convertPointToView(
        {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + 40}, nullptr);
    // Began and Ended at one point, 0.05 apart, make a tap and not a drag.
    canvasWindow->injectTouch(ui::TouchPhase::Began, point, 1, 0);
    canvasWindow->injectTouch(ui::TouchPhase::Ended, point, 1, 0.05);
    ASSERT_TRUE(runUntil([&] { return recorded(6); }));
    EXPECT_EQ(statesOf(impression.get()), (std::vector<int> {1, 2, 5, 6}));
    EXPECT_TRUE(canvas->appStoreConnection());
    // The view still has the canvas as its request, which shows that the tapped link was taken
    // over and not loaded in the page.
    EXPECT_EQ(web->request().URL(), server.url("/canvas"));
}
