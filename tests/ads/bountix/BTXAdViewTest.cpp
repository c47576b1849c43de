/*
 * Tests the shared banner view through the calls of BountixConnect, with the loopback servers of
 * the base fixture answering /display_ad. A test routes a reply, asks for an ad with the recording
 * delegate, waits with heard() and then looks at the view, at the delegate's record and at the
 * requests the server saw. The view is one shared object, so what an earlier request left in it is
 * still there for the next one within a test.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXAdView.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/Base64.hpp>
#include <foundation/RunLoop.hpp>
#include <graphics/Image.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Image.hpp>
#include <ui/Touch.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ads::bountix::BountixConnect;
using ads::bountix::BTXAdView;
using test::HttpResponse;

namespace {

// A 320 x 50 picture, red on the left half and blue on the right, as the base64 text
// of a PNG broken into lines.
std::string bannerImageText() {
    graphics::Image picture(320, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 320; ++x)
            picture.setPixel(
                x, y, x < 160 ? graphics::Rgba {255, 0, 0, 255} : graphics::Rgba {0, 0, 255, 255});
    auto text = foundation::Base64::encode(*picture.encodePNG());
    // The text is cut into lines of 76 characters, each with a newline, so the good replies also
    // show that line breaks inside the image text do no harm.
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 76)
        lines += text.substr(at, 76) + "\n";
    return lines;
}

std::string adReply(std::string const& image, std::string const& click = "https://ads.example/go") {
    return "<BountixAd><ClickURL>" + click + "</ClickURL><Image>" + image + "</Image></BountixAd>";
}

// Answers the view's questions from two fields a test may change between requests, and keeps what
// it is told in order, so that a comparison with the whole list also catches a surplus message.
class RecordingAdDelegate final : public ads::bountix::BTXAdDelegate {
public:
    void didReceiveAd(BTXAdView&) override { heard.push_back("received"); }
    void didFailWithMessage(std::string const& message) override {
        heard.push_back("failed " + message);
    }
    std::optional<std::string> adContentSize() override { return size; }
    bool shouldRefreshAd() override { return refresh; }

    // An empty optional stands for a delegate that names no size, which is not the same as a size
    // the view does not know.
    std::optional<std::string> size {"320x50"};
    bool refresh {false};
    std::vector<std::string> heard;
};

class BTXAdViewTest : public test::BountixTest {
protected:
    BTXAdViewTest() {
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
    }

    static BTXAdView& view() { return BTXAdView::sharedBTXAdView(); }
    // Runs until the delegate heard count answers.
    bool heard(std::size_t count) {
        return foundation::RunLoop::main().runUntil(
            [&] { return delegate.heard.size() >= count; }, 20);
    }
    std::vector<test::HttpRequest> adRequests() const {
        std::vector<test::HttpRequest> found;
        for (auto const& request : primary.requests())
            if (request.path == "/display_ad")
                found.push_back(request);
        return found;
    }
    static std::string parameter(test::HttpRequest const& request, std::string const& key) {
        // The key is searched with its ampersand and equals sign, so that "size" does not match
        // the end of a longer name; a key that opens the query is therefore not found.
        auto at = request.query.find("&" + key + "=");
        if (at == std::string::npos)
            return "<none>";
        // The 2 covers the ampersand and the equals sign. In "a=1&size=320x50&x=2" the match is at
        // 3, the value starts at 3 + 4 + 2 = 9 and ends before the ampersand at 15. For the last
        // parameter find() gives npos, and substr() stops at the end of the text.
        auto start = at + key.size() + 2;
        return request.query.substr(start, request.query.find('&', start) - start);
    }

    RecordingAdDelegate delegate;
};

}

TEST_F(BTXAdViewTest, TheDelegatesSizeFramesTheViewAndGoesOutAsItIs) {
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    struct Case {
        std::string size;
        float width;
        float height;
    };
    // The last case is a size the view has no frame for: it falls back to 320 x 50, yet the
    // request still carries "999x1" as the delegate gave it.
    for (auto const& c : {Case {"320x50", 320, 50}, Case {"640x100", 640, 100},
             Case {"768x90", 768, 90}, Case {"999x1", 320, 50}}) {
        SCOPED_TRACE(c.size);
        delegate.size = c.size;
        delegate.heard.clear();
        // The server keeps its requests across cases, so they are cleared for the count of one
        // below to hold.
        primary.clearRequests();
        auto& shown = BountixConnect::getDisplayAdWithDelegate(&delegate);
        EXPECT_EQ(&shown, &view());
        EXPECT_EQ(view().frame().size.width, c.width);
        EXPECT_EQ(view().frame().size.height, c.height);
        ASSERT_TRUE(heard(1));
        auto requests = adRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(parameter(requests[0], "size"), c.size);
        EXPECT_EQ(parameter(requests[0], "publisher_user_id"), "install-0001");
        EXPECT_EQ(parameter(requests[0], "currency_id"), "<none>");
    }
    // The same call with a currency ID adds the parameter that was absent in the cases above.
    primary.clearRequests();
    delegate.heard.clear();
    BountixConnect::getDisplayAdWithDelegate(&delegate, std::string("gems"));
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(parameter(adRequests().at(0), "currency_id"), "gems");
}

TEST_F(BTXAdViewTest, AGoodReplyShowsItsImageAndTheNextOneFadesItOut) {
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    EXPECT_FALSE(BountixConnect::isDisplayAdLoaded());
    BountixConnect::getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(delegate.heard, std::vector<std::string>({"received"}));
    EXPECT_TRUE(BountixConnect::isDisplayAdLoaded());
    EXPECT_EQ(view().clickURL(), "https://ads.example/go");
    auto* first = view().imageView();
    ASSERT_TRUE(first && first->image());
    EXPECT_EQ(first->image()->size().width, 320);
    EXPECT_EQ(first->frame().size.width, 320);
    EXPECT_EQ(first->frame().size.height, 50);

    // The second ad arrives while the first is still on view: the old image view becomes the
    // previous one and both are subviews until the fade is over, half a second later at most.
    BountixConnect::getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(view().previousImageView(), first);
    EXPECT_EQ(view().subviews().size(), 2u);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(view().subviews().size(), 1u);
    EXPECT_EQ(view().subviews().front().get(), view().imageView());
    EXPECT_FLOAT_EQ(view().imageView()->alpha(), 1);
    // Without asking for refreshes, nothing more is requested.
    foundation::RunLoop::main().runFor(20);
    // The two requests are the two made by hand; 20 seconds is longer than the refresh interval of
    // 15, so a refresh would have shown up.
    EXPECT_EQ(adRequests().size(), 2u);
}

TEST_F(BTXAdViewTest, ADelegateThatAsksForRefreshesGetsANewAdEveryFifteenSeconds) {
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    delegate.refresh = true;
    BountixConnect::getDisplayAdWithDelegate(&delegate, std::string("gems"));
    ASSERT_TRUE(heard(1));
    // After 14 seconds there is still one request; another 1.5 makes 15.5, just past the interval,
    // so exactly one refresh has gone out.
    foundation::RunLoop::main().runFor(14);
    EXPECT_EQ(adRequests().size(), 1u);
    foundation::RunLoop::main().runFor(1.5);
    ASSERT_TRUE(heard(2));
    ASSERT_EQ(adRequests().size(), 2u);
    // The currency ID belongs to the call it was given with: the automatic refresh goes out
    // without it.
    EXPECT_EQ(parameter(adRequests()[1], "currency_id"), "<none>");
}

TEST_F(BTXAdViewTest, AnImageThatDoesNotDecodeIsAFailureAndTheShownOneStays) {
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    BountixConnect::getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(heard(1));
    auto* shown = view().imageView();
    std::string const failed = "failed Bountix Ad request failed to receive any data.";
    // The last of these is the first 200 characters of the good picture's text, an image that
    // starts properly but is cut short.
    for (std::string image : std::vector<std::string> {
             "bm90IGFuIGltYWdl", "", "!!!!", bannerImageText().substr(0, 200)}) {
        SCOPED_TRACE(image);
        // The bad replies name another click URL, so the check below can tell that a failed reply
        // leaves the old URL with the old image.
        primary.route("GET", "/display_ad", HttpResponse::text(adReply(image, "https://other")));
        delegate.heard.clear();
        BountixConnect::getDisplayAdWithDelegate(&delegate);
        ASSERT_TRUE(heard(1));
        foundation::RunLoop::main().runFor(0.5);
        EXPECT_EQ(delegate.heard, std::vector<std::string>({failed}));
        EXPECT_EQ(view().imageView(), shown);
        EXPECT_EQ(view().subviews().size(), 1u);
        EXPECT_EQ(view().clickURL(), "https://ads.example/go");
        // The loaded flag follows the latest request and not what is on view: it is false here
        // although the earlier image is still shown.
        EXPECT_FALSE(BountixConnect::isDisplayAdLoaded());
    }
}

TEST_F(BTXAdViewTest, EveryUnusableReplyTellsTheDelegateOnce) {
    for (auto const& answer : {HttpResponse::text("<BountixAd><ClickURL>x</ClickURL></BountixAd>"),
             HttpResponse::text("<BountixAd><ErrorMessage>no</ErrorMessage></BountixAd>"),
             HttpResponse::text("down", 500), HttpResponse::text("<Other/>")}) {
        // Both servers give the same answer, so the outcome does not depend on which of them is
        // asked.
        primary.route("GET", "/display_ad", answer);
        fallback.route("GET", "/display_ad", answer);
        delegate.heard.clear();
        BountixConnect::getDisplayAdWithDelegate(&delegate);
        ASSERT_TRUE(heard(1));
        // heard(1) returns at the first message; the extra time lets a second one arrive and spoil
        // the comparison.
        foundation::RunLoop::main().runFor(0.2);
        EXPECT_EQ(delegate.heard,
            std::vector<std::string>({"failed Bountix Ad request failed to receive any data."}));
        EXPECT_FALSE(BountixConnect::isDisplayAdLoaded());
    }
}

TEST_F(BTXAdViewTest, ARefreshNeedsADelegateAndASize) {
    // No ad has been asked for yet, so there is no delegate to refresh for and nothing is sent.
    BountixConnect::refreshDisplayAd();
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(primary.requestCount(), 0u);
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    BountixConnect::getDisplayAdWithDelegate(&delegate);
    ASSERT_TRUE(heard(1));
    // The delegate is known now but names no size, and the refresh is dropped: the count stays at
    // the one request made before.
    delegate.size.reset();
    BountixConnect::refreshDisplayAdWithCurrencyID("gems");
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(adRequests().size(), 1u);
}

TEST_F(BTXAdViewTest, ATapThatEndsInsideOpensTheClickURLOutsideTheProgram) {
    primary.route("GET", "/display_ad", HttpResponse::text(adReply(bannerImageText())));
    auto window = ui::Window::create({{0, 0}, {480, 320}});
    window->makeKeyAndVisible();
    auto& banner = BountixConnect::getDisplayAdWithDelegate(&delegate);
    window->addSubview(base::Ref<ui::View>(&banner));
    ASSERT_TRUE(heard(1));
    foundation::RunLoop::main().runFor(0.5);
    auto& application = ui::Application::sharedApplication();
    struct Case {
        char const* name;
        graphics::Point down;
        graphics::Point up;
        bool opens;
    };
    // The banner covers 320 x 50 points at the window's corner. (110, 25) lies inside it, (100,
    // 200) is below it, and the last touch never meets it. The click URL opens only when the touch
    // both begins and ends inside.
    for (auto const& c : {Case {"inside", {100, 20}, {110, 25}, true},
             Case {"ends outside", {100, 20}, {100, 200}, false},
             Case {"outside", {400, 200}, {400, 200}, false}}) {
        SCOPED_TRACE(c.name);
        // Opened URLs pile up in the shared application, so each case counts only what it adds.
        auto before = application.openedExternalURLs().size();
        window->injectTouch(ui::TouchPhase::Began, c.down, 1, 1);
        bool inside = c.down.x < 320 && c.down.y < 50;
        // The overlay darkens to 0.4 while a touch that began on the banner is down, and is clear
        // again once it ends, wherever that happens.
        EXPECT_FLOAT_EQ(banner.adViewOverlay()->alpha(), inside ? 0.4f : 0.f);
        window->injectTouch(ui::TouchPhase::Ended, c.up, 1, 1.1);
        EXPECT_FLOAT_EQ(banner.adViewOverlay()->alpha(), 0);
        auto const& opened = application.openedExternalURLs();
        EXPECT_EQ(opened.size() - before, c.opens ? 1u : 0u);
        if (c.opens && !opened.empty()) {
            EXPECT_EQ(opened.back(), "https://ads.example/go");
        }
    }
}
