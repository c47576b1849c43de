// The web view over the real browser engine, on an X server of the test's own, with pages
// from a loopback server.

#include "WebViewJournal.hpp"

#include <foundation/RunLoop.hpp>
#include <support/LoopbackServer.hpp>
#include <support/WebEngineDisplay.hpp>
#include <ui/Application.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/WebView.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// The first page starts the engine's web process: about a second here, more on a loaded
// two-core machine.
constexpr double loadLimit = 30;

// Names the content type, so the engine treats the body as a page and not as plain text.
HttpResponse html(std::string body) {
    return HttpResponse::text(std::move(body), 200, "text/html; charset=utf-8");
}

// Gives each test its own window, web view and server, with the delegate's calls written to a
// journal. Waiting means running the main loop until a condition holds; the wait functions return
// false when their time runs out, so tests assert on them.
class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto why = test::startWebEngine();
        if (!why.empty()) {
            // Skips only when test::noXvfb() holds. Any other reason fails the test, so an engine
            // that does not start cannot pass unnoticed as a skipped test.
            if (test::noXvfb())
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        RunLoop::main().reset();
        window = ui::Window::create(graphics::makeRect(0, 0, 480, 320));
        window->makeKeyAndVisible();
        page = WebView::create(graphics::makeRect(0, 0, 320, 240));
        window->addSubview(page);
        ASSERT_TRUE(page->hasBrowserEngine());
        // The view gets the address of a member of the fixture, so TearDown has to take the
        // delegate away before the fixture goes.
        page->setDelegate(&log);
        server.route(
            "GET", "/page", html("<html><head><title>T</title></head><body>p</body></html>"));
        server.route("GET", "/other", html("<p>other</p>"));
    }
    void TearDown() override {
        // Page can be null here: googletest runs TearDown after a skipped or failed SetUp too, and
        // one test releases the view itself.
        if (page)
            page->setDelegate(nullptr);
        page = nullptr;
        window = nullptr;
        RunLoop::main().reset();
    }

    // Runs the loop until count loads have ended.
    bool waitForEnd(int count = 1) {
        // The count is the total since the test began, not the number of further loads: a test
        // that has already loaded one page waits for 2. Failed and cancelled loads count as ended
        // as well.
        return RunLoop::main().runUntil([&] { return log.ended >= count; }, loadLimit);
    }
    bool loadAndWait(std::string const& path) {
        // Read before the request, so that an earlier load cannot satisfy the wait. True means the
        // load ended, not that it succeeded; the journal tells which.
        int ended = log.ended;
        page->loadRequest(URLRequest(server.url(path)));
        return waitForEnd(ended + 1);
    }
    bool waitForEntry(std::string const& entry, double seconds = loadLimit) {
        return RunLoop::main().runUntil(
            [&] {
                // Looks through everything not yet taken, so an equal entry from an earlier step
                // would end the wait at once. Take the journal first when the same entry can occur
                // twice.
                for (auto const& e : journal.entries)
                    if (e == entry)
                        return true;
                return false;
            },
            seconds);
    }
    // Waits for the page's next picture, as the renderer asks for it while drawing.
    bool waitForPicture() {
        // Waits for a change from the version at this moment; a picture that came before the call
        // does not count.
        auto before = page->contentVersion();
        return RunLoop::main().runUntil([&] { return page->contentVersion() != before; }, 10);
    }
    // A tap at a point of the window, as the program hands a click to it.
    void tap(graphics::Point point) {
        // Began and Ended come at the same point with no move between them, which the page takes
        // as a click.
        window->injectTouch(ui::TouchPhase::Began, point, 1, 0);
        window->injectTouch(ui::TouchPhase::Ended, point, 1, 0.05);
    }

    LoopbackServer server;
    Journal journal;
    // Built from the journal and the server, so it has to be declared after both: members are
    // initialised in the order of their declaration.
    test::PageLog log {journal, server.baseURL()};
    Ref<ui::Window> window;
    Ref<WebView> page;
};

struct Pixel {
    int r, g, b;
};

Pixel pixelAt(graphics::Image const& image, int x, int y) {
    // Rows follow each other without padding, four bytes to a pixel, of which the first three are
    // used. In an image 320 wide, (80, 85) starts at byte (85 * 320 + 80) * 4 = 109120.
    auto const* p = image.pixels().data() + (std::size_t(y) * image.width() + x) * 4;
    return {p[0], p[1], p[2]};
}

}

TEST_F(WebEngineTest, DrawsThePageIntoTheViewsBitmap) {
    // The block covers 40 to 120 across and 60 to 110 down. The points below lie a few pixels
    // inside or outside these edges, so a picture that is shifted or scaled shows up.
    server.route("GET", "/block",
        html("<html><body style='margin:0;background:#ffffff'>"
             "<div style='position:absolute;left:40px;top:60px;width:80px;height:50px;"
             "background:#0000ff'></div></body></html>"));
    ASSERT_TRUE(loadAndWait("/block"));
    ASSERT_EQ(journal.take(), (Entries {"should 5 /block", "start", "finish"}));
    // The end of a load does not mean that the page has been drawn, so the picture needs a wait of
    // its own.
    ASSERT_TRUE(waitForPicture());

    ui::GraphicsContext context(page->bounds().size);
    page->drawRect(context, page->bounds());
    ASSERT_TRUE(context.hasDrawn());
    auto image = context.makeImage();
    // One pixel to a point: this lets the page's coordinates be used directly as pixel positions.
    ASSERT_EQ(image.width(), 320);
    struct Case {
        int x, y;
        Pixel expected;
    };
    for (auto const& c : std::vector<Case> {
             {80, 85, {0, 0, 255}}, // inside the block
             {42, 62, {0, 0, 255}}, // its top-left corner
             {117, 107, {0, 0, 255}}, // its bottom-right corner
             {30, 85, {255, 255, 255}}, // left of it
             {80, 115, {255, 255, 255}}, // under it
             {300, 220, {255, 255, 255}}, // far corner of the page
         }) {
        auto p = pixelAt(image, c.x, c.y);
        // Allows small differences in colour from the renderer, while blue and white stay far
        // apart.
        EXPECT_NEAR(p.r, c.expected.r, 8) << c.x << "," << c.y;
        EXPECT_NEAR(p.g, c.expected.g, 8) << c.x << "," << c.y;
        EXPECT_NEAR(p.b, c.expected.b, 8) << c.x << "," << c.y;
    }
}

TEST_F(WebEngineTest, ScriptsAnswerSynchronouslyAsText) {
    server.route("GET", "/script",
        html("<html><head><title>Salon</title><script>var counter = 41;"
             "function bump() { return ++counter; }</script></head><body></body></html>"));
    ASSERT_TRUE(loadAndWait("/script"));
    struct Case {
        char const* script;
        char const* answer;
    };
    // The order matters: bump() raises counter from 41 to 42, and the next two cases read what it
    // left. A script that fails gives the same empty text as undefined or null, so a caller cannot
    // tell them apart.
    for (auto const& c : std::vector<Case> {
             {"document.title", "Salon"},
             {"bump()", "42"}, // the page's own functions run, and keep their state
             {"counter", "42"},
             {"1.5 * 2", "3"},
             {"counter > 40", "true"},
             {"undefined", ""},
             {"null", ""},
             {"({a: 1})", ""}, // objects have no text
             {"nosuchfunction()", ""}, // a script that throws
             {"this is not javascript", ""},
         })
        EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString(c.script), c.answer) << c.script;
}

TEST_F(WebEngineTest, AScriptThatDoesNotAnswerInTimeAnswersNothing) {
    ASSERT_TRUE(loadAndWait("/page"));
    // Nothing, not the script's "late": the answer was given up before the script ended, and
    // no sooner than the time-out.
    auto started = std::chrono::steady_clock::now();
    // The script keeps the page busy for 4 s before it has an answer, so the time-out must be
    // shorter than that for this test to hold.
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString(
                  "var t = Date.now(); while (Date.now() - t < 4000) {} 'late'"),
        "");
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The 0.1 s leaves room for the clocks of the time-out and of the test to differ slightly.
    EXPECT_GE(seconds, ui::WebKitPage::scriptTimeout - 0.1);
}

TEST_F(WebEngineTest, ATappedLinkAsksTheDelegateWhichMayRefuseIt) {
    // The link fills the whole view, so the tap needs no exact position.
    server.route("GET", "/link",
        html("<html><body style='margin:0'><a href='/next' style='display:block;"
             "position:absolute;left:0;top:0;width:320px;height:240px'>go</a></body></html>"));
    server.route("GET", "/next", html("<p>next</p>"));
    ASSERT_TRUE(loadAndWait("/link"));
    journal.take();
    // Refuses just the link's target. A tapped link shows as 0 in the journal, where a load asked
    // for by the program shows as 5.
    log.allow = [](std::string const& url) { return url != "/next"; };

    tap({100, 100});
    ASSERT_TRUE(waitForEntry("should 0 /next"));
    // Refused: nothing loads, and the page stays.
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(journal.take(), Entries {"should 0 /next"});
    EXPECT_EQ(page->request().URL(), server.url("/link"));
    // The one request is that for /link, so the refused page was not even fetched.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebEngineTest, ATappedLinkTheDelegateAllowsIsFollowed) {
    server.route("GET", "/link",
        html("<html><body style='margin:0'><a href='/next' style='display:block;"
             "position:absolute;left:0;top:0;width:320px;height:240px'>go</a></body></html>"));
    server.route("GET", "/next", html("<p>next</p>"));
    ASSERT_TRUE(loadAndWait("/link"));
    journal.take();

    tap({100, 100});
    // The first end was that of /link; the second belongs to the page the tap led to.
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(journal.take(), (Entries {"should 0 /next", "start", "finish"}));
    EXPECT_EQ(page->request().URL(), server.url("/next"));
}

TEST_F(WebEngineTest, ATouchOnAButtonRunsItsHandlerAtTheTouchedPoint) {
    // The page is moved inside the window: the touch reaches it at the view's own point.
    page->setFrame(graphics::makeRect(100, 50, 320, 240));
    // Within the page the button covers 20 to 120 across and 30 to 70 down. Its handler goes to an
    // address the delegate can recognise, which is how the click becomes visible to the test.
    server.route("GET", "/button",
        html("<html><body style='margin:0'><button id='b' style='position:absolute;left:20px;"
             "top:30px;width:100px;height:40px' onclick='window.location=\"salon://tapped\"'>"
             "b</button></body></html>"));
    ASSERT_TRUE(loadAndWait("/button"));
    journal.take();
    // Refuses addresses that begin with "salon:", so the click is reported to the delegate but the
    // engine does not try to load it.
    log.allow = [](std::string const& url) { return url.find("salon:") != 0; };

    tap({100 + 10, 50 + 10}); // beside the button: nothing
    // Takes away the view's offset of (100, 50) to arrive at (70, 50), the middle of the button.
    // If the offset were ignored, the tap would miss it.
    tap({100 + 70, 50 + 50});
    ASSERT_TRUE(waitForEntry("should 5 salon://tapped"));
    // Leaves time for a second entry to arrive, in case the tap beside the button had also run the
    // handler.
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(journal.take(), Entries {"should 5 salon://tapped"});
}

TEST_F(WebEngineTest, FailedLoadsReportTheirError) {
    int closedPort = 0;
    {
        // Takes a port from a server that is gone by the end of the block, so the connection is
        // refused because nobody listens there any more.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    struct Case {
        std::string url;
        std::string domain;
        long code;
    };
    for (auto const& c : std::vector<Case> {
             {"http://127.0.0.1:" + std::to_string(closedPort) + "/page",
                 foundation::URLError::URLErrorDomain, foundation::URLError::CannotConnectToHost},
             {"qbyunknown://somewhere/page", WebView::WebKitErrorDomain, WebView::CannotShowURL},
         }) {
        int ended = log.ended;
        page->loadRequest(URLRequest(c.url));
        ASSERT_TRUE(waitForEnd(ended + 1)) << c.url;
        // Looks at the last entry only, as the entries before the failure are not the concern
        // here.
        EXPECT_EQ(journal.entries.back(), "fail " + std::to_string(c.code)) << c.url;
        EXPECT_EQ(log.lastError.domain, c.domain) << c.url;
        EXPECT_FALSE(page->isLoading());
        journal.take();
    }
}

TEST_F(WebEngineTest, ARedirectIsANavigationTheDelegateMayRefuse) {
    server.route("GET", "/hop", HttpResponse::redirect(302, server.url("/other")));
    ASSERT_TRUE(loadAndWait("/hop"));
    // The load starts once, although the delegate is asked twice: the second question comes for
    // the redirect's target while the load is already under way.
    EXPECT_EQ(journal.take(), (Entries {"should 5 /hop", "start", "should 5 /other", "finish"}));
    EXPECT_EQ(page->request().URL(), server.url("/other"));

    log.allow = [](std::string const& url) { return url != "/other"; };
    ASSERT_TRUE(loadAndWait("/hop"));
    // Refusing the target ends a load that has already started, so it is reported as a failure,
    // unlike a refused link, which leaves no further entry.
    EXPECT_EQ(journal.take(), (Entries {"should 5 /hop", "start", "should 5 /other", "fail 102"}));
    EXPECT_EQ(log.lastError.domain, WebView::WebKitErrorDomain);
}

TEST_F(WebEngineTest, BackAndForwardAskTheDelegateAndMoveThroughThePages) {
    EXPECT_FALSE(page->canGoBack());
    ASSERT_TRUE(loadAndWait("/page"));
    ASSERT_TRUE(loadAndWait("/other"));
    EXPECT_TRUE(page->canGoBack());
    EXPECT_FALSE(page->canGoForward());
    journal.take();

    page->goBack();
    // Two loads have ended before this, so going back is the third end and going forward the
    // fourth.
    ASSERT_TRUE(waitForEnd(3));
    EXPECT_EQ(journal.take(), (Entries {"should 2 /page", "start", "finish"}));
    EXPECT_EQ(page->request().URL(), server.url("/page"));
    EXPECT_TRUE(page->canGoForward());
    // Asks the page itself, since the address alone would not show that the earlier document is
    // really back.
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.title"), "T");

    page->goForward();
    ASSERT_TRUE(waitForEnd(4));
    EXPECT_EQ(journal.take(), (Entries {"should 2 /other", "start", "finish"}));
    EXPECT_EQ(page->request().URL(), server.url("/other"));

    // A refused move stays where it is.
    log.allow = [](std::string const&) { return false; };
    page->goBack();
    ASSERT_TRUE(waitForEntry("should 2 /page"));
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(journal.take(), Entries {"should 2 /page"});
    EXPECT_EQ(page->request().URL(), server.url("/other"));
}

TEST_F(WebEngineTest, HTMLHandedOverRunsAndAStoppedLoadIsCancelled) {
    // The server has no route for /base: the page comes from the string, and the address serves as
    // the one the delegate is asked about.
    page->loadHTMLString("<html><head><title>Handed</title></head></html>", server.url("/base"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(journal.take(), (Entries {"should 5 /base", "start", "finish"}));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.title"), "Handed");

    HttpResponse slow = html("<p>late</p>");
    slow.delay = 5;
    server.route("GET", "/slow", slow);
    page->loadRequest(URLRequest(server.url("/slow")));
    // Stopping has to meet a load already under way. The "start" of the first load was taken
    // above, so this can only be the second one's.
    ASSERT_TRUE(waitForEntry("start"));
    page->stopLoading();
    // A cancelled load also counts as ended, and it reports a failure, -999, rather than staying
    // silent.
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(journal.take(), (Entries {"should 5 /slow", "start", "fail -999"}));
}

TEST_F(WebEngineTest, ADestroyedViewWithAPageOnItsWayCallsNothing) {
    HttpResponse slow = html("<p>late</p>");
    slow.delay = 0.5;
    server.route("GET", "/slow", slow);
    page->loadRequest(URLRequest(server.url("/slow")));
    // The window holds a reference too, so the view must leave it before clearing page can destroy
    // the view.
    page->removeFromSuperview();
    page = nullptr;
    // Runs well past the 0.5 s delay, so the answer arrives after the view is gone. The one entry
    // was made by loadRequest itself, before the loop ran.
    RunLoop::main().runFor(1.5);
    EXPECT_EQ(journal.take(), Entries {"should 5 /slow"});
}

TEST_F(WebEngineTest, APageTakesTheViewsNewSizeWhenItChanges) {
    struct Case {
        float width, height;
    };
    // Goes through sizes that grow and shrink, so a page stuck at an earlier size fails in a later
    // case.
    for (auto const& c : std::vector<Case> {{200, 300}, {480, 320}, {320, 240}}) {
        page->setFrame(graphics::makeRect(0, 0, c.width, c.height));
        ASSERT_TRUE(loadAndWait("/page"));
        // The page may learn its new size some time after the load has ended, so the script is
        // asked again until the answer fits. The casts to int make the expected text "200x300",
        // without the decimals std::to_string gives a float.
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                return page->stringByEvaluatingJavaScriptFromString(
                           "window.innerWidth + 'x' + window.innerHeight")
                    == std::to_string(int(c.width)) + "x" + std::to_string(int(c.height));
            },
            10))
            << c.width << "x" << c.height << ": "
            << page->stringByEvaluatingJavaScriptFromString(
                   "window.innerWidth + 'x' + window.innerHeight");
    }
}
