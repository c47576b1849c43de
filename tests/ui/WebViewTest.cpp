/*
 * Runs a WebView against a loopback HTTP server and compares what its delegate hears with what the
 * server was asked for. Each test starts loads, spins the main run loop until the delegate has
 * counted enough endings, then takes the journal and checks its exact order. The "should" entry is
 * written inside loadRequest, while "start", "finish" and "fail" need the loop to run. The ending
 * count grows through a whole test, whereas taking the journal empties it.
 */
#include "WebViewJournal.hpp"

#include <foundation/RunLoop.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using base::Ref;
using foundation::RunLoop;
using foundation::URLRequest;
using test::HttpResponse;
using test::Journal;
using test::LoopbackServer;
using ui::WebView;
using Entries = std::vector<std::string>;

namespace {

// Member order matters: log is built from journal and the server's base URL, so both are declared
// before it. page comes last and is therefore destroyed first, while the delegate it was given
// still exists.
class WebViewTest : public ::testing::Test {
protected:
    WebViewTest() {
        RunLoop::main().reset();
        page->setDelegate(&log);
        server.route("GET", "/page",
            HttpResponse::text("<html><title>T</title></html>", 200, "text/html; charset=utf-8"));
        server.route("GET", "/other", HttpResponse::text("<p>other</p>", 200, "text/html"));
    }
    ~WebViewTest() override {
        // A test may end with "/slow" still held, so the gate is opened here, before the members,
        // the server among them, are destroyed.
        gate->open();
        RunLoop::main().reset();
    }

    URLRequest get(std::string path) {
        URLRequest request(server.url(path));
        // Shorter than the 10 that waitForEnd allows, so a request that times out can still be
        // reported as a failure within the wait.
        request.setTimeoutInterval(5);
        return request;
    }
    // Starts loading "/slow", whose body waits behind a gate, and runs the loop
    // until the load has started.
    bool startHeldLoad() {
        HttpResponse slow;
        slow.pieces.push_back({"late", 0, gate});
        server.route("GET", "/slow", slow);
        page->loadRequest(get("/slow"));
        // The two entries are "should" and "start", so the journal must be empty when this is
        // called. They are left in it, and the tests that use this helper expect them at the
        // front.
        return RunLoop::main().runUntil([&] { return journal.entries.size() == 2; }, 5);
    }
    // Runs the loop until count loads have ended.
    bool waitForEnd(int count = 1) {
        // Finishes and failures both count, and the count is never reset: a test's second load
        // needs waitForEnd(2) even if the first was already checked.
        return RunLoop::main().runUntil([&] { return log.ended >= count; }, 10);
    }

    LoopbackServer server;
    std::shared_ptr<test::Gate> gate = std::make_shared<test::Gate>();
    Journal journal;
    test::PageLog log {journal, server.baseURL()};
    Ref<WebView> page = WebView::create(graphics::makeRect(0, 0, 320, 480));
};

}

TEST_F(WebViewTest, LoadsAPageAndReportsItsStartAndFinish) {
    page->loadRequest(get("/page"));
    // Taken before the loop runs, which shows that the delegate is asked synchronously and that
    // "start" comes later.
    EXPECT_EQ(journal.take(), Entries {"should 5 /page"});
    EXPECT_TRUE(page->isLoading());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(journal.take(), (Entries {"start", "finish"}));
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->pageContent(), "<html><title>T</title></html>");
    // The one Content-Type header, "text/html; charset=utf-8", is split into the MIME type here
    // and the encoding name below.
    EXPECT_EQ(page->pageMIMEType(), "text/html");
    EXPECT_EQ(page->pageTextEncodingName(), "utf-8");
    EXPECT_EQ(page->request().URL(), server.url("/page"));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.title"), "");
}

TEST_F(WebViewTest, RefusedNavigationLoadsNothingAndReportsNothing) {
    log.allow = [](std::string const&) { return false; };
    page->loadRequest(get("/page"));
    // A refused load never ends, so there is no event to wait for. Running the loop for 0.2 with
    // no condition gives an unwanted request time to show up in the server's count.
    RunLoop::main().runUntil(nullptr, 0.2);
    EXPECT_EQ(journal.take(), Entries {"should 5 /page"});
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebViewTest, RedirectIsANavigationTheDelegateMayRefuse) {
    server.route("GET", "/jump", HttpResponse::redirect(302, server.url("/other")));
    page->loadRequest(get("/jump"));
    ASSERT_TRUE(waitForEnd());
    // The redirect stays within one load: the delegate is asked a second time, but "start" is
    // reported once.
    EXPECT_EQ(journal.take(), (Entries {"should 5 /jump", "start", "should 5 /other", "finish"}));
    EXPECT_EQ(page->request().URL(), server.url("/other"));
    EXPECT_EQ(page->pageContent(), "<p>other</p>");

    // allow sees the URL with the server's base taken off, so it compares against "/other". Here
    // "/jump" passes and its target is refused; since "start" was already reported, the load ends
    // in a failure instead of silently.
    log.allow = [](std::string const& url) { return url != "/other"; };
    page->loadRequest(get("/jump"));
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(journal.take(), (Entries {"should 5 /jump", "start", "should 5 /other", "fail 102"}));
    EXPECT_EQ(log.lastError.domain, "WebKitErrorDomain");
}

TEST_F(WebViewTest, RedirectOutOfTheWebFailsAsAURLThatCannotBeShown) {
    server.route("GET", "/store", HttpResponse::redirect(302, "itms-apps://store.example/app"));
    page->loadRequest(get("/store"));
    ASSERT_TRUE(waitForEnd());
    // allow is unset, so the delegate agrees to the new URL and the load fails all the same. The
    // URL appears in full because it does not begin with the server's prefix.
    EXPECT_EQ(journal.take(),
        (Entries {
            "should 5 /store", "start", "should 5 itms-apps://store.example/app", "fail 101"}));
}

TEST_F(WebViewTest, ErrorPagesArePagesAndLostConnectionsFail) {
    server.route("GET", "/missing", HttpResponse::text("missing", 404));
    page->loadRequest(get("/missing"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(journal.take(), (Entries {"should 5 /missing", "start", "finish"}));
    EXPECT_EQ(page->pageContent(), "missing");

    server.route("GET", "/drop", HttpResponse::dropped());
    page->loadRequest(get("/drop"));
    ASSERT_TRUE(waitForEnd(2));
    auto entries = journal.take();
    // Stops the test before entries[2] is read from a shorter journal. Only the "fail " prefix is
    // compared, leaving the exact error code open apart from its not being a cancellation.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].substr(0, 5), "fail ");
    EXPECT_NE(log.lastError.code, foundation::URLError::Cancelled);
    EXPECT_EQ(page->pageContent(), "missing") << "the page shown stays";
}

TEST_F(WebViewTest, NewLoadCancelsTheRunningOneFirst) {
    ASSERT_TRUE(startHeldLoad());
    page->loadRequest(get("/page"));
    ASSERT_TRUE(waitForEnd(2));
    // The delegate is asked about "/page" before the running load is cancelled, and the
    // cancellation is reported before the new "start". The two endings awaited are that failure
    // and the final finish.
    EXPECT_EQ(journal.take(),
        (Entries {"should 5 /slow", "start", "should 5 /page", "fail -999", "start", "finish"}));
    EXPECT_EQ(page->pageContent(), "<html><title>T</title></html>");
}

TEST_F(WebViewTest, StopLoadingReportsACancelledLoad) {
    ASSERT_TRUE(startHeldLoad());
    page->stopLoading();
    EXPECT_FALSE(page->isLoading());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(journal.take(), (Entries {"should 5 /slow", "start", "fail -999"}));
}

TEST_F(WebViewTest, BackForwardAndReloadFetchThePagesAgain) {
    page->loadRequest(get("/page"));
    ASSERT_TRUE(waitForEnd(1));
    page->loadRequest(get("/other"));
    ASSERT_TRUE(waitForEnd(2));
    journal.take();
    page->goBack();
    ASSERT_TRUE(waitForEnd(3));
    // Going back passes navigation type 2 and the reload below passes 3, where loadRequest passes
    // 5.
    EXPECT_EQ(journal.take(), (Entries {"should 2 /page", "start", "finish"}));
    EXPECT_TRUE(page->canGoForward());
    page->reload();
    ASSERT_TRUE(waitForEnd(4));
    EXPECT_EQ(journal.take(), (Entries {"should 3 /page", "start", "finish"}));
    // Two loads, one step back and one reload make four requests, so no page came from a cache.
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(WebViewTest, LinksAndResourcesOfTheDocumentAreNotFollowed) {
    server.route("GET", "/links",
        HttpResponse::text("<html><head><meta http-equiv='refresh' content='0;url=/other'>"
                           "<script src='/script.js'></script></head><body>"
                           "<img src='/img.png'><a href='/other'>next</a></body></html>",
            200, "text/html"));
    page->loadRequest(get("/links"));
    ASSERT_TRUE(waitForEnd());
    // The load has already finished; the extra time would let a refresh, script or image request
    // reach the server if the view made one.
    RunLoop::main().runUntil(nullptr, 0.2);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(journal.take(), (Entries {"should 5 /links", "start", "finish"}));
}
