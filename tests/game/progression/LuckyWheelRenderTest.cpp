// Screenshots of the game's prize wheel stopped after a spin, its won row lit, as the
// game's window draws it on a phone and on a tablet.
#include <engine/ViewRenderer.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/progression/AnimViewManager.hpp>
#include <game/progression/MyLuckyWheelViewController.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <support/BuildPaths.hpp>
#include <support/WindowRenderFixture.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>

using WheelState = game::LuckyWheelViewController::WheelState;

namespace {

struct Screen {
    char const* name;
    int width;
    int height;
    bool pad;
};

class LuckyWheelRender : public test::WindowRenderFixture,
                         public ::testing::WithParamInterface<Screen> {
protected:
    LuckyWheelRender()
        : WindowRenderFixture(GetParam().width, GetParam().height) {
        background = {0, 0, 0};
    }

    void SetUp() override {
        WindowRenderFixture::SetUp();
        opener = ui::ViewController::create();
        opener->view()->setFrame(window->bounds());
        window->addSubview(base::Ref<ui::View>(opener->view()));
        auto& globals = game::GameGlobals::shared();
        globals.money = 1500;
        globals.petPoints = 12;
        game::DataConrtoller::saveMoney();
        game::DataConrtoller::savePetPoints();
        defaults().setInteger(1, "credit");
    }
    void setUpBeforeWindow() override {
        previousBundle = foundation::Bundle::mainBundle().bundlePath();
        foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
        ui::Image::purgeCache();
        ui::Device::currentDevice().setUserInterfaceIdiom(
            GetParam().pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
    }
    void TearDown() override {
        opener = nullptr;
        WindowRenderFixture::TearDown();
    }
    void tearDownAfterWindow() override {
        game::LuckyWheelViewController::stopObservingServerTime();
        for (char const* key : {"credit", "DATA_MONEY", "DATA_MAX_MONEY", "DATA_LASTDAYMONEY",
                 "DATA_AVG_DAILY_CASHFLOW", "SYS_PETPOINTS", "SYS_OVERALLPETPOINTS"})
            defaults().removeObjectForKey(key);
        foundation::Bundle::setMainBundlePath(previousBundle);
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }

    // A point of a prize row's background, left of its text, in the window.
    graphics::Point rowPoint(game::LuckyWheelViewController& wheel, int prize) const {
        auto* row = wheel.prizeBgDict().at(std::to_string(prize)).get();
        return row->convertPointToView(graphics::makePoint(60, 6), nullptr);
    }

    std::string previousBundle;
    base::Ref<ui::ViewController> opener;
};

}

TEST_P(LuckyWheelRender, TheStoppedWheelLightsTheRowItPaid) {
    auto wheel = game::MyLuckyWheelViewController::create();
    opener->presentViewController(wheel, false);
    foundation::RunLoop::main().runFor(0.5);
    ASSERT_TRUE(wheel->isAppear());
    ASSERT_TRUE(wheel->iSpinButton()->isEnabled())
        << wheel->getCredit() << " tokens, " << wheel->prizeDict().size() << " prizes";

    wheel->spinOnClick(wheel->iSpinButton());
    foundation::RunLoop::main().runFor(3);
    ASSERT_EQ(wheel->curState(), WheelState::FullSpeed);
    wheel->spinOnClick(wheel->iSpinButton());
    foundation::RunLoop::main().runFor(8);
    ASSERT_EQ(wheel->curState(), WheelState::Idle);
    int lit = wheel->lastPrizeColor();
    ASSERT_GE(lit, 0);
    draw();
    saveImage(std::string("wheel-stopped-") + GetParam().name);

    EXPECT_EQ(wheel->iCreditLabel()->text(), "0");
    // The won row is honey-coloured, the others cocoa: the lit one far redder and less blue.
    int other = lit == 0 ? 1 : 0;
    auto litPixel = at(rowPoint(*wheel, lit));
    auto otherPixel = at(rowPoint(*wheel, other));
    EXPECT_GT(int(litPixel.r), int(otherPixel.r) + 50);
    EXPECT_LT(int(litPixel.b) + 15, int(otherPixel.b));
}

// Each prize the wheel pays shows in its figure at the top once its icon has flown there,
// with the wheel on the screen and the view animations playing as the game plays them.
TEST_P(LuckyWheelRender, EveryPrizeShowsInItsFigureWhenItsIconLands) {
    auto wheel = game::MyLuckyWheelViewController::create();
    opener->presentViewController(wheel, false);
    foundation::RunLoop::main().runFor(0.5);
    ASSERT_TRUE(wheel->isAppear());
    auto& globals = game::GameGlobals::shared();
    ASSERT_GT(wheel->prizeDict().size(), 0u);
    for (auto const& key : wheel->prizeDict().keys()) {
        SCOPED_TRACE("prize " + key);
        int before = globals.petPoints + globals.money;
        wheel->handleAwardColor(std::stoi(key));
        ASSERT_GT(globals.petPoints + globals.money, before);
        // The icon pops up, flies to its counter and shrinks there in about three seconds.
        foundation::RunLoop::main().runFor(4);
        EXPECT_TRUE(wheel->iAnimationContainerView()->subviews().empty());
        EXPECT_EQ(wheel->iGamePointLabel()->text(), std::to_string(globals.petPoints));
        EXPECT_EQ(wheel->iMoneyLabel()->text(), std::to_string(globals.money));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LuckyWheelRender,
    ::testing::Values(Screen {"phone", 480, 320, false}, Screen {"tablet", 1024, 768, true}),
    [](::testing::TestParamInfo<Screen> const& param) { return param.param.name; });
