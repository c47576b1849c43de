// The Adnoria bridge against a real page in the browser engine: the page sends its commands
// as "anmsg:" navigations and reads the answers the bridge runs in it.

#include "AdnoriaTestSupport.hpp"

#include <ads/adnoria/ADNNetworkUtilities.hpp>
#include <ads/adnoria/ADNWebViewDelegate.hpp>

#include <foundation/RunLoop.hpp>
#include <support/LogCapture.hpp>
#include <support/LoopbackServer.hpp>
#include <support/WebPageFixture.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

using ads::adnoria::ADNWebViewDelegate;
using test::HttpResponse;

namespace {

class ADNWebPageTest : public test::WebPageFixture<test::AdnoriaTest> {
protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        if (!ready())
            return;
        ui::Application::sharedApplication().becomeActive();
        openWindow(graphics::makeRect(0, 0, 480, 320));
        page = ui::WebView::create(graphics::makeRect(0, 0, 320, 50));
        window->addSubview(page);
        page->setDelegate(delegate.get());
    }
    void TearDown() override {
        if (page)
            page->setDelegate(nullptr);
        ADNWebViewDelegate::setVibrateHandler(nullptr);
        foundation::RunLoop::main().reset();
    }

    test::LoopbackServer server;
    base::Ref<ui::WebView> page;
    base::Ref<ADNWebViewDelegate> delegate = ADNWebViewDelegate::create();
};

}

TEST_F(ADNWebPageTest, ThePagesBridgeCommandsReachTheClientAndItsAnswersReachThePage) {
    server.route("GET", "/trk", HttpResponse::text("ok"));
    auto track = ads::adnoria::ADNNetworkUtilities::encodeURL(server.url("/trk?ai=k2"));
    // One command after another, each a navigation the bridge refuses; the answer to
    // canOpenURLs comes back through the page's message function.
    server.route("GET", "/ad",
        HttpResponse::text("<html><head><script>"
                           "var answers = [];"
                           "function ANMA_ReceiveMessage(name, value) {"
                           "  answers.push(name + ' ' + JSON.stringify(value)); }"
                           "var commands = ['anmsg:///log?string=hello%20page',"
                           "  'anmsg:///vibrate',"
                           "  'anmsg:///httpTrack?u="
                + track
                + "',"
                  "  'anmsg:///canOpenURLs?urls=a%3A%2F%2F,b%3A%2F%2F'];"
                  "var sent = 0;"
                  "function next() { if (sent < commands.length) {"
                  "  window.location = commands[sent++]; setTimeout(next, 150); } }"
                  "window.onload = function () { setTimeout(next, 50); };"
                  "</script></head><body>ad</body></html>",
            200, "text/html; charset=utf-8"));
    auto facts = fakeFacts();
    facts.canOpenURL = [](std::string const& url) { return url == "a://"; };
    ads::adnoria::ADNIdentifierUtilities::setFacts(facts);
    int vibrations = 0;
    ADNWebViewDelegate::setVibrateHandler([&] { ++vibrations; });
    test::LogCapture log;

    page->loadRequest(foundation::URLRequest(server.url("/ad")));
    ASSERT_TRUE(runUntil(
        [&] { return page->stringByEvaluatingJavaScriptFromString("answers.length") == "1"; }));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("answers[0]"),
        "openableURLs {\"a://\":true,\"b://\":false}");
    EXPECT_TRUE(log.contains("hello page"));
    EXPECT_EQ(vibrations, 1);
    // The tracking ping is sent by a connection of the main run loop: the loop turns meanwhile.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 2; }));
    auto requests = server.requests();
    EXPECT_EQ(requests[1].path, "/trk");
    EXPECT_EQ(requests[1].query, "ai=k2");
    // The page itself stayed: every command was refused as a navigation.
    EXPECT_EQ(page->request().URL(), server.url("/ad"));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("sent"), "4");
}
