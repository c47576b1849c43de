// The screen catalogue: the real game, in this process, brought to each of its screens on the
// phone and the tablet through taps and the game's own entry points. Each screen is drawn
// off-screen and checked (ScreenInspector): every text reads, fits its panel and is not
// covered; no button's touch area covers another's. The pictures stay in the build tree under
// screens/<device>/, and screens/screens.png is the contact sheet of both devices.

#include "ScreenCatalogue.hpp"
#include "MeridianVideoAdServers.hpp"
#include "ads/OfferVideo.hpp"
#include "ads/kestrel/KestrelViewsFixture.hpp"

#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BTXVideoLayer.hpp>
#include <ads/bountix/BTXVideoView.hpp>
#include <ads/bountix/BTXViews.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <ads/howdy/HZExplainScreenView.hpp>
#include <ads/howdy/HowdySDK.hpp>
#include <ads/kestrel/KestrelAdCanvasViewController.hpp>
#include <ads/kestrel/KestrelAdLoop.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>
#include <ads/kestrel/KestrelAdTakeOverViewController.hpp>
#include <ads/kestrel/KestrelAdView.hpp>
#include <ads/marquee/MQDefaultViewController.hpp>
#include <ads/marquee/MQView.hpp>
#include <ads/marquee/Marquee.hpp>
#include <ads/meridian/MERJSONVideoAdView.hpp>
#include <ads/meridian/MERJSONVideoOverlayControlView.hpp>
#include <ads/mosaic/MXAdView.hpp>
#include <engine/Director.hpp>
#include <engine/EAGLView.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/MainMenu.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/progression/AchievementsViewController.hpp>
#include <game/progression/CCItemBar.hpp>
#include <game/progression/LuckyWheelViewController.hpp>
#include <game/progression/MyLuckyWheelViewController.hpp>
#include <game/progression/QuestNotification.hpp>
#include <game/progression/QuestReport.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonDayStart.hpp>
#include <game/salon/Shop.hpp>
#include <game/server/PonyDayPopup.hpp>
#include <game/shell/AdClients.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/MoviePlayer.hpp>
#include <game/shell/ResourceLookup.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/store/StoreDisplay.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>
#include <support/BuildPaths.hpp>
#include <support/LoopbackServer.hpp>
#include <support/TestMovie.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Label.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/NavigationBar.hpp>
#include <ui/NavigationController.hpp>
#include <ui/Touch.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using test::GameSession;
using test::ScreenInspector;
namespace fs = std::filesystem;

fs::path folder() {
    return fs::path(build_paths::buildDir()) / "screens";
}

// Findings known and not yet mended, one a line as "<device> <screen>: <text>" (the finding
// without its figure), in data/screens/known-failures.txt. The goal is an empty file.
std::set<std::string> const& knownFailures() {
    static std::set<std::string> const known = [] {
        std::set<std::string> lines;
        std::ifstream file(std::string(build_paths::testData()) + "/screens/known-failures.txt");
        for (std::string line; std::getline(file, line);)
            if (!line.empty() && line[0] != '#')
                lines.insert(line);
        return lines;
    }();
    return known;
}

// The finding without its figure: up to the first ": " after the text's name. A finding that
// names no text is listed whole.
std::string withoutFigure(std::string const& finding) {
    auto quote = finding.find('"');
    if (quote == std::string::npos)
        return finding;
    auto close = finding.find('"', quote + 1);
    auto colon = finding.find(": ", close == std::string::npos ? quote : close);
    return colon == std::string::npos ? finding : finding.substr(0, colon);
}

game::RootViewController* root();
game::Interface* interface();
std::vector<base::Ref<base::Dictionary>> storeThemes();

class ScreenCatalogue : public ::testing::TestWithParam<bool> {
protected:
    bool pad() const { return GetParam(); }
    std::string device() const { return pad() ? "tablet" : "phone"; }
    // A suite of its own keeps its pictures in a folder of its own beside the device's.
    virtual fs::path pictures() const {
        return folder() / (section_.empty() ? device() : device() + "-" + section_);
    }

    void SetUp() override {
        fs::remove_all(pictures());
        fs::create_directories(pictures());
    }

    // The points of the phone's screen (top-left origin) on this device's screen.
    float x(float phone, float tablet) const { return pad() ? tablet : phone; }

    // Checks the screen on show and keeps its picture as <number>-<name>.png; answers the
    // contrast of each text checked.
    std::map<std::string, double> look(GameSession& game, std::string const& name) {
        ScreenInspector inspector(game, device() + " " + name);
        auto findings = inspector.inspect();
        char file[96];
        std::snprintf(file, sizeof file, "%02d-%s.png", ++count_, name.c_str());
        inspector.picture().writePNG(pictures() / file);
        for (auto const& finding : findings) {
            std::string line = finding.screen + ": " + finding.what;
            if (knownFailures().count(withoutFigure(line)))
                continue;
            ADD_FAILURE() << line;
        }
        return inspector.contrasts();
    }

    void TearDown() override {
        test::writeContactSheet({folder() / "phone", folder() / "tablet", folder() / "phone-ads",
                                    folder() / "tablet-ads"},
            folder() / "screens.png");
    }

    // The intro movie, as the game plays it with --intro, ended by its Skip button: the
    // loading screen comes straight after it.
    void skipTheIntro(GameSession& game) {
        ASSERT_TRUE(game.frameUntil([] { return game::MoviePlayer::sharedManager().player(); }));
        game.frames(30);
        look(game, "intro");
        ASSERT_TRUE(game.tapButton("Skip"));
        EXPECT_FALSE(game::MoviePlayer::sharedManager().player()) << "the Skip ends the movie";
        look(game, "intro-skipped");
    }

    // The spin a token buys, stopped by the player or by the wheel itself, up to the frame the
    // wheel pays its prize.
    static void spinUntilItPays(GameSession& game, game::LuckyWheelViewController& wheel) {
        using State = game::LuckyWheelViewController::WheelState;
        ASSERT_TRUE(wheel.iSpinButton()->isEnabled()) << "a token spins the wheel";
        ASSERT_TRUE(game.tapButton("Spin!"));
        // At full speed the player stops it, or the wheel stops by itself.
        game.frameUntil([&] { return wheel.curState() == State::FullSpeed; }, 600);
        game.frames(60);
        game.tapButton("Stop!");
        ASSERT_TRUE(game.frameUntil([&] { return wheel.curState() == State::Idle; }, 1800));
    }

    // The wheel's money and Vov Azavuz figures show the balances.
    static void expectFiguresShowBalances(
        game::LuckyWheelViewController& wheel, std::string const& when) {
        auto& globals = game::GameGlobals::shared();
        EXPECT_EQ(wheel.iGamePointLabel()->text(), std::to_string(globals.petPoints)) << when;
        EXPECT_EQ(wheel.iMoneyLabel()->text(), std::to_string(globals.money)) << when;
    }

    // The prize wheel paying a prize: the won prize's icon flown to its figure at the top,
    // which then shows the balance.
    void spinForAPrize(
        GameSession& game, game::LuckyWheelViewController& wheel, std::string const& name) {
        spinUntilItPays(game, wheel);
        if (HasFatalFailure())
            return;
        game.frames(300);
        look(game, name);
        expectFiguresShowBalances(wheel, "the prize's icon landed");
    }

    // A new token and the wheel again, where the player taps its close button as soon as it
    // stops, the won prize's icon still on its way to its figure: nothing the game shows
    // covers the wheel but its own closing, which stops the icon; the wheel leaves showing
    // the balances.
    void closeWhileAPrizeFlies(GameSession& game, game::RootViewController& controller) {
        foundation::UserDefaults::standardUserDefaults().setInteger(
            1, game::MyLuckyWheelViewController::CreditKey);
        controller.showDailyBonus();
        ASSERT_TRUE(game.frameUntil([&] { return controller.presentedViewController(); }, 300));
        game.frames(90);
        base::Ref<game::LuckyWheelViewController> wheel(
            dynamic_cast<game::LuckyWheelViewController*>(controller.presentedViewController()));
        ASSERT_TRUE(wheel);
        spinUntilItPays(game, *wheel);
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(wheel->iAnimationContainerView()->subviews().empty())
            << "the prize's icon on its way";
        auto* close = wheel->iCloseButton();
        ASSERT_TRUE(close->isEnabled()) << "the wheel closes once it has stopped";
        auto box = close->convertRectToView(close->bounds(), nullptr);
        game.tap(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
        ASSERT_TRUE(wheel->view()->window()) << "the wheel on show as it closes";
        look(game, "prize-won-closing");
        expectFiguresShowBalances(*wheel, "the wheel closed with the prize's icon on its way");
        EXPECT_TRUE(game.frameUntil([&] { return !controller.presentedViewController(); }, 300))
            << "the close button closes the wheel";
    }

    // A day that gains a level with a challenge on: at its end the level's bonus and the
    // challenge's report both have something to show.
    static void aDayWithALevelAndAChallenge(game::Shop& salon) {
        auto& globals = game::GameGlobals::shared();
        int level = globals.shopLevel;
        globals.money = std::max(
            globals.money, decltype(globals.money)(game::Shop::moneyRequirement(level) + 100));
        globals.satisfaction = std::max(globals.satisfaction,
            game::Shop::satisfactionRequirement(level, std::max(globals.levelCap, 20)) + 1);
        // The first day's bonus was seen on its own above; here it is given already.
        foundation::UserDefaults::standardUserDefaults().setInteger(1, "PPBONUS_EOD1_BONUS");
        if (auto* quests = salon.questController();
            quests && quests->questPool() && !quests->questPool()->empty())
            quests->addToCurrentQuests(quests->questPool()->front().get());
    }

    // Back to the main menu as the pause menu's save and quit goes there: the menu of a player
    // with a saved game, its prize-wheel button among the others.
    void saveAndQuit(GameSession& game) {
        auto salon = game::GameGlobals::shared().shop;
        ASSERT_TRUE(salon);
        salon->saveAllData();
        salon->quitGame();
        ASSERT_TRUE(game.frameUntil(
            [] {
                return game::GameGlobals::shared().curProgramState == game::ProgramStateMainMenu;
            },
            900));
        game.frames(200);
        look(game, "main-menu-saved");
        // Its prize-wheel button opens the wheel over the menu, where a token wins a prize.
        auto* hud = game::GameGlobals::shared().interface.get();
        ASSERT_TRUE(hud->button(11)) << "the prize wheel's button with a saved game";
        foundation::UserDefaults::standardUserDefaults().setInteger(
            1, game::MyLuckyWheelViewController::CreditKey);
        game.tapNode(hud->button(11));
        auto* controller = root();
        ASSERT_TRUE(game.frameUntil([&] { return controller->presentedViewController(); }, 300));
        game.frames(60);
        auto* wheel
            = dynamic_cast<game::LuckyWheelViewController*>(controller->presentedViewController());
        ASSERT_TRUE(wheel);
        spinForAPrize(game, *wheel, "main-menu-prize-won");
    }

    // The tags a checkout floats up over the counter: what the customer paid and the change of
    // the salon's satisfaction, for a gain and for a loss. Their white 12-point figures read on
    // the tags' faces.
    void checkout(GameSession& game, game::Shop& salon) {
        auto* counter = salon.getCounterFurniture();
        ASSERT_TRUE(counter && counter->pSprite());
        struct Checkout {
            int income;
            float satisfaction;
            char const* amount;
            char const* change;
            char const* name;
        } const checkouts[] = {{40, 0.5f, "40", "0.50", "checkout-gain"},
            {-5, -0.25f, "-5", "-0.25", "checkout-loss"}};
        for (auto const& paid : checkouts) {
            interface()->showIncomeDisplay(
                paid.income, paid.satisfaction, counter->pSprite()->position(), salon.layer());
            // Faded in, on its way up.
            game.frames(30);
            auto figures = look(game, paid.name);
            for (std::string text : {paid.amount, paid.change})
                EXPECT_GE(figures["label \"" + text + "\""], 4.5)
                    << device() << " " << paid.name << ": the tag's \"" << text << "\"";
            // Gone again.
            game.frames(150);
        }
    }

    // The purchase dialog on show, looked at and closed with its Cancel button as the player
    // closes it. It shows the item's picture, and its name reads at 4.5:1 at any size.
    void lookAtDialog(GameSession& game, std::string const& name) {
        auto* dialog = interface()->purchaseDialog();
        ASSERT_TRUE(dialog) << name;
        game.frames(40);
        EXPECT_TRUE(dialog->thumbnail() && dialog->thumbnail()->texture())
            << device() << " " << name << ": the item's picture";
        auto figures = look(game, name);
        if (auto item = dialog->nameLabel()->getText(); !item.empty()) {
            EXPECT_GE(figures["label \"" + item + "\""], 4.5)
                << device() << " " << name << ": the item's name \"" << item << "\"";
        }
        game.tapNode(dialog->buttonCancel());
        EXPECT_TRUE(game.frameUntil([] { return !interface()->purchaseDialog(); }, 120))
            << name << " closes on Cancel";
    }

    // Everything the salon sells, in the purchase dialog as the player opens it after hours: the
    // power-ups from their buttons on the bar, a staff member to hire and one to train, a
    // furniture piece to buy and one to upgrade, and every theme for sale.
    void everythingForSale(GameSession& game, game::Shop& salon, game::CCTabBar& tabs) {
        auto* hud = interface();
        ASSERT_EQ(salon.getShopTab(), 0) << "the staff's tab, where the power-ups are sold";
        auto* bar = hud->itemBar();
        ASSERT_TRUE(bar);
        for (char const* powerUp : {"IncomeBonus", "WildcardBonus", "SpeedBonus"}) {
            auto* button = bar->timerSprite(powerUp);
            ASSERT_TRUE(button) << powerUp;
            game.tapNode(button);
            lookAtDialog(game, std::string("buy-") + powerUp);
        }
        // The staff and the pieces the salon answers a tap on after hours: one to hire that the
        // salon's level allows, one hired with a level still to train; a piece for sale or with an
        // upgrade that the level allows.
        int level = game::GameGlobals::shared().shopLevel;
        game::QBY_Character* toHire = nullptr;
        game::QBY_Character* toTrain = nullptr;
        for (int i = 0; i < game::Shop::staffSlots; ++i) {
            auto* staff = salon.getStaff(i);
            if (!staff)
                continue;
            if (staff->bEnable() && !toTrain
                && staff->getLevel() < game::staffLevelCount(staff->staffType()))
                toTrain = staff;
            if (!staff->bEnable() && !toHire && level >= staff->nReqShopLevel())
                toHire = staff;
        }
        ASSERT_TRUE(toHire && toTrain) << "a staff member to hire and one to train";
        hud->showHireMenu(toHire);
        lookAtDialog(game, "buy-hire");
        hud->showHireMenu(toTrain);
        lookAtDialog(game, "buy-training");

        // The furniture is sold on its own tab.
        game.tapNode(tabs.tabs()[1]->children().front().get());
        game.frames(60);
        game::QBY_Furniture* toBuy = nullptr;
        game::QBY_Furniture* toUpgrade = nullptr;
        auto forSale = [level](game::QBY_Furniture* piece) {
            return piece && piece->nUpgradeCost() > 0 && level >= piece->nReqShopLevel();
        };
        for (int slot = 0; slot < game::Shop::furnitureSlots; ++slot) {
            if (auto* preview = salon.getUpgradePreview(slot); forSale(preview) && !toBuy)
                toBuy = preview;
            if (auto* piece = salon.getFurniture(slot);
                forSale(piece) && piece->furnType() != -1 && !toUpgrade)
                toUpgrade = piece;
        }
        ASSERT_TRUE(toBuy && toUpgrade) << "a furniture piece to buy and one to upgrade";
        hud->showUpgradeMenu(toBuy, true);
        lookAtDialog(game, "buy-furniture");
        hud->showUpgradeMenu(toUpgrade, false);
        lookAtDialog(game, "buy-upgrade");

        auto themes = storeThemes();
        ASSERT_FALSE(themes.empty()) << "themes for sale";
        for (auto const& theme : themes) {
            hud->showShopDialog(theme);
            lookAtDialog(game, "buy-theme-" + theme->objectForKey("uid").stringValue());
        }
        game.tapNode(tabs.tabs()[0]->children().front().get());
        game.frames(60);
    }

    int count_ {0};
    std::string section_;
};

game::Interface* interface() {
    return game::GameGlobals::shared().interface.get();
}

// The themes of the store's list that are for sale, as the theme store offers them.
std::vector<base::Ref<base::Dictionary>> storeThemes() {
    std::vector<base::Ref<base::Dictionary>> themes;
    auto& lookup = game::ResourceLookup::shared();
    auto path = lookup.pathForResource("StoreItemList.plist");
    auto items = path ? lookup.arrayWithContentsOfFile(*path) : nullptr;
    if (!items)
        return themes;
    for (auto const& item : *items) {
        auto const* entry = item.dictionary();
        if (entry && entry->objectForKey("type").stringValue() == "theme"
            && entry->objectForKey("cost").intValue() > 0)
            themes.push_back(entry->copy());
    }
    return themes;
}

// The first theme of the store's list that is for sale.
base::Ref<base::Dictionary> storeTheme() {
    auto themes = storeThemes();
    return themes.empty() ? nullptr : themes.front();
}

game::RootViewController* root() {
    auto* layer = game::GameGlobals::shared().mainLayer.get();
    return layer ? layer->pRootViewController() : nullptr;
}

// Closes every controller presented over the game.
void dismissAll(GameSession& game) {
    for (int i = 0; i < 4; ++i) {
        auto* controller = root();
        if (!controller || !controller->presentedViewController())
            break;
        auto* top = static_cast<ui::ViewController*>(controller);
        while (top->presentedViewController()
            && top->presentedViewController()->presentedViewController())
            top = top->presentedViewController();
        top->dismissModalViewController(false);
        game.frames(30);
    }
}

// The tabs as a player sees them: a grid of taps over every tab's picture, each of which must
// answer as the tab drawn at its point (the one whose hiding changes that pixel). With the theme
// strip open the theme tab is the one selected and the others switch away from it; with it
// closed each tap is made from another tab. The state is set again before each tap.
void tapOverEveryTab(GameSession& game, game::CCTabBar& tabs, game::Shop& salon, bool stripOpen) {
    auto const& list = tabs.tabs();
    auto* hud = interface();
    auto strip = [hud] { return dynamic_cast<game::StoreDisplay*>(hud->storeDisplay()); };
    // The state a tap starts from: the base tab selected, its panel in place, nothing moving.
    auto settle = [&](int base) {
        if (hud->transferPPView()) {
            hud->hideTransferPPView();
            game.frameUntil([hud] { return !hud->transferPPView(); }, 120);
        }
        // A tab picked while the salon's shopping view still moves is put back: picked again.
        bool settled = game.frameUntil(
            [&] {
                if (salon.shoppingModeInTransition() || tabs.inTransition())
                    return false;
                // The strip opens only once the one leaving has gone (the theme tab picked
                // before that stays selected with no strip: another tab is picked first).
                if (base == 2 && tabs.selectedTab() == 2 && !strip()) {
                    tabs.selectTab(0, false);
                    return false;
                }
                if (tabs.selectedTab() != base) {
                    if (base != 2 || !strip())
                        tabs.selectTab(base, false);
                    return false;
                }
                auto* store = strip();
                bool stripReady = base == 2 ? store && store->position() == engine::Point {240, 160}
                                            : store == nullptr;
                return stripReady && !hud->transferPPView();
            },
            300);
        auto* store = strip();
        EXPECT_TRUE(settled) << "the tabs' state with tab " << base << " selected: tab "
                             << tabs.selectedTab() << " selected, the strip "
                             << (store ? "at " + std::to_string(store->position().x) + ","
                                            + std::to_string(store->position().y)
                                       : std::string("closed"))
                             << (salon.shoppingModeInTransition() ? ", the shop's view moving" : "")
                             << (tabs.inTransition() ? ", the tabs sliding" : "")
                             << (hud->transferPPView() ? ", the transfer wheel open" : "");
    };
    settle(stripOpen ? 2 : 0);
    // Which tab is drawn at a pixel: the picture with every tab, then with each one hidden.
    auto full = game.render();
    std::vector<graphics::Image> without;
    for (auto const& tab : list) {
        tab->setVisible(false);
        without.push_back(game.render());
        tab->setVisible(true);
    }
    auto drawnAt = [&](int x, int y) {
        for (std::size_t k = 0; k < without.size(); ++k) {
            auto a = full.pixel(x, y);
            auto b = without[k].pixel(x, y);
            if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 8)
                return int(k);
        }
        return -1;
    };
    char const* const state
        = stripOpen ? "with the theme strip open" : "with the theme strip closed";
    std::vector<engine::Rect> boxes;
    for (auto const& tab : list)
        boxes.push_back(game.screenBox(tab.get()));
    auto inBoxes = [&](float x, float y) {
        return std::count_if(boxes.begin(), boxes.end(), [&](engine::Rect const& b) {
            return b.contains({x, y});
        });
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto const& box = boxes[i];
        // Rows an eighth of the tab's height apart (5 to 10 points): no band of it is missed.
        constexpr int columns = 5;
        constexpr int rows = 9;
        int misses = 0;
        int taps = 0;
        std::string where;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                float x = box.origin.x + 1.5f + (box.size.width - 3) * float(c) / (columns - 1);
                float y = box.origin.y + 1.5f + (box.size.height - 3) * float(r) / (rows - 1);
                // The seam where two neighbouring tabs overlap answers as the earlier of the
                // two; a point of a tab's box where its picture is clear is no tab's.
                if (inBoxes(x, y) != 1 || drawnAt(int(x), int(y)) != int(i))
                    continue;
                int tab = int(i);
                int base = stripOpen ? 2 : (tab == 0 ? 1 : 0);
                settle(base);
                auto* window = game.window();
                ASSERT_TRUE(window);
                base::Ref<ui::Window> keep(window);
                double now = foundation::Clock::current().monotonic();
                window->injectTouch(ui::TouchPhase::Began, {x, y}, 1, now);
                auto* store = strip();
                bool stripTook = store && store->isDragging();
                bool answered = tab == base ? !stripTook : tabs.selectedTab() == tab;
                window->injectTouch(ui::TouchPhase::Ended, {x, y}, 1, now);
                game.frames(3);
                ++taps;
                if (answered)
                    continue;
                ++misses;
                char point[48];
                std::snprintf(point, sizeof point, " (%.0f,%.0f)", x, y);
                where += point;
                if (stripTook)
                    where += " strip";
            }
        }
        EXPECT_EQ(misses, 0) << misses << " of " << taps << " taps on tab " << i << "'s picture "
                             << state << " did not answer as the tab:" << where;
    }
    settle(stripOpen ? 2 : 0);
}

// Drops a waiting pet, held by its middle, on the centre and on the upper part of each free
// station's picture: the pet may go to any station, and the station under the finger takes it.
void dropOnEveryStation(GameSession& game, game::Shop& salon) {
    // A pet whose next request is a station (not the sofa or the counter).
    auto wantsStation = [](game::QBY_Character* pet) {
        return pet && pet->getService() != 0 && pet->getService() != 1;
    };
    game::QBY_Character* pet = nullptr;
    for (int i = 0; i < game::Shop::customerSlots && salon.getPet(i) && !pet; ++i)
        if (wantsStation(salon.getPet(i)))
            pet = salon.getPet(i);
    if (!pet && (pet = salon.getPet(0))) {
        for (int tries = 0; tries < 100 && !wantsStation(pet); ++tries) {
            pet->initServiceQuery();
            pet->nextService();
        }
    }
    ASSERT_TRUE(wantsStation(pet)) << "a pet in the salon that waits for a station";
    base::Ref<game::QBY_Character> held(pet);
    auto* window = game.window();
    ASSERT_TRUE(window);
    base::Ref<ui::Window> keep(window);
    int stations = 0;
    for (int slot = 0; slot < game::Shop::furnitureSlots; ++slot) {
        auto* piece = salon.getFurniture(slot);
        if (!piece)
            break;
        int type = piece->furnType();
        if (type < 2 || type == 7 || type == 10
            || piece->curFurnState() != game::QBY_Furniture::stateFree)
            continue;
        ++stations;
        // The centre of the picture, and its upper part (a dryer's hood).
        auto picture = game.screenBox(piece->pSprite());
        for (float up : {0.5f, 0.75f}) {
            pet->changeAIState(game::QBY_Character::stateWaitingForService);
            pet->setWildcardMode(true);
            auto grip = game.screenBox(pet->pSprite());
            engine::Point from {grip.midX(), grip.midY()};
            engine::Point to {picture.midX(), picture.origin.y + picture.size.height * (1 - up)};
            double now = foundation::Clock::current().monotonic();
            window->injectTouch(ui::TouchPhase::Began, {from.x, from.y}, 1, now);
            EXPECT_EQ(salon.getDragCharacter(), pet)
                << "the pet is picked up to drop on the " << game::QBY_Furniture::getFurnName(type);
            for (int step = 1; step <= 12; ++step)
                window->injectTouch(ui::TouchPhase::Moved,
                    {from.x + (to.x - from.x) * float(step) / 12,
                        from.y + (to.y - from.y) * float(step) / 12},
                    1, now);
            window->injectTouch(ui::TouchPhase::Ended, {to.x, to.y}, 1, now);
            auto* taker = pet->pTargetFurniture();
            EXPECT_EQ(taker, piece)
                << "a pet dropped at (" << to.x << "," << to.y << "), "
                << (up == 0.5f ? "the centre" : "the upper part") << " of the "
                << game::QBY_Furniture::getFurnName(type) << "'s picture, went to "
                << (taker ? game::QBY_Furniture::getFurnName(taker->furnType()) : "nothing");
            // The pet gives the station up again, for the next drop.
            pet->leaveFurniture();
        }
    }
    // The pet stays in the wildcard mode and goes on to what it asks for.
    EXPECT_GT(stations, 0) << "no free station in the salon";
    game.frames(30);
}

TEST_P(ScreenCatalogue, EveryScreenReadsAndFits) {
    game::IntroMovieRequest::setRequested(true);
    GameSession game(pad());
    ASSERT_TRUE(game.window()) << "the game did not launch";
    skipTheIntro(game);
    ASSERT_TRUE(game.frameUntil([] { return interface() != nullptr; }, 600));
    game.frames(300);
    look(game, "title");

    // The main menu and its screens.
    ASSERT_TRUE(game.tapTheTitle());
    game.frames(200);
    look(game, "main-menu");

    game.tap(x(400, 893), x(40, 68));
    game.frames(180);
    look(game, "options");
    game.tap(x(240, 540), x(240, 412));
    game.frames(180);

    // The challenges button asks in an alert (the tablet's menu has none: the achievements
    // screen's button stands there).
    if (auto* challenges = interface()->button(14)) {
        game.tapNode(challenges);
        game.frames(40);
        look(game, "alert");
        game.tapButton("No");
        game.frames(40);
    }

    // The question a save sent from the game server asks, over the main menu.
    game::AlertPresenter::shared().showQuestion("Restore Previous Save",
        "New save data have been sent to your device. Proceed with the import?", "Reject", "Accept",
        [](int) {});
    game.frames(40);
    look(game, "restore-alert");
    game.tapButton("Reject");
    game.frames(40);

    if (auto* controller = root()) {
        controller->showAchievements();
        game.frames(60);
        look(game, "achievements");
        if (auto* screen = dynamic_cast<game::AchievementsViewController*>(
                controller->presentedViewController())) {
            screen->leaderboardOnClick();
            game.frames(60);
            look(game, "leaderboard");
        }
        dismissAll(game);
        controller->showDownloadPage();
        game.frames(60);
        // With no server to list the downloads, the shop says so in an alert over its page.
        look(game, "connection-alert");
        game.tapButton("OK");
        game.frames(40);
        look(game, "download-shop");
        dismissAll(game);
    }

    // A new game: the help book opens over the first day.
    game.tap(x(125, 312), x(100, 312));
    ASSERT_TRUE(game.frameUntil(
        [] {
            return game::GameGlobals::shared().curProgramState == game::ProgramStateShop
                && interface()->curUIState() == 15;
        },
        1200));
    game.frames(60);
    for (int page = 1; page <= 11; ++page) {
        interface()->setHelpMenuPage(page);
        game.frames(20);
        look(game, "help-" + std::to_string(page));
    }
    // Closed by its button, as a player closes it: the day starts.
    game.tapNode(interface()->button(0));
    game.frameUntil([] { return interface()->isHelpMenuActionDone(); }, 300);

    // The salon mid-day, its first guests waiting with their requests.
    game.frames(1500);
    look(game, "salon");
    if (auto salonNow = game::GameGlobals::shared().shop)
        dropOnEveryStation(game, *salonNow);

    interface()->showPauseMenu();
    game.frames(40);
    look(game, "pause");
    interface()->hiddenPauseMenu();
    game.frames(40);

    auto salon = game::GameGlobals::shared().shop;
    ASSERT_TRUE(salon);
    checkout(game, *salon);
    if (auto* staff = salon->getStaff(0)) {
        interface()->showHireMenu(staff);
        game.frames(40);
        look(game, "hire-menu");
    }
    if (auto* piece = salon->getFurniture(1)) {
        interface()->showUpgradeMenu(piece, false);
        game.frames(40);
        look(game, "upgrade-menu");
    }
    if (auto theme = storeTheme()) {
        interface()->showShopDialog(theme);
        game.frames(40);
        look(game, "theme-dialog");
    }
    // The player closes the dialog with its Cancel button: an open dialog takes every touch.
    if (auto* dialog = interface()->purchaseDialog())
        game.tapNode(dialog->buttonCancel());
    game.frames(40);
    EXPECT_EQ(interface()->purchaseDialog(), nullptr) << "the theme's dialog closes on Cancel";

    // The day's challenge: its report, and the banners of a challenge met and lost.
    if (auto* quests = salon->questController(); quests && quests->questPool()) {
        ASSERT_FALSE(quests->questPool()->empty());
        // Today's challenge, as the player sees it with its clauses' lines.
        auto* quest = quests->questPool()->front().get();
        quests->addToCurrentQuests(quest);
        interface()->showQuestReport(quest->quest_id());
        game.frames(60);
        look(game, "challenge-report");
        if (auto* report = interface()->questReport())
            interface()->didDismissQuestReport(*report);
        quests->removeFromCurrentQuests(quest);
        game.frames(30);
    }
    for (bool met : {true, false}) {
        auto banner
            = met ? game::QuestNotification::initComplete() : game::QuestNotification::initFail();
        game::GameGlobals::shared().mainLayer->addChild(banner, 10000);
        game.frames(40);
        look(game, met ? "challenge-met" : "challenge-lost");
        game.frames(150);
    }

    if (auto* tabs = interface()->tabBar()) {
        interface()->ccTabBar(*tabs, 1);
        game.frames(60);
        look(game, "furniture-tab");
        interface()->ccTabBar(*tabs, 2);
        game.frames(90);
        look(game, "theme-store");
        interface()->hideInAppShop();
        game.frames(60);
        interface()->ccTabBar(*tabs, 0);
        game.frames(60);
    }
    interface()->showTransferCoinsView();
    game.frames(60);
    look(game, "coin-transfer-wheel");
    interface()->hideTransferCoinsView();
    game.frames(60);
    interface()->showTransferPPView();
    game.frames(60);
    look(game, "pet-point-transfer-wheel");
    interface()->hideTransferPPView();
    game.frames(60);

    // The pony day's popup shows the message the game server's directive left.
    foundation::UserDefaults::standardUserDefaults().setObject(
        base::Value("The ponies had a wonderful day at your salon! Thank you for looking after "
                    "them."),
        serverkit::PonyDayDirectiveHandler::MessageKey);
    interface()->showPonyDayPopup();
    game.frames(60);
    ASSERT_NE(interface()->ponyDayPopup(), nullptr);
    look(game, "pony-day");
    if (auto* popup = dynamic_cast<game::PonyDayPopup*>(interface()->ponyDayPopup()))
        popup->hide();
    game.frames(600);

    interface()->showReport(false);
    game.frames(90);
    // The report's title reads by its fill on its ribbon, as well as a small text must.
    auto dayReport = look(game, "day-report");
    EXPECT_GE(dayReport["label \"Day Report\""], 4.5);
    interface()->showEOD1Bonus();
    game.frames(60);
    look(game, "day-1-bonus");
    interface()->hideEOD1Bonus();
    game.frames(40);
    interface()->showEOLBonus();
    game.frames(60);
    look(game, "level-up-bonus");
    interface()->hideEOLBonus();
    game.frames(40);
    interface()->hiddenReport();
    game.frames(60);

    if (auto* controller = root()) {
        foundation::UserDefaults::standardUserDefaults().setInteger(
            1, game::MyLuckyWheelViewController::CreditKey);
        controller->showDailyBonus();
        game.frames(90);
        if (controller->presentedViewController()) {
            look(game, "prize-wheel");
            if (auto* wheel = dynamic_cast<game::LuckyWheelViewController*>(
                    controller->presentedViewController()))
                spinForAPrize(game, *wheel, "prize-won");
            // The token packages' panel, slid up over the wheel.
            if (auto* wheel = dynamic_cast<game::LuckyWheelViewController*>(
                    controller->presentedViewController())) {
                wheel->showBuyCreditView();
                game.frames(60);
                look(game, "buy-tokens");
            }
            dismissAll(game);
            closeWhileAPrizeFlies(game, *controller);
            dismissAll(game);
        }
    }

    // An achievement's banner, slid up from the bottom edge over the salon.
    game::AchievementSystem::sharedManager().addAchievementUnlockedMessage("ach_firstpp");
    game.frames(45);
    look(game, "achievement-banner");
    ASSERT_TRUE(game.frameUntil(
        [] { return !game::AchievementSystem::sharedManager().isShowingAchievementMessage(); },
        600));

    // The end of the day: its report (with the first day's bonus, the level's and the
    // challenge's report), then the after-hours shop.
    aDayWithALevelAndAChallenge(*salon);
    salon->startNonWorkingHour();
    game.frames(120);
    look(game, "after-hours-report");
    // The bonus panels and the challenge's report close, then the report, as a tap on it
    // closes it after hours.
    bool challengeSeen = false;
    for (int step = 0;
         step < 8 && (interface()->curUIState() != game::UIStateNone || interface()->questReport());
         ++step) {
        int state = interface()->curUIState();
        if (auto* report = interface()->questReport()) {
            if (!challengeSeen)
                look(game, "after-hours-challenge");
            challengeSeen = true;
            game.tapNode(report->buttonOK());
        } else if (state == game::UIStateFirstDayBonus) {
            interface()->hideEOD1Bonus();
        } else if (state == game::UIStateLevelBonus) {
            interface()->hideEOLBonus();
        } else if (state == game::UIStateDayReport) {
            // The player's tap on the report brings the next-day button and the shop.
            game.tapNode(interface()->reportPanel());
        }
        game.frames(90);
    }
    ASSERT_EQ(interface()->curUIState(), game::UIStateNone);
    // The tabs come down, and the first time they do a hint walks through them.
    game.frames(700);
    look(game, "after-hours");
    auto* tabs = interface()->tabBar();
    ASSERT_TRUE(tabs);
    ASSERT_GE(tabs->tabs().size(), 3u);
    ASSERT_FALSE(tabs->isRetracted());
    // The theme strip opens from its tab; a tap on another tab's icon takes the player there.
    game.tapNode(tabs->tabs()[2]->children().front().get());
    game.frames(60);
    EXPECT_EQ(tabs->selectedTab(), 2) << "a tap on the theme tab's icon";
    if (tabs->selectedTab() != 2) {
        tabs->selectTab(2, false);
        game.frames(60);
    }
    ASSERT_TRUE(interface()->storeDisplay());
    look(game, "after-hours-theme-strip");
    game.tapNode(tabs->tabs()[1]->children().front().get());
    game.frames(60);
    EXPECT_EQ(tabs->selectedTab(), 1) << "a tap on a tab's icon with the theme strip open";
    look(game, "after-hours-furniture");
    // Every tab's icon takes its tap, with the strip open and with it closed.
    struct Step {
        int tab;
        char const* what;
    } const steps[] = {{2, "the theme tab, from the furniture"}, {0, "the staff, strip open"},
        {2, "the theme tab, from the staff"}, {1, "the furniture, strip open"},
        {0, "the staff, from the furniture"}, {1, "the furniture, from the staff"}};
    for (auto const& step : steps) {
        game.tapNode(tabs->tabs()[std::size_t(step.tab)]->children().front().get());
        game.frames(60);
        EXPECT_EQ(tabs->selectedTab(), step.tab) << step.what;
        EXPECT_EQ(interface()->storeDisplay() != nullptr, step.tab == 2) << step.what;
    }
    // Every point of every tab's picture, with the strip open and closed.
    tapOverEveryTab(game, *tabs, *salon, true);
    tapOverEveryTab(game, *tabs, *salon, false);
    EXPECT_TRUE(challengeSeen) << "the day's challenge is reported";
    everythingForSale(game, *salon, *tabs);

    saveAndQuit(game);
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenCatalogue, ::testing::Values(false, true),
    [](::testing::TestParamInfo<bool> const& device) { return device.param ? "Tablet" : "Phone"; });

// --- the Meridian Media video ad ---

// The banner's mediation and Meridian Media at loopback servers (MeridianVideoAdServers): the
// first reply caches the video, and the mediation's next refresh plays it over the salon after
// hours. Its pictures stay under screens/meridian-video/<device>/, their sheet is
// screens/meridian-video.png.
class MeridianVideoAdScreens : public ScreenCatalogue {
protected:
    fs::path pictures() const override { return folder() / "meridian-video" / device(); }

    void SetUp() override {
        ScreenCatalogue::SetUp();
        ::setenv("QUILLABY_MOSAIC_HOST", ads.mosaicHost().c_str(), 1);
        ::setenv("QUILLABY_MERIDIAN_URL", ads.meridianURL().c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("QUILLABY_MOSAIC_HOST");
        ::unsetenv("QUILLABY_MERIDIAN_URL");
        test::writeContactSheet(
            {folder() / "meridian-video" / "phone", folder() / "meridian-video" / "tablet"},
            folder() / "meridian-video.png");
    }

    // The video ad's control overlay on show in the key window, if any.
    static ads::meridian::MERJSONVideoOverlayControlView* overlay(ui::View* view) {
        if (!view || view->isHidden())
            return nullptr;
        if (auto* found = dynamic_cast<ads::meridian::MERJSONVideoOverlayControlView*>(view))
            return found;
        for (auto const& sub : view->subviews())
            if (auto* found = overlay(sub.get()))
                return found;
        return nullptr;
    }

    // The salon after hours, its day's report and bonuses closed, past the tabs' first tour.
    void afterHours(GameSession& game) {
        ASSERT_TRUE(game.frameUntil(
            [] {
                return interface() && game::GameGlobals::shared().shop
                    && game::GameGlobals::shared().curProgramState == game::ProgramStateShop;
            },
            1200));
        game.frames(120);
        auto salon = game::GameGlobals::shared().shop;
        salon->startNonWorkingHour();
        game.frames(120);
        for (int step = 0; step < 8
             && (interface()->curUIState() != game::UIStateNone || interface()->questReport());
             ++step) {
            int state = interface()->curUIState();
            if (auto* report = interface()->questReport())
                game.tapNode(report->buttonOK());
            else if (state == game::UIStateFirstDayBonus)
                interface()->hideEOD1Bonus();
            else if (state == game::UIStateLevelBonus)
                interface()->hideEOLBonus();
            else if (state == game::UIStateDayReport)
                game.tapNode(interface()->reportPanel());
            game.frames(90);
        }
        ASSERT_EQ(interface()->curUIState(), game::UIStateNone);
        game.frames(700);
    }

    test::MeridianVideoAdServers ads;
};

TEST_P(MeridianVideoAdScreens, TheVideoAdPlaysUprightItsButtonsAnswerAndNothingStaysAfterIt) {
    // A working day at level 3, where the counter under the banner's plate can be upgraded.
    game::SalonDayStart::request(3);
    GameSession game(pad());
    ASSERT_TRUE(game.window()) << "the game did not launch";
    afterHours(game);
    if (HasFatalFailure())
        return;
    auto* controller = root();
    ASSERT_TRUE(controller);
    auto* window = game.window();
    // Where the banner's plate stands, and the banner (on the tablet there is no plate), and
    // what takes a tap there before the ad: the game's own view.
    graphics::Point const plate = pad() ? graphics::Point {60, 740} : graphics::Point {328, 300};
    graphics::Point const banner = pad() ? graphics::Point {160, 740} : graphics::Point {160, 295};
    auto* gameView = window->hitTest(plate, nullptr);
    ASSERT_EQ(window->hitTest(banner, nullptr), gameView);
    ASSERT_TRUE(dynamic_cast<engine::EAGLView*>(gameView)) << "the game's view takes the taps";
    look(game, "salon-before");

    // The salon, loading after hours, shows the banner: the mediation's first Meridian reply
    // caches the video, its next refresh plays it.
    controller->showAdView();
    ASSERT_TRUE(game.frameUntil([&] { return overlay(window) != nullptr; }, 3000))
        << "the video ad never played";
    auto* shown = overlay(window);
    // The buttons fade in once the movie can play.
    ASSERT_TRUE(game.frameUntil([&] { return shown->subviews().size() >= 3; }, 600));
    game.frames(90);
    // Held: the player's view goes with the ad.
    base::Ref<ui::View> playerView(shown->superview());
    graphics::Rect const whole {{0, 0}, {game.screen().width, game.screen().height}};
    EXPECT_EQ(playerView->superview(), window);
    EXPECT_EQ(playerView->frame(), whole);
    EXPECT_EQ(playerView->transform(), graphics::AffineTransform::identity());
    look(game, "meridian-video");
    auto* countdown = shown->countdownLabel();
    ASSERT_TRUE(countdown);
    std::string const before = countdown->text();

    // Replay starts the movie again: the countdown goes back up after its next second.
    auto seconds = [&] { return std::atoi(countdown->text().c_str()); };
    game.frames(180);
    ASSERT_LT(seconds(), std::atoi(before.c_str())) << "the countdown runs";
    int const beforeReplay = seconds();
    ASSERT_TRUE(game.tapButton("Replay"));
    game.frames(70);
    EXPECT_GE(seconds(), 8) << countdown->text();
    EXPECT_GT(seconds(), beforeReplay) << countdown->text();
    look(game, "meridian-video-replayed");

    // Close ends it: nothing of the ad stays, and the game takes taps where the banner and
    // its plate stood.
    ASSERT_TRUE(game.tapButton("Close"));
    game.frames(60);
    EXPECT_EQ(overlay(window), nullptr);
    EXPECT_EQ(playerView->superview(), nullptr);
    EXPECT_FALSE(controller->mxAdView()->superview());
    EXPECT_FALSE(controller->adBGBtn() && controller->adBGBtn()->superview());
    EXPECT_EQ(window->hitTest(plate, nullptr), gameView);
    EXPECT_EQ(window->hitTest(banner, nullptr), gameView);
    look(game, "meridian-video-over");
    // A tap on the counter there, with the furniture tab chosen, opens its upgrade.
    auto* tabs = interface()->tabBar();
    ASSERT_TRUE(tabs);
    game.tapNode(tabs->tabs()[1]->children().front().get());
    game.frames(60);
    ASSERT_EQ(tabs->selectedTab(), 1);
    auto counter = pad() ? graphics::Point {120, 700} : graphics::Point {60, 290};
    game.tap(counter.x, counter.y);
    EXPECT_TRUE(game.frameUntil([] { return interface()->purchaseDialog() != nullptr; }, 60))
        << "the counter's tap opened nothing";
    game.frames(40);
    look(game, "counter-upgrade");
}

INSTANTIATE_TEST_SUITE_P(Devices, MeridianVideoAdScreens, ::testing::Values(false, true),
    [](::testing::TestParamInfo<bool> const& device) { return device.param ? "Tablet" : "Phone"; });

}

// --- the full-screen ads ---
//
// Every full-screen ad view over the game's main menu, on the phone and the tablet: the
// Marquee interstitial the game asks for (its server a loopback stand-in), the Kestrel takeover
// and ad web canvas, the offer wall's video player, playing and on its completion screen, and
// the check-in client's invitation that the menu's button opens.
// Each stands upright and whole inside the landscape window, its buttons inside it and taking
// their taps; once it has closed, the game's window holds what it held before, no other window
// shows, and the menu's options button (under where the ads' close buttons were) answers again.

namespace {

class AdScreenCatalogue : public ScreenCatalogue {
protected:
    AdScreenCatalogue() { section_ = "ads"; }

    graphics::Size screen() const {
        return pad() ? graphics::Size {1024, 768} : graphics::Size {480, 320};
    }

    // Where a view lies in its window, as drawn.
    static graphics::Rect boxOf(ui::View const& view) {
        return view.convertRectToView(view.bounds(), nullptr);
    }

    // The view stands upright in its window: its x axis runs right, its y axis down.
    void expectUpright(ui::View const& view, std::string const& what) const {
        auto origin = view.convertPointToView({0, 0}, nullptr);
        auto right = view.convertPointToView({1, 0}, nullptr);
        auto down = view.convertPointToView({0, 1}, nullptr);
        EXPECT_TRUE(right.x - origin.x > 0.5f && std::abs(right.y - origin.y) < 1e-3f
            && down.y - origin.y > 0.5f && std::abs(down.x - origin.x) < 1e-3f)
            << device() << " " << what << ": turned in the window";
    }

    // The view stands upright and covers the whole window, which covers the screen.
    void expectFillsTheScreen(ui::View const& view, std::string const& what) const {
        expectUpright(view, what);
        auto box = boxOf(view);
        auto const size = screen();
        EXPECT_NEAR(box.origin.x, 0, 0.5f) << device() << " " << what;
        EXPECT_NEAR(box.origin.y, 0, 0.5f) << device() << " " << what;
        EXPECT_NEAR(box.size.width, size.width, 0.5f) << device() << " " << what;
        EXPECT_NEAR(box.size.height, size.height, 0.5f) << device() << " " << what;
        if (auto* window = view.window()) {
            EXPECT_EQ(window->frame(), (graphics::Rect {{0, 0}, size}))
                << device() << " " << what << ": its window";
        }
    }

    // A control lies whole inside the screen, shown (its box within a point of the edge: the
    // takeover's "No Thanks" is laid out a point wider than the phone, its text well inside).
    void expectInside(ui::View const& view, std::string const& what) const {
        auto box = boxOf(view);
        auto const size = screen();
        EXPECT_FALSE(view.isHidden()) << device() << " " << what;
        EXPECT_TRUE(box.size.width > 4 && box.size.height > 4) << device() << " " << what;
        EXPECT_TRUE(box.origin.x >= -1 && box.origin.y >= -1
            && box.origin.x + box.size.width <= size.width + 1
            && box.origin.y + box.size.height <= size.height + 1)
            << device() << " " << what << " at " << box.origin.x << "," << box.origin.y << " "
            << box.size.width << "x" << box.size.height;
    }

    // A tap on the middle of a control, in its window.
    static void tapOn(GameSession& game, ui::View const& view) {
        auto box = boxOf(view);
        game.tap(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
    }

    struct WindowState {
        ui::Window* key {nullptr};
        std::vector<ui::View*> subviews;
        std::vector<ui::Window*> shown;
        graphics::Image picture;
    };

    static WindowState windowState(GameSession& game) {
        WindowState state;
        state.key = game.window();
        if (state.key) {
            for (auto const& view : state.key->subviews())
                state.subviews.push_back(view.get());
        }
        for (auto* window : ui::Application::sharedApplication().windows()) {
            if (!window->isHidden())
                state.shown.push_back(window);
        }
        state.picture = game.render();
        return state;
    }

    // The ad has gone whole: the game's window is the key one again and holds what it held,
    // no window of the ad shows, and the picture is the menu's again.
    void expectAsBefore(GameSession& game, WindowState const& before, std::string const& what) {
        auto after = windowState(game);
        EXPECT_EQ(after.key, before.key) << device() << " " << what << ": the key window";
        EXPECT_EQ(after.shown, before.shown) << device() << " " << what << ": the windows shown";
        EXPECT_EQ(after.subviews, before.subviews)
            << device() << " " << what << ": the game's window holds " << after.subviews.size()
            << " views, " << before.subviews.size() << " before";
        int changed = 0;
        int width = after.picture.width();
        int height = after.picture.height();
        if (width == before.picture.width() && height == before.picture.height()) {
            for (int y = 0; y < height; y += 4) {
                for (int x = 0; x < width; x += 4) {
                    auto a = after.picture.pixel(x, y);
                    auto b = before.picture.pixel(x, y);
                    changed
                        += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)})
                        > 24;
                }
            }
        }
        EXPECT_LT(changed, (width / 4) * (height / 4) / 100)
            << device() << " " << what << ": the menu's picture is not back";
    }

    // The menu's options button, under where the ads' close buttons lay, opens the options;
    // their back button brings the menu back.
    void expectTheMenuAnswers(GameSession& game, std::string const& what) {
        auto menu = [] {
            auto const& main = game::GameGlobals::shared().mainMenu;
            return main ? main->state() : -1;
        };
        EXPECT_TRUE(game.frameUntil([&] { return menu() == game::MainMenu::MenuWaiting; }, 600))
            << device() << " after " << what << ": the menu waits for a tap";
        game.tap(x(400, 893), x(40, 68));
        EXPECT_TRUE(game.frameUntil([&] { return menu() == game::MainMenu::OptionsWaiting; }, 600))
            << device() << " after " << what << ": the options button";
        game.tap(x(240, 540), x(240, 412));
        EXPECT_TRUE(game.frameUntil([&] { return menu() == game::MainMenu::MenuWaiting; }, 600))
            << device() << " after " << what << ": the options' back button";
        game.frames(60);
    }

    // The Marquee interstitial that the game asks for over its menu, closed by its button.
    void marqueeInterstitial(GameSession& game) {
        auto before = windowState(game);
        game::AdClients::shared().loadInterstitial();
        auto& presenter = ads::marquee::MQDefaultViewController::sharedController();
        ASSERT_TRUE(game.frameUntil([&] { return presenter.viewIsVisible(); }, 600))
            << "the game's interstitial did not come";
        ads::marquee::MQView* page = nullptr;
        for (auto const& made : ads::marquee::Marquee::sharedMarquee().pages()) {
            if (made->superview() == game.window())
                page = made.get();
        }
        ASSERT_TRUE(page);
        base::Ref<ads::marquee::MQView> held(page);
        game.frames(30);
        look(game, "marquee-interstitial");
        expectFillsTheScreen(*page, "the Marquee interstitial");
        ASSERT_TRUE(page->closeButton());
        expectInside(*page->closeButton(), "the Marquee interstitial's Close");
        tapOn(game, *page->closeButton());
        EXPECT_TRUE(game.frameUntil([&] { return !page->superview(); }, 120))
            << device() << ": the interstitial's Close";
        game.frames(30);
        expectAsBefore(game, before, "the Marquee interstitial");
        expectTheMenuAnswers(game, "the Marquee interstitial");
    }

    // The Kestrel ad client over a parsed ad reply with its artwork, its service unreachable.
    static void kestrelAds() {
        if (!analytics::KestrelImageCache::instance()) {
            auto files = analytics::KestrelFileCache::createInstanceWithApiKey("APIKEY", "53");
            analytics::KestrelImageCache::createInstanceWithFileCache(files.get());
        }
        ads::kestrel::KestrelAdLoop::setAdServiceBaseURL("http://127.0.0.1:9");
        auto reply = test::viewsReply(3, true, true);
        ASSERT_TRUE(
            ads::kestrel::KestrelAdParser::instance()->parseData(reply.data(), reply.size()));
        ads::kestrel::KestrelAdLoop::setAdLoopEnabled(true);
    }

    // The takeover with a reward, in the status bar's orientation, closed by "No Thanks" and
    // then again by its close button.
    void kestrelTakeover(GameSession& game) {
        using ads::kestrel::KestrelAdTakeOverViewController;
        for (bool byCloseButton : {false, true}) {
            auto before = windowState(game);
            ads::kestrel::KestrelAdLoop::openTakeover("banner", std::nullopt,
                ads::kestrel::KestrelAdParser::fastImageWithCode(12), "100 Vov Azavuz",
                std::nullopt);
            base::Ref<KestrelAdTakeOverViewController> takeover(
                KestrelAdTakeOverViewController::getOpenTakeOverController());
            ASSERT_TRUE(takeover);
            game.frames(30);
            if (!byCloseButton)
                look(game, "kestrel-takeover");
            EXPECT_EQ(game.window(), KestrelAdTakeOverViewController::takeOverWindow());
            expectFillsTheScreen(*takeover->view(), "the takeover");
            expectInside(*takeover->closeButton(), "the takeover's close button");
            expectInside(*takeover->noThanksLabel(), "the takeover's No Thanks");
            expectInside(*takeover->appStoreButton(), "the takeover's store button");
            if (byCloseButton) {
                // The store button starts the hand-off to the store, which the unreachable ad
                // service ends: the button comes back, and the close button still closes.
                tapOn(game, *takeover->appStoreButton());
                auto const& states = takeover->adImpression()->adStates();
                EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                    [](auto const& state) {
                        return state->state() == ads::kestrel::KestrelAdImpression::stateTapped;
                    }))
                    << device() << ": the takeover's store button";
                EXPECT_TRUE(
                    game.frameUntil([&] { return !takeover->appStoreButton()->isHidden(); }, 600))
                    << device() << ": the store button back after the hand-off failed";
            }
            tapOn(game,
                byCloseButton ? static_cast<ui::View&>(*takeover->closeButton())
                              : *takeover->noThanksLabel());
            EXPECT_FALSE(KestrelAdTakeOverViewController::getOpenTakeOverController())
                << device() << ": the takeover's "
                << (byCloseButton ? "close button" : "No Thanks");
            game.frames(30);
            expectAsBefore(game, before, "the takeover");
            expectTheMenuAnswers(game, "the takeover");
        }
    }

    // The ad web canvas of a tapped ad with a canvas page, in the status bar's orientation,
    // closed by its Cancel. The page's server does not answer: the phone's page says so; the
    // tablet's page is built from the ad.
    void kestrelCanvas(GameSession& game) {
        using namespace ads::kestrel;
        auto before = windowState(game);
        auto ad = KestrelAdParser::fastAdWithHook("banner", std::nullopt);
        ASSERT_TRUE(ad);
        ad->setCanvasId(5);
        auto impression = KestrelAdImpression::initWithHook(
            "banner", KestrelAdImpression::formatCatalogCanvas, KestrelAdParser::instance());
        impression->updateWithAd(*ad);
        auto orientation = analytics::KestrelUtil::getCanvasOrientation();
        base::Ref<KestrelAdCanvasViewController> canvas
            = KestrelAdCanvasViewController::initWithUrl(
                KestrelAdView::webUrlForCanvas(
                    true, "banner", ad.get(), impression.get(), orientation, nullptr),
                KestrelAdView::webUrlForCanvas(
                    false, "banner", ad.get(), impression.get(), orientation, nullptr),
                impression, ad, nullptr, orientation, true, 1);
        canvas->createCanvasWindow();
        ASSERT_EQ(KestrelAdCanvasViewController::getOpenCanvasController(), canvas.get());
        game.frames(120);
        look(game, "kestrel-canvas");
        EXPECT_EQ(game.window(), KestrelAdCanvasViewController::canvasWindow());
        expectFillsTheScreen(*canvas->canvasNavigationController()->view(), "the canvas");
        expectFillsTheScreen(*canvas->view(), "the canvas page");
        ASSERT_TRUE(canvas->navBar());
        expectInside(*canvas->navBar(), "the canvas's bar");
        ASSERT_TRUE(game.tapButton("Cancel")) << device() << ": the canvas's Cancel";
        game.frames(60);
        EXPECT_FALSE(KestrelAdCanvasViewController::getOpenCanvasController())
            << device() << ": the canvas's Cancel";
        expectAsBefore(game, before, "the canvas");
        expectTheMenuAnswers(game, "the canvas");
    }

    // The offer wall's video player: the offer's movie playing, its completion screen, closed
    // by Done.
    void offerVideo(GameSession& game) {
        using namespace ads::bountix;
        auto movie = (game.home() / "offer.mp4").string();
        test::TestMovie spec;
        spec.seconds = 3;
        ASSERT_EQ(spec.write(movie), "");
        test::cacheOfferVideo(movie);
        // The wall's host view, made with the wall, stays in the window between its screens.
        BTXCallsWrapper::sharedBTXCallsWrapper();
        game.frames(10);
        auto before = windowState(game);
        auto* shown = BountixConnect::showVideoAdWithOfferID("o1");
        ASSERT_TRUE(shown);
        base::Ref<ui::View> player(shown);
        auto& screenLayer = *BTXVideoManager::sharedBTXVideoManager().videoView()->mainVideoLayer();
        game.frames(60);
        look(game, "offer-video-playing");
        expectFillsTheScreen(*player, "the offer's video");
        expectInside(*screenLayer.statusLabel(), "the video's countdown");
        EXPECT_TRUE(
            game.frameUntil([&] { return screenLayer.videoCompleteView()->alpha() == 1; }, 400))
            << device() << ": the video's completion screen";
        game.frames(30);
        look(game, "offer-video-complete");
        for (auto* control :
            {screenLayer.doneButton(), screenLayer.replayButton(), screenLayer.customButton1(),
                screenLayer.customButton2(), screenLayer.backButton()})
            expectInside(*control, "the completion screen's " + control->currentTitle());
        // Replay plays the movie again, to its completion screen; Done closes the player.
        tapOn(game, *screenLayer.replayButton());
        EXPECT_TRUE(screenLayer.isVideoPlaying()) << device() << ": the video's Replay";
        EXPECT_TRUE(game.frameUntil([&] { return !screenLayer.isVideoPlaying(); }, 400))
            << device() << ": the replayed video ends";
        game.frames(30);
        tapOn(game, *screenLayer.doneButton());
        EXPECT_TRUE(game.frameUntil([&] { return !player->superview(); }, 240))
            << device() << ": the video's Done";
        game.frames(60);
        expectAsBefore(game, before, "the offer's video");
        expectTheMenuAnswers(game, "the offer's video");
    }

    // The check-in client's invitation from the menu's button, upright and inside the screen,
    // closed by its close button.
    void checkinInvitation(GameSession& game) {
        auto before = windowState(game);
        game::AdClients::shared().howdyCheckin();
        ads::howdy::HZExplainScreenView* invitation = nullptr;
        game.frameUntil(
            [&] {
                for (auto const& view : game.window()->subviews()) {
                    if (view->tag() == ads::howdy::HZExplainScreenView::Tag)
                        invitation = dynamic_cast<ads::howdy::HZExplainScreenView*>(view.get());
                }
                return invitation != nullptr;
            },
            120);
        ASSERT_TRUE(invitation) << device() << ": the check-in's invitation";
        base::Ref<ads::howdy::HZExplainScreenView> held(invitation);
        game.frames(60);
        // Its picture joins the others, but the inspector does not weigh it: the invitation
        // lies on a clear touch catcher over the whole screen and leaves the menu undimmed,
        // which the inspector takes for buttons under buttons and covered texts.
        char file[64];
        std::snprintf(file, sizeof file, "%02d-checkin-invitation.png", ++count_);
        game.render().writePNG(pictures() / file);
        expectUpright(*invitation, "the check-in's invitation");
        expectInside(*invitation, "the check-in's invitation");
        expectInside(*invitation->closeButton(), "the invitation's close button");
        expectInside(*invitation->installButton(), "the invitation's install button");
        tapOn(game, *invitation->closeButton());
        EXPECT_TRUE(game.frameUntil([&] { return !invitation->superview(); }, 120))
            << device() << ": the invitation's close button";
        game.frames(30);
        expectAsBefore(game, before, "the check-in's invitation");
        expectTheMenuAnswers(game, "the check-in's invitation");
    }
};

}

TEST_P(AdScreenCatalogue, FullScreenAdsStandUprightInsideTheWindowAndLeaveNothingBehind) {
    // The interstitial's server: the game reports its install and gets one page to show.
    test::LoopbackServer marquee;
    marquee.route("POST", "/api/install.json", test::HttpResponse::text("{}"));
    marquee.route("POST", "/api/get.json",
        test::HttpResponse::text(R"({"status":200,"ad_id":"7","html":"<html><body>)"
                                 R"(<a href='marquee://close'>Close</a></body></html>"})"));
    setenv(game::ServerConfig::marqueeAPIRootVariable, (marquee.baseURL() + "/").c_str(), 1);
    GameSession game(pad());
    unsetenv(game::ServerConfig::marqueeAPIRootVariable);
    ASSERT_TRUE(game.window()) << "the game did not launch";
    ASSERT_TRUE(game.frameUntil([] { return interface() != nullptr; }, 600));
    game.frames(300);
    ASSERT_TRUE(game.tapTheTitle());
    game.frames(200);
    // The interstitial the launch may have asked for has come and is closed first.
    auto& presenter = ads::marquee::MQDefaultViewController::sharedController();
    if (presenter.viewIsVisible())
        game.tapButton("Close");
    game.frames(60);
    look(game, "main-menu");

    marqueeInterstitial(game);
    kestrelAds();
    kestrelTakeover(game);
    kestrelCanvas(game);
    offerVideo(game);
    checkinInvitation(game);
}

INSTANTIATE_TEST_SUITE_P(Devices, AdScreenCatalogue, ::testing::Values(false, true),
    [](::testing::TestParamInfo<bool> const& device) { return device.param ? "Tablet" : "Phone"; });
