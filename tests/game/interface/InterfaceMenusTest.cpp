/*
 * Runs the game's own interface on a main layer above a loaded salon and checks its menus:
 * close-ups, help book, purchase dialogs, bonus panels and challenge reports. Most tests call
 * openSalon(), then show or hide a panel through face and step time with framesFor(), looking at
 * node positions, the interface's state number and the reasons for which the salon is paused. The
 * test of the report's dismissal skips openSalon() and drives the fixture's own hud. The salon and
 * the interface meet in GameGlobals, which is why openSalon() has a fixed order.
 */
#include "salon/SalonDay.hpp"

#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Bundle.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/interface/StaffLevels.hpp>
#include <game/progression/QuestController.hpp>
#include <game/progression/QuestReport.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/Utilities.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using game::GameGlobals;
using game::Shop;

// The game's own interface on its main layer over the salon fixture.
class InterfaceMenusTest : public test::SalonDayTest {
protected:
    // A test that never called openSalon() has both pointers null and skips the removal. The
    // interface is taken down while its layer is still in place, and face, a plain pointer, is
    // cleared before the main layer is let go.
    void TearDown() override {
        if (face)
            face->removeInterface(game::ProgramStateShop);
        if (mainLayer)
            layer->removeChild(mainLayer.get(), engine::Cleanup::Yes);
        face = nullptr;
        mainLayer = nullptr;
        screen.reset();
        SalonDayTest::TearDown();
    }

    // The interface of the salon state over a loaded salon in its working hours.
    void openSalon() {
        mainLayer = game::MainLayer::node();
        // Emplaced after the main layer, because making that layer brings up the program's own
        // director, which this screen has to replace.
        screen.emplace(engine::Size {480, 320}, 1);
        layer->addChild(mainLayer, 1000000);
        face = mainLayer->interface();
        face->initInterface(game::ProgramStateShop);
        // Making the main layer forgets the fixture's salon; the program's salon state
        // sets it as here.
        GameGlobals::shared().shop = shop;
        // The salon is loaded only when the interface is built and the globals point at this salon
        // again; the check after it proves that loading kept it there.
        load();
        ASSERT_EQ(GameGlobals::shared().shop.get(), shop.get());
        // The first morning opens the help book; it is closed here.
        face->hiddenHelpMenu();
        shop->resumeGame();
        // One frame after resuming is enough to bring the salon to state 2, the running day that
        // the tests start from.
        frame();
        ASSERT_EQ(shop->getShopState(), 2);
    }

    // Draws the whole tree, the salon and the interface above it, for the pictures that
    // saveImage() writes. The blend function expects colours already multiplied by their alpha.
    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        layer->visit();
        glDisable(GL_BLEND);
        glFinish();
    }

    // A copy of a bundle picture in the data folder (or a folder beside it) under the name.
    std::filesystem::path copyPicture(std::filesystem::path const& to) {
        auto from = game::Utilities::getPathForResource("Gameplay_EventCloseUp_Prez.png");
        EXPECT_TRUE(from.has_value());
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(*from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    // The day's challenge "Q1" with that goal, rewarded with coins, on the salon's list and
    // current.
    void takeChallenge(std::string const& condition) {
        // Goals are written as "kind:amount" and may be joined by commas, as in "coin:500,pp:5".
        // The list is loaded first, because the challenge is then made current by its id in that
        // list.
        auto entry = base::Dictionary::create();
        entry->setObject("prerequisite", "");
        entry->setObject("condition", condition);
        entry->setObject("rewardcode", "coin:100");
        auto list = base::Dictionary::create();
        list->setObject("Q1", base::Value(entry));
        shop->questController()->loadQuestList(*list);
        shop->questController()->addToCurrentQuestsById("Q1");
    }

    base::Ref<game::MainLayer> mainLayer;
    std::optional<test::FakeDirector> screen;
    game::Interface* face {nullptr};
};

TEST_F(InterfaceMenusTest, ACloseUpPausesTheSalonForItsSlideInStayAndSlideOut) {
    openSalon();
    face->showEventCloseUp(1);
    auto* closeUp = face->eventCloseUp();
    ASSERT_NE(closeUp, nullptr);
    EXPECT_EQ(closeUp->zOrder(), 9999);
    float width = closeUp->contentSize().width;
    // The picture starts just out of sight: with its centre at 480 + width / 2 its left edge lies
    // on the screen's right edge, and its foot rests on the bottom.
    EXPECT_FLOAT_EQ(closeUp->position().x, 480 + width / 2);
    EXPECT_FLOAT_EQ(closeUp->position().y, closeUp->contentSize().height / 2);
    EXPECT_TRUE(shop->isPausedFor(Shop::PauseReason::EventCloseUp));
    framesFor(0.35f);
    EXPECT_FLOAT_EQ(closeUp->position().x, 340);
    // That makes 1.85 s since the start, still within the stay or the slide out; the next half
    // second, up to 2.35 s, covers the end, when the pause is lifted and the picture is back where
    // it started.
    framesFor(1.5f);
    EXPECT_TRUE(shop->isPausedFor(Shop::PauseReason::EventCloseUp));
    framesFor(0.5f);
    EXPECT_FALSE(shop->isPausedFor(Shop::PauseReason::EventCloseUp));
    EXPECT_NEAR(closeUp->position().x, 480 + width / 2, 0.5f);
}

TEST_F(InterfaceMenusTest, ACloseUpEndingUnderThePauseMenuLeavesTheSalonPaused) {
    openSalon();
    face->showEventCloseUp(0);
    // At 1 s the close-up still holds the salon, so for a while two reasons to pause overlap. At
    // 2.5 s the close-up has given up its own reason and must leave the menu's standing.
    framesFor(1.0f);
    // The player opens the pause menu meanwhile.
    shop->pauseGame();
    face->showPauseMenu();
    framesFor(1.5f);
    EXPECT_FALSE(shop->isPausedFor(Shop::PauseReason::EventCloseUp));
    EXPECT_TRUE(shop->isPaused());
    // Closing the menu resumes the salon at once: the close-up no longer holds it.
    face->hiddenPauseMenu();
    shop->resumeGame();
    EXPECT_FALSE(shop->isPaused());
}

TEST_F(InterfaceMenusTest, ACloseUpWithoutAPictureRemovesTheLastAndLeavesTheSalonRunning) {
    openSalon();
    face->showEventCloseUp(2);
    // This reference keeps the sprite alive after the interface lets it go, so that its parent can
    // still be asked for.
    auto first = base::Ref<engine::Sprite>(face->eventCloseUp());
    ASSERT_TRUE(first);
    // Lets the first close-up run to its end, so that a pause seen further down could only come
    // from the call for 3, which has no picture.
    framesFor(2.2f);
    ASSERT_FALSE(shop->isPaused());
    face->showEventCloseUp(3);
    EXPECT_EQ(face->eventCloseUp(), nullptr);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_FALSE(shop->isPaused());
}

TEST_F(InterfaceMenusTest, APacksCloseUpIsOnePlainFileOfTheDataFolder) {
    openSalon();
    auto data = game::Utilities::getPathForSavedData("closeup.png");
    ASSERT_TRUE(data);
    auto folder = std::filesystem::path(*data).parent_path();
    // The files behind the refused names are put in place on purpose: "inner/closeup.png" and
    // "../outside.png" do exist, so they are turned down for their folder parts and not because
    // nothing was found.
    copyPicture(folder / "closeup.png");
    copyPicture(folder / "inner" / "closeup.png");
    copyPicture(folder.parent_path() / "outside.png");
    struct Case {
        char const* name;
        bool shown;
    };
    // Even "inner/../closeup.png", which leads to the accepted file, is refused, since a name may
    // hold no folder. The accepted name comes last, so the refused ones are tried with no close-up
    // open and must neither show a picture nor pause the salon.
    for (auto c : {Case {"../outside.png", false}, Case {"inner/closeup.png", false},
             Case {"inner/../closeup.png", false}, Case {"/etc/hosts", false}, Case {"", false},
             Case {"missing.png", false}, Case {"closeup.png", true}}) {
        SCOPED_TRACE(c.name);
        face->showDLCEventCloseUp(c.name);
        EXPECT_EQ(face->eventCloseUp() != nullptr, c.shown);
        EXPECT_EQ(shop->isPausedFor(Shop::PauseReason::EventCloseUp), c.shown);
    }
    framesFor(2.2f);
    EXPECT_FALSE(shop->isPaused());
}

TEST_F(InterfaceMenusTest, TheHelpBookPagesWithItsArrowsAndTexts) {
    openSalon();
    face->showHelpMenu(true);
    EXPECT_EQ(face->curUIState(), 15);
    EXPECT_EQ(face->helpMenuPage(), 1);
    ASSERT_NE(face->button(0), nullptr);
    EXPECT_TRUE(face->button(0)->visible());
    auto text = [](std::string const& key) {
        // The expected texts are looked up by key in the same string table, so rewording a page
        // does not break the test.
        return foundation::Bundle::mainBundle().localizedString(key);
    };
    struct Case {
        int page;
        int previous;
        int next;
        char const* main;
        char const* second;
    };
    // The arrows are hidden by opacity: 0 for the previous one on page 1, and 0 for the next one
    // on pages 10, 11 and 12. On pages 6 and 7 the "_2" key is the main text and the "_1" key the
    // second one above it. Page 12 has no text, so the text of page 11 must be gone.
    for (auto c : {Case {1, 0, 255, "HELP_PG1", nullptr}, Case {2, 255, 255, "HELP_PG2", nullptr},
             Case {6, 255, 255, "HELP_PG6_2", "HELP_PG6_1"},
             Case {7, 255, 255, "HELP_PG7_2", "HELP_PG7_1"},
             Case {9, 255, 255, "HELP_PG9", nullptr}, Case {10, 255, 0, "HELP_PG10", nullptr},
             Case {11, 255, 0, "HELP_PG11", nullptr}, Case {12, 255, 0, nullptr, nullptr}}) {
        SCOPED_TRACE(c.page);
        face->setHelpMenuPage(c.page);
        EXPECT_EQ(face->button(1)->opacity(), c.previous);
        EXPECT_EQ(face->button(2)->opacity(), c.next);
        ASSERT_NE(face->helpMenuContent(), nullptr);
        EXPECT_EQ(face->helpMenuContent()->zOrder(), -1);
        if (c.main) {
            ASSERT_NE(face->helpText(), nullptr);
            EXPECT_EQ(face->helpText()->getText(), text(c.main));
            ASSERT_NE(face->versionText(), nullptr);
        } else {
            EXPECT_EQ(face->helpText(), nullptr);
        }
        if (c.second) {
            ASSERT_NE(face->helpText2(), nullptr);
            EXPECT_EQ(face->helpText2()->getText(), text(c.second));
            // Near the top of the panel, the main text near its foot.
            EXPECT_GT(face->helpText2()->position().y, face->helpText()->position().y);
        } else {
            EXPECT_EQ(face->helpText2(), nullptr);
        }
    }
    // Opening again starts at page 1 with the previous arrow hidden.
    face->showHelpMenu(true);
    EXPECT_EQ(face->helpMenuPage(), 1);
    EXPECT_EQ(face->button(1)->opacity(), 0);
    framesFor(0.7f);
    EXPECT_TRUE(face->isHelpMenuActionDone());
    EXPECT_EQ(face->helpHolder()->position(), (engine::Point {240, 160}));
    face->hiddenHelpMenu();
    // The state falls back to 0 as soon as the book starts to close, while isHelpMenuActionDone()
    // turns true again only when the slide has ended. Code that waits for the book to be out of
    // sight has to ask the latter.
    EXPECT_EQ(face->curUIState(), 0);
    EXPECT_FALSE(face->isHelpMenuActionDone());
    framesFor(0.6f);
    EXPECT_TRUE(face->isHelpMenuActionDone());
    // The phone's book takes its page away once it is out of sight.
    EXPECT_EQ(face->helpMenuContent(), nullptr);
    EXPECT_EQ(face->helpText(), nullptr);
}

TEST_F(InterfaceMenusTest, TheHelpButtonStaysHiddenOnADayWithoutAChallenge) {
    openSalon();
    ASSERT_FALSE(shop->isDailyChallenge());
    face->showHelpButton();
    // Long enough for a fade to show, as the second half of the test proves with the same 0.3 s,
    // so an opacity of 0 here means that none was started.
    framesFor(0.3f);
    EXPECT_EQ(face->helpButton()->opacity(), 0);
    auto entry = base::Dictionary::create();
    entry->setObject("prerequisite", "");
    entry->setObject("condition", "coin:500");
    entry->setObject("rewardcode", "coin:100");
    auto list = base::Dictionary::create();
    list->setObject("Q1", base::Value(entry));
    shop->questController()->loadQuestList(*list);
    shop->questController()->addToCurrentQuestsById("Q1");
    ASSERT_TRUE(shop->isDailyChallenge());
    face->showHelpButton();
    framesFor(0.3f);
    EXPECT_EQ(face->helpButton()->opacity(), 255);
}

TEST_F(InterfaceMenusTest, TheHireMenuOffersTheNextLevelAndReplacesAnOpenDialog) {
    openSalon();
    auto item = base::Dictionary::create();
    item->setObject("uid", "item_speed");
    item->setObject("name", "Speed");
    item->setObject("type", "consumable");
    item->setObject("cost_type", "pp");
    item->setObject("cost", 5);
    face->showShopDialog(item);
    auto* shopDialog = face->purchaseDialog();
    ASSERT_NE(shopDialog, nullptr);
    EXPECT_EQ(shopDialog->zOrder(), 10005);
    EXPECT_EQ(face->curUIState(), 0);
    // Held so that the replaced dialog outlives its removal and can be seen to have no parent.
    auto kept = base::Ref<game::CCPurchaseDialog>(shopDialog);

    auto* staff = shop->getStaff(0);
    ASSERT_NE(staff, nullptr);
    face->showHireMenu(staff);
    auto* dialog = face->purchaseDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog, shopDialog);
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(dialog->zOrder(), 10006);
    EXPECT_EQ(face->hireCharacter(), staff);
    EXPECT_EQ(face->curUIState(), 0);
    // The expected price comes from the function the game uses, so this checks that the dialog is
    // given the member's price and currency, not what the amounts are.
    auto price = game::staffPurchasePrice(*staff);
    EXPECT_EQ(dialog->cost(), price.cost);
    EXPECT_EQ(dialog->isPetPointPrice(), price.premium);
    framesFor(1.0f);
    draw();
    saveImage("hire-dialog-phone");
    // Cancel closes and removes the dialog; the hide operation forgets the member.
    face->purchaseDialogDidSelectResponse(
        *dialog, game::CCPurchaseDialog::Cancel, *base::Dictionary::create());
    // The dialog is gone only after its closing has run, and the hired member is kept until
    // hiddenHireMenu() is called.
    framesFor(1.0f);
    EXPECT_EQ(face->purchaseDialog(), nullptr);
    face->hiddenHireMenu();
    EXPECT_EQ(face->hireCharacter(), nullptr);
}

TEST_F(InterfaceMenusTest, TheChallengeReportsDismissalStartsTheDayOrResumesTheSalon) {
    auto entry = base::Dictionary::create();
    entry->setObject("prerequisite", "");
    entry->setObject("condition", "coin:500");
    entry->setObject("rewardcode", "coin:100");
    auto list = base::Dictionary::create();
    list->setObject("Q1", base::Value(entry));
    struct Case {
        int shopState;
        int uiState;
        int shopStateAfter;
        bool pausedAfter;
    };
    // With the day over (3) and nothing in front, dismissal moves on to state 1; under the day's
    // report (11) it changes nothing. During the day (2) it resumes the salon from state 22 but
    // not from under the pause menu (10).
    for (auto c : {Case {3, 0, 1, true}, Case {3, 11, 3, true}, Case {2, 22, 2, false},
             Case {2, 10, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.shopState) + " " + std::to_string(c.uiState));
        // Written before load(), which reads the saved state back. The challenge is given to the
        // salon again after each load.
        game::DataConrtoller::saveShopState(c.shopState);
        load();
        ASSERT_EQ(shop->getShopState(), c.shopState);
        shop->questController()->loadQuestList(*list);
        shop->questController()->addToCurrentQuestsById("Q1");
        auto* quest = shop->questController()->getQuestById("Q1");
        ASSERT_NE(quest, nullptr);
        // Paused beforehand, so that isPaused() afterwards tells whether the dismissal itself
        // resumed the salon.
        shop->pauseGame();
        hud->uiState = c.uiState;
        auto report = game::QuestReport::initWithQuest(quest, hud.get());
        hud->didDismissQuestReport(*report);
        EXPECT_EQ(shop->getShopState(), c.shopStateAfter);
        EXPECT_EQ(shop->isPaused(), c.pausedAfter);
        // Clears the pause that some cases leave behind, so that it does not reach the next one.
        shop->resumeGame();
    }
}

// At the end of a day that gains a level, the challenge's report waits for the Pet Point
// bonus panels: it shows when the last of them closes, whichever closes first, never over them.
TEST_F(InterfaceMenusTest, TheChallengeReportShowsAfterTheBonusPanels) {
    openSalon();
    takeChallenge("coin:500");
    struct Case {
        char const* name;
        bool firstDay;
        bool levelFirst;
    };
    // The level's panel is opened in each case and the first day's only where firstDay is set.
    // With both open, levelFirst picks the one to close first, and the report may appear only
    // after the second.
    for (auto c : {Case {"the level's bonus alone", false, true},
             Case {"both, the level's closed first", true, true},
             Case {"both, the first day's closed first", true, false}}) {
        SCOPED_TRACE(c.name);
        face->showReport(true);
        if (c.firstDay)
            face->showEOD1Bonus();
        face->showEOLBonus();
        face->showQuestReport("Q1");
        EXPECT_EQ(face->questReport(), nullptr) << "the report waits under an open bonus panel";
        auto close = [&](bool level) { level ? face->hideEOLBonus() : face->hideEOD1Bonus(); };
        if (c.firstDay) {
            close(c.levelFirst);
            EXPECT_EQ(face->questReport(), nullptr) << "one bonus panel is still open";
            close(!c.levelFirst);
        } else {
            close(true);
        }
        ASSERT_NE(face->questReport(), nullptr);
        EXPECT_EQ(face->curUIState(), game::UIStateDayReport);
        EXPECT_EQ(face->questReport()->parent(), static_cast<engine::SceneNode*>(mainLayer.get()));
        // Dismisses the report by hand, as its own button would, and then hides the day's report,
        // so that the next case starts with neither open.
        face->didDismissQuestReport(*face->questReport());
        EXPECT_EQ(face->questReport(), nullptr);
        face->hiddenReport();
    }
    // With no bonus panel open the report shows at once, and once shown is not shown again.
    face->showQuestReport("Q1");
    ASSERT_NE(face->questReport(), nullptr);
    // A bonus panel that opens and closes over a report already shown must neither remove it nor
    // bring it up a second time.
    face->showEOLBonus();
    face->hideEOLBonus();
    EXPECT_NE(face->questReport(), nullptr);
}

TEST_F(InterfaceMenusTest, TheChallengeReportGoesOnTopOfTheSalon) {
    openSalon();
    takeChallenge("coin:500,pp:5");
    // No challenge has the id "Q9", so nothing is shown.
    face->showQuestReport("Q9");
    EXPECT_EQ(face->questReport(), nullptr);
    face->showQuestReport("Q1");
    ASSERT_NE(face->questReport(), nullptr);
    // Well above the purchase dialogs at 10005 and 10006.
    EXPECT_EQ(face->questReport()->zOrder(), 10020);
    EXPECT_EQ(face->questReport()->parent(), static_cast<engine::SceneNode*>(mainLayer.get()));
    framesFor(1.0f);
    draw();
    saveImage("challenge-report-phone");
}

}
