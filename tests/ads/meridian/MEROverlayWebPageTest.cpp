// The Meridian landing overlay with a real page in the browser engine: the page answers the
// overlay's calls (its bottom bar, its colour, whether to close), and a button of the page,
// tapped, closes the overlay through them.

#include "MeridianTestSupport.hpp"

#include <ads/meridian/MEROverlayView.hpp>

#include <foundation/RunLoop.hpp>
#include <support/WebPageFixture.hpp>
#include <ui/BarButtonItem.hpp>
#include <ui/Screen.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ads::meridian::MEROverlayView;

namespace {

class Recording final : public ads::meridian::MEROverlayDelegate {
public:
    void overlayWantsToTerminateAppToOpenURL(MEROverlayView&, std::string const&) override { }
    void overlayWillDisappear(MEROverlayView&) override { events.push_back("willDisappear"); }
    void overlayDidDisappear(MEROverlayView&) override { events.push_back("didDisappear"); }
    std::vector<std::string> events;
};

class MEROverlayWebPageTest : public test::WebPageFixture<test::MeridianTest> {
protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        if (!ready())
            return;
        ads::meridian::MERConfiguration configuration;
        configuration.adServerBaseURL = "http://ads.test:8080/";
        ads::meridian::MERConfiguration::setUp(configuration);
        openWindow(ui::Screen::mainScreen().bounds());
    }

    Recording delegate;
};

}

TEST_F(MEROverlayWebPageTest, ThePageAnswersTheOverlaysCallsAndItsButtonClosesIt) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    overlay->showWithHTML(
        "<html><head><script>"
        "var closing = false;"
        "function shouldShowBottomBar() { return true; }"
        "function shouldEnableBottomBar() { return 'YES'; }"
        "function shouldCloseOverlay() { return closing; }"
        "</script></head>"
        "<body style='margin:0;background-color:rgb(10, 20, 30)'>"
        "<button id='done' onclick='closing = true' style='position:absolute;left:0;top:0;"
        "width:100%;height:120px'>Done</button></body></html>");
    auto* web = overlay->webView();
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->hasBrowserEngine());

    // The page's answers, asked as its load finishes, bring the bottom bar, enabled.
    ASSERT_TRUE(runUntil([&] {
        return overlay->bottomBar() && overlay->closeButton()
            && overlay->closeButton()->isEnabled();
    }));
    EXPECT_TRUE(overlay->isClosePolling());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor"),
        "rgb(10, 20, 30)");
    EXPECT_EQ(overlay->superview(), window.get());
    EXPECT_TRUE(delegate.events.empty());

    // A finger on the page's button: the next poll hears the page wants to close.
    auto point = web->convertPointToView({40, 40}, nullptr);
    window->injectTouch(ui::TouchPhase::Began, point, 1, 0);
    window->injectTouch(ui::TouchPhase::Ended, point, 1, 0.05);
    ASSERT_TRUE(runUntil(
        [&] { return web->stringByEvaluatingJavaScriptFromString("closing") == "true"; }, 10));
    // The overlay's polls run on the test's clock: within a second of it the page is heard.
    foundation::RunLoop::main().runFor(1.05);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"willDisappear", "didDisappear"}));
}
