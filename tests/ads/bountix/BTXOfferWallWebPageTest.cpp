// The offer wall's page view with a real page in the browser engine: the service's page is
// drawn and turned, and a link out of the service, tapped, goes to the system, not the page.

#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXViewCommons.hpp>
#include <ads/bountix/BTXViews.hpp>

#include <foundation/RunLoop.hpp>
#include <support/WebPageFixture.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ads::bountix::BTXUIWebPageView;

namespace {

class BTXOfferWallWebPageTest : public test::WebPageFixture<test::BountixTest> {
protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        if (!ready())
            return;
        openWindow({0, 0, 320, 480});
    }
    void TearDown() override {
        window = nullptr;
        foundation::RunLoop::main().reset();
    }

    // The offer pages come over plain HTTP from the service's own host.
    test::LoopbackServer pages;
};

}

TEST_F(BTXOfferWallWebPageTest, TheServicePageIsTurnedAndItsOutsideLinkGoesToTheSystem) {
    pages.route("GET", "/offers",
        test::HttpResponse::text(
            "<html><head><title>Offers</title></head><body style='margin:0'>"
            "<a href='https://store.example/app?id=7' style='display:block;position:absolute;"
            "left:0;top:0;width:100%;height:200px'>Install and earn</a></body></html>",
            200, "text/html; charset=utf-8"));
    auto page = BTXUIWebPageView::initWithFrame({0, 0, 320, 480});
    window->addSubview(page);
    auto& web = page->webView();
    ASSERT_TRUE(web.hasBrowserEngine());
    page->loadURLRequest(pages.url("/offers"));

    // The finished page is turned by the script the view runs in it.
    ASSERT_TRUE(runUntil([&] {
        return web.stringByEvaluatingJavaScriptFromString(
                   "document.body ? document.body.getAttribute('orientation') : ''")
            == "90";
    }));
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("document.title"), "Offers");

    auto point = web.convertPointToView({100, 100}, nullptr);
    window->injectTouch(ui::TouchPhase::Began, point, 1, 0);
    window->injectTouch(ui::TouchPhase::Ended, point, 1, 0.05);
    ASSERT_TRUE(runUntil(
        [] { return !ui::Application::sharedApplication().openedExternalURLs().empty(); }));
    EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs(),
        (std::vector<std::string> {"https://store.example/app?id=7"}));
    EXPECT_EQ(web.request().URL(), pages.url("/offers"));
}
