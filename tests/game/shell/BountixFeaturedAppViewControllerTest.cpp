// The game's featured-app screen: the character-reference decoding of the offer service's
// texts, the screen filled from a model, its icon fetched from a loopback server through
// the download manager, the download and close buttons, and its orientations.

#include "ShellFixture.hpp"

#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <game/shell/BountixFeaturedAppViewController.hpp>
#include <game/shell/DownloadManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/ShellServices.hpp>
#include <graphics/Image.hpp>
#include <support/LoopbackServer.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <string>

using game::BountixFeaturedAppViewController;

namespace {

// Both members point at string literals, which live as long as the program, so copying a case into
// the parameter list is enough.
struct DecodeCase {
    char const* text;
    char const* decoded;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> { };

// Each pair below runs as a test of its own, so one wrong decoding does not hide the ones after
// it.
TEST_P(DecodeTest, CompleteReferencesBecomeTheirCharactersAndAnythingElseStaysText) {
    EXPECT_EQ(
        BountixFeaturedAppViewController::decodeHtmlUnicodeCharactersToString(GetParam().text),
        GetParam().decoded);
}

// The decimal and hex forms name the same number: 233 is hex E9, 14 * 16 + 9. 55357 is hex D83D,
// half of a surrogate pair, and 1114112 is hex 110000, one past the last character. A failed start
// does not swallow what follows it: in "&#&#65;" the first "&#" stays text and the second
// reference still becomes A. The zero-padded 65 stays text although its value would name a
// character, so the digits are judged by more than their value.
INSTANTIATE_TEST_SUITE_P(References, DecodeTest,
    ::testing::Values(DecodeCase {"Caf&#233; Pets", "Caf\u00e9 Pets"},
        DecodeCase {"Caf&#xE9; Pets", "Caf\u00e9 Pets"}, DecodeCase {"&#X41;", "A"},
        DecodeCase {"&#65;&#66;C", "ABC"}, DecodeCase {"Plain name", "Plain name"},
        DecodeCase {"", ""}, DecodeCase {"&#128054;", "\U0001F436"},
        // A lone surrogate half, a number past the last character, 0, and a reference cut
        // short name no character: they stay as they came.
        DecodeCase {"a&#55357;b", "a&#55357;b"}, DecodeCase {"&#99999999;", "&#99999999;"},
        DecodeCase {"&#1114112;", "&#1114112;"}, DecodeCase {"&#0;", "&#0;"},
        DecodeCase {"x&#12", "x&#12"}, DecodeCase {"&#12 and &#65;", "&#12 and A"},
        DecodeCase {"&#;&#x;&#q1;", "&#;&#x;&#q1;"}, DecodeCase {"&#&#65;", "&#A"},
        DecodeCase {"&#00000000000065;", "&#00000000000065;"},
        DecodeCase {"&#x10FFFF;", "\U0010FFFF"}));

// Counts the prize wheel's daily-bonus checks.
class CountingServices final : public game::ShellServices {
public:
    // Only counts the call; no prize wheel is involved.
    void checkDailyBonus() override { ++checks; }
    // Lives as long as the fixture, so a test that closes several screens sets it back to 0
    // itself.
    int checks {0};
};

// The server and the services are members, so they exist before the constructor's body registers
// them and are still alive while the destructor's body takes them back.
class BountixFeaturedAppViewControllerTest : public test::ShellFixture {
protected:
    BountixFeaturedAppViewControllerTest() {
        // The status is forced so that the outcome does not depend on the network of the machine
        // that runs the test.
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        // The shell gets the address of a fixture member, which is valid only until the fixture
        // goes; the destructor takes it back.
        game::ShellServices::setShared(&services);
    }
    ~BountixFeaturedAppViewControllerTest() override {
        // Must come before the members are destroyed, or the shell would keep a pointer to a dead
        // object into the next test.
        game::ShellServices::setShared(nullptr);
        foundation::RunLoop::main().reset();
    }

    // Name and cost carry character references on purpose: "&#36;0.99" has to reach the label as
    // "$0.99". The icon path is resolved against the loopback server, while the store link is
    // fixed and is only ever compared.
    base::Ref<ads::bountix::BTXFeaturedAppModel> model(int amount, std::string const& iconPath) {
        return ads::bountix::BTXFeaturedAppModel::initWithDictionary(
            base::Dictionary::create({{"name", "Caf&#233; Pets"}, {"cost", "&#36;0.99"},
                {"amount", amount}, {"iconURL", server.url(iconPath)},
                {"redirectURL", "https://store.example/app/42"}}));
    }
    // PNG keeps pixels exactly, so a test can recognise this picture after the download by its
    // width of 8 and its red value of 220.
    static base::Bytes redSquare() {
        graphics::Image image(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, {220, 10, 10, 255});
        auto png = image.encodePNG();
        return base::Bytes(png->begin(), png->end());
    }

    test::LoopbackServer server;
    CountingServices services;
};

}

TEST_F(BountixFeaturedAppViewControllerTest, TheScreenShowsTheModelAndItsDownloadedIcon) {
    auto png = redSquare();
    // The route has to stand before the screen is loaded, since loading starts the request for the
    // icon.
    server.route("GET", "/icons/app.png",
        test::HttpResponse::text(std::string(png.begin(), png.end()), 200, "image/png"));
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    EXPECT_EQ(screen->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    screen->setFeaturedAppModel(model(25, "/icons/app.png"));
    screen->view();
    // The labels are read before the run loop turns, so the texts may not wait for the icon.
    EXPECT_EQ(screen->iAppNameLabel()->text(), "Caf\u00e9 Pets");
    EXPECT_EQ(screen->iAppCostLabel()->text(), "$0.99");
    EXPECT_EQ(screen->iEarnLabel()->text(), "25");
    EXPECT_TRUE(screen->ifreePointsImageView()->isHidden());
    // Kept as an address: the wait below ends as soon as the image view holds another image
    // object, or fails at its limit of 10.
    auto* placeholder = screen->iAppIconImageView()->image();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return screen->iAppIconImageView()->image() != placeholder; }, 10));
    // A changed pointer alone would accept any image; the size and the red value show that it is
    // the one the server sent.
    auto const& bitmap = screen->iAppIconImageView()->image()->bitmap();
    EXPECT_EQ(bitmap.width(), 8);
    EXPECT_EQ(bitmap.pixel(3, 3).r, 220);
}

// 0 and -5 lie on the other side of the limit from the 25 used above. The label shows the number
// even so, and the icon's path has no route because nothing here waits for it.
TEST_F(BountixFeaturedAppViewControllerTest, ANonPositiveRewardShowsTheFreePointsPicture) {
    for (int amount : {0, -5}) {
        auto screen = BountixFeaturedAppViewController::initWithNibName();
        screen->setFeaturedAppModel(model(amount, "/none.png"));
        screen->view();
        EXPECT_EQ(screen->iEarnLabel()->text(), std::to_string(amount));
        EXPECT_FALSE(screen->ifreePointsImageView()->isHidden()) << amount;
    }
}

TEST_F(BountixFeaturedAppViewControllerTest, WithoutAModelTheScreenStaysEmptyAndStillCloses) {
    // With money at 0 closing would not ask for the bonus, and the count at the end could not show
    // that the close button worked.
    game::GameGlobals::shared().money = 500;
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    screen->view();
    EXPECT_EQ(screen->iAppNameLabel()->text(), "");
    EXPECT_TRUE(screen->ifreePointsImageView()->isHidden());
    // Without a model there is no icon address, so loading the view may not start a download.
    EXPECT_EQ(game::DownloadManager::sharedManager().downloadCount(), 0u);
    screen->downloadButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_TRUE(ui::Application::sharedApplication().openedExternalURLs().empty());
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(services.checks, 1);
}

// The test plays the download manager and calls the screen directly. Both calls pass the same
// picture, so only the address can decide whether the icon changes.
TEST_F(BountixFeaturedAppViewControllerTest, AnotherDownloadLeavesTheIconAndTheRegistration) {
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    screen->setFeaturedAppModel(model(10, "/icons/app.png"));
    screen->view();
    auto* placeholder = screen->iAppIconImageView()->image();
    screen->downloadDidFinish(server.url("/other.png"), redSquare());
    EXPECT_EQ(screen->iAppIconImageView()->image(), placeholder);
    // Still registered: the icon's own download is still heard.
    screen->downloadDidFinish(server.url("/icons/app.png"), redSquare());
    EXPECT_NE(screen->iAppIconImageView()->image(), placeholder);
}

// The whole list is compared, so a second opening of the link would fail as well.
TEST_F(BountixFeaturedAppViewControllerTest, DownloadOpensTheStoreLink) {
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    screen->setFeaturedAppModel(model(10, "/none.png"));
    screen->view();
    screen->downloadButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs(),
        std::vector<std::string> {"https://store.example/app/42"});
}

// The case of -20 shows that the condition is money other than 0, not money above 0.
TEST_F(BountixFeaturedAppViewControllerTest, ClosingAsksForTheDailyBonusOnlyWhenThereIsMoney) {
    struct Case {
        int money;
        int checks;
    };
    for (auto c : {Case {0, 0}, Case {500, 1}, Case {-20, 1}}) {
        // The counter outlives the loop's screens; without this the third case would see 2 instead
        // of 1.
        services.checks = 0;
        game::GameGlobals::shared().money = c.money;
        auto screen = BountixFeaturedAppViewController::initWithNibName();
        screen->setFeaturedAppModel(model(10, "/none.png"));
        screen->view();
        screen->closeOnClick();
        EXPECT_EQ(services.checks, c.checks) << c.money;
    }
}

// Hears when a download has ended.
class Listener final : public game::DownloadManagerDelegate {
public:
    // Success and failure both set the flag, so a wait on it ends when the download does, whatever
    // its result.
    void downloadDidFinish(std::string const&, base::Bytes const&) override { done = true; }
    void downloadDidFail(std::string const&) override { done = true; }
    bool done {false};
};

TEST_F(BountixFeaturedAppViewControllerTest, AnIconArrivingAfterCloseIsNotShown) {
    auto png = redSquare();
    server.route("GET", "/icons/app.png",
        test::HttpResponse::text(std::string(png.begin(), png.end()), 200, "image/png"));
    Listener listener;
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    screen->setFeaturedAppModel(model(10, "/icons/app.png"));
    screen->view();
    // The listener lets the test wait for the end of a download whose result the closed screen no
    // longer shows. Without it an unchanged icon could merely mean that the answer had not come
    // yet.
    game::DownloadManager::sharedManager().addDelegate(&listener);
    auto* placeholder = screen->iAppIconImageView()->image();
    // Closed before the run loop turns, while the icon is still on its way.
    screen->closeOnClick();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return listener.done; }, 10));
    EXPECT_EQ(screen->iAppIconImageView()->image(), placeholder);
    // The manager was given the address of a local object, so it has to be taken back before the
    // test returns.
    game::DownloadManager::sharedManager().removeDelegate(&listener);
}

TEST_F(BountixFeaturedAppViewControllerTest, OnlyTheLandscapeOrientationsAreAccepted) {
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    using O = ui::InterfaceOrientation;
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeRight));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
}
