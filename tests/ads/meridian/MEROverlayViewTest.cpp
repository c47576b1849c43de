/*
 * Checks the overlay that shows an advertisement page, from its pure parts (frame geometry, link
 * routing, base64) up to the whole view in a window. The view tests put a scripted web view in
 * place of the real one, show an overlay, and drive time by running the main loop for set spans.
 * What the overlay does is then read from its frames, from the scripts it asked the page, and from
 * one event list shared by the delegate and the will-close notification. A page has to be scripted
 * after the overlay is created and before it is shown, since creation makes the web view and
 * loading starts the questions.
 */
#include <ads/meridian/MEROverlayView.hpp>

#include "MeridianTestSupport.hpp"

#include <ads/meridian/MEROverlayGeometry.hpp>
#include <ads/meridian/MEROverlayLinks.hpp>
#include <support/ScriptedWebView.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cmath>
#include <map>
#include <vector>

using ads::meridian::MEROverlayHosts;
using ads::meridian::MEROverlayLink;
using ads::meridian::MEROverlayView;
namespace geometry = ads::meridian::overlay_geometry;

namespace {

graphics::Rect rect(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}

// Writes down what the overlay tells its owner, with the notifications in between.
class RecordingDelegate final : public ads::meridian::MEROverlayDelegate {
public:
    void overlayWantsToTerminateAppToOpenURL(MEROverlayView&, std::string const& url) override {
        opened.push_back(url);
    }
    // Also notes whether the overlay was still in a view at this moment, which tells a close that
    // fades out (true) from one that removes the overlay at once (false).
    void overlayDidDisappear(MEROverlayView& overlay) override {
        events.push_back("didDisappear");
        superviewAtDidDisappear = overlay.superview() != nullptr;
    }
    void overlayWillDisappear(MEROverlayView&) override { events.push_back("willDisappear"); }
    void overlayDidAppear(MEROverlayView&) override { events.push_back("didAppear"); }
    void overlayWillAppear(MEROverlayView&) override { events.push_back("willAppear"); }

    std::vector<std::string> events;
    std::vector<std::string> opened;
    bool superviewAtDidDisappear {false};
};

// Gives each test a configuration, a key window and a web view factory. The factory has to be in
// place before an overlay is created, because creation is what asks it for a page. "page" is the
// web view made last, so creating a second overlay in a test moves it on to that one.
class MEROverlayViewTest : public test::MeridianTest {
protected:
    MEROverlayViewTest() {
        ads::meridian::MERConfiguration configuration;
        configuration.adServerBaseURL = "http://ads.test:8080/";
        configuration.mapsHost = "maps.test";
        configuration.storeLinkHosts = {"store.test", "apps.store.test"};
        ads::meridian::MERConfiguration::setUp(configuration);
        ui::WebView::setFactory([this](graphics::Rect frame) -> base::Ref<ui::WebView> {
            page = test::ScriptedWebView::create(frame);
            return page;
        });
        // The screen is 480 x 320 points here.
        window = ui::Window::create(ui::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        // The notification goes into the delegate's own list, so a test can compare the order of
        // both kinds of message in one vector.
        willClose = foundation::NotificationCenter::defaultCenter().observe(
            MEROverlayView::willCloseNotification,
            [this](foundation::Notification const&) { delegate.events.push_back("willClose"); });
    }

    // Shows an overlay and runs the loop just long enough for the load to be answered. The span
    // stays far below one second, so no poll has ticked yet when the overlay is returned.
    base::Ref<MEROverlayView> shown(int type = MEROverlayView::fullScreenType) {
        auto overlay = MEROverlayView::initWithType(type, &delegate);
        overlay->showWithHTML("<p>landing</p>");
        foundation::RunLoop::main().runFor(0.01);
        return overlay;
    }
    // Counts scripts that match the whole text, so a question such as the background colour is not
    // mixed up with the assignment that begins with the same words.
    int count(std::string const& script) const {
        int n = 0;
        for (auto const& asked : page->evaluatedScripts())
            n += asked == script;
        return n;
    }

    RecordingDelegate delegate;
    base::Ref<test::ScriptedWebView> page;
    base::Ref<ui::Window> window;
    foundation::ObservationToken willClose;
};

}

// A visible status bar costs 20 points at the top: 320 x 480 gives a frame at y 20 with height
// 460. For the bare window in landscape the sides are swapped first, to 480 x 320, and then the
// strip is taken, leaving 480 x 300. An explicit size wins over all this and sits at (0, 0). The
// odd 300 x 400 window, which has neither the screen's size nor its swapped size, is taken whole.
TEST(MEROverlayGeometryTest, FullScreenFramesFollowTheWindowAndTheStatusBar) {
    struct Case {
        char const* name;
        geometry::FullScreenInput input;
        graphics::Rect frame;
    };
    auto phone = rect(0, 0, 320, 480);
    auto pad = rect(0, 0, 768, 1024);
    std::initializer_list<Case> cases {
        {"bare window, status bar", {phone, phone, 1, true, 1, {}, 0}, rect(0, 20, 320, 460)},
        {"bare window, no status bar", {phone, phone, 0, false, 1, {}, 0}, rect(0, 0, 320, 480)},
        {"bare window, landscape", {phone, phone, 1, true, 3, {}, 0}, rect(0, 20, 480, 300)},
        {"explicit size", {phone, phone, 1, true, 1, {200, 100}, 0}, rect(0, 0, 200, 100)},
        {"explicit size, full window", {phone, phone, 3, true, 1, {200, 100}, 3},
            rect(0, 0, 200, 100)},
        {"phone portrait", {phone, phone, 2, true, 1, {}, 1}, rect(0, 20, 320, 460)},
        {"phone portrait, no status bar", {phone, phone, 2, false, 1, {}, 1}, rect(0, 0, 320, 480)},
        {"tablet portrait", {pad, pad, 2, true, 1, {}, 0}, rect(0, 20, 768, 1004)},
        // A landscape window takes the overlay as it is, the status bar's strip left.
        {"phone window asked landscape", {phone, rect(0, 0, 480, 320), 2, true, 1, {}, 4},
            rect(0, 20, 480, 300)},
        {"tablet window asked landscape", {pad, rect(0, 0, 1024, 768), 2, true, 1, {}, 3},
            rect(0, 20, 1024, 748)},
        {"landscape window, no status bar", {phone, rect(0, 0, 480, 320), 2, false, 3, {}, 3},
            rect(0, 0, 480, 320)},
        {"landscape screen, bare window",
            {rect(0, 0, 480, 320), rect(0, 0, 480, 320), 1, true, 3, {}, 0}, rect(0, 20, 480, 300)},
        {"portrait window asked landscape", {phone, phone, 2, true, 1, {}, 3},
            rect(0, 0, 480, 320)},
        {"odd window", {phone, rect(0, 0, 300, 400), 2, true, 1, {}, 1}, rect(0, 0, 300, 400)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(geometry::fullScreenFrame(c.input), c.frame) << c.name;
}

// Without a size the panel is the application area less 10 points on each side: 320 x 460 at y 20
// gives 300 x 440 at (10, 30). One zero component is enough to bring back the whole default size.
// A given size is centred only when both coordinates are zero: (320 - 200) / 2 = 60 and 20 + (460
// - 100) / 2 = 200. In a portrait area, a landscape orientation swaps both the location and the
// size.
TEST(MEROverlayGeometryTest, PanelFramesCentreOnlyAZeroLocation) {
    struct Case {
        char const* name;
        graphics::Rect application;
        graphics::Point location;
        graphics::Size size;
        int orientation;
        graphics::Rect frame;
        bool centred;
    };
    // A portrait screen, and a landscape one (the game's), which keeps the panel's sides.
    auto portrait = rect(0, 20, 320, 460);
    auto landscape = rect(0, 20, 480, 300);
    std::initializer_list<Case> cases {
        {"defaults", portrait, {}, {}, 1, rect(10, 30, 300, 440), true},
        {"location (0, 5) is kept", portrait, {0, 5}, {200, 100}, 1, rect(0, 5, 200, 100), false},
        {"one zero size component", portrait, {30, 40}, {0, 100}, 1, rect(30, 40, 300, 440), false},
        {"given size, centred", portrait, {}, {200, 100}, 1, rect(60, 200, 200, 100), true},
        {"landscape swaps", portrait, {30, 40}, {200, 100}, 3, rect(40, 30, 100, 200), false},
        {"landscape left swaps", portrait, {30, 40}, {200, 100}, 4, rect(40, 30, 100, 200), false},
        {"landscape screen, defaults", landscape, {}, {}, 3, rect(10, 30, 460, 280), true},
        {"landscape screen keeps the sides", landscape, {30, 40}, {200, 100}, 3,
            rect(30, 40, 200, 100), false},
        {"landscape screen, landscape left", landscape, {30, 40}, {200, 100}, 4,
            rect(30, 40, 200, 100), false},
    };
    for (auto const& c : cases) {
        auto panel = geometry::modalFrame(c.application, c.location, c.size, c.orientation);
        EXPECT_EQ(panel.frame, c.frame) << c.name;
        EXPECT_EQ(panel.centred, c.centred) << c.name;
        auto const& a = c.application;
        // The centre is that of the application area even when the panel is placed elsewhere, so
        // it is meant for use only together with the centred flag.
        EXPECT_EQ(panel.centre,
            (graphics::Point {a.origin.x + a.size.width / 2, a.origin.y + a.size.height / 2}))
            << c.name;
    }
}

TEST(MEROverlayGeometryTest, BarsStackTitleWebViewAndNavigation) {
    // Each bar takes 44 points and the web view gets the rest: 460 - 88 = 372, which puts the
    // bottom bar at 44 + 372 = 416. Without a title bar the web view starts at 0 and ends at the
    // same 416.
    auto both = geometry::fullScreenLayout({320, 460}, true, true);
    EXPECT_EQ(both.titleBar, rect(0, 0, 320, 44));
    EXPECT_EQ(both.webView, rect(0, 44, 320, 372));
    EXPECT_EQ(both.bottomBar, rect(0, 416, 320, 44));
    auto bottomOnly = geometry::fullScreenLayout({320, 460}, false, true);
    EXPECT_EQ(bottomOnly.webView, rect(0, 0, 320, 416));
    EXPECT_EQ(bottomOnly.bottomBar, rect(0, 416, 320, 44));
    // With 17 passed in, the label and the button are 25 high, and the button sits at 300 - (25 +
    // 10) = 265. The web view starts below them at 35, with 11 points left at each side and at the
    // bottom: 300 - 22 = 278 and 440 - 35 - 11 = 394. Without a title it starts at 10 and is 419
    // high.
    auto panel = geometry::modalLayout({300, 440}, true, 17);
    EXPECT_EQ(panel.titleLabel, rect(26, 10, 245, 25));
    EXPECT_EQ(panel.closeButton, rect(265, 10, 25, 25));
    EXPECT_EQ(panel.webView, rect(11, 35, 278, 394));
    EXPECT_EQ(geometry::modalLayout({300, 440}, false, 0).webView, rect(11, 10, 278, 419));
}

TEST(MEROverlayGeometryTest, OrientationTurnsAndSlides) {
    // In a portrait area the overlay turns with the status bar.
    auto turn = [](int o) { return geometry::transformForOrientation(o, {320, 480}); };
    EXPECT_EQ(turn(1), graphics::AffineTransform::identity());
    EXPECT_EQ(turn(0), graphics::AffineTransform::identity());
    // Orientations 3 and 4 are quarter turns in opposite directions, seen in the sign of b, and 2
    // is a half turn, seen in a. A tolerance is used because these come from floating-point
    // angles.
    EXPECT_NEAR(turn(3).b, 1, 1e-6);
    EXPECT_NEAR(turn(4).b, -1, 1e-6);
    EXPECT_NEAR(turn(2).a, -1, 1e-6);
    // The game's landscape window, phone or tablet, shows it as it is.
    for (int o : {1, 2, 3, 4}) {
        EXPECT_EQ(
            geometry::transformForOrientation(o, {480, 320}), graphics::AffineTransform::identity())
            << o;
        EXPECT_EQ(geometry::transformForOrientation(o, {1024, 768}),
            graphics::AffineTransform::identity())
            << o;
    }
    // The offset is where the slide starts, relative to the final place, with y growing downwards:
    // "SlideUp" starts one height below and "SlideRight" one width to the left. An unknown name
    // gives no offset, so nothing slides.
    EXPECT_EQ(geometry::slideOffset("SlideUp", {320, 460}), (graphics::Point {0, 460}));
    EXPECT_EQ(geometry::slideOffset("SlideDown", {320, 460}), (graphics::Point {0, -460}));
    EXPECT_EQ(geometry::slideOffset("SlideRight", {320, 460}), (graphics::Point {-320, 0}));
    EXPECT_EQ(geometry::slideOffset("SlideLeft", {320, 460}), (graphics::Point {320, 0}));
    EXPECT_EQ(geometry::slideOffset("Wobble", {320, 460}), (graphics::Point {}));
}

TEST(MEROverlayLinkTest, LinksGoInsideOrLeaveAsTheirKindSays) {
    MEROverlayHosts hosts {"ads.test:8080", "maps.test", {"store.test"}};
    using Kind = MEROverlayLink::Kind;
    struct Case {
        char const* url;
        Kind kind;
        char const* opened;
    };
    std::initializer_list<Case> cases {
        {"http://ads.test:8080/handleClick.php5?id=1", Kind::LoadInside, ""},
        {"tel:ads.test:8080/handleClick.php5", Kind::LoadInside, ""},
        {"http://maps.test/?q=salon", Kind::OpenOutside, "maps://maps.test/?q=salon"},
        {"http://maps.test/?next=http://x", Kind::OpenOutside, "maps://maps.test/?next=maps://x"},
        {"itms://store/app/1", Kind::OpenOutside, "itms://store/app/1"},
        {"sms:5551234", Kind::OpenOutside, "sms:5551234"},
        {"tel:5551234", Kind::OpenOutside, "tel:5551234"},
        {"TEL:5551234", Kind::OpenOutside, "TEL:5551234"},
        {"merbrowser://http://example.test/a", Kind::OpenOutside, "http://example.test/a"},
        {"http://store.test/app/9", Kind::OpenOutside, "http://store.test/app/9"},
        {"http://example.test/page", Kind::LoadInside, ""},
        {"https://ads.test:8080/other.php5", Kind::LoadInside, ""},
        {"", Kind::LoadInside, ""},
        {"telephone", Kind::LoadInside, ""},
    };
    for (auto const& c : cases) {
        auto link = ads::meridian::routeOverlayLink(c.url, hosts);
        EXPECT_EQ(link.kind, c.kind) << c.url;
        // The URL is compared only for links that leave, as the table gives no expected text for
        // the others.
        if (c.kind == Kind::OpenOutside) {
            EXPECT_EQ(link.url, c.opened) << c.url;
        }
    }
}

// An unset host must not count as being found in a URL, or links would be sent outside without any
// configuration. Schemes such as "tel:" need no host and still leave.
TEST(MEROverlayLinkTest, UnsetHostsMatchNothing) {
    MEROverlayHosts none;
    EXPECT_EQ(ads::meridian::routeOverlayLink("http://maps.test/", none).kind,
        MEROverlayLink::Kind::LoadInside);
    EXPECT_EQ(
        ads::meridian::routeOverlayLink("tel:1", none).kind, MEROverlayLink::Kind::OpenOutside);
}

// Spaces, line breaks and "=" are skipped wherever they stand, so "T=W=E" reads as "TWE": 18 bits,
// of which two whole bytes are kept. "TQ" has 12 bits and gives one byte. The fifth character of
// "TWFuT" brings only 6 bits, too few for a byte, so the text is refused, as is a character
// outside the alphabet.
TEST(MEROverlayBase64Test, SkipsSpacesAndPaddingAndRefusesTheRest) {
    struct Case {
        char const* text;
        std::optional<std::string> bytes;
    };
    std::initializer_list<Case> cases {
        {"TWFu", "Man"},
        {"TW Fu\n", "Man"},
        {"TWE=", "Ma"},
        {"T=W=E", "Ma"},
        {"TQ", "M"},
        {"TWFuT", std::nullopt},
        {"TW*u", std::nullopt},
        {"", ""},
    };
    for (auto const& c : cases) {
        auto bytes = MEROverlayView::decodeBase64(c.text);
        // Kept optional so that refused text (nullopt) stays distinct from empty text, which
        // decodes to no bytes.
        std::optional<std::string> text;
        if (bytes)
            text = std::string(bytes->begin(), bytes->end());
        EXPECT_EQ(text, c.bytes) << c.text;
    }
    EXPECT_EQ(MEROverlayView::imageWithBase64EncodedString("TWFuT"), nullptr);
}

TEST_F(MEROverlayViewTest, CreationGivesTheDefaults) {
    auto full = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    EXPECT_FLOAT_EQ(full->transitionDuration, 0.5f);
    EXPECT_EQ(full->headerTitle, "Advertisement");
    EXPECT_TRUE(full->notifyCloseDelegates);
    EXPECT_TRUE(full->notifyOpenDelegates);
    EXPECT_FALSE(full->showBottomBar);
    EXPECT_EQ(full->transition, std::nullopt);
    EXPECT_EQ(full->transitionStyle(), ui::ModalTransitionStyle::CoverVertical);
    // These checks have to come before the panel is created below, since that replaces "page" with
    // the panel's own web view.
    EXPECT_FALSE(page->mediaPlaybackRequiresUserAction());
    EXPECT_TRUE(page->allowsInlineMediaPlayback());
    EXPECT_EQ(page->delegate(), full->webView()->delegate());
    auto panel = MEROverlayView::initWithType(MEROverlayView::modalType, &delegate);
    EXPECT_FLOAT_EQ(panel->transitionDuration, 0.3f);
    std::map<std::string, ui::ModalTransitionStyle> styles {
        {"Curl", ui::ModalTransitionStyle::PartialCurl},
        {"CurlDown", ui::ModalTransitionStyle::PartialCurl},
        {"Dissolve", ui::ModalTransitionStyle::CrossDissolve},
        {"FlipLeft", ui::ModalTransitionStyle::FlipHorizontal},
        {"SlideUp", ui::ModalTransitionStyle::CoverVertical},
    };
    for (auto const& [name, style] : styles) {
        // The style is worked out from the current name at each call, so one panel can go through
        // all the names without being shown.
        panel->transition = name;
        EXPECT_EQ(panel->transitionStyle(), style) << name;
    }
}

// The window is 480 x 320 and the status bar takes 20, leaving 300. Two bars of 44 then leave 300
// - 88 = 212 for the page and put the bottom bar at 256.
TEST_F(MEROverlayViewTest, FullScreenWithBothBarsStacksThem) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    overlay->showTitlebar = true;
    overlay->showBottomBar = true;
    overlay->showWithHTML("<p>landing</p>");
    ASSERT_EQ(overlay->superview(), window.get());
    EXPECT_EQ(overlay->frame(), rect(0, 20, 480, 300));
    EXPECT_EQ(overlay->titleBar()->frame(), rect(0, 0, 480, 44));
    EXPECT_EQ(overlay->webView()->frame(), rect(0, 44, 480, 212));
    EXPECT_EQ(overlay->bottomBar()->frame(), rect(0, 256, 480, 44));
    // The title bar has the stop item, so the navigation bar has none.
    EXPECT_EQ(overlay->closeButton(), nullptr);
    EXPECT_EQ(overlay->bottomBar()->items().size(), 3u);
    EXPECT_EQ(overlay->titleBar()->items().back()->systemItem(), ui::BarButtonSystemItem::Stop);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"willAppear", "didAppear"}));

    // Showing an overlay that is already up must not announce it a second time, so the count stays
    // at the two events from the first show.
    overlay->showFullScreenOverlay();
    EXPECT_EQ(delegate.events.size(), 2u);
}

// An overlay shown from a video hides the status bar, so it covers the whole window with no
// 20-point strip, and it stays unrotated in both landscape orientations. At 480 x 320 the page is
// 320 - 88 = 232 high, and at 1024 x 768 it is 680. No transition is named here; the slide from
// the left comes with the video setting.
TEST_F(MEROverlayViewTest, ThePageAVideoAdOpensCoversTheWindowUprightSlidingInFromTheLeft) {
    struct Case {
        char const* name;
        graphics::Size window;
        int orientation;
    };
    std::vector<Case> cases {
        {"phone, landscape right", {480, 320}, 3},
        {"phone, landscape left", {480, 320}, 4},
        {"tablet, landscape right", {1024, 768}, 3},
        {"tablet, landscape left", {1024, 768}, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window = ui::Window::create({{0, 0}, c.window});
        window->makeKeyAndVisible();
        // The previous case leaves the status bar hidden, so it is shown again here. Otherwise the
        // check below would pass without the overlay having done anything.
        ui::Application::sharedApplication().setStatusBarHidden(false);
        auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
        overlay->shownFromVideo = true;
        overlay->overlayOrientation = c.orientation;
        overlay->showTitlebar = true;
        overlay->showBottomBar = true;
        overlay->showWithHTML("<p>after the video</p>");
        ASSERT_EQ(overlay->superview(), window.get());
        EXPECT_EQ(overlay->transform(), graphics::AffineTransform::identity());
        EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
        float const w = c.window.width;
        float const h = c.window.height;
        EXPECT_EQ(overlay->titleBar()->frame(), rect(0, 0, w, 44));
        EXPECT_EQ(overlay->webView()->frame(), rect(0, 44, w, h - 88));
        EXPECT_EQ(overlay->bottomBar()->frame(), rect(0, h - 44, w, 44));
        // Halfway through, only the presentation is still off to the left. The second wait is a
        // full duration, which carries it well past the end of the slide.
        foundation::RunLoop::main().runFor(overlay->transitionDuration / 2);
        EXPECT_LT(overlay->presentation().frame().origin.x, 0) << "on its way in from the left";
        foundation::RunLoop::main().runFor(overlay->transitionDuration);
        EXPECT_EQ(overlay->presentation().frame(), rect(0, 0, w, h));
        EXPECT_EQ(overlay->frame(), rect(0, 0, w, h));
        overlay->closeWithAnimation(false);
        EXPECT_EQ(overlay->superview(), nullptr);
    }
}

// The game's window is as wide as the landscape screen: with the status bar landscape, the
// framed panel and a page over the game's content stand upright and keep their sides.
TEST_F(MEROverlayViewTest, InTheLandscapeWindowThePanelAndThePageStandUpright) {
    // What the game shows: a view under the window's other views.
    window->addSubview(ui::View::create(window->bounds()));
    window->addSubview(ui::View::create(window->bounds()));
    for (auto orientation :
        {ui::InterfaceOrientation::LandscapeRight, ui::InterfaceOrientation::LandscapeLeft}) {
        SCOPED_TRACE(int(orientation));
        ui::Application::sharedApplication().setStatusBarOrientation(orientation);
        auto panel = shown(MEROverlayView::modalType);
        // The panel bounces in by scaling, so its transform is the identity only after the bounce
        // has ended.
        foundation::RunLoop::main().runFor(2);
        EXPECT_EQ(panel->presentation().transform, graphics::AffineTransform::identity());
        // The area below the status bar is 480 x 300 at y 20. Taking 10 points off each side gives
        // 460 x 280 at (10, 30), the same in both landscape orientations.
        EXPECT_EQ(panel->frame(), rect(10, 30, 460, 280));
        panel->closeWithAnimation(false);

        auto landing = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
        landing->setMakeOverlayTransparent(true);
        landing->showTitlebar = true;
        landing->showWithHTML("<p>landing</p>");
        foundation::RunLoop::main().runFor(1);
        ASSERT_EQ(landing->superview(), window.get());
        EXPECT_EQ(landing->transform(), graphics::AffineTransform::identity());
        EXPECT_EQ(landing->frame(), rect(0, 20, 480, 300));
        EXPECT_EQ(landing->titleBar()->frame(), rect(0, 0, 480, 44));
        landing->closeWithAnimation(false);
    }
}

// Without a title bar there is no stop item elsewhere, so the navigation bar carries the close
// item as its last one. Both it and the back arrow start disabled.
TEST_F(MEROverlayViewTest, OnlyTheNavigationBarEndsWithTheCloseItem) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    overlay->showBottomBar = true;
    overlay->transition = "SlideUp";
    overlay->showWithHTML("<p>landing</p>");
    ASSERT_NE(overlay->closeButton(), nullptr);
    EXPECT_EQ(overlay->bottomBar()->items().back().get(), overlay->closeButton());
    EXPECT_FALSE(overlay->closeButton()->isEnabled());
    EXPECT_FALSE(overlay->backArrow()->isEnabled());
    // The slide starts a height lower and ends in place.
    EXPECT_EQ(overlay->frame(), rect(0, 20, 480, 300));
    // Half of the 0.5 s slide: the frame above already has its final value, while the presentation
    // is still below it.
    foundation::RunLoop::main().runFor(0.25);
    EXPECT_GT(overlay->presentation().frame().origin.y, 20);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(overlay->presentation().frame(), rect(0, 20, 480, 300));
}

// The panel's centre is that of the area under the status bar: 480 / 2 = 240 and 20 + 300 / 2 =
// 170.
TEST_F(MEROverlayViewTest, ThePanelBouncesInAndIsCentred) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::modalType, &delegate);
    overlay->showTitlebar = true;
    overlay->showWithHTML("<p>landing</p>");
    ASSERT_EQ(overlay->superview(), window.get());
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"willAppear", "didAppear"}));
    EXPECT_EQ(overlay->bounds().size, (graphics::Size {460, 280}));
    EXPECT_EQ(overlay->center(), (graphics::Point {240, 170}));
    ASSERT_NE(overlay->modalTitleLabel(), nullptr);
    // The title's height is measured, not written down, and the other frames are derived from it:
    // the button is a square of that side, and the page starts 10 points below that height and
    // loses another 11 at the bottom, hence 280 - t - 21.
    float t = overlay->modalTitleLabel()->frame().size.height;
    EXPECT_EQ(overlay->modalCloseButton()->frame(), rect(460 - (t + 10), 10, t, t));
    EXPECT_EQ(overlay->webView()->frame(), rect(11, t + 10, 438, 280 - t - 21));

    // A lambda, because the presentation has to be read afresh after each stretch of time.
    auto scale = [&] { return overlay->presentation().transform.a; };
    EXPECT_NEAR(scale(), 0.001, 1e-4);
    // 0.3 s / 1.5 up to 1.1, then 0.15 s down to 0.9, then 0.15 s back to 1.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_NEAR(scale(), 1.1, 0.02);
    foundation::RunLoop::main().runFor(0.15);
    EXPECT_NEAR(scale(), 0.9, 0.02);
    // Waits a little longer than the last 0.15 s step, so the scale has settled and the tolerance
    // can be much tighter than at the two turning points.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_NEAR(scale(), 1.0, 1e-4);
}

// All three messages are sent during the call to close, while the overlay is still in the window,
// and the close poll is stopped by then too. A delegate must therefore not take "didDisappear" to
// mean that the view has gone.
TEST_F(MEROverlayViewTest, ClosingTellsTheDelegateBeforeTheFadeEnds) {
    auto overlay = shown();
    delegate.events.clear();
    overlay->close();
    EXPECT_EQ(
        delegate.events, (std::vector<std::string> {"willDisappear", "willClose", "didDisappear"}));
    EXPECT_TRUE(delegate.superviewAtDidDisappear);
    EXPECT_FALSE(overlay->isClosePolling());
    MEROverlayView* weak = overlay.get();
    // Drops the test's own reference: the fading overlay must stay in the window without it. It is
    // still there after 0.2 s and gone by 0.4 s.
    overlay = nullptr;
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(window->subviews().size(), 1u);
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(window->subviews().empty());
    (void)weak;
}

// The notification and a direct call lead to the same close. The second and third requests arrive
// while the first fade is still running, and must not repeat the messages.
TEST_F(MEROverlayViewTest, AnyCloseRequestAfterTheFirstIsIgnored) {
    auto overlay = shown();
    delegate.events.clear();
    foundation::NotificationCenter::defaultCenter().postNotification(
        MEROverlayView::closeNotification);
    foundation::NotificationCenter::defaultCenter().postNotification(
        MEROverlayView::closeNotification);
    overlay->close();
    EXPECT_EQ(
        delegate.events, (std::vector<std::string> {"willDisappear", "willClose", "didDisappear"}));
}

// With no fade, removal comes before "didDisappear", the reverse of the animated close.
TEST_F(MEROverlayViewTest, ClosingWithoutAnimationRemovesAtOnce) {
    auto overlay = shown();
    overlay->closeWithAnimation(false);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_FALSE(delegate.superviewAtDidDisappear);
}

TEST_F(MEROverlayViewTest, APageWithoutTheFunctionsStopsEveryPollAtItsFirstTick) {
    auto overlay = shown();
    EXPECT_TRUE(overlay->isClosePolling());
    EXPECT_TRUE(overlay->isShowBarPolling());
    EXPECT_TRUE(overlay->isEnableBarPolling());
    // Just past the first one-second tick. The scripted page gives no answer at all, which counts
    // as the function not existing and ends each poll after one question. An answer of "false"
    // would keep it going. A missing function does not close the overlay.
    foundation::RunLoop::main().runFor(1.05);
    EXPECT_FALSE(overlay->isClosePolling());
    EXPECT_FALSE(overlay->isShowBarPolling());
    EXPECT_FALSE(overlay->isEnableBarPolling());
    EXPECT_EQ(count("shouldCloseOverlay()"), 1);
    EXPECT_EQ(overlay->superview(), window.get());
}

TEST_F(MEROverlayViewTest, ThePageClosesTheOverlayWithinASecondOfSayingSo) {
    std::string answer = "false";
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    // The handler captures the answer by reference, so the test can change the page's mind while
    // the poll is running.
    page->setScriptHandler([&](std::string const& script) -> std::optional<std::string> {
        if (script == "shouldCloseOverlay()")
            return answer;
        return std::nullopt;
    });
    overlay->showWithHTML("<p>landing</p>");
    // Covers three ticks, each answered "false": the overlay stays and the poll goes on. The next
    // tick falls within the following second.
    foundation::RunLoop::main().runFor(3.05);
    EXPECT_EQ(overlay->superview(), window.get());
    EXPECT_TRUE(overlay->isClosePolling());
    answer = "true";
    delegate.events.clear();
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(
        delegate.events, (std::vector<std::string> {"willDisappear", "willClose", "didDisappear"}));
    // Closed: nothing asks the page any more.
    auto asked = page->evaluatedScripts().size();
    // Long enough for several more ticks and for the fade to finish, so both a leftover poll and a
    // leftover view would show.
    foundation::RunLoop::main().runFor(5);
    EXPECT_EQ(page->evaluatedScripts().size(), asked);
    EXPECT_EQ(overlay->superview(), nullptr);
}

// Showing and enabling are separate questions with separate polls. The bar first appears with its
// items disabled and waits for the second yes. "YES" and "1" are both taken as yes, as "true" is
// for closing.
TEST_F(MEROverlayViewTest, TheBottomBarAppearsAndEnablesWhenThePageSaysSo) {
    std::string show = "false";
    std::string enable = "false";
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    page->setScriptHandler([&](std::string const& script) -> std::optional<std::string> {
        if (script == "shouldShowBottomBar()")
            return show;
        if (script == "shouldEnableBottomBar()")
            return enable;
        return std::nullopt;
    });
    overlay->showWithHTML("<p>landing</p>");
    foundation::RunLoop::main().runFor(1.05);
    EXPECT_EQ(overlay->bottomBar(), nullptr);
    // Kept from before the bar exists, to check that the page loses exactly 44 points and gets
    // them back when the bar is hidden.
    auto height = overlay->webView()->frame().size.height;
    show = "YES";
    foundation::RunLoop::main().runFor(1.0);
    ASSERT_NE(overlay->bottomBar(), nullptr);
    EXPECT_TRUE(overlay->showBottomBar);
    EXPECT_EQ(overlay->webView()->frame().size.height, height - 44);
    EXPECT_FALSE(overlay->closeButton()->isEnabled());
    EXPECT_TRUE(overlay->isEnableBarPolling());
    enable = "1";
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(overlay->closeButton()->isEnabled());
    // Enabling the bar does not enable the back arrow, as there is no earlier page to return to.
    // The yes also ends the enable poll.
    EXPECT_FALSE(overlay->backArrow()->isEnabled());
    EXPECT_FALSE(overlay->isEnableBarPolling());
    // Any sender may hide it again.
    foundation::NotificationCenter::defaultCenter().postNotification(
        MEROverlayView::bottomBarToBeShownNotification, nullptr, base::Value(false));
    EXPECT_EQ(overlay->bottomBar(), nullptr);
    EXPECT_EQ(overlay->webView()->frame().size.height, height);
}

TEST_F(MEROverlayViewTest, ThePageAskingForTheBarTwiceShortensThePageOnce) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    page->answerScript("shouldShowBottomBar()", "YES");
    overlay->showWithHTML("<p>landing</p>");
    // Read before the loop runs, so before the load has been answered and the bar has taken its 44
    // points.
    auto height = overlay->webView()->frame().size.height;
    // The load's answer shows the bar; the poll then posts the same wish again.
    foundation::RunLoop::main().runFor(2.05);
    ASSERT_NE(overlay->bottomBar(), nullptr);
    EXPECT_EQ(overlay->webView()->frame().size.height, height - 44);
    EXPECT_EQ(overlay->bottomBar()->frame().origin.y, height - 44);
    // Hiding twice must likewise give the 44 points back only once.
    overlay->setBottomBarVisible(false);
    overlay->setBottomBarVisible(false);
    EXPECT_EQ(overlay->webView()->frame().size.height, height);
}

// A false result means the overlay kept the link from loading in the page. The four outside links
// reach the delegate in order, already rewritten, while the click link on the ad server is let
// through and never reaches it.
TEST_F(MEROverlayViewTest, LinksAreRoutedThroughTheDelegate) {
    auto overlay = shown();
    EXPECT_FALSE(page->fireNavigation("merbrowser://http://example.test/a"));
    EXPECT_FALSE(page->fireNavigation("tel:5551234"));
    EXPECT_FALSE(page->fireNavigation("http://maps.test/?q=x"));
    EXPECT_FALSE(page->fireNavigation("http://store.test/app/1"));
    EXPECT_TRUE(page->fireNavigation("http://ads.test:8080/handleClick.php5?x=1"));
    EXPECT_EQ(delegate.opened,
        (std::vector<std::string> {"http://example.test/a", "tel:5551234", "maps://maps.test/?q=x",
            "http://store.test/app/1"}));
    EXPECT_TRUE(overlay->spinner()->isAnimating());
}

TEST_F(MEROverlayViewTest, WithoutADelegateOutsideLinksAreDropped) {
    auto overlay = shown();
    overlay->setDelegate(nullptr);
    // The link is still refused to the page, so with no delegate it goes nowhere instead of
    // loading inside.
    EXPECT_FALSE(page->fireNavigation("tel:5551234"));
    EXPECT_TRUE(delegate.opened.empty());
}

TEST_F(MEROverlayViewTest, ALoadFailureClosesUnlessItsCodeIs204) {
    auto overlay = shown();
    foundation::URLError noContent;
    // 204 is HTTP's "No Content": there is nothing to display, yet the overlay stays up and only
    // the spinner stops. The other code closes it, which is checked by the last event because that
    // is sent without waiting for a fade.
    noContent.code = 204;
    page->delegate()->didFailLoadWithError(*page, noContent);
    EXPECT_EQ(overlay->superview(), window.get());
    EXPECT_FALSE(overlay->spinner()->isAnimating());
    foundation::URLError other;
    other.code = -1001;
    page->delegate()->didFailLoadWithError(*page, other);
    EXPECT_EQ(delegate.events.back(), "didDisappear");
}

// On the first load the overlay reads the page's background colour, keeps it and then makes the
// page transparent. Once there is a page to go back to, it reverses this: the overlay turns white,
// the kept colour is written back once, and the bar appears already enabled, so its show poll is
// no longer needed.
TEST_F(MEROverlayViewTest, ASecondPageShowsTheBarAndMakesATransparentOverlayOpaque) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    page->answerScript("document.body.style.backgroundColor", "rgb(1, 2, 3)");
    overlay->setMakeOverlayTransparent(true);
    overlay->showWithHTML("<p>landing</p>");
    foundation::RunLoop::main().runFor(0.01);
    EXPECT_TRUE(overlay->makeOverlayTransparent());
    EXPECT_TRUE(overlay->overlayStartedTransparent());
    EXPECT_EQ(count("document.body.style.backgroundColor='transparent'"), 1);
    EXPECT_EQ(overlay->pageBackgroundColor(), "rgb(1, 2, 3)");

    EXPECT_TRUE(page->fireNavigation("about:blank#second"));
    foundation::RunLoop::main().runFor(0.01);
    ASSERT_TRUE(page->canGoBack());
    ASSERT_NE(overlay->bottomBar(), nullptr);
    EXPECT_TRUE(overlay->enableBottomBar);
    EXPECT_TRUE(overlay->backArrow()->isEnabled());
    EXPECT_FALSE(overlay->isShowBarPolling());
    EXPECT_FALSE(overlay->makeOverlayTransparent());
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(count("document.body.style.backgroundColor='rgb(1, 2, 3)'"), 1);
}

// A colour is written back between single quotes, so one containing a quote would end the string
// early and the rest would run as script. The text is still stored as it was read; the check is on
// the scripts sent. The overlay's own "shouldCloseOverlay()" does not match the search, which is
// case-sensitive.
TEST_F(MEROverlayViewTest, APageColourThatWouldBreakItsQuotesIsNotSentBack) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    page->answerScript("document.body.style.backgroundColor", "red';close();'");
    overlay->showWithHTML("<p>landing</p>");
    foundation::RunLoop::main().runFor(0.01);
    EXPECT_EQ(overlay->pageBackgroundColor(), "red';close();'");
    for (auto const& script : page->evaluatedScripts())
        EXPECT_EQ(script.find("close()"), std::string::npos) << script;
}

// Motion needs both the overlay's flag and a yes from the page. Each reading is smoothed as a
// tenth of the new value plus nine tenths of the old: x goes from 0 to 0.1, then to 0.1 + 0.09 =
// 0.19. In the same way y reaches 0.38 and z 0.57, and the page receives them with six decimals.
TEST_F(MEROverlayViewTest, MotionGoesToThePageFilteredOnlyWhenAllowed) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    page->answerScript("shouldAccelerate()", "true");
    overlay->isAccelerometerEnabled = true;
    overlay->showWithHTML("<p>landing</p>");
    foundation::RunLoop::main().runFor(0.01);
    auto& accelerometer = services::Accelerometer::sharedAccelerometer();
    EXPECT_NE(accelerometer.delegate(), nullptr);
    EXPECT_NEAR(accelerometer.updateInterval(), 1.0 / 60, 1e-9);
    overlay->didAccelerate(1, 2, 3);
    overlay->didAccelerate(1, 2, 3);
    EXPECT_DOUBLE_EQ(overlay->accelX(), 0.19);
    EXPECT_EQ(count("didAccelerate(0.190000,0.380000,0.570000)"), 1);
    overlay->close();
    EXPECT_EQ(accelerometer.delegate(), nullptr);
    // With the flag off a reading is ignored before the filter, so the smoothed value stays where
    // it was.
    overlay->isAccelerometerEnabled = false;
    overlay->didAccelerate(1, 2, 3);
    EXPECT_DOUBLE_EQ(overlay->accelX(), 0.19);
}

TEST_F(MEROverlayViewTest, ArrowImagesAreThirtyPointsSquare) {
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    overlay->showBottomBar = true;
    overlay->showWithHTML("<p>landing</p>");
    // The arrow is a button wrapped in a bar item, so its image is reached through the item's
    // custom view.
    auto* arrow = overlay->backArrow()->customView();
    ASSERT_NE(arrow, nullptr);
    auto* button = dynamic_cast<ui::Button*>(arrow);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->imageForState(ui::ControlState::Normal), nullptr);
    EXPECT_EQ(button->imageForState(ui::ControlState::Normal)->size(), (graphics::Size {30, 30}));
}

// The search climbs from the view through its superviews until one belongs to a controller: the
// child has none, but the overlay above it does. A view with no parent and no controller gives
// null.
TEST_F(MEROverlayViewTest, TheControllerFoundUpTheChain) {
    auto controller = ads::meridian::MEROverlayViewController::init();
    auto overlay = MEROverlayView::initWithType(MEROverlayView::fullScreenType, &delegate);
    controller->setView(overlay);
    auto child = ui::View::create();
    overlay->addSubview(child);
    EXPECT_EQ(ads::meridian::firstAvailableUIViewController(*child), controller.get());
    EXPECT_EQ(ads::meridian::firstAvailableUIViewController(*ui::View::create()), nullptr);
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(
        ui::InterfaceOrientation::PortraitUpsideDown));
}
